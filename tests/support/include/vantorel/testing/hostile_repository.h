// A repository that names a program of its own for every configuration key it is given, for
// the tests that prove no such program starts. Each program leaves a marker file named after
// its key ("hook.<name>" for the hooks) and otherwise does as little as Git lets it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "vantorel/testing/testing.h"

namespace vnt::testing {

class HostileRepository {
 public:
  // Where the repository points Git at its hooks. Hooks are always in .git/hooks as well.
  enum class HooksAt { GitHooks, LocalConfig, WorktreeConfig, Include };

  // `keys` as pinned_keys() writes them: "*" stands for the driver's name, "hostile", which
  // .gitattributes gives every file as its filter and merge driver, and a.txt (not b.dat) as
  // its diff driver. "core.hooksPath" is set as `hooks` says. The repository is a clone of
  // upstream() with a.txt changed and not staged; upstream() has one commit more, which a
  // fetch brings as a second pack, enough for automatic gc.
  explicit HostileRepository(const std::vector<std::string>& keys,
                             HooksAt hooks = HooksAt::GitHooks);

  const GitRepo& repo() const { return repo_; }
  const std::filesystem::path& root() const { return repo_.root(); }
  const std::filesystem::path& upstream() const { return upstream_.root(); }
  // A folder beside the repository, for clones.
  std::filesystem::path scratch() const { return dir_.path() / "scratch"; }
  // A program that leaves `marker` (and passes content through as the key's does), for a
  // configuration of the user's own to name.
  std::string program_for(const std::string& marker) const;

  // The markers left so far, sorted; clear_markers() removes them.
  std::vector<std::string> markers() const;
  void clear_markers() const;

 private:
  TempDir dir_;
  GitRepo upstream_;
  GitRepo repo_;
  std::filesystem::path markers_;
  std::filesystem::path program_;
};

// The key with "*" replaced by the fixture's driver name.
std::string hostile_key(const std::string& pattern);

}  // namespace vnt::testing
