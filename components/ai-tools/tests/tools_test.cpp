// The assistant's tools against real repositories: one set of histories made once, one table
// of (tool, revisions, expected value), and the repository programs that must never start.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vantorel/ai-tools/ai-tools.h"
#include "vantorel/testing/hostile_repository.h"
#include "vantorel/testing/scoped_env.h"
#include "vantorel/testing/testing.h"

namespace vnt::ai_tools {
namespace {

using ::vnt::testing::GitRepo;
using ::vnt::testing::TempDir;

// Builds real Git histories in temporary folders, runs the tools on them and compares the dumped
// JSON as text. Histories makes the commits and records their ids under short names. The helpers
// after it write expected JSON with marks such as {R}, and filled puts in the real ids just before
// the comparison, as ids and dates are not known beforehand. Later tests hold get_commit_facts
// against the separate tools, point the Git executable at a missing path to force errors, and
// check that a repository's configured programs left no markers.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Tests that need a failing Git overwrite git_executable in the returned context.
ToolContext context_at(const std::filesystem::path& folder) {
  ToolContext ctx;
  ctx.git.git_executable = "git";
  ctx.git.working_dir = folder;
  return ctx;
}

// "{name}" replaced by each value; the expected texts name commits this way.
std::string filled(std::string text, const std::map<std::string, std::string>& values) {
  // Both braces belong to the mark, so replacing {R} leaves {R.8} and {R.short} alone. The search
  // resumes where the value was put in, so a value holding its own mark would loop forever; ids
  // and dates hold no braces.
  for (const auto& [name, value] : values) {
    const std::string mark = "{" + name + "}";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
      text.replace(at, mark.size(), value);
  }
  return text;
}

// The histories every case reads. main: root, eleven files (one binary), ten files, a
// 301-character subject, a 300-character one, and a merge of topic (tagged v1); side leaves
// the root; lone shares nothing; a linked worktree on branch wt has one commit of its own off
// the root; and a repository of SHA-256 ids.
struct Histories {
  // Declared before worktree, whose initializer uses it: members are initialized in the order of
  // their declaration.
  TempDir dir;
  GitRepo repo;
  GitRepo sha256{{"--object-format=sha256"}};
  std::filesystem::path worktree = dir / "linked";
  // A plain name maps to the full id. The suffixes .short, .at and .ct give the abbreviated id,
  // author date and committer date, and .8 the first eight characters.
  std::map<std::string, std::string> ids;

