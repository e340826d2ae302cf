// The planner the intent engine resolves with: the core's own intent preview, so that a
// resolved intent carries a preview built exactly as a directly planned operation's.
#pragma once

#include <utility>

#include "vantorel/app-core/app-core.h"
#include "vantorel/intent-engine/intent-engine.h"

namespace vnt::core {

class CoreIntentPlanner final : public intent::IntentPlanner {
 public:
  // `core` must outlive the planner; `repository` is the catalogue entry planned for.
  CoreIntentPlanner(const AppCore& core, Repository repository)
      : core_(core), repository_(std::move(repository)) {}

  // Operations::build_intent_preview for the repository in `context`; its error unchanged.
  Result<OperationPreview> plan(const git::GitContext& context, OperationType type,
                                const orchestrator::ParameterMap& parameters) override;

 private:
  const AppCore& core_;
  Repository repository_;
};

}  // namespace vnt::core
