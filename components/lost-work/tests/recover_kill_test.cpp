// A recovery cut short by a crash: the back end is killed (kill -9) right after Git made the
// new branch, before the recovery was journaled as done. The next start finds it in the
// journal and offers its checkpoint in the flight history; the restore from there removes the
// branch and leaves the repository as it was before the recovery.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <string>

#include "vantorel/app-store/app-store.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/lost-work/lost-work.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"
#include "vantorel/testing/cut_git.h"
#include "vantorel/testing/helper_process.h"
#include "vantorel/testing/repository_state.h"
#include "vantorel/testing/testing.h"

namespace vnt::lost_work {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRepo = "repo-1";

// One start of the back end over the data folder.
struct Backend {
  explicit Backend(const fs::path& data) {
    auto opened = store::open_app_db(data / "app.db");
    EXPECT_OK(opened);
    if (opened) db = *opened;
    flight.emplace(db);
    orchestrator.emplace(checkpoint::CheckpointStore(data / "capsules", db), db, *flight, 90, nullptr);
  }
  store::AppStore db;
  std::optional<flight::FlightRecorder> flight;
  std::optional<orchestrator::OperationOrchestrator> orchestrator;
};

// The back end to be killed runs as a process of its own, this program started again (see
// `HelperProcess`), never as a fork of the test process: a fork would inherit the test's
// threads' locks and task pools half-way. Its folder holds "recover": the data folder, the git
// program, the repository and the commit to recover as "rescued", one a line.
TEST(RecoverAfterAKillHelper, RecoversInTheRoleOfTheBackEnd) {
  const auto helper = ::vnt::testing::helper_role();
  if (!helper) GTEST_SKIP() << "only a helper process runs this";
  std::ifstream in(helper->second / "recover");
  std::string data, git, root, lost;
  if (!std::getline(in, data) || !std::getline(in, git) || !std::getline(in, root) || !std::getline(in, lost))
    ::vnt::testing::end_helper(2);
  Backend cut(data);
  auto recovered = recover(*cut.orchestrator, {git, root, false}, kRepo, lost, "rescued");
  ::vnt::testing::end_helper(recovered ? 0 : 1);
}

TEST(RecoverAfterAKill, TheNextStartOffersTheUndoAndItRemovesTheBranch) {
  ::vnt::testing::TempDir data;
  ::vnt::testing::GitRepo repo;
  const std::string main = repo.commit("base", "a.txt", "one\n");
  const std::string lost = repo.commit("lost work", "a.txt", "two\n");
  repo.git({"reset", "-q", "--hard", main});
  { Backend first(data.path()); }
  const ::vnt::testing::RepositoryState before = ::vnt::testing::read_repository_state(repo);

  // The back end dies at the first Git command after the branch exists.
  ::vnt::testing::TempDir bin;
  const fs::path killer = ::vnt::testing::git_that(
      bin, "", ::vnt::testing::kKillBeforeItsWork, "[ -e '" + (repo / ".git/refs/heads/rescued").string() + "' ]");
  ASSERT_FALSE(killer.empty());
  ::vnt::testing::TempDir job;
  ::vnt::testing::write_file(job.path() / "recover", data.path().string() + "\n" + killer.string() +
                                                          "\n" + repo.root().string() + "\n" + lost + "\n");
  ::vnt::testing::HelperProcess cut("RecoverAfterAKillHelper.*", "recover", job.path());
  ASSERT_EQ(cut.wait().signal, SIGKILL) << "the recovery was not cut";
  ASSERT_EQ(repo.git_result({"rev-parse", "--verify", "--quiet", "refs/heads/rescued"}).exit_code, 0);

  Backend again(data.path());
  auto interrupted = journal::recover_interrupted(again.db);
  ASSERT_OK(interrupted);
  ASSERT_EQ(interrupted->size(), 1u);
  const OperationRecord& recovery = interrupted->front();
  EXPECT_EQ(recovery.type, OperationType::LostWorkRecover);
  ASSERT_TRUE(recovery.checkpoint_id) << "the journal offers nothing to restore";
  auto recorded = again.flight->record_interrupted_operations(*interrupted);
  ASSERT_OK(recorded);
  auto events = again.flight->list_events(kRepo, 10);
  ASSERT_OK(events);
  std::optional<std::string> offered;
  for (const flight::FlightEvent& event : *events)
    if (event.operation_id == recovery.id && event.checkpoint_id == recovery.checkpoint_id) offered = event.id;
  ASSERT_TRUE(offered) << "the flight history offers no undo of the cut recovery";

  orchestrator::restore::RestoreRequest request;
  request.repository_id = kRepo;
  request.flight_event_id = offered;
  request.domains = {checkpoint::CapsuleDomain::Complete};
  auto restored = again.orchestrator->restore({"git", repo.root(), false}, request);
  ASSERT_OK(restored);
  EXPECT_EQ(restored->status, OperationStatus::Succeeded) << restored->redacted_error.value_or("");
  EXPECT_EQ(::vnt::testing::read_repository_state(repo), before);
}

}  // namespace
}  // namespace vnt::lost_work
