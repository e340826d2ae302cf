// A repository with a real checkpoint store, flight recorder and journal in one app.db, and
// a git that records what the code under test started.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "orchestrator_test_support.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/exec.h"

namespace vnt::orchestrator::testing {

// The store, capsules and repository are real. Only git_ records calls, so Git commands run
// through repo_ to prepare a test do not show up in calls().
class CheckpointFixture : public ::testing::Test {
 protected:
  static constexpr const char* kRepo = "repo-a";

  // store_ must be filled before make_orchestrator, which hands it to the checkpoint store and the
  // orchestrator.
  void SetUp() override {
    auto store = store::open_app_db(dir_ / "app.db");
    ASSERT_OK(store);
    store_ = *store;
    make_orchestrator(flight::FlightRecorder(store_));
    base_ = repo_.commit("base", "a.txt", "a\n");
  }

  // Tests can call this again to swap the recorder or to run without one by passing nullopt. The
  // audit sink is not a constructor argument, so it has to be attached to each new instance.
  void make_orchestrator(std::optional<flight::FlightRecorder> recorder) {
    orchestrator_ = std::make_unique<OperationOrchestrator>(
        checkpoint::CheckpointStore(dir_ / "capsules", store_), store_, std::move(recorder), 90,
        sink_);
    orchestrator_->set_policy_audit_sink(audit_);
  }

  git::GitContext ctx() const { return context_for(git_, repo_.root()); }
  // The reference belongs to the current orchestrator; fetch it again after make_orchestrator.
  const checkpoint::CheckpointStore& checkpoints() const {
    return orchestrator_->checkpoint_store();
  }
  std::vector<Args> calls() const { return probe_calls(git_); }
  // The recorded calls that start with `word`.
  std::vector<Args> calls_of(std::string_view word) const {
    // calls() returns a fresh vector, so moving entries out of it does not touch the record kept
    // by git_.
    std::vector<Args> out;
    for (Args& call : calls())
      if (!call.empty() && call[0] == word) out.push_back(std::move(call));
    return out;
  }

  // Runs with plain "git" rather than git_, then clears the recorded calls, so later checks see
  // only what came after the capture. A failed capture is reported and gives a default record.
  checkpoint::CapsuleRecord capture(checkpoint::CapsuleType type) {
    auto captured = checkpoints().capture({"git", repo_.root(), false}, kRepo, type, "test",
                                          checkpoint::CapsuleCreator::User, std::nullopt, 90);
    EXPECT_OK(captured);
    git_.clear_calls();
    return captured ? *captured : checkpoint::CapsuleRecord{};
  }
  std::filesystem::path capsule_file(const std::string& id, std::string_view name) const {
    return checkpoints().capsule_dir(kRepo, id) / name;
  }

  // The guard holds the database lock until this returns.
  void exec_sql(std::string_view sql) {
    auto guard = store::lock_app_db(store_);
    ASSERT_TRUE(guard) << guard.error().what_happened;
    auto ran = guard->connection().execute_batch(sql);
    ASSERT_TRUE(ran) << ran.error().message;
  }
  // Only a failed read is reported here. An id with no record gives a default record without a
  // failure, so callers must check the fields they need.
  OperationRecord stored(const std::string& id) {
    auto record = journal::get_operation(store_, id);
    EXPECT_OK(record);
    return record && *record ? **record : OperationRecord{};
  }
  // Returns an empty string when the name does not resolve, which makes a deleted ref easy to
  // assert.
  std::string rev(const std::string& name) {
    auto out = repo_.git_result({"rev-parse", "--verify", "--quiet", name});
    return out.exit_code == 0 ? trimmed(out.out) : "";
  }
  // A file that cannot be opened reads as empty; use exists() to tell the two apart.
  std::string read(std::string_view rel) const {
    std::ifstream in(repo_ / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // lstat does not follow links, so a dangling symlink counts as existing.
  static bool exists(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
  }

  TempDir dir_;
  store::AppStore store_;
  GitRepo repo_;
  ScriptedGit git_;
  std::string base_;
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  std::shared_ptr<RecordingAudit> audit_ = std::make_shared<RecordingAudit>();
  std::unique_ptr<OperationOrchestrator> orchestrator_;
};

}  // namespace vnt::orchestrator::testing
