// The URL opener against a stand-in xdg-open on PATH: one argument, no shell.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "vantorel/shell/openers.h"
#include "vantorel/testing/scoped_env.h"
#include "vantorel/testing/testing.h"

namespace vnt::shell {
namespace {

TEST(OpenExternalUrl, HandsTheUrlOverAsOneArgument) {
  ::vnt::testing::TempDir dir;
  const auto bin = dir / "bin";
  std::filesystem::create_directories(bin);
  const auto seen = dir / "seen";
  ::vnt::testing::write_file(bin / "xdg-open",
                             "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + seen.string() +
                                 "\"\n");
  ::chmod((bin / "xdg-open").c_str(), 0755);
  ::vnt::testing::ScopedEnv path("PATH", bin.c_str());

  const std::string url = "https://example.test/a b?x=1&y=$(touch pwned);z";
  EXPECT_EQ(open_external_url(url), std::nullopt);
  const std::string expected = "1\n" + url + "\n";
  // The script runs as a process of its own, so its file may appear after the call has returned.
  // Comparing the full text keeps a half-written file from passing.
  EXPECT_TRUE(::vnt::testing::eventually([&] {
    return std::filesystem::exists(seen) && ::vnt::testing::read_file(seen) == expected;
  }));
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  EXPECT_FALSE(std::filesystem::exists(bin / "pwned"));

  // PATH names just this folder, so removing the script leaves no opener to find.
  std::filesystem::remove(bin / "xdg-open");
  auto refused = open_external_url(url);
  ASSERT_TRUE(refused.has_value());
  EXPECT_NE(refused->find("xdg-open"), std::string::npos) << *refused;
}

}  // namespace
}  // namespace vnt::shell
