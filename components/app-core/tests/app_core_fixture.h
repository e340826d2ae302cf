// Shared by the application core's tests: an app.db in a temporary folder, seeded before
// the core starts, a recording event sink, and fake Git programs as the system locations.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/events.h"
#include "vantorel/testing/fake_git.h"
#include "vantorel/testing/testing.h"

namespace vnt::core::testing {

class RecordingSink : public CoreEventSink {
 public:
  void emit(const CoreEvent& event) override;
  std::vector<CoreEvent> events() const;

 private:
  mutable std::mutex mutex_;
  std::vector<CoreEvent> events_;
};

// A fake Git that answers `--version` with "git version {version}".
::vnt::testing::FakeGit fake_git_reporting(std::string_view version);

class AppCoreTest : public ::testing::Test {
 protected:
  // "<temp>/vantorel/app.db"; the file does not exist until `seed` or `start` runs.
  std::filesystem::path db_path() const { return dir_ / "vantorel" / "app.db"; }

  // Opens (creating and migrating) app.db outside any core and runs `sql` on it, the way an
  // earlier run of the program would have left it.
  void seed(std::string_view sql);
  // Runs `sql` on the started core's store.
  void exec(std::string_view sql);
  // Every row of `sql`, columns joined by "|", NULL as "NULL".
  std::vector<std::string> rows(std::string_view sql);

  // Constructs the core on db_path() with the given resolution (none: no Git at all) and
  // options (clocks, editor locations).
  Result<std::shared_ptr<AppCore>> construct(GitRuntimeResolution resolution = {},
                                             AppCoreOptions options = {});
  // As construct, failing the test on an error; a core started before ends first (only one
  // holds the data folder).
  AppCore& start(GitRuntimeResolution resolution = {}, AppCoreOptions options = {});
  // A resolution that selected the given program as system Git.
  static GitRuntimeResolution system_git(const std::filesystem::path& program);

  ::vnt::testing::TempDir dir_;
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  std::shared_ptr<AppCore> core_;
};

// "{code}: {what happened}", or "ok": what tests compare of a result.
template <class T>
std::string outcome(const Result<T>& result) {
  return result ? "ok" : result.error().code + ": " + result.error().what_happened;
}

// Rows through a store handle, for tests that hold no fixture.
std::vector<std::string> query_rows(const store::AppStore& store, std::string_view sql);

}  // namespace vnt::core::testing
