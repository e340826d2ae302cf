/*
 * Gives Git a place to run where it finds no repository: a private temporary folder plus the
 * environment variables that go with it. create() makes the folder and hands it, with the
 * variables, to the object; options() copies the variables into the options of a run; the
 * destructor deletes the folder. The path in context_ also marks ownership, and an empty path
 * means there is nothing to delete.
 */
#include "vantorel/git-native-adapter/repositoryless.h"

#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/log/log.h"

namespace vnt::git {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLabel = "Git configuration read";

VntError folder_error(const std::string& cause) {
  return git_operation_error(kLabel,
                             "Cannot create a private folder to run Git outside every "
                             "repository: " + cause + ".");
}

}  // namespace

Result<RepositorylessRuns> RepositorylessRuns::create(fs::path git_executable) {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return folder_error(ec.message());
  // mkdtemp makes the folder with mode 0700 under a name nobody else can have taken.
  std::string pattern = (temp / "vantorel-no-repository-XXXXXX").string();
  // mkdtemp overwrites the X characters in place, so it needs a writable buffer that ends in a
  // NUL.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr)
    return folder_error(std::generic_category().message(errno));
  // Canonical, because Git compares the ceiling with the real path of the folder it climbs.
  fs::path folder = fs::canonical(fs::path(buffer.data()), ec);
  if (ec) {
    // No object owns the folder yet, so no destructor would delete it.
    fs::remove(fs::path(buffer.data()), ec);
    return folder_error("cannot resolve " + std::string(buffer.data()));
  }
  // With a folder /tmp/vantorel-no-repository-abc123 the ceiling is /tmp, so climbing from the
  // folder does not find a repository in /tmp or above it. GIT_DIR names an entry that is not
  // created here.
  EnvPairs env = {{"GIT_CEILING_DIRECTORIES", folder.parent_path().string()},
                  {"GIT_DIR", (folder / "no-repository").string()}};
  return RepositorylessRuns(GitContext{std::move(git_executable), std::move(folder), false},
                            std::move(env));
}

RepositorylessRuns::RepositorylessRuns(RepositorylessRuns&& other) noexcept
    : context_(std::move(other.context_)), env_(std::move(other.env_)) {
  // A moved-from path has no guaranteed value. Clearing it leaves one owner, so the folder is not
  // deleted while the new object still uses it.
  other.context_.working_dir.clear();
}

RepositorylessRuns::~RepositorylessRuns() {
  if (context_.working_dir.empty()) return;
  std::error_code ec;
  // The error_code form reports a failed removal through ec, which is logged, instead of throwing
  // out of a destructor.
  fs::remove_all(context_.working_dir, ec);
  if (ec) {
    vnt::log::warn("git_native_adapter::cli", "could not remove the private folder of a run",
                   {{"path", context_.working_dir.string()}, {"error", ec.message()}});
  }
}

RunOptions RepositorylessRuns::options() const {
  RunOptions options;
  options.env = env_;
  return options;
}

}  // namespace vnt::git
