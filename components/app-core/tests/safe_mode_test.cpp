// Safe Mode switches the repository's filter programs off in every write, and a flag that
// cannot be read counts as Safe Mode.
#include <gmock/gmock.h>

#include <map>
#include <string>
#include <vector>

#include "app_core_fixture.h"
#include "vantorel/app-core/operations.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/log/log.h"
#include "vantorel/testing/hostile_repository.h"

namespace vnt::core {
namespace {

using testing::AppCoreTest;
using ::vnt::testing::HostileRepository;

// How the repository's safe_mode value is stored before the write. Off adds no scan row at all, On
// stores 1, and Unreadable stores text where a number belongs.
enum class Flag { Off, On, Unreadable };

// One write to try. The name serves twice, as the label in failure traces and as the intent of the
// planned request.
struct GuardedWrite {
  const char* name;
  OperationType type;
  std::map<std::string, std::string> parameters;
};

// The stage entry must stay first, because the test outside Safe Mode takes writes().front() and
// expects the clean filter to run. The merge and the branch switch both rely on the "side" branch
// that catalogue() prepares.
const std::vector<GuardedWrite>& writes() {
  static const std::vector<GuardedWrite> table = {
      {"stage", OperationType::Stage, {{"paths", R"(["a.txt"])"}}},
      {"switch branch", OperationType::SwitchBranch, {{"ref", "side"}}},
      {"merge", OperationType::Merge, {{"ref", "side"}}},
      {"hard reset", OperationType::Reset, {{"mode", "hard"}, {"target", "HEAD"}}},
      {"stash push", OperationType::StashCreate,
       {{"includeUntracked", "false"}, {"keepIndex", "false"}}},
  };
  return table;
}

class SafeModeWritesTest : public AppCoreTest {
 protected:
  // A hostile repository with a branch "side" one commit ahead, catalogued, its Safe Mode
  // flag as asked.
  std::string catalogue(const HostileRepository& hostile, Flag flag) {
    // The fixture's own Git must not start the programs while it prepares the branch.
    const std::vector<std::string> quiet = {"-c", "filter.hostile.process=", "-c",
                                            "filter.hostile.clean=cat", "-c",
                                            "filter.hostile.smudge=cat"};
    // The -c settings go in front because Git takes them only before the subcommand. A call that
    // starts with -C still works, since that is a global option too. With cat as clean and smudge,
    // content passes through unchanged.
    auto git = [&](std::vector<std::string> args) {
      args.insert(args.begin(), quiet.begin(), quiet.end());
      hostile.repo().git(args);
    };
    // The commit is made in a second worktree, so the main checkout never leaves its own branch.
    // That worktree is removed again because Git refuses to switch to a branch that another
    // worktree has checked out, which would fail the "switch branch" write.
    git({"branch", "side"});
    git({"worktree", "add", "-q", (hostile.scratch() / "side").string(), "side"});
    vnt::testing::write_file(hostile.scratch() / "side" / "d.txt", "dee\n");
    git({"-C", (hostile.scratch() / "side").string(), "add", "d.txt"});
    git({"-C", (hostile.scratch() / "side").string(), "commit", "-q", "-m", "side"});
    git({"worktree", "remove", (hostile.scratch() / "side").string()});
    // From here on, a marker can only come from what happens after the preparation.
    hostile.clear_markers();

    auto added = core_->repositories().catalogue_add(hostile.root().string());
    EXPECT_OK(added);
    // EXPECT_OK does not stop the function, so this return keeps added->id from being read on a
    // failure. The caller then gets an empty id.
    if (!added) return {};
    if (flag != Flag::Off)
      exec("INSERT INTO doctor_scans (id, repository_id, scanned_at, status, confidence, "
           "safe_mode, report_json) VALUES ('scan-" + added->id + "', '" + added->id +
           "', '2024-05-01T10:00:00Z', 'healthy', 'high', " +
           (flag == Flag::On ? "1" : "'unreadable'") + ", '{}')");
    return added->id;
  }

  // Plans the write and then executes the plan by its id, as two separate calls. A plan without an
  // id becomes an error here, so the empty optional is never dereferenced.
  Result<OperationRecord> run(const std::string& id, const GuardedWrite& write) {
    PlanOperationRequest request;
    // The counter gives every request in a test its own id, req-1, req-2 and so on.
    request.request_id = "req-" + std::to_string(++requests_);
    request.repository_id = id;
    request.type = write.type;
    request.intent = write.name;
    request.parameters = write.parameters;
    VNT_TRY(OperationPreview planned, core_->operations().operation_plan(request));
    if (!planned.operation_id) return invalid_request_error("the plan has no operation id");
    return core_->operations().operation_execute({*planned.operation_id, core_->orchestrator().now_text()});
  }

  int requests_ = 0;
};

class SafeModeFlagTest : public SafeModeWritesTest, public ::testing::WithParamInterface<Flag> {};

// Each write gets a fresh repository, so a merge or hard reset cannot change the starting point of
// the next, while one core serves the whole loop.
TEST_P(SafeModeFlagTest, NoWriteStartsAFilterOfTheRepository) {
  const std::vector<std::string> filters = {"filter.*.clean", "filter.*.smudge",
                                            "filter.*.process"};
  start(system_git("/usr/bin/git"));
  const Flag flag = GetParam();
  for (const GuardedWrite& write : writes()) {
    SCOPED_TRACE(std::string(write.name) + (flag == Flag::On ? ", on" : ", unreadable"));
    HostileRepository hostile(filters);
    const std::string id = catalogue(hostile, flag);
    // Made after catalogue(), so that only the planning and execution of the write are searched
    // for warnings.
    log::CapturingSink logged;
    auto record = run(id, write);
    ASSERT_OK(record);
    // Success matters as much as the empty marker list below: a write that gave up early would
    // start no filter either.
    EXPECT_EQ(record->status, OperationStatus::Succeeded);
    EXPECT_THAT(hostile.markers(), ::testing::IsEmpty());
    bool warned = false;
    for (const log::Event& event : logged.events("app_core"))
      warned = warned || (event.level == log::Level::warn &&
                          event.text.find("Safe Mode") != std::string::npos &&
                          event.text.find(id) != std::string::npos);
    // Checked in both directions. An unreadable flag must produce a warning that names this
    // repository, and a flag that is plainly on must not.
    EXPECT_EQ(warned, flag == Flag::Unreadable);
  }
}

INSTANTIATE_TEST_SUITE_P(SafeModeOnOrItsFlagUnreadable, SafeModeFlagTest,
                         ::testing::Values(Flag::On, Flag::Unreadable),
                         [](const ::testing::TestParamInfo<Flag>& param_info) {
                           return std::string(param_info.param == Flag::On ? "On" : "Unreadable");
                         });

// The counterpart of the test above: the same stage does leave a marker when no scan row exists.
// Without it, an empty marker list could just mean that the hostile filter never works.
TEST_F(SafeModeWritesTest, OutsideSafeModeTheSameStageStartsTheRepositorysFilter) {
  start(system_git("/usr/bin/git"));
  HostileRepository hostile({"filter.*.clean"});
  const std::string id = catalogue(hostile, Flag::Off);
  auto record = run(id, writes().front());
  ASSERT_OK(record);
  EXPECT_THAT(hostile.markers(), ::testing::Contains("filter.hostile.clean"));
}

}  // namespace
}  // namespace vnt::core
