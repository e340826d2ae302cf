// Runs of Git that mean no repository at all: the user's own identity and credential helpers,
// the machine's Git tooling. Started in the process's working folder or in the temporary
// folder, such a run would read the configuration of whatever repository holds that folder
// (TMPDIR inside a checkout is enough), and its name, email and helpers would pose as the
// user's.
#pragma once

#include <filesystem>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::git {

// Owns an empty folder made for the runs (mode 0700, under the temporary folder) and the
// environment that keeps Git from finding a repository: GIT_CEILING_DIRECTORIES is the
// folder's parent, so discovery never climbs out of it, and GIT_DIR names a path inside it
// that does not exist. The folder goes when the owner lets it go, on every path. Pass env()
// with every run made in context().
class RepositorylessRuns {
 public:
  // VNT-OPERATION-0001 when the folder cannot be made.
  static Result<RepositorylessRuns> create(std::filesystem::path git_executable);

  RepositorylessRuns(RepositorylessRuns&& other) noexcept;
  RepositorylessRuns& operator=(RepositorylessRuns&&) = delete;
  RepositorylessRuns(const RepositorylessRuns&) = delete;
  ~RepositorylessRuns();

  const GitContext& context() const { return context_; }
  const EnvPairs& env() const { return env_; }
  // The run options to start from: env() and the default deadline and cap.
  RunOptions options() const;

 private:
  RepositorylessRuns(GitContext context, EnvPairs env)
      : context_(std::move(context)), env_(std::move(env)) {}
  GitContext context_;
  EnvPairs env_;
};

}  // namespace vnt::git