  // The order of the steps fixes the counts and file lists the cases expect. Topic leaves main
  // before the eleven files are made, so the merge base stays the root and the merge brings in
  // t.txt alone.
  Histories() {
    ids["R"] = repo.commit("root", "a.txt", "a\n");
    repo.git({"checkout", "-q", "-b", "topic"});
    ids["T"] = repo.commit("topic work", "t.txt", "t\n");
    repo.git({"checkout", "-q", "main"});
    // The length is given because the text starts with a NUL byte, at which a plain C string would
    // end. That byte also makes Git treat the file as binary, and the name sorts before f01.txt,
    // so it takes the first of the ten listed places.
    repo.write("f00.bin", std::string("\0\1\2", 3));
    for (int i = 1; i <= 10; ++i) repo.write(file(i), "1\n");
    repo.git({"add", "."});
    ids["F11"] = repo.commit_staged("eleven files");
    // Keeps the first line and adds a second, so each file again shows one addition and no
    // deletion, and top_files describes this commit as well as the one before.
    for (int i = 1; i <= 10; ++i) repo.write(file(i), "1\n2\n");
    repo.git({"add", "."});
    ids["F10"] = repo.commit_staged("ten files");
    // 299 letters, a space and a y make 301 characters, so the cut at 300 falls right after the
    // space and shows that it is not trimmed.
    ids["S301"] = repo.commit(std::string(299, 'x') + " y", "s.txt", "1\n");
    ids["S300"] = repo.commit(std::string(300, 'x'), "s.txt", "2\n");
    // The first parent is S300 and the second is T; the parents in the expected metadata follow
    // that order.
    repo.git({"merge", "-q", "--no-ff", "-m", "merge topic", "topic"});
    ids["M"] = repo.head();
    repo.git({"tag", "v1"});
    repo.git({"checkout", "-q", "-b", "side", ids["R"]});
    ids["O"] = repo.commit("side work", "o.txt", "o\n");
    // An orphan branch starts without a parent but keeps the index and files of side. They are
    // removed next, so that the lone commit holds z.txt alone.
    repo.git({"checkout", "-q", "--orphan", "lone"});
    repo.git({"rm", "-r", "-q", "-f", "."});
    ids["L"] = repo.commit("lone", "z.txt", "z\n");
    // HEAD must be the merge again, because many cases name HEAD and expect main's history.
    repo.git({"checkout", "-q", "-f", "main"});
    repo.git({"worktree", "add", "-q", "-b", "wt", worktree.string(), ids["R"]});
    GitRepo linked = GitRepo::adopt(worktree);
    ids["W"] = linked.commit("worktree work", "w.txt", "w\n");
    ids["A2"] = sha256.commit("first", "a.txt", "a\n");
    ids["B2"] = sha256.commit("second", "a.txt", "a\nb\n");

    for (const std::string name : {"R", "T", "M", "S300", "S301", "W", "B2"}) {
      // B2 exists just in the SHA-256 repository, and W is read from the linked worktree's folder.
      const GitRepo& in = name == "B2" ? sha256 : repo;
      const std::filesystem::path at = name == "W" ? worktree : in.root();
      // Git itself supplies the abbreviated id and the dates, since they change from run to run.
      // The unit separator \x1f occurs in none of the three fields, so it can divide them.
      const auto shown = ::vnt::testing::run_process(
          {"git", "show", "-s", "--format=%h%x1f%aI%x1f%cI", ids[name]}, at, in.env());
      const std::string fields = trimmed(shown.out);
      // With a 7-character short id and a 25-character date, first is 7 and second is 33: the
      // author date starts at 8 and is 33 - 7 - 1 = 25 long.
      const std::size_t first = fields.find('\x1f');
      const std::size_t second = fields.find('\x1f', first + 1);
      ids[name + ".short"] = fields.substr(0, first);
      ids[name + ".at"] = fields.substr(first + 1, second - first - 1);
      ids[name + ".ct"] = fields.substr(second + 1);
    }
    // Matches the eight characters to which the relationship tool cuts a merge base.
    for (const std::string name : {"R", "A2"}) ids[name + ".8"] = ids[name].substr(0, 8);
  }

