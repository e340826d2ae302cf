// A path's two forms: its text, taken as it is, and its byte form, which names Git's bytes and
// reads back to them. Only the byte form is ever decoded.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vantorel/git-domain/git-domain.h"

namespace vnt {
namespace {

TEST(PathBytes, TheByteFormRoundTripsEveryNameAndTextIsNeverDecoded) {
  const struct {
    std::string bytes;
    std::string form;
  } names[] = {
      {"src/main.c", "src/main.c"},
      {"x-\xFF.txt", "x-\\xFF.txt"},
      {"x-\xEF\xBF\xBD.txt", "x-\xEF\xBF\xBD.txt"},  // a real U+FFFD is printable
      {"a\\x41.txt", "a\\x5Cx41.txt"},              // the backslash is escaped too
      {"tab\there", "tab\\x09here"},
      {"c1-\xC2\x85", "c1-\\xC2\\x85"},
  };
  for (const auto& name : names) {
    EXPECT_EQ(path_byte_form(name.bytes), name.form) << name.form;
    EXPECT_EQ(bytes_of_byte_form(name.form).value_or("refused"), name.bytes) << name.form;
    // Under a text's name, the form is those characters.
    EXPECT_EQ(path_given(name.form, std::nullopt).value_or("refused"), name.form);
    EXPECT_EQ(path_given("ignored", name.form).value_or("refused"), name.bytes);
  }
  EXPECT_EQ(byte_form_where_needed("src/main.c"), std::nullopt);
  EXPECT_EQ(byte_forms_where_needed({"a", "b"}), std::nullopt);
  EXPECT_EQ(byte_forms_where_needed({"a", "x-\xFF"}), (std::vector<std::string>{"a", "x-\\xFF"}));
}

TEST(PathBytes, AByteFormFromACallerIsReadStrictly) {
  for (const char* form : {"a\\b", "trailing\\", "short\\x4", "\\xZZ", "a\\X41"}) {
    auto read = bytes_of_byte_form(form);
    ASSERT_FALSE(read) << form;
    EXPECT_EQ(read.error().code, "VNT-OPERATION-0002");
  }
  // What the program itself wrote reads leniently: an id with a lone backslash is itself.
  EXPECT_EQ(path_from_byte_form("a\\b"), "a\\b");
  EXPECT_EQ(bytes_of_byte_form("lower\\xff").value_or("refused"), "lower\xFF");
  auto listed = paths_given({"text"}, std::vector<std::string>{"x-\\xFF", "bad\\"});
  ASSERT_FALSE(listed);
}

}  // namespace
}  // namespace vnt
