// After a commit step failed: whether the commit landed, decided from what the repository
// shows and never assumed.
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/exec.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::exec {

// The answers here only ever prove a commit; a read that fails proves nothing.
bool head_and_ref_point_to(const git::GitContext& ctx, std::string_view ref,
                           std::string_view commit_id) {
  // A HEAD that resolves to nothing differs from every id, so it ends here too.
  const auto head = gitops::rev_parse_verify(ctx, "HEAD");
  if (!head || *head != commit_id) return false;
  const auto symbolic = git::ops::head_symbolic_ref(ctx);
  if (!symbolic) return false;
  // When the ref is HEAD itself, the commit counts only if HEAD is detached; on a branch, the
  // movement has to name that branch.
  if (ref == "HEAD") return !symbolic->has_value();
  if (!ref.starts_with("refs/heads/") || !symbolic->has_value()) return false;
  if (**symbolic != ref) return false;
  const auto value = gitops::rev_parse_verify(ctx, ref);
  return value && *value == commit_id;
}

CommitOutcomeProbe probe_commit_outcome(const git::GitContext& ctx,
                                        const OperationRecord& operation) {
  if (operation.affected_refs.empty()) return CommitUnproven{};
  const RefMovement& movement = operation.affected_refs.front();
  auto read = gitops::rev_parse_verify(ctx, movement.ref);
  if (!read) return CommitUnproven{};
  const std::optional<std::string> current = std::move(*read);
  // The ref does not exist. If it had no value before either, as on a branch without commits,
  // nothing moved; if it had one, its disappearance proves nothing.
  if (!current) {
    if (!movement.before) return CommitUnchanged{};
    return CommitUnproven{};
  }
  if (movement.before && *current == *movement.before) return CommitUnchanged{};

  const auto param = [&](const char* key) -> std::optional<std::string> {
    auto it = operation.input_parameters.find(key);
    if (it == operation.input_parameters.end()) return std::nullopt;
    return it->second;
  };
  bool tree_holds = false;
  // A matching tree is not enough alone, since two commits can share one. With before A, current B
  // and expectedTree T, tree_holds needs B^{tree} to resolve to T.
  if (auto expected_tree = param("expectedTree")) {
    auto tree = gitops::rev_parse_verify(ctx, *current + "^{tree}");
    tree_holds = tree && *tree && **tree == *expected_tree;
  }
  // A known commit id settles the answer: on a mismatch the HEAD check below is not tried.
  if (auto generated = param("generatedCommitOid")) {
    if (*current == *generated && tree_holds) return CommitPresent{*current};
    return CommitUnproven{};
  }
  if (tree_holds && head_and_ref_point_to(ctx, movement.ref, *current))
    return CommitPresent{*current};
  return CommitUnproven{};
}

}  // namespace vnt::orchestrator::exec
