// Fixture of the branch, tag and remote plan tests: a repository on main with a bare
// "origin" in the temporary folder, and an orchestrator over a fresh app.db.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "orchestrator_test_support.h"

namespace vnt::orchestrator::testing {

class RefPlanTest : public ProbeTest {
 protected:
  void SetUp() override {
    auto store = store::open_app_db(dir_ / "app.db");
    ASSERT_OK(store);
    orchestrator_ = std::make_unique<OperationOrchestrator>(
        checkpoint::CheckpointStore(dir_ / "capsules", *store), *store, std::nullopt, 90, nullptr);
    base_ = repo_.commit("base", "a.txt", "a\n");
    repo_.git({"remote", "add", "origin", origin_.root().string()});
    repo_.git({"push", "-q", "-u", "origin", "main"});
  }

  Result<OperationPreview> plan(OperationType type, const ParameterMap& params) {
    return orchestrator_->build_preview(ctx(), type, "intent", params);
  }
  // The preview, failing the test when planning failed.
  OperationPreview planned(OperationType type, const ParameterMap& params) {
    auto preview = plan(type, params);
    EXPECT_OK(preview);
    return preview ? *preview : OperationPreview{};
  }
  std::string oid(const std::string& revision) const {
    return trimmed(repo_.git({"rev-parse", revision}));
  }
  // `n` commits on the checked-out branch; the id of the last.
  std::string commits(int n, const std::string& prefix) {
    std::string last;
    for (int i = 0; i < n; ++i)
      last = repo_.commit(prefix + " " + std::to_string(i), prefix + ".txt", std::to_string(i));
    return last;
  }

  TempDir dir_;
  GitRepo origin_{{"--bare"}};
  std::unique_ptr<OperationOrchestrator> orchestrator_;
  std::string base_;
};

inline std::vector<std::string> descriptions(const OperationPreview& preview) {
  std::vector<std::string> out;
  for (const Precondition& p : preview.preconditions)
    out.push_back(p.description + (p.satisfied ? " [yes]" : " [no]"));
  return out;
}

}  // namespace vnt::orchestrator::testing
