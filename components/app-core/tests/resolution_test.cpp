/*
 * Starts a core on a fake Git and checks what a repository id resolves to: the stored folder, the
 * Git executable and the Safe Mode flag. Catalogue rows go in through the running core's own
 * store, so a core must be started before anything is catalogued. Doctor scans are inserted as
 * plain SQL between resolutions, and each resolution has to reflect the rows present at that
 * moment. Failures are checked by error code, and unreadable scan data by the warnings it logs.
 */
#include <gmock/gmock.h>

#include <string>

#include "app_core_fixture.h"
#include "vantorel/log/log.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::core {
namespace {

using testing::AppCoreTest;

class ResolutionTest : public AppCoreTest {
 protected:
  // Catalogues "repo-1" at a folder that does not exist; resolution never looks at it.
  void catalogue(AppCore& core) {
    discovery::open::OpenedRepository opened;
    opened.repository.id = "repo-1";
    opened.repository.display_name = "One";
    // The ".." is deliberate: a resolver that normalised the path would return "one" directly and
    // fail the string comparisons below.
    opened.repository.path_alias = (dir_ / "gone" / ".." / "one").string();
    opened.repository.last_activity_at = "2024-05-01T10:00:00Z";
    opened.canonical_hash = "0123456789abcdef";
    auto inserted = discovery::catalogue::insert_repository(core.store(), opened);
    ASSERT_OK(inserted);
  }
  // The safe_mode text is spliced in without quotes, so "1" is stored as a number while "'yes'"
  // brings its own quotes and arrives as text.
  void scan(std::string id, std::string scanned_at, std::string safe_mode) {
    exec(
        "INSERT INTO doctor_scans (id, repository_id, scanned_at, status, confidence, "
        "safe_mode, report_json) VALUES ('" +
        id + "', 'repo-1', '" + scanned_at + "', 'healthy', 'high', " + safe_mode + ", '{}')");
  }
  // EXPECT_OK records a failure without leaving the function, so a failed resolution reads as
  // false here and the test is already marked failed.
  bool safe_mode() {
    auto resolved = core_->resolve_repository("repo-1");
    EXPECT_OK(resolved);
    return resolved && resolved->context.safe_mode;
  }

  ::vnt::testing::FakeGit git_ = testing::fake_git_reporting("2.45.1");
};

TEST_F(ResolutionTest, AnUnknownIdIsNotCataloguedWithOrWithoutGit) {
  for (GitRuntimeResolution resolution : {system_git(git_.program()), GitRuntimeResolution{}}) {
    AppCore& core = start(resolution);
    // Both calls must fail. The list takes the errors out of the temporary results so one body can
    // check the two.
    for (auto result :
         {core.resolve_repository("nope").error(), core.repository_workdir("nope").error()}) {
      EXPECT_EQ(result.code, "VNT-REPO-DISCOVERY-0001");
      EXPECT_EQ(result.what_happened, "No catalogue entry exists for repository id \"nope\".");
    }
  }
  EXPECT_FALSE(git_.started());
}

TEST_F(ResolutionTest, ACataloguedRepositoryResolvesToItsStoredFolderUnchanged) {
  catalogue(start(system_git(git_.program())));
  auto resolved = core_->resolve_repository("repo-1");
  ASSERT_OK(resolved);
  EXPECT_EQ(resolved->repository.display_name, "One");
  EXPECT_EQ(resolved->context.git_executable, git_.program());
  EXPECT_EQ(resolved->context.working_dir.string(), (dir_ / "gone" / ".." / "one").string());
  EXPECT_FALSE(resolved->context.safe_mode);
  EXPECT_FALSE(git_.started());
}

TEST_F(ResolutionTest, WithoutGitTheRecordedProblemOrGitNotFoundIsReturned) {
  GitRuntimeProblem problem{GitRuntimeProblemKind::SystemGitTooOld, "too old", "2.38.0"};
  catalogue(start(GitRuntimeResolution{std::nullopt, problem}));
  auto with_problem = core_->resolve_repository("repo-1");
  ASSERT_FALSE(with_problem);
  EXPECT_EQ(with_problem.error(), git_runtime_unavailable_error(problem));
  EXPECT_EQ(with_problem.error().details, R"({"kind":"system-git-too-old"})");
  // The folder is still known without Git.
  auto workdir = core_->repository_workdir("repo-1");
  ASSERT_OK(workdir);
  EXPECT_EQ(*workdir, (dir_ / "gone" / ".." / "one").string());

  // The same database is opened by a second core. The error is about Git rather than an unknown
  // id, which shows that the catalogue entry outlived the first core.
  start(GitRuntimeResolution{});
  auto without = core_->resolve_repository("repo-1");
  ASSERT_FALSE(without);
  EXPECT_EQ(without.error().code, "VNT-GIT-RUNTIME-0001");
  EXPECT_EQ(without.error().summary, "No Git executable was found.");
}

TEST_F(ResolutionTest, SafeModeFollowsTheNewestScanAndIsOnWhenUnreadable) {
  catalogue(start(system_git(git_.program())));
  EXPECT_FALSE(safe_mode());
  scan("s1", "2024-05-01T10:00:00Z", "1");
  EXPECT_TRUE(safe_mode());
  scan("s2", "2024-05-02T10:00:00Z", "0");
  EXPECT_FALSE(safe_mode());
  // Inserted after s2 but dated before it, so neither insertion order alone nor "any scan with the
  // flag set" can decide the answer.
  scan("s0", "2024-04-01T10:00:00Z", "1");
  EXPECT_FALSE(safe_mode());
  scan("s3", "2024-05-03T10:00:00Z", "1");
  EXPECT_TRUE(safe_mode());
  scan("s4", "2024-05-04T10:00:00Z", "0");
  EXPECT_FALSE(safe_mode());
  // Among scans of the same second the later one is newest, whatever their ids.
  scan("s45", "2024-05-04T10:00:00Z", "1");
  EXPECT_TRUE(safe_mode());
  // By id s40 sorts before s45, so breaking the tie by id would still give true; the later
  // insertion has to win.
  scan("s40", "2024-05-04T10:00:00Z", "0");
  EXPECT_FALSE(safe_mode());
  // A flag that cannot be read runs the repository as Safe Mode does, and says so.
  log::CapturingSink logged;
  scan("s5", "2024-05-05T10:00:00Z", "'yes'");
  EXPECT_TRUE(safe_mode());
  exec("DROP TABLE doctor_scans");
  EXPECT_TRUE(safe_mode());
  const std::vector<log::Event> warnings = logged.events("app_core");
  // One warning comes from the text flag and one from the dropped table; the readable flags before
  // them add none.
  ASSERT_EQ(warnings.size(), 2u);
  for (const log::Event& warning : warnings) {
    EXPECT_EQ(warning.level, log::Level::warn);
    EXPECT_THAT(warning.text, ::testing::HasSubstr("repository_id=repo-1"));
  }
}

TEST_F(ResolutionTest, RepositoryChangedReportsGoToTheSink) {
  // No reason is passed, and the event that arrives must carry OperationCompleted in its place.
  start().emit_repository_changed("repo-9", std::nullopt);
  auto events = sink_->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<RepositoryChanged>(events[0]),
            (RepositoryChanged{"repo-9", RepositoryChangeReason::OperationCompleted}));
  EXPECT_EQ(repository_change_reason_name(RepositoryChangeReason::OperationCompleted),
            "operation-completed");
}

}  // namespace
}  // namespace vnt::core
