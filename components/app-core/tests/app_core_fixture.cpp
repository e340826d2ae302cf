/*
 * Lets tests build and restart a core, record the events it emits, and read or write its database
 * with plain SQL. Seeding opens the database file itself and so works before a core exists, while
 * exec goes through the running core's store and fails without one. Reading uses the core's store
 * if there is one and opens the file otherwise.
 */
#include "app_core_fixture.h"

#include <stdexcept>

namespace vnt::core::testing {

void RecordingSink::emit(const CoreEvent& event) {
  // Events can arrive from the watch-dispatch thread while a test reads, hence the lock here and
  // in events().
  std::lock_guard lock(mutex_);
  events_.push_back(event);
}

std::vector<CoreEvent> RecordingSink::events() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so a test can walk it while more events arrive.
  return events_;
}

::vnt::testing::FakeGit fake_git_reporting(std::string_view version) {
  ::vnt::testing::FakeGitBehaviour behaviour;
  behaviour.stdout_text = "git version " + std::string(version) + "\n";
  return ::vnt::testing::FakeGit(behaviour);
}

// Gives one string per row, with columns joined by "|": the values 7, NULL and a text "a" become
// "7|NULL|a". Failures are recorded as test failures and return what was collected so far.
std::vector<std::string> query_rows(const store::AppStore& store, std::string_view sql) {
  std::vector<std::string> out;
  auto guard = store::lock_app_db(store);
  EXPECT_TRUE(guard.has_value());
  if (!guard) return out;
  auto statement = (*guard)->prepare(sql);
  EXPECT_TRUE(statement.has_value()) << statement.error().message;
  if (!statement) return out;
  for (auto row = statement->step(); row && *row; row = statement->step()) {
    std::string line;
    for (int c = 0; c < statement->column_count(); ++c) {
      if (c) line += "|";
      if (statement->is_null(c)) {
        line += "NULL";
      } else if (statement->column_type(c) == store::ColumnType::integer) {
        line += std::to_string(*statement->column_int64(c));
      } else {
        line += *statement->column_text(c);
      }
    }
    out.push_back(std::move(line));
  }
  return out;
}

void AppCoreTest::seed(std::string_view sql) {
  auto opened = store::open_app_db(db_path());
  // ASSERT leaves only this function; the calling test carries on unless it checks for the
  // failure.
  ASSERT_OK(opened);
  auto guard = store::lock_app_db(*opened);
  ASSERT_OK(guard);
  auto done = (*guard)->execute_batch(sql);
  ASSERT_TRUE(done) << done.error().message;
}

void AppCoreTest::exec(std::string_view sql) {
  ASSERT_TRUE(core_);
  auto guard = store::lock_app_db(core_->store());
  ASSERT_OK(guard);
  auto done = (*guard)->execute_batch(sql);
  ASSERT_TRUE(done) << done.error().message;
}

std::vector<std::string> AppCoreTest::rows(std::string_view sql) {
  if (core_) return query_rows(core_->store(), sql);
  auto opened = store::open_app_db(db_path());
  EXPECT_TRUE(opened.has_value());
  return opened ? query_rows(*opened, sql) : std::vector<std::string>{};
}

Result<std::shared_ptr<AppCore>> AppCoreTest::construct(GitRuntimeResolution resolution,
                                                        AppCoreOptions options) {
  return AppCore::construct(db_path(), std::move(resolution), sink_, std::move(options));
}

// The reference stays valid until the next start or until `core_` is released.
AppCore& AppCoreTest::start(GitRuntimeResolution resolution, AppCoreOptions options) {
  // A restart: the earlier core lets go of the data folder first, as its process would.
  core_.reset();
  auto built = construct(std::move(resolution), std::move(options));
  EXPECT_OK(built);
  // EXPECT records a failure but does not stop, and ASSERT cannot be used in a function that
  // returns a value. Throwing keeps the failed result from being dereferenced below.
  if (!built) throw std::runtime_error("the core did not start");
  core_ = *built;
  return *core_;
}

GitRuntimeResolution AppCoreTest::system_git(const std::filesystem::path& program) {
  return {SelectedGitRuntime{program, "2.45.1", GitRuntimeSource::System, false},
          GitRuntimeProblem{GitRuntimeProblemKind::SidecarMissing, "no resource folder", "2.38.0"}};
}

}  // namespace vnt::core::testing
