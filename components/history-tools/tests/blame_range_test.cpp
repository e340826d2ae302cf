// Blame of files in real repositories: checks before Git runs, revisions, ranges and what a
// repository's configuration may not start.
#include <gtest/gtest.h>

#include <filesystem>

#include "history_fixture.h"
#include "vantorel/testing/scripted_git.h"

namespace vnt::history_tools {
namespace {

using testing::context_for;
using testing::trimmed;
using vnt::testing::GitRepo;
using vnt::testing::ScriptedGit;

std::string numbered_lines(int from, int to, const std::string& suffix = "") {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + suffix + "\n";
  return text;
}

class BlameRangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    first_ = repo_.commit("first version", "f.txt", numbered_lines(1, 30));
    std::string text = numbered_lines(1, 30);
    // Every other line changes in the second commit.
    text.clear();
    // Odd lines keep their text and so stay with the first commit, while even ones pass to the
    // second. Neighbouring lines thus never share a commit.
    for (int i = 1; i <= 30; ++i)
      text += "line " + std::to_string(i) + (i % 2 == 0 ? " changed" : "") + "\n";
    second_ = repo_.commit("second version", "f.txt", text);
  }
  GitRepo repo_;
  std::string first_;
  std::string second_;
};

TEST_F(BlameRangeTest, AlternatingLinesCarryTheirOwnCommit) {
  // The leading "./" has to be accepted. No revision is given, so the work tree is blamed; it
  // equals the last commit here, and no line is uncommitted.
  auto blamed = blame_range(context_for(repo_), "./f.txt", std::nullopt, std::nullopt);
  ASSERT_OK(blamed);
  ASSERT_EQ(blamed->size(), 30u);
  for (const BlameLine& line : *blamed) {
    const bool changed = line.line_no % 2 == 0;
    EXPECT_EQ(line.oid, changed ? second_ : first_) << line.line_no;
    EXPECT_EQ(line.summary, changed ? "second version" : "first version") << line.line_no;
    EXPECT_EQ(line.author, "A U Thor");
    // The two commits are dated one minute apart, so the times tell them apart as well.
    EXPECT_EQ(line.author_time, changed ? "2023-11-14T22:15:20Z" : "2023-11-14T22:14:20Z");
    EXPECT_EQ(line.short_oid, line.oid.substr(0, 7));
    EXPECT_FALSE(line.uncommitted);
  }
}

TEST_F(BlameRangeTest, RangesAndRevisions) {
  auto range =
      blame_range(context_for(repo_), "f.txt", std::pair<uint64_t, uint64_t>{10, 20}, std::nullopt);
  ASSERT_OK(range);
  ASSERT_EQ(range->size(), 11u);
  EXPECT_EQ(range->front().line_no, 1u);
  EXPECT_EQ(range->front().content, "line 10 changed");
  EXPECT_EQ(range->back().line_no, 11u);

  repo_.git({"branch", "old", first_});
  auto at_branch = blame_range(context_for(repo_), "f.txt", std::nullopt, std::string("old"));
  ASSERT_OK(at_branch);
  ASSERT_EQ(at_branch->size(), 30u);
  EXPECT_EQ(at_branch->at(1).oid, first_);
  EXPECT_EQ(at_branch->at(1).short_oid, first_.substr(0, 7));
  EXPECT_EQ(at_branch->at(1).content, "line 2");
}

TEST_F(BlameRangeTest, UncommittedEditsHaveTheZeroId) {
  // Replaces all 30 lines by two that occur in neither commit, so none can be traced to one.
  repo_.write("f.txt", numbered_lines(1, 2, " edited"));
  auto blamed = blame_range(context_for(repo_), "f.txt", std::nullopt, std::nullopt);
  ASSERT_OK(blamed);
  ASSERT_EQ(blamed->size(), 2u);
  EXPECT_EQ(blamed->front().oid, std::string(40, '0'));
  EXPECT_EQ(blamed->front().short_oid, "0000000");
  EXPECT_TRUE(blamed->front().uncommitted);
}

TEST_F(BlameRangeTest, RefusalsBeforeAnyGitRun) {
  ScriptedGit scripted;
  git::GitContext ctx = context_for(repo_);
  ctx.git_executable = scripted.program();
  // Among them are an absolute path, one that starts above the repository, and one that enters a
  // directory and then climbs out past the root. The revision is valid, so the path alone causes
  // the refusal.
  for (const std::string path : {"", "/etc/passwd", "../f.txt", "a/../../f.txt"}) {
    auto refused = blame_range(ctx, path, std::nullopt, std::string("HEAD"));
    ASSERT_FALSE(refused) << path;
    EXPECT_EQ(refused.error().code, "VNT-OPERATION-0002") << path;
    // The normaliser's own reason must arrive unchanged, so it is asked for here and not copied
    // into the test.
    EXPECT_EQ(refused.error().what_happened,
              git::normalize_repo_relative_path(path).error().what_happened)
        << path;
  }
  EXPECT_TRUE(scripted.calls().empty());
}

