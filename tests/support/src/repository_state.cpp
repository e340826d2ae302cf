/*
 * Takes a comparable snapshot of a repository and builds the situations worth comparing.
 * read_repository_state() gathers the work tree, index, refs, stashes and HEAD as plain text, so
 * two snapshots differ wherever one of these changed. The other functions prepare a base commit,
 * uncommitted work of many kinds, or a merge or rebase stopped on conflicts.
 */
#include "vantorel/testing/repository_state.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vnt::testing {
namespace {

namespace fs = std::filesystem;

// lstat does not follow links, so a link is recorded by its target text. For other files the
// prefix tells the owner's execute bit, so a change of mode alone shows up: "file x" becomes "exec
// x".
std::string describe(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "unreadable";
  if (S_ISLNK(info.st_mode)) return "link -> " + fs::read_symlink(path).string();
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  return std::string((info.st_mode & S_IXUSR) ? "exec " : "file ") + bytes;
}

}  // namespace

// GoogleTest finds this by its name and argument type when a comparison fails. Paths and contents
// are printed escaped, so odd bytes stay readable.
void PrintTo(const RepositoryState& s, std::ostream* out) {
  *out << "\nfiles:\n";
  for (const auto& [path, what] : s.files)
    *out << "  " << ::testing::PrintToString(path) << " = " << ::testing::PrintToString(what) << "\n";
  *out << "index:\n" << s.index << "refs:\n" << s.refs << "stashes:\n" << s.stashes << "head: " << s.head;
}

RepositoryState read_repository_state(const GitRepo& repo, const std::set<std::string>& left_out) {
  RepositoryState s;
  for (auto it = fs::recursive_directory_iterator(repo.root()); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string rel = it->path().lexically_relative(repo.root()).generic_string();
    // In a linked worktree .git is a file, so the name is checked before the kind.
    if (rel == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    // symlink_status keeps a link to a folder in the snapshot. Folders themselves are not
    // recorded, so an empty one leaves no trace, and naming a folder in left_out does not leave
    // out its contents.
    if (fs::is_directory(it->symlink_status()) || left_out.contains(rel)) continue;
    s.files[rel] = describe(it->path());
  }
  // The -s listing holds mode, object id and stage, so unresolved conflict entries are part of the
  // snapshot.
  s.index = repo.git({"ls-files", "-s"});
  const std::string refs = repo.git({"for-each-ref", "--format=%(refname) %(objectname)"});
  std::size_t start = 0;
  while (start < refs.size()) {
    const std::size_t end = refs.find('\n', start);
    const std::string line = refs.substr(start, end - start);
    if (!line.starts_with("refs/vantorel/")) s.refs += line + "\n";
    // The last line may lack a newline; without this stop, npos + 1 would wrap to 0 and the loop
    // would start over.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  s.stashes = repo.git({"stash", "list", "--format=%H %gs"});
  const ProcessResult symbolic = repo.git_result({"symbolic-ref", "HEAD"});
  // symbolic-ref fails on a detached HEAD, as during a rebase; the commit id then stands in.
  s.head = symbolic.exit_code == 0 ? symbolic.out : repo.git({"rev-parse", "HEAD"});
  return s;
}

std::string commit_base_for_work(GitRepo& repo) {
  // Nine lines keep edits to the first and last in separate hunks, even with three lines of
  // context.
  repo.write("p.txt", "p1\np2\np3\np4\np5\np6\np7\np8\np9\n");
  repo.write("u.txt", "u\n");
  repo.write("s.txt", "s\n");
  repo.write(".gitignore", "*.log\n");
  repo.write("gone.txt", "gone\n");
  repo.git({"add", "-A"});
  return repo.commit("base", "a.txt", "a\n");
}

void make_work_of_every_kind(GitRepo& repo, bool tracked_changes) {
  // Each push puts s.txt back to its committed text, so the next round has a change to stash.
  // "stash 3" ends up newest.
  for (const char* n : {"1", "2", "3"}) {
    repo.write("s.txt", std::string("s") + n + "\n");
    repo.git({"stash", "push", "-q", "-m", std::string("stash ") + n});
  }
  if (tracked_changes) {
    repo.write("a.txt", "a staged\n");
    repo.write("n.txt", "new staged\n");
    repo.write("p.txt", "p1 staged\np2\np3\np4\np5\np6\np7\np8\np9\n");
    repo.git({"add", "a.txt", "n.txt", "p.txt"});
    repo.write("p.txt", "p1 staged\np2\np3\np4\np5\np6\np7\np8\np9 unstaged\n");
    repo.write("u.txt", "u\nmore\n");
  }
  repo.write("new file.txt", "nf\n");
  repo.write("tool.sh", "#!/bin/sh\necho tool\n");
  fs::permissions(repo / "tool.sh", fs::perms::owner_exec, fs::perm_options::add);
  fs::create_symlink("a.txt", repo / "link");
  // The byte 0xff is never valid in UTF-8, so this name cannot be handled as ordinary text.
  repo.write("caf\xff.txt", "odd name\n");
  repo.write("deep/er/f.txt", "nested\n");
  // Ignored through the *.log rule that commit_base_for_work() commits.
  repo.write("build.log", "ignored\n");
}

// Expects to start on main. Both branches change b.txt and c.txt in separate commits, so a merge
// meets both conflicts at once, while a rebase stops at "side b" with "side c" still to replay.
void stop_on_conflicts(GitRepo& repo, bool rebase) {
  repo.commit("base b", "b.txt", "base\n");
  repo.commit("base c", "c.txt", "c\n");
  repo.git({"checkout", "-q", "-b", "side"});
  repo.commit("side b", "b.txt", "side\n");
  repo.commit("side c", "c.txt", "c side\n");
  repo.git({"checkout", "-q", "main"});
  repo.commit("main b", "b.txt", "main\n");
  repo.commit("main c", "c.txt", "c main\n");
  if (rebase) {
    repo.git({"checkout", "-q", "side"});
    EXPECT_NE(repo.git_result({"rebase", "main"}).exit_code, 0) << "the rebase did not stop";
  } else {
    EXPECT_NE(repo.git_result({"merge", "side"}).exit_code, 0) << "the merge did not stop";
  }
  // The resolution stays unstaged, so it exists only in the work tree.
  repo.write("b.txt", "an hour of careful resolution\n");
  fs::permissions(repo / "b.txt", fs::perms::owner_exec, fs::perm_options::add);
}

}  // namespace vnt::testing
