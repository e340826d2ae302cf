// The rehearsal tests' fixture: a repository with an identity for the commits a replay makes,
// a scratch folder as the core makes one, the planner for the types it can plan, and the
// checks every rehearsal must pass (repository state unchanged, no sandbox left).
#pragma once

#include <gmock/gmock.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/json/json.h"
#include "vantorel/operation-journal/operation_model_json.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"
#include "vantorel/safeops-simulator/safeops-simulator.h"
#include "vantorel/testing/testing.h"

namespace vnt::safeops_simulator::testing {

namespace fs = std::filesystem;
using orchestrator::commands::CommandStep;
using vnt::testing::GitRepo;
using vnt::testing::TempDir;

inline std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A builder standing in for the orchestrator's where it cannot make a type's steps yet: one
// step with the given arguments.
inline StepBuilder one_step(std::vector<std::string> args) {
  return [args](const git::GitContext&, OperationType,
                const ParameterMap&) -> Result<std::vector<CommandStep>> {
    return std::vector<CommandStep>{CommandStep::from_args(args, "step")};
  };
}

// The preview's JSON without the named members: what a strategy must leave as planned.
inline json::Value json_without(const OperationPreview& preview,
                                const std::vector<std::string>& fields) {
  json::Value value = json::to_value(preview);
  for (const std::string& field : fields) value.erase(field);
  return value;
}

class RehearsalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Replays commit in the sandbox; the identity comes from the user's configuration.
    vnt::testing::write_file(fs::path(std::getenv("HOME")) / ".gitconfig",
                             "[user]\n\tname = Rehearsal\n\temail = rehearsal@example.com\n");
    auto store = store::open_app_db(dir_ / "app.db");
    ASSERT_TRUE(store.has_value());
    checkpoints_ = std::make_unique<checkpoint::CheckpointStore>(dir_ / "capsules", *store);
    orchestrator_ = std::make_unique<orchestrator::OperationOrchestrator>(
        checkpoint::CheckpointStore(dir_ / "capsules", *store), *store, std::nullopt, 90,
        nullptr);
  }

  git::GitContext ctx() const { return {"git", repo_.root(), false}; }

  // A fresh scratch folder the way the core makes one, and the state to compare against.
  void begin() {
    auto scratch = checkpoints_->create_temp_dir("repo-1");
    ASSERT_TRUE(scratch.has_value());
    scratch_ = *scratch;
    before_hash_ = state_hash();
    worktrees_before_ = repo_.git({"worktree", "list", "--porcelain"});
  }

  std::string state_hash() const {
    auto snapshot = flight::RepositoryStateSnapshot::capture(ctx());
    EXPECT_TRUE(snapshot.has_value());
    return snapshot ? snapshot->state_hash() : std::string();
  }

  // The planner's own preview, for the types it can plan.
  OperationPreview planned(OperationType type, const ParameterMap& params) {
    auto preview = orchestrator_->build_preview(ctx(), type, "intent", params);
    EXPECT_TRUE(preview.has_value()) << (preview ? "" : preview.error().fmt_display());
    return preview ? *preview : OperationPreview{};
  }

  // A preview as a planner of this type would make one, with recognisable texts.
  static OperationPreview made_preview(OperationType type) {
    OperationPreview p;
    p.operation_id = "op-1";
    p.intent = "intent";
    p.operation_type = type;
    p.risk_level = RiskLevel::Caution;
    p.summary = "planned summary";
    p.preconditions = {{"planned precondition", true}};
    p.files_overwritten = {"z.txt"};
    p.working_tree_implication = "planned working tree";
    p.provider_policy_warnings = {"planned warning"};
    p.exact_commands = {"git planned"};
    p.checkpoint_scope = "planned scope";
    p.simulation_confidence = SimulationConfidence::Unavailable;
    return p;
  }

  RehearsalRequest request(OperationType type, ParameterMap params,
                           std::optional<OperationPreview> preview = std::nullopt,
                           StepBuilder builder = nullptr) const {
    RehearsalRequest r;
    r.preview = preview ? *preview : made_preview(type);
    r.scratch_dir = scratch_;
    r.repository = ctx();
    r.parameters = std::move(params);
    r.operation_type = type;
    if (builder) r.build_steps = std::move(builder);
    return r;
  }

  // What every rehearsal that kept nothing must leave: the same state, no sandbox
  // registered, an empty scratch folder.
  void expect_untouched() const {
    EXPECT_EQ(state_hash(), before_hash_);
    EXPECT_EQ(repo_.git({"worktree", "list", "--porcelain"}), worktrees_before_);
    EXPECT_TRUE(fs::is_empty(scratch_));
  }

  TempDir dir_;
  GitRepo repo_;
  std::unique_ptr<checkpoint::CheckpointStore> checkpoints_;
  std::unique_ptr<orchestrator::OperationOrchestrator> orchestrator_;
  fs::path scratch_;
  std::string before_hash_;
  std::string worktrees_before_;
};

}  // namespace vnt::safeops_simulator::testing
