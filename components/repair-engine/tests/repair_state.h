// The state a repair's undo must give back: the repository (files, index, refs, stashes,
// HEAD), and beside it what the repairs touch in the Git folder: the files that say what
// operation is under way, the branches' upstream settings and the linked worktrees'
// registrations, each with its bytes.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "vantorel/testing/repository_state.h"
#include "vantorel/testing/testing.h"

namespace vnt::repair_engine::testing {

struct RepairState {
  ::vnt::testing::RepositoryState repository;
  std::map<std::string, std::string> git_files;  // relative to the Git folder
  std::string upstreams;                         // git config --get-regexp ^branch\.
  friend bool operator==(const RepairState&, const RepairState&) = default;
};

inline void PrintTo(const RepairState& state, std::ostream* out) {
  PrintTo(state.repository, out);
  for (const auto& [name, bytes] : state.git_files) *out << "\n" << name << ": " << bytes;
  *out << "\nupstreams:\n" << state.upstreams;
}

inline std::map<std::string, std::string> repair_git_files(const ::vnt::testing::GitRepo& repo) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  const fs::path git_dir = repo / ".git";
  for (const char* name : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "CHERRY_PICK_HEAD", "REBASE_HEAD",
                           "ORIG_HEAD", "index.lock"})
    if (fs::exists(fs::symlink_status(git_dir / name)))
      out[name] = ::vnt::testing::read_file(git_dir / name);
  for (const char* folder : {"rebase-merge", "rebase-apply", "worktrees"}) {
    if (!fs::is_directory(git_dir / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(git_dir / folder))
      if (entry.is_regular_file())
        out[fs::relative(entry.path(), git_dir).generic_string()] = ::vnt::testing::read_file(entry.path());
  }
  return out;
}

// The branches' upstream settings, a line each in the order of their keys: a section Git
// writes again lands at the end of the file, which changes no value.
inline std::string upstream_settings(const ::vnt::testing::GitRepo& repo) {
  const ::vnt::testing::ProcessResult listed = repo.git_result({"config", "--get-regexp", "^branch\\."});
  if (listed.exit_code != 0) return "";
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < listed.out.size()) {
    const std::size_t end = std::min(listed.out.find('\n', at), listed.out.size());
    lines.push_back(listed.out.substr(at, end - at));
    at = end + 1;
  }
  std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return a.substr(0, a.find(' ')) < b.substr(0, b.find(' '));
  });
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// The state with the repository read by Git; for a repository whose index Git cannot read,
// the caller compares the index's bytes instead.
inline RepairState repair_state(const ::vnt::testing::GitRepo& repo) {
  return {::vnt::testing::read_repository_state(repo), repair_git_files(repo), upstream_settings(repo)};
}

}  // namespace vnt::repair_engine::testing
