// A planner for the tests: records every call and answers a preview that names the type, or
// the error it was given.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vantorel/intent-engine/intent-engine.h"

namespace vnt::intent::testing {

struct PlanCall {
  std::string working_dir;
  OperationType type;
  orchestrator::ParameterMap parameters;
};

class RecordingPlanner : public IntentPlanner {
 public:
  Result<OperationPreview> plan(const git::GitContext& repository, OperationType type,
                                const orchestrator::ParameterMap& parameters) override {
    calls.push_back({repository.working_dir.string(), type, parameters});
    if (refusal) return *refusal;
    OperationPreview preview;
    preview.intent = "intent";
    preview.operation_type = type;
    preview.summary = "planned";
    return preview;
  }

  std::vector<PlanCall> calls;
  std::optional<VntError> refusal;
};

}  // namespace vnt::intent::testing
