#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantorel/git-native-adapter/submodules.h"

namespace vnt::git {
namespace {

TEST(SubmoduleParser, StatusLines) {
  const std::string id(40, 'a');
  struct Case {
    std::string line;
    std::optional<SubmoduleStatusLine> expected;
  };
  const Case cases[] = {
      {" " + id + " lib (heads/main)", SubmoduleStatusLine{' ', id, "lib"}},
      {"+" + id + " lib (v1.0-2-gabcdef0)", SubmoduleStatusLine{'+', id, "lib"}},
      {" " + id + " lib", SubmoduleStatusLine{' ', id, "lib"}},
      {"-" + id + " not (init)", SubmoduleStatusLine{'-', id, "not (init)"}},
      {"U" + id + " conflicted", SubmoduleStatusLine{'U', id, "conflicted"}},
      {" " + id + " a (b) c (heads/main)", SubmoduleStatusLine{' ', id, "a (b) c"}},
      {" " + id + " a (b) c", SubmoduleStatusLine{' ', id, "a (b) c"}},
      {"x" + id + " lib", std::nullopt},
      {" " + id, std::nullopt},
      {" " + id + " ", std::nullopt},
      {"  lib", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_submodule_status_line(c.line), c.expected) << "'" << c.line << "'";
  }
}

TEST(SubmoduleParser, OutputKeepsOrderAndDropsCarriageReturns) {
  const std::string id(40, 'b');
  auto lines = parse_submodule_status(" " + id + " one\r\nbad line\n-" + id + " two\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (SubmoduleStatusLine{' ', id, "one"}));
  EXPECT_EQ(lines[1], (SubmoduleStatusLine{'-', id, "two"}));
}

}  // namespace
}  // namespace vnt::git
