// The repository facts a request is resolved against, read through the planner's probes.
#include <utility>

#include "vantorel/intent-engine/intent-engine.h"

namespace vnt::intent {
namespace gitops = orchestrator::gitops;

// Collects the repository facts for one request and never fails as a whole. Each probe either
// fills its fields or adds its fact and error to failed_probes, and the next probe runs
// regardless. Callers therefore have to compare failed_probes with facts_relied_on before trusting
// a field that may merely be unset.
IntentContext IntentContext::gather(const git::GitContext& repository,
                                    std::vector<RecentDeletion> recent_deletions) {
  IntentContext context;
  auto failed = [&](ContextFact fact, VntError error) {
    context.failed_probes.push_back({fact, std::move(error)});
  };

  if (auto upstream = gitops::current_branch_upstream(repository); !upstream) {
    // Two layers are told apart here: a failed read is recorded, but a branch without an upstream
    // is a normal state that leaves the counts alone and records nothing.
    failed(ContextFact::Divergence, std::move(upstream).error());
  } else if (upstream->has_value()) {
    if (auto counts = gitops::ahead_behind(repository, **upstream); counts) {
      context.ahead = counts->first;
      context.behind = counts->second;
    } else {
      failed(ContextFact::Divergence, std::move(counts).error());
    }
  }

  if (auto counts = gitops::working_tree_counts(repository); counts) {
    context.staged = counts->staged;
    context.unstaged = counts->unstaged;
    context.conflicted = counts->conflicted;
  } else {
    failed(ContextFact::WorkingTree, std::move(counts).error());
  }

  // Read again so that the upstream's name has its own fact: a failure in counting commits above
  // does not cost the name.
  if (auto upstream = gitops::current_branch_upstream(repository); upstream) {
    context.upstream = std::move(upstream).value();
  } else {
    failed(ContextFact::Upstream, std::move(upstream).error());
  }

  if (auto in_progress = gitops::check_operation_in_progress(repository); in_progress) {
    context.operation_in_progress = *in_progress;
  } else {
    failed(ContextFact::OperationInProgress, std::move(in_progress).error());
  }

  if (auto orig_head = gitops::rev_parse_verify(repository, "ORIG_HEAD"); orig_head) {
    // An ORIG_HEAD that does not exist arrives as an empty optional, not as an error.
    context.orig_head = std::move(orig_head).value();
  } else {
    failed(ContextFact::OrigHead, std::move(orig_head).error());
  }

  // A pull's rebase leaves one movement per replayed commit; the reflog read's own bound.
  constexpr std::uint32_t kMovements = 1000;
  if (auto moves = git::ops::reflog(repository, kMovements); moves) {
    context.pre_pull_tip = tip_before_pull(*moves);
  } else {
    failed(ContextFact::HeadMovements, std::move(moves).error());
  }

  // Supplied by the caller and not probed, so no failure is ever recorded for it.
  context.recent_deletions = std::move(recent_deletions);
  return context;
}

}  // namespace vnt::intent
