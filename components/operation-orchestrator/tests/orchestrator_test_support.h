// Helpers of the orchestrator's tests: a Git context that runs the real git through a
// recording script, and a fresh app.db with an orchestrator over it.
#pragma once

#include <algorithm>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"
#include "vantorel/testing/scripted_git.h"
#include "vantorel/testing/testing.h"

namespace vnt::orchestrator::testing {

using Args = std::vector<std::string>;
using vnt::testing::GitRepo;
using vnt::testing::ScriptedAnswer;
using vnt::testing::ScriptedGit;
using vnt::testing::TempDir;

inline git::GitContext context_for(const ScriptedGit& git, const std::filesystem::path& folder) {
  return {git.program(), folder, false};
}

// Git's output without its final line ending.
// The value of a Git read that must succeed in the test; a failure is reported and gives T{}.
template <class T>
T answered(Result<T> result) {
  if (!result) {
    ADD_FAILURE() << result.error().fmt_display();
    return T{};
  }
  return std::move(result).value();
}

inline std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The "actions" parameter of an interactive rebase: {"action", "oid"} objects in order.
inline std::string actions_json(const std::vector<std::pair<std::string, std::string>>& actions) {
  std::string json = "[";
  for (const auto& [action, oid] : actions) {
    if (json.size() > 1) json += ",";
    json += "{\"action\":\"" + action + "\",\"oid\":\"" + oid + "\"}";
  }
  return json + "]";
}

// A canned answer: what Git prints on standard output for exactly these arguments.
inline ScriptedAnswer answer(Args args, std::string out = "", int exit_code = 0) {
  ScriptedAnswer a;
  a.args = std::move(args);
  a.stdout_text = std::move(out);
  a.exit_code = exit_code;
  return a;
}

// The commands the code under test started, without the adapter's own reads of the
// repository's configuration (it makes them before the first read-only command and again
// whenever the configuration files change).
inline std::vector<Args> probe_calls(const ScriptedGit& git) {
  // They start with these words; their further options follow what the guard reads. The
  // guard's own "--show-toplevel" comes right after its layout read.
  const Args layout = {"rev-parse", "--path-format=absolute", "--git-dir", "--git-common-dir"};
  const Args toplevel = {"rev-parse", "--show-toplevel"};
  const std::vector<Args> config_reads = {{"config", "--list"},
                                          {"config", "--local", "--includes", "--list"}};
  auto starts_with = [](const Args& call, const Args& prefix) {
    return call.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), call.begin());
  };
  std::vector<Args> calls;
  bool after_layout = false;
  for (Args& call : git.calls()) {
    const bool guard_toplevel = after_layout && call == toplevel;
    after_layout = starts_with(call, layout);
    if (after_layout || guard_toplevel) continue;
    bool config = false;
    for (const Args& prefix : config_reads) config = config || starts_with(call, prefix);
    if (!config) calls.push_back(std::move(call));
  }
  return calls;
}

// A repository, and a git that records every command the code under test starts in it.
class ProbeTest : public ::testing::Test {
 protected:
  git::GitContext ctx() const { return context_for(git_, repo_.root()); }
  std::vector<Args> calls() const { return probe_calls(git_); }

  GitRepo repo_;
  ScriptedGit git_;
};

// Keeps every progress event it is given.
class RecordingSink : public OperationEventSink {
 public:
  void progress(const OperationProgress& event) override {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
  }
  void repository_changed(const std::string& repository_id,
                          const std::string& operation_id) override {
    std::lock_guard lock(mutex_);
    changed_.push_back(repository_id);
    changed_operations_.push_back(operation_id);
  }
  std::vector<OperationProgress> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> changed() const {
    std::lock_guard lock(mutex_);
    return changed_;
  }
  // The operation named by each repository change, in the same order.
  std::vector<std::string> changed_operations() const {
    std::lock_guard lock(mutex_);
    return changed_operations_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<OperationProgress> events_;
  std::vector<std::string> changed_;
  std::vector<std::string> changed_operations_;
};

// Keeps the final status of every record the audit sink is given.
class RecordingAudit : public PolicyAuditSink {
 public:
  void record(const std::string&, const OperationRecord& record) override {
    std::lock_guard lock(mutex_);
    seen_.push_back(record.status);
  }
  std::vector<OperationStatus> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<OperationStatus> seen_;
};

// An orchestrator over a fresh app.db in `data`, with its clock fixed at `now`, for tests that
// plan and execute against real repositories.
// `recorder` shares its state with the orchestrator's copy (its baselines among them).
struct OrchestratorBackend {
  OrchestratorBackend(const std::filesystem::path& data, std::string now,
                      std::shared_ptr<OperationEventSink> events = nullptr) {
    auto opened = store::open_app_db(data / "app.db");
    EXPECT_OK(opened);
    store = *opened;
    recorder.emplace(store);
    orchestrator = std::make_unique<OperationOrchestrator>(
        checkpoint::CheckpointStore(data / "capsules", store), store, *recorder, 90,
        std::move(events));
    orchestrator->set_clock([now = std::move(now)] { return now; });
  }
  store::AppStore store;
  std::optional<flight::FlightRecorder> recorder;
  std::unique_ptr<OperationOrchestrator> orchestrator;
};

}  // namespace vnt::orchestrator::testing

