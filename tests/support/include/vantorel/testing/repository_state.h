// Everything an undo must put back, read from a repository so that two moments compare exactly:
// every working-tree file's bytes, executable bit or link target (lstat, never following),
// the index with its stages, every ref with its object id, the stash list with its reflog
// subjects, and HEAD.
#pragma once

#include <map>
#include <ostream>
#include <set>
#include <string>

#include "vantorel/testing/testing.h"

namespace vnt::testing {

struct RepositoryState {
  std::map<std::string, std::string> files;  // path: "file …", "exec …" or "link -> …"
  std::string index;                         // git ls-files -s
  std::string refs;                          // git for-each-ref with object ids
  std::string stashes;                       // git stash list --format=%H %gs
  std::string head;                          // HEAD's symbolic ref, or its id when detached
  friend bool operator==(const RepositoryState&, const RepositoryState&) = default;
};
void PrintTo(const RepositoryState& state, std::ostream* out);

// The state now. Files named in `left_out` are not read (what a preview said it will not
// keep); refs under refs/vantorel/ (recovery refs that outlive any undo) are not listed.
RepositoryState read_repository_state(const GitRepo& repo, const std::set<std::string>& left_out = {});

// Commits a.txt, p.txt (nine lines), u.txt, s.txt, gone.txt and a .gitignore of "*.log", the
// base that make_work_of_every_kind expects; returns the commit id.
std::string commit_base_for_work(GitRepo& repo);

// On top of commit_base_for_work: staged, partly staged, unstaged and new-staged changes,
// three stash entries of s.txt, untracked work (an executable
// file, a symbolic link, a name with a 0xFF byte, a nested folder) and an ignored file.
// With `tracked_changes` false only the untracked and ignored work is made.
void make_work_of_every_kind(GitRepo& repo, bool tracked_changes = true);

// Work in conflict: main and side both change b.txt and c.txt after a common base; then a
// merge of side into main (or, with `rebase`, a rebase of side onto main) stops on the
// conflicts, and b.txt is resolved by hand (not staged) and made executable, while any other
// conflicted file keeps Git's markers. The repository must have a commit on main.
void stop_on_conflicts(GitRepo& repo, bool rebase);

}  // namespace vnt::testing
