/*
 * Exercises two ways of locating a tool: a lookup by name in fixed places, and a search along
 * PATH. The PATH tests build a temporary folder tree, place npm files in it step by step, and
 * compare either the path found or the exact refusal text. Most cases pass the PATH value in
 * directly; the last test goes through the process environment instead.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "trusted_tools_internal.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/testing/scoped_env.h"
#include "vantorel/testing/testing.h"

namespace vnt {
namespace {

namespace fs = std::filesystem;

TEST(TrustedTools, FixedLocationsOnly) {
  // Names must match exactly: another letter case or a trailing space finds nothing.
  EXPECT_FALSE(resolve_trusted_tool("git"));
  EXPECT_FALSE(resolve_trusted_tool("SSH"));
  EXPECT_FALSE(resolve_trusted_tool("ps "));

  // The expected answer is worked out from this machine's disk, so the test also holds where ps is
  // missing. The first candidate wins when both exist.
  std::optional<fs::path> ps;
  for (const char* candidate : {"/bin/ps", "/usr/bin/ps"})
    if (!ps && fs::is_regular_file(candidate)) ps = candidate;
  EXPECT_EQ(resolve_trusted_tool("ps"), ps);

  // The Windows location of ssh is not an absolute path here and is never taken.
  const auto ssh = resolve_trusted_tool("ssh");
  EXPECT_EQ(ssh, fs::is_regular_file("/usr/bin/ssh") ? std::optional<fs::path>("/usr/bin/ssh")
                                                     : std::nullopt);
}

// A PATH with an absolute folder and two relative spellings of other folders, each of which
// may hold the tool.
struct PathFixture {
  // Must stay the first member, because the initializer of `absolute` already uses it.
  testing::TempDir dir;
  fs::path absolute = dir / "abs";
  std::string rel_a, rel_b, rel_sub;

  PathFixture() {
    for (const char* name : {"abs", "a", "b", "sub/npm"}) fs::create_directories(dir / name);
    // Relative to the current directory, so these spellings hold only while the process stays in
    // it.
    rel_a = fs::relative(dir / "a").string();
    rel_b = fs::relative(dir / "b").string();
    rel_sub = fs::relative(dir / "sub").string();
  }
  void tool_in(const fs::path& folder) const { testing::write_file(folder / "npm", "#!/bin/sh\n"); }
};

// A result that was found becomes text too, so a wrong success shows its path in the failed
// comparison.
std::string refusal(const Result<fs::path>& result) {
  if (result) return "<found " + result->string() + ">";
  EXPECT_EQ(result.error().code, "VNT-OPERATION-0002");
  return result.error().what_happened;
}

TEST(TrustedTools, PathSearchTrustsOnlyAbsoluteFolders) {
  PathFixture f;
  // Were this path absolute, the refusals below would test nothing.
  ASSERT_TRUE(fs::path(f.rel_a).is_relative()) << f.rel_a;
  f.tool_in(f.dir / "a");
  f.tool_in(f.dir / "b");

  EXPECT_EQ(refusal(detail::find_tool_in_path_value("npm", f.rel_a)),
            "cannot find a trustworthy npm on PATH; refused: " + f.rel_a +
                " (not an absolute directory)");
  EXPECT_EQ(refusal(detail::find_tool_in_path_value("npm", f.rel_a + ":" + f.rel_b)),
            "cannot find a trustworthy npm on PATH; refused: " + f.rel_a +
                " (not an absolute directory), " + f.rel_b + " (not an absolute directory)");
  // A folder named like the tool is no tool, and no refusal either.
  EXPECT_EQ(refusal(detail::find_tool_in_path_value("npm", f.rel_sub + ":" + f.absolute.string())),
            "cannot find a trustworthy npm on PATH");

  // Until now the absolute folder was empty. With npm in it, the search passes over the refused
  // folder listed earlier and succeeds.
  f.tool_in(f.absolute);
  auto found = detail::find_tool_in_path_value("npm", f.rel_a + ":" + f.absolute.string());
  ASSERT_OK(found);
  EXPECT_EQ(*found, f.absolute / "npm");

  EXPECT_EQ(refusal(detail::find_tool_in_path_value("npm", std::nullopt)),
            "cannot find npm: this process has no PATH");
  EXPECT_EQ(refusal(detail::find_tool_in_path_value("tools/npm", f.absolute.string())),
            "\"tools/npm\" is a path, not a tool name");
}

TEST(TrustedTools, PathSearchReadsTheEnvironment) {
  PathFixture f;
  f.tool_in(f.absolute);
  // The lambda confines the changed PATH to one lookup; the assertions run after both scopes have
  // ended.
  auto found = [&] {
    testing::ScopedEnv path("PATH", f.absolute.c_str());
    return find_tool_on_path("npm");
  }();
  const std::string without = [&] {
    testing::ScopedEnv path("PATH", nullptr);
    return refusal(find_tool_on_path("npm"));
  }();

  ASSERT_OK(found);
  EXPECT_EQ(*found, f.absolute / "npm");
  EXPECT_EQ(without, "cannot find npm: this process has no PATH");
}

}  // namespace
}  // namespace vnt