  // The zero keeps Git's path order equal to the numeric order; without it f10.txt would come
  // before f2.txt.
  static std::string file(int i) { return (i < 10 ? "f0" : "f") + std::to_string(i) + ".txt"; }
};

// Expected entries for files first to last, both included, joined by commas without the
// surrounding brackets, so a case can put the binary file's entry in front.
std::string top_files(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) {
    if (!text.empty()) text += ",";
    text += "{\"additions\":1,\"deletions\":0,\"path\":\"" + Histories::file(i) + "\"}";
  }
  return text;
}

// The argument c is a name from Histories, written as marks that filled replaces later. parents
// and refs are JSON already, quotes included, and an empty text gives an empty array. Members
// stand in the order the tool dumps them, because the comparison is by text.
std::string metadata(const std::string& c, int files, const std::string& parents,
                     const std::string& refs, const std::string& subject, bool merge = false) {
  return "{\"authorName\":\"A U Thor\",\"authoredAt\":\"{" + c + ".at}\",\"changedFiles\":" +
         std::to_string(files) + ",\"committedAt\":\"{" + c + ".ct}\",\"isMerge\":" +
         (merge ? "true" : "false") + ",\"oid\":\"{" + c + "}\",\"parents\":[" + parents +
         "],\"refs\":[" + refs + "],\"shortOid\":\"{" + c + ".short}\",\"subject\":\"" +
         subject + "\"}";
}

std::string no_changes(const std::string& base, const std::string& head) {
  return "{\"additions\":0,\"base\":\"" + base + "\",\"deletions\":0,\"filesChanged\":0,"
         "\"head\":\"" + head + "\",\"topFiles\":[]}";
}

// branch is fixed to HEAD, so a case using this must pass HEAD. merge_base goes in unquoted, which
// lets a case write null as well as a quoted id.
std::string relation(int ahead, const std::string& base, bool ancestor, int behind,
                     const std::string& merge_base) {
  return "{\"ahead\":" + std::to_string(ahead) + ",\"base\":\"" + base +
         "\",\"baseIsAncestor\":" + (ancestor ? "true" : "false") +
         ",\"behind\":" + std::to_string(behind) + ",\"branch\":\"HEAD\",\"mergeBase\":" +
         merge_base + "}";
}

TEST(AiTools, EachToolOnEachHistory) {
  Histories h;
  const ToolContext on_main = context_at(h.repo.root());
  const ToolContext linked = context_at(h.worktree);
  const ToolContext sha256 = context_at(h.sha256.root());
  using Run = std::function<Result<AiToolResult>()>;
  // Each call is deferred and captures the histories and contexts by reference, so those locals
  // must outlive the table. The expected text still holds its marks here.
  struct Case {
    const char* name;
    Run run;
    std::string expected;
    bool truncated;
  };
  // The UTF-8 bytes of the single character "…", which follows the 300 kept characters and is not
  // counted among them.
  const std::string ellipsis = "\xE2\x80\xA6";
  // The counts follow from the histories. From R to HEAD there are six commits: F11, F10, S301,
  // S300, T and M. O is also 6 behind HEAD's side but has one commit of its own, so behind is 1. L
  // shares nothing, so R counts too and ahead is 7.
  const std::vector<Case> cases = {
      {"root commit: nothing to compare with",
       [&] { return get_diff_summary(on_main, h.ids["R"] + "^", h.ids["R"]); },
       no_changes("{R}^", "{R}"), false},
      {"root commit's metadata",
       [&] { return get_commit_metadata(on_main, h.ids["R"]); },
       metadata("R", 1, "", "", "root"), false},
      {"merge against its first parent",
       [&] { return get_diff_summary(on_main, h.ids["M"] + "^", h.ids["M"]); },
       "{\"additions\":1,\"base\":\"{M}^\",\"deletions\":0,\"filesChanged\":1,\"head\":\"{M}\","
       "\"topFiles\":[{\"additions\":1,\"deletions\":0,\"path\":\"t.txt\"}]}",
       false},
      {"merge's metadata",
       [&] { return get_commit_metadata(on_main, h.ids["M"]); },
       metadata("M", 1, "\"{S300}\",\"{T}\"", "\"main\",\"v1\"", "merge topic", true), false},
      {"eleven files: ten listed, the binary one counted as 0",
       [&] { return get_diff_summary(on_main, h.ids["F11"] + "^", h.ids["F11"]); },
       "{\"additions\":10,\"base\":\"{F11}^\",\"deletions\":0,\"filesChanged\":11,"
       "\"head\":\"{F11}\",\"topFiles\":[{\"additions\":0,\"deletions\":0,\"path\":\"f00.bin\"}," +
           top_files(1, 9) + "]}",
       true},
      {"exactly ten files",
       [&] { return get_diff_summary(on_main, h.ids["F10"] + "^", h.ids["F10"]); },
       "{\"additions\":10,\"base\":\"{F10}^\",\"deletions\":0,\"filesChanged\":10,"
       "\"head\":\"{F10}\",\"topFiles\":[" +
           top_files(1, 10) + "]}",
       false},
      {"301-character subject: 300 kept, the space at the cut included",
       [&] { return get_commit_metadata(on_main, h.ids["S301"]); },
       metadata("S301", 1, "\"{F10}\"", "", std::string(299, 'x') + " " + ellipsis), true},
      {"300-character subject stays whole",
       [&] { return get_commit_metadata(on_main, h.ids["S300"]); },
       metadata("S300", 1, "\"{S301}\"", "", std::string(300, 'x')), false},
      {"a commit on HEAD's history",
       [&] { return get_branch_relationship(on_main, h.ids["R"], "HEAD"); },
       relation(6, "{R}", true, 0, "\"{R.8}\""), false},
      {"a commit off HEAD's history",
       [&] { return get_branch_relationship(on_main, h.ids["O"], "HEAD"); },
       relation(6, "{O}", false, 1, "\"{R.8}\""), false},
      {"unrelated histories: no merge base, counts as Git gives them",
       [&] { return get_branch_relationship(on_main, h.ids["L"], "HEAD"); },
       relation(7, "{L}", false, 1, "null"), false},
      {"unrelated histories: nothing to compare",
       [&] { return get_diff_summary(on_main, h.ids["L"], "HEAD"); }, no_changes("{L}", "HEAD"),
       false},
      {"linked worktree: its own HEAD",
       [&] { return get_branch_relationship(linked, h.ids["R"], "HEAD"); },
       relation(1, "{R}", true, 0, "\"{R.8}\""), false},
      {"linked worktree: HEAD's metadata",
       [&] { return get_commit_metadata(linked, "HEAD"); },
       metadata("W", 1, "\"{R}\"", "\"wt\"", "worktree work"), false},
      {"SHA-256 ids",
       [&] { return get_commit_metadata(sha256, h.ids["B2"]); },
       metadata("B2", 1, "\"{A2}\"", "\"main\"", "second"), false},
      {"SHA-256 relationship",
       [&] { return get_branch_relationship(sha256, h.ids["A2"], "HEAD"); },
       relation(1, "{A2}", true, 0, "\"{A2.8}\""), false},
      {"SHA-256 diff",
       [&] { return get_diff_summary(sha256, h.ids["B2"] + "^", h.ids["B2"]); },
       "{\"additions\":1,\"base\":\"{B2}^\",\"deletions\":0,\"filesChanged\":1,\"head\":\"{B2}\","
       "\"topFiles\":[{\"additions\":1,\"deletions\":0,\"path\":\"a.txt\"}]}",
       false},
      {"a revision that would be an option names no commit",
       [&] { return get_branch_relationship(on_main, "--output=x", "HEAD"); },
       relation(0, "--output=x", false, 0, "null"), false},
      {"an option as the diff's base names no commit",
       [&] { return get_diff_summary(on_main, "--output=x", "HEAD"); },
       no_changes("--output=x", "HEAD"), false},
  };
  for (const Case& c : cases) {
    const Result<AiToolResult> result = c.run();
    ASSERT_OK(result) << c.name;
    // Comparing the dumped text checks the order of the members as well as their values.
    EXPECT_EQ(result->value.dump(), filled(c.expected, h.ids)) << c.name;
    EXPECT_EQ(result->truncated, c.truncated) << c.name;
  }
  // Literals instead of the header's constants, so a changed tool name fails here.
  EXPECT_EQ(get_diff_summary(on_main, "HEAD^", "HEAD")->tool, "get_diff_summary");
  EXPECT_EQ(get_commit_metadata(on_main, "HEAD")->tool, "get_commit_metadata");
  EXPECT_EQ(get_branch_relationship(on_main, "HEAD", "HEAD")->tool, "get_branch_relationship");

  // Unlike the other two tools, which give neutral values for this text, the metadata tool has no
  // neutral answer and refuses it.
  const Result<AiToolResult> option = get_commit_metadata(on_main, "--output=x");
  ASSERT_FALSE(option);
  EXPECT_EQ(option.error().code, "VNT-OPERATION-0002");
  // Forty hexadecimal digits have the form of an id, so this is not refused for its form; the
  // error comes from reading a commit that does not exist.
  const Result<AiToolResult> unknown = get_commit_metadata(on_main, std::string(40, 'e'));
  ASSERT_FALSE(unknown) << "a commit Git does not know";
  // Had Git taken the text as its --output option, it would have created a file named x in the
  // working folder.
  EXPECT_FALSE(std::filesystem::exists(h.repo / "x"));
  EXPECT_FALSE(std::filesystem::exists(h.worktree / "x"));
}

// The explanation's one read of a commit answers what each of the three tools answers.
TEST(AiTools, CommitFactsAreTheToolsAnswers) {
  Histories h;
  const ToolContext on_main = context_at(h.repo.root());
  const ToolContext linked = context_at(h.worktree);
  const ToolContext sha256 = context_at(h.sha256.root());
  struct Case {
    // A reference, so the contexts above must live as long as the cases.
    const ToolContext& ctx;
    std::string commit;
  };
  // Covers the branches where the single read could differ from the separate tools: a root without
  // a parent, a merge, more than ten files, a cut subject, unrelated histories and SHA-256 ids.
  const std::vector<Case> cases = {
      {on_main, h.ids["R"]},    {on_main, h.ids["M"]},    {on_main, h.ids["F11"]},
      {on_main, h.ids["F10"]},  {on_main, h.ids["S301"]}, {on_main, h.ids["O"]},
      {on_main, h.ids["L"]},    {on_main, "HEAD"},        {linked, h.ids["W"]},
      {sha256, h.ids["B2"]},
  };
  // A tool that failed compares as different, so an error cannot pass as agreement. The order
  // matters: the result is tested before its value is read.
  const auto same = [](const AiToolResult& read, const Result<AiToolResult>& tool) {
    return tool && read.tool == tool->tool && read.value.dump() == tool->value.dump() &&
           read.truncated == tool->truncated;
  };
  for (const Case& c : cases) {
    const Result<CommitFacts> facts = get_commit_facts(c.ctx, c.commit, "HEAD");
    ASSERT_OK(facts) << c.commit;
    EXPECT_TRUE(same(facts->commit, get_commit_metadata(c.ctx, c.commit)))
        << c.commit << ": " << facts->commit.value.dump();
    EXPECT_TRUE(same(facts->diff_summary, get_diff_summary(c.ctx, c.commit + "^", c.commit)))
        << c.commit << ": " << facts->diff_summary.value.dump();
    EXPECT_TRUE(same(facts->relationship, get_branch_relationship(c.ctx, c.commit, "HEAD")))
        << c.commit << ": " << facts->relationship.value.dump();
  }

  // The commit is read before the relationship, so the error is the reader's and not the neutral
  // answer the relationship tool would give for this text.
  EXPECT_EQ(get_commit_facts(on_main, "--output=x", "HEAD").error().code, "VNT-OPERATION-0002");
  EXPECT_FALSE(std::filesystem::exists(h.repo / "x"));
  // Changes a copy; on_main keeps its working Git.
  ToolContext broken = on_main;
  broken.git.git_executable = h.repo / "no-such-git";
  EXPECT_FALSE(get_commit_facts(broken, h.ids["M"], "HEAD"));
}

// A run that fails is the tool's error, never a zero count or an empty summary.
TEST(AiTools, AFailedGitRunIsAnError) {
  GitRepo repo;
  const std::string root = repo.commit("root", "a.txt", "a\n");
  const std::string head = repo.commit("next", "a.txt", "b\n");
  ToolContext broken = context_at(repo.root());
  broken.git.git_executable = repo / "no-such-git";
  EXPECT_FALSE(get_diff_summary(broken, root, head));
  EXPECT_FALSE(get_commit_metadata(broken, head));
  EXPECT_FALSE(get_branch_relationship(broken, root, head));
  EXPECT_FALSE(count_commits(broken, root + ".." + head));
  // The same range with a working Git holds one commit, head without root, which shows that the
  // failure above came from the executable and not from the range.
  EXPECT_EQ(count_commits(context_at(repo.root()), root + ".." + head).value(), 1u);
}

// The tools read a repository that names a program of its own for every diff, filter, hook
// and pager setting, and none of them starts.
TEST(AiTools, NoProgramOfTheRepositoryStarts) {
  TempDir home;
  ::vnt::testing::write_file(home / ".gitconfig", "[user]\n\tname = T\n\temail = t@example.com\n");
  // Declared before the repository, so this home is in place while the repository is made and is
  // restored after it is gone.
  const ::vnt::testing::ScopedHome scoped_home(home.path());
  ::vnt::testing::HostileRepository hostile(
      {"diff.*.textconv", "diff.external", "diff.*.command", "core.fsmonitor", "core.hooksPath",
       "filter.*.clean", "filter.*.smudge"});
  // Gives HEAD a parent and a change to a.txt, which the diff and the relationship below need.
  hostile.repo().git({"commit", "-q", "-a", "-m", "change a"});
  // Named after the commit, which they would break.
  for (const std::string key : {"core.pager", "filter.*.process"}) {
    const std::string named = ::vnt::testing::hostile_key(key);
    hostile.repo().git({"config", named, hostile.program_for(named)});
  }
  // The Git commands of the setup may have started some of the programs, so markers are cleared
  // here and what is found at the end belongs to the tools.
  hostile.clear_markers();

  const ToolContext ctx = context_at(hostile.root());
  const auto diff = get_diff_summary(ctx, "HEAD^", "HEAD");
  EXPECT_OK(diff);
  // The exact counts show that the change really was read; an empty summary would leave no markers
  // either.
  EXPECT_EQ(diff->value.find("topFiles")->dump(),
            "[{\"additions\":1,\"deletions\":1,\"path\":\"a.txt\"}]");
  const auto commit = get_commit_metadata(ctx, "HEAD");
  EXPECT_OK(commit);
  const auto relationship = get_branch_relationship(ctx, "HEAD^", "HEAD");
  EXPECT_OK(relationship);
  const auto facts = get_commit_facts(ctx, "HEAD", "HEAD");
  EXPECT_OK(facts);
  // Checked after all four calls, so a program started by any of them is seen.
  EXPECT_EQ(hostile.markers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vnt::ai_tools
