/*
 * Runs git for a test repository with an environment built anew for each run, which fixes the
 * names and dates that go into commits. After the initial git init, commands go through
 * git_result; git() adds a test failure on a non-zero exit but still returns the output. Commits
 * made through the class advance tick_, from which env() derives the date.
 */
#include "vantorel/testing/testing.h"

namespace vnt::testing {
namespace {

std::string without_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

GitRepo::GitRepo(std::vector<std::string> init_args) : dir_(std::make_unique<TempDir>()) {
  root_ = dir_->path() / "repo";
  std::vector<std::string> args = {"git", "init", "-q", "-b", "main"};
  args.insert(args.end(), init_args.begin(), init_args.end());
  args.push_back(root_.string());
  // Runs in the temporary folder because git init has yet to create root_.
  auto result = run_process(args, dir_->path(), env());
  if (result.exit_code != 0) throw std::runtime_error("git init failed: " + result.err);
}

// The unnamed bool only selects this overload. dir_ stays null, so an adopted folder is not
// removed with the object.
GitRepo::GitRepo(std::filesystem::path root, bool) : root_(std::move(root)) {}

GitRepo GitRepo::adopt(std::filesystem::path root) { return GitRepo(std::move(root), true); }

// With tick_ at 0 the date is 1700000000; the first commit raises tick_ beforehand and so gets
// 1700000060.
std::map<std::string, std::optional<std::string>> GitRepo::env() const {
  // One minute per commit from a fixed start, so object ids are the same on every run.
  std::string date = std::to_string(1700000000 + 60 * tick_) + " +0000";
  return {
      {"GIT_AUTHOR_NAME", "A U Thor"},          {"GIT_AUTHOR_EMAIL", "author@example.com"},
      {"GIT_COMMITTER_NAME", "C O Mitter"},     {"GIT_COMMITTER_EMAIL", "committer@example.com"},
      {"GIT_AUTHOR_DATE", date},                {"GIT_COMMITTER_DATE", date},
      {"GIT_CONFIG_NOSYSTEM", "1"},             {"GIT_TERMINAL_PROMPT", "0"},
      {"LC_ALL", "C"},
  };
}

ProcessResult GitRepo::git_result(const std::vector<std::string>& args,
                                  std::string_view input) const {
  std::vector<std::string> argv = {"git"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, root_, env(), input);
}

std::string GitRepo::git(const std::vector<std::string>& args, std::string_view input) const {
  ProcessResult result = git_result(args, input);
  if (result.exit_code != 0) {
    std::string joined;
    for (const auto& a : args) joined += " " + a;
    ADD_FAILURE() << "git" << joined << " exited with " << result.exit_code << ": " << result.err;
  }
  return result.out;
}

void GitRepo::write(std::string_view rel, std::string_view contents) const {
  write_file(root_ / rel, contents);
}

std::string GitRepo::commit(std::string_view message, std::string_view rel,
                            std::string_view contents) {
  write(rel, contents);
  // The double dash makes git take a name that starts with a dash as a path.
  git({"add", "--", std::string(rel)});
  return commit_staged(message);
}

std::string GitRepo::commit_staged(std::string_view message) {
  ++tick_;
  git({"commit", "-q", "--allow-empty", "--no-verify", "-m", std::string(message)});
  return head();
}

std::string GitRepo::head() const { return without_line_end(git({"rev-parse", "HEAD"})); }

// Both commits reuse the parent's tree, so only the history is broken. The lost commit must exist
// while the tip is made on it, hence its removal comes last. tick_ does not move, so a second call
// with the same parent and no commit between them yields the same ids.
std::string unwalkable_commit(const GitRepo& repo, std::string_view parent) {
  const std::string tree = std::string(parent) + "^{tree}";
  const std::string lost =
      without_line_end(repo.git({"commit-tree", tree, "-p", std::string(parent), "-m", "lost"}));
  const std::string tip =
      without_line_end(repo.git({"commit-tree", tree, "-p", lost, "-m", "unwalkable"}));
  // Both are new loose objects; removing the first one's file loses it.
  const std::string object = without_line_end(
      repo.git({"rev-parse", "--git-path", "objects/" + lost.substr(0, 2) + "/" + lost.substr(2)}));
  std::error_code ec;
  // Git may answer with a path relative to root(), where it ran; an absolute answer replaces
  // root() in the join. remove also returns false, with no error set, when the file is absent.
  if (!std::filesystem::remove(repo.root() / object, ec))
    ADD_FAILURE() << "could not remove the object " << object << ": " << ec.message();
  return tip;
}

}  // namespace vnt::testing
