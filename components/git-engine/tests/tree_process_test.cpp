// The tree reader's own Git child: its environment, and reading its NUL-separated output.
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

#include <gmock/gmock.h>

#include "engine_test_support.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/testing/scoped_env.h"

namespace vnt::engine::tree {
namespace {

using testing::ScriptedGit;
using vnt::testing::FakeGit;
using vnt::testing::GitRepo;
using vnt::testing::ScopedEnv;
using vnt::testing::TempDir;

// Sets variables that should pass through, be dropped or be replaced, runs a fake Git that records
// what it received, and compares the whole environment. Adding a variable to the child's
// environment therefore means updating the expected map.
TEST(SpawnGit, GivesGitExactlyTheHardenedEnvironmentAndTheArguments) {
  TempDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
  ScopedEnv agent("SSH_AUTH_SOCK", "/run/agent.sock");
  ScopedEnv temp("TEMP", "\xff\xfe");  // not valid UTF-8: left out
  // Git would obey these if inherited: GIT_DIR selects another repository, and the GIT_CONFIG_*
  // variables inject settings. The first must vanish, and the count of 9 and key 0 must be
  // replaced by the child's own values.
  ScopedEnv git_dir("GIT_DIR", "/elsewhere/.git");
  ScopedEnv config_count("GIT_CONFIG_COUNT", "9");
  ScopedEnv config_key("GIT_CONFIG_KEY_0", "core.pager");
  ScopedEnv editor("EDITOR", "vi");

  FakeGit fake;
  TempDir cwd;
  GitRepoContext ctx{fake.program(), cwd.path(), false};
  const std::vector<std::string> args = {"ls-tree", "-z", "--full-tree", "--end-of-options",
                                         "a b"};
  auto process = spawn_git(ctx, args);
  ASSERT_OK(process);
  // The command text joins arguments with plain spaces, so "a b" looks like two words here. It is
  // for display only; the argv check below proves that it travelled as one argument.
  EXPECT_EQ(process->command_text(), "git ls-tree -z --full-tree --end-of-options a b");
  // The fake prints no entries, so the first read reaches the end of output and yields an empty
  // optional rather than an error. The recorded arguments and environment are looked at only after
  // this and close().
  auto end = read_entry(*process, 65'536, std::nullopt);
  ASSERT_OK(end);
  EXPECT_FALSE(*end);
  process->close();

  EXPECT_EQ(fake.argv(), args);
  std::map<std::string, std::string> seen = fake.env();
  // Canonical because the temporary directory may be reached through a symlink, while the child
  // reports the resolved path.
  EXPECT_EQ(seen["PWD"], std::filesystem::canonical(cwd.path()).string());
  seen.erase("PWD");  // the shell's own

  // Git reads config pairs from 0 up to GIT_CONFIG_COUNT minus 1, so the count of 4 must match
  // keys 0 to 3. A pair added without raising the count would be ignored. GIT_DIR, EDITOR and TEMP
  // are absent because they must not arrive.
  std::map<std::string, std::string> expected = {
      {"PATH", std::getenv("PATH")},
      {"HOME", std::getenv("HOME")},
      {"TMPDIR", tmp.path().string()},
      {"SSH_AUTH_SOCK", "/run/agent.sock"},
      {"LC_ALL", "C"},
      {"GIT_TERMINAL_PROMPT", "0"},
      {"GIT_CONFIG_KEY_0", "core.fsmonitor"},
      {"GIT_CONFIG_VALUE_0", "false"},
      {"GIT_CONFIG_KEY_1", "core.pager"},
      {"GIT_CONFIG_VALUE_1", "cat"},
      {"GIT_CONFIG_KEY_2", "protocol.ext.allow"},
      {"GIT_CONFIG_VALUE_2", "never"},
      {"GIT_CONFIG_KEY_3", "core.hooksPath"},
      {"GIT_CONFIG_VALUE_3", "/dev/null"},
      {"GIT_CONFIG_COUNT", "4"},
  };
  // Passed on only when the machine running the test has them set, so they are expected
  // conditionally. TEMP is not in the list because this test gave it a value that must be left
  // out.
  for (const char* name : {"USERPROFILE", "HOMEDRIVE", "HOMEPATH", "APPDATA", "LOCALAPPDATA",
                           "TMP", "ProgramData", "PATHEXT", "COMSPEC", "SystemRoot"}) {
    if (const char* value = std::getenv(name)) expected[name] = value;
  }
  EXPECT_EQ(seen, expected);
}

// The failure comes from spawn_git itself, not from a later read. Only the start of the message is
// compared, since what follows the colon depends on the system.
TEST(SpawnGit, AProgramThatCannotStartIsACommandFailure) {
  TempDir dir;
  auto process = spawn_git({dir / "no-such-git", dir.path(), false}, {"ls-tree", "x"});
  ASSERT_FALSE(process);
  EXPECT_EQ(process.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_THAT(process.error().what_happened,
              ::testing::StartsWith("`git ls-tree x` exited with termination by signal: could "
                                    "not start git: "));
}

// Reads every entry of a scripted output; the first error ends the read.
Result<std::vector<std::string>> read_all(const ScriptedGit& git, std::size_t limit = 65'536) {
  TempDir cwd;
  VNT_TRY(TreeGitProcess process, spawn_git(git.context(cwd.path()), {"ls-tree"}));
  std::vector<std::string> entries;
  // An empty optional marks a clean end of output; an error leaves through VNT_TRY, and the
  // entries gathered so far are lost with it.
  for (;;) {
    VNT_TRY(std::optional<std::string_view> entry, read_entry(process, limit, std::nullopt));
    if (!entry) return entries;
    // Copies the bytes, because the entry is only a view and the next read can move the buffer
    // behind it.
    entries.emplace_back(*entry);
  }
}

TEST(ReadEntry, CutsEntriesAtNulAcrossReadsAndBufferMoves) {
  // Entries of many sizes, so that NULs fall on every side of the 16 KiB reads and the buffer
  // is compacted; the largest is exactly the pending-entry limit.
  std::vector<std::string> expected;
  std::string output;
  // The NULs land at offsets 1, 16,385, 32,770, 32,774, 72,775 and so on, close behind multiples
  // of 16,384 as well as far from them. The 65,536-byte entry equals the default limit of read_all
  // and has to pass.
  for (std::size_t size : {1u, 16'383u, 16'384u, 3u, 40'000u, 65'536u, 7u, 32'769u, 2u}) {
    // Each entry is filled with its own letter, 'a' to 'i', so swapped or wrongly joined entries
    // differ in content and not just in length.
    expected.push_back(std::string(size, static_cast<char>('a' + expected.size())));
    output += expected.back();
    output += '\0';
  }
  auto entries = read_all(ScriptedGit(output));
  ASSERT_OK(entries);
  EXPECT_EQ(*entries, expected);
}

// The commands in these messages include -z although read_all passes only "ls-tree", so read_entry
// does not build that text from the arguments it was started with.
TEST(ReadEntry, RefusesOverlongEntriesAndListingsCutShort) {
  struct Case {
    const char* name;
    std::string output;
    std::string code;
    std::string what_happened;
  };
  // The limit applies to one pending entry, not to the total: the second row fails on its 70,000
  // bytes after "ok" was already complete. In the last row the first entry ends in a NUL, and the
  // leftover "100644 blob" at the end of output is the error. The explicit length 3 keeps the NUL
  // that a plain C string would lose.
  const std::vector<Case> cases = {
      {"no NUL in 65,537 bytes", std::string(65'537, 'a'), "VNT-GIT-RUNTIME-0005",
       "`git ls-tree -z` exceeded the 65536-byte output cap."},
      {"a long entry after a short one", std::string("ok\0", 3) + std::string(70'000, 'b'),
       "VNT-GIT-RUNTIME-0005", "`git ls-tree -z` exceeded the 65536-byte output cap."},
      {"cut mid-entry", std::string("100644 blob 1") + '\0' + "100644 blob", "VNT-GIT-RUNTIME-0003",
       "`git ls-tree -z` exited with termination by signal: the tree listing ended in the "
       "middle of an entry"},
  };
  for (const Case& c : cases) {
    auto entries = read_all(ScriptedGit(c.output));
    ASSERT_FALSE(entries) << c.name;
    EXPECT_EQ(entries.error().code, c.code) << c.name;
    EXPECT_EQ(entries.error().what_happened, c.what_happened) << c.name;
  }
}

TEST(ParseEntry, ReadsModeKindIdSizeAndRawPath) {
  const std::string id(40, 'a');
  const std::string id256(64, 'B');
  struct Case {
    const char* name;
    std::string entry;
    bool with_size;
    TreeEntry expected;
  };
  // The path is everything after the first tab, so later tabs and bytes that are not UTF-8 stay in
  // it. The same padded "12" is dropped or read depending on with_size, and "-" gives no size. An
  // executable is still a File, told apart by its mode, and the capital digits of id256 are kept
  // as written.
  const std::vector<Case> cases = {
      {"file", "100644 blob " + id + "\tsrc/a.txt", false,
       {"100644", TreeEntryKind::File, id, std::nullopt, "src/a.txt", 7}},
      {"executable", "100755 blob " + id + "\tx", false,
       {"100755", TreeEntryKind::File, id, std::nullopt, "x", 7}},
      {"symlink", "120000 blob " + id + "\tln", false,
       {"120000", TreeEntryKind::Symlink, id, std::nullopt, "ln", 7}},
      {"folder", "040000 tree " + id256 + "\tdir", false,
       {"040000", TreeEntryKind::Dir, id256, std::nullopt, "dir", 7}},
      {"gitlink", "160000 commit " + id + "\tsub", false,
       {"160000", TreeEntryKind::Gitlink, id, std::nullopt, "sub", 7}},
      {"size ignored without --long", "100644 blob " + id + "     12\tf", false,
       {"100644", TreeEntryKind::File, id, std::nullopt, "f", 7}},
      {"padded size", "100644 blob " + id + "     12\tf", true,
       {"100644", TreeEntryKind::File, id, 12, "f", 7}},
      {"plus sign", "100644 blob " + id + " +5\tf", true,
       {"100644", TreeEntryKind::File, id, 5, "f", 7}},
      {"folder size dash", "040000 tree " + id + "       -\td", true,
       {"040000", TreeEntryKind::Dir, id, std::nullopt, "d", 7}},
      {"path with tab and bytes", "100644 blob " + id + "\ta\tb\xff", false,
       {"100644", TreeEntryKind::File, id, std::nullopt, "a\tb\xff", 7}},
  };
  for (const Case& c : cases) {
    // The 7 is an arbitrary number that has to reappear as the last field of each expected entry.
    auto entry = parse_entry(c.entry, 7, c.with_size);
    ASSERT_OK(entry) << c.name;
    EXPECT_EQ(*entry, c.expected) << c.name;
  }
}

TEST(ParseEntry, RefusesWhatGitDoesNotWrite) {
  const std::string id(40, 'a');
  // The short id has 39 digits, and the non-hex one has the right length but the wrong letters.
  // The 0xff byte is refused before the tab, though the previous test accepts the same byte inside
  // a path.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"no tab", "100644 blob " + id},
      {"empty path", "100644 blob " + id + "\t"},
      {"two words", "100644 blob\tf"},
      {"short id", "100644 blob " + id.substr(1) + "\tf"},
      {"non-hex id", "100644 blob " + std::string(40, 'g') + "\tf"},
      {"unknown type", "100644 tag " + id + "\tf"},
      {"invalid UTF-8 before the tab", "100644 bl\xffob " + id + "\tf"},
  };
  for (const auto& [name, text] : cases) {
    auto entry = parse_entry(text, 0, true);
    ASSERT_FALSE(entry) << name;
    EXPECT_EQ(entry.error().what_happened,
              "`git ls-tree -z` exited with termination by signal: a tree entry was not in the "
              "format Git documents")
        << name;
  }
}

// The count is an out parameter so that it survives a failed read; the tests use it to see how
// many entries were delivered before the error.
Result<void> stream_count(const GitRepoContext& ctx, const TreeReadLimits& limits,
                          std::size_t& count) {
  return stream_listing(ctx, {"ls-tree", "-z", "HEAD"}, limits, [&](std::string_view) {
    ++count;
    return Result<Visit>(Visit::Continue);
  });
}

TEST(StreamListing, EndsAndReportsAGitThatOutlivesTheDeadlineWhileSilent) {
  TempDir cwd;
  // The scripted output is one complete entry, 16 bytes with its NUL, followed by silence. `exec`
  // replaces the shell with sleep, so no second process is left holding the output open when the
  // child is ended.
  ScriptedGit git(std::string("100644 blob x\tf\0", 16), "exec sleep 600");
  TreeReadLimits limits;
  limits.whole_tree_deadline = std::chrono::milliseconds(300);
  std::size_t count = 0;
  auto read = stream_count(git.context(cwd.path()), limits, count);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, "VNT-GIT-RUNTIME-0004");
  // The 300 ms deadline is reported as 1 second, so the message rounds up instead of saying 0.
  EXPECT_EQ(read.error().what_happened, "`git ls-tree -z HEAD` did not finish within 1 seconds.");
  // The entry was handed over before the deadline struck. Its id "x" is not valid, which shows
  // that stream_listing passes raw entries on without parsing them.
  EXPECT_EQ(count, 1u);
  // The child was ended and reaped, not left behind.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  // ECHILD means that this process has no children left. A running child would have made waitpid
  // return 0, and one that ended without being reaped would have returned its process id.
  EXPECT_EQ(errno, ECHILD);
}

// Both entries end in a NUL, so the output alone looks complete; only the exit code shows that the
// listing cannot be relied on. Visitors have therefore already seen entries when the error
// arrives, and callers must not treat them as a full result.
TEST(StreamListing, AFailingExitAfterTheWholeOutputIsAnError) {
  TempDir cwd;
  ScriptedGit git(std::string("e1\0e2\0", 6), "exit 3");
  std::size_t count = 0;
  auto read = stream_count(git.context(cwd.path()), {}, count);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().what_happened,
            "`git ls-tree -z HEAD` exited with exit code 3: the tree listing ended before Git "
            "finished writing it");
  EXPECT_EQ(count, 2u);

  ScriptedGit clean(std::string("e1\0", 3), "exit 0");
  count = 0;
  auto whole = stream_count(clean.context(cwd.path()), {}, count);
  EXPECT_OK(whole);
  EXPECT_EQ(count, 1u);
}

TEST(StreamListing, AVisitorErrorIsReturnedUnchanged) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  auto read = stream_listing(testing::context_for(repo), {"ls-tree", "-z", "HEAD"}, {},
                             [](std::string_view) -> Result<Visit> {
                               // Returned on the first entry; the message must come back without
                               // the command text that Git failures carry.
                               return invalid_request_error("visitor says no");
                             });
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().what_happened, "visitor says no");
}

}  // namespace
}  // namespace vnt::engine::tree
