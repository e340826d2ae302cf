// A repository with an orchestrator over a fresh app.db, for the plan rules' tests.
#pragma once

#include <memory>

#include "orchestrator_test_support.h"
#include "vantorel/app-store/app-store.h"

namespace vnt::orchestrator::testing {

class PlanTest : public ProbeTest {
 protected:
  void SetUp() override {
    auto store = store::open_app_db(dir_ / "app.db");
    ASSERT_OK(store);
    orchestrator_ = std::make_unique<OperationOrchestrator>(
        checkpoint::CheckpointStore(dir_ / "capsules", *store), *store, std::nullopt, 90, nullptr);
  }
  Result<OperationPreview> plan(OperationType type, const ParameterMap& params = {}) const {
    return plan_in(ctx(), type, params);
  }
  Result<OperationPreview> plan_in(const git::GitContext& in, OperationType type,
                                   const ParameterMap& params = {}) const {
    return orchestrator_->build_preview(in, type, "the intent", params);
  }

  TempDir dir_;
  std::unique_ptr<OperationOrchestrator> orchestrator_;
};

// Fails the test (and returns an empty preview) when planning failed.
inline OperationPreview planned(const Result<OperationPreview>& preview) {
  EXPECT_OK(preview);
  return preview ? *preview : OperationPreview{};
}

}  // namespace vnt::orchestrator::testing