TEST_F(BlameRangeTest, RevisionsThatDoNotNameACommit) {
  // A tree is a real object but no commit, which tells "exists" from "is a commit".
  const std::string tree = trimmed(repo_.git({"rev-parse", "HEAD^{tree}"}));
  for (const std::string& revision : {tree, std::string(40, 'd'), std::string(),
                                      std::string("--output=x"), std::string("-L1,2")}) {
    ScriptedGit scripted;
    git::GitContext ctx = context_for(repo_);
    ctx.git_executable = scripted.program();
    auto refused = blame_range(ctx, "f.txt", std::nullopt, revision);
    ASSERT_FALSE(refused) << revision;
    EXPECT_EQ(refused.error().code, "VNT-OPERATION-0002") << revision;
    EXPECT_EQ(refused.error().what_happened,
              "Git could not resolve the blame revision to a commit.")
        << revision;
    // Resolving the revision may call Git, but the blame itself must not have started.
    for (const auto& call : scripted.calls()) EXPECT_NE(call.at(0), "blame") << revision;
  }
  // Had Git taken "--output=x" as an option, it could have written a file of that name.
  EXPECT_FALSE(std::filesystem::exists(repo_ / "x"));
}

TEST_F(BlameRangeTest, GitRefusingTheBlameIsAnError) {
  // A path Git does not know and a range past the end are Git's refusals, not empty files.
  auto unknown = blame_range(context_for(repo_), "no-such.txt", std::nullopt, std::nullopt);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, "VNT-GIT-RUNTIME-0003");
  // Git's own message has to reach the caller inside the error.
  EXPECT_NE(unknown.error().what_happened.find("no such path"), std::string::npos)
      << unknown.error().what_happened;
  // The file has 30 lines, so the range starts ten lines after its end.
  auto past_end =
      blame_range(context_for(repo_), "f.txt", std::pair<uint64_t, uint64_t>{40, 50}, std::nullopt);
  ASSERT_FALSE(past_end);
  EXPECT_EQ(past_end.error().code, "VNT-GIT-RUNTIME-0003");
}

TEST_F(BlameRangeTest, IgnoreRevsFileOnlyWhenPresent) {
  ScriptedGit scripted;
  git::GitContext ctx = context_for(repo_);
  ctx.git_executable = scripted.program();
  // Returns the first blame among the calls recorded so far, or an empty list if there is none.
  // Because it is the first, the calls must be cleared before a second blame is looked at.
  const auto blame_call = [&] {
    for (const auto& call : scripted.calls())
      if (call.at(0) == "blame") return call;
    return std::vector<std::string>{};
  };
  auto ranged = blame_range(ctx, "f.txt", std::pair<uint64_t, uint64_t>{1, 2}, std::string("HEAD"));
  ASSERT_OK(ranged);
  // HEAD is passed on as the id it resolved to, and "--" keeps the path from being read as an
  // option or a revision. Without the ignore file there is no option for it.
  EXPECT_EQ(blame_call(),
            (std::vector<std::string>{"blame", "--no-textconv", "--no-ext-diff", "--porcelain",
                                      "-L", "1,2", second_, "--", "f.txt"}));

  // Ignoring the second commit gives its lines to the first.
  vnt::testing::write_file(repo_ / ".git-blame-ignore-revs", second_ + "\n");
  scripted.clear_calls();
  auto ignored = blame_range(ctx, "f.txt", std::nullopt, std::nullopt);
  ASSERT_OK(ignored);
  EXPECT_EQ(blame_call(), (std::vector<std::string>{"blame", "--no-textconv", "--no-ext-diff",
                                                    "--porcelain", "--ignore-revs-file",
                                                    ".git-blame-ignore-revs", "--", "f.txt"}));
  EXPECT_EQ(ignored->at(1).oid, first_);
}

TEST(BlameRange, WindowsLineEndingsStayInContent) {
  GitRepo repo;
  repo.commit("crlf", "w.txt", "one\r\ntwo\r\n");
  auto blamed = blame_range(context_for(repo), "w.txt", std::nullopt, std::nullopt);
  ASSERT_OK(blamed);
  ASSERT_EQ(blamed->size(), 2u);
  // Only the newline ends a line; the carriage return before it is part of the content.
  EXPECT_EQ(blamed->at(0).content, "one\r");
  EXPECT_EQ(blamed->at(1).content, "two\r");
}

TEST(BlameRange, StartsNoProgramTheRepositoryNames) {
  GitRepo repo;
  // Exists only if the program below was run.
  const std::filesystem::path marker = repo / "started";
  const std::filesystem::path program = repo / ".git/textconv.sh";
  // The script also prints its input, so a blame that ran it would still succeed. The marker is
  // what gives it away.
  vnt::testing::write_file(program, "#!/bin/sh\ntouch '" + marker.string() + "'\ncat \"$1\"\n");
  // Without the right to execute, the script could not start in any case, and the test would prove
  // nothing.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  // Takes effect through the attribute committed below, which ties *.txt to this driver. The
  // external diff program set next needs no attribute.
  repo.git({"config", "diff.conv.textconv", program.string()});
  repo.git({"config", "diff.external", program.string()});
  repo.commit("attributes", ".gitattributes", "*.txt diff=conv\n");
  repo.commit("file", "a.txt", "a\n");
  repo.write("a.txt", "a\nb\n");
  auto blamed = blame_range(context_for(repo), "a.txt", std::nullopt, std::string("HEAD"));
  ASSERT_OK(blamed);
  // Blames the work tree as well, since the edited file is read by another route than a committed
  // one.
  auto worktree = blame_range(context_for(repo), "a.txt", std::nullopt, std::nullopt);
  ASSERT_OK(worktree);
  // The line added but not committed is counted too.
  EXPECT_EQ(worktree->size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace vnt::history_tools
