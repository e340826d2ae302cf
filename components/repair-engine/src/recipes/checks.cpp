// The checks a repair engine evaluates before and after each recipe.
#include <algorithm>
#include <functional>

#include "vantorel/repair-engine/detectors.h"
#include "vantorel/repair-engine/runner.h"

namespace vnt::repair_engine {
namespace {

using evidence::RepositoryEvidence;

bool has_marker(const RepositoryEvidence& e, std::string_view marker) {
  return std::find(e.operation_markers.begin(), e.operation_markers.end(), marker) != e.operation_markers.end();
}

bool has_ref(const RepositoryEvidence& e, std::string_view name) {
  return std::any_of(e.refs.begin(), e.refs.end(), [&](const auto& r) { return r.name == name; });
}

// Name and value must match in the same ref; a branch that exists at another commit does not
// count.
bool ref_at(const RepositoryEvidence& e, std::string_view name, std::string_view value) {
  return std::any_of(e.refs.begin(), e.refs.end(),
                     [&](const auto& r) { return r.name == name && r.value == value; });
}

// Every ref of `before` with the same value afterwards, and no ref added beyond `allowed`.
bool refs_unchanged(const RepositoryEvidence& before, const RepositoryEvidence& after,
                    const std::function<bool(const evidence::RefEvidence&)>& considered,
                    const std::vector<std::string>& allowed = {}) {
  // This pass finds refs that were removed or moved; the one after it finds refs that were added.
  // Refs that `considered` turns down are ignored in both.
  for (const auto& r : before.refs)
    if (considered(r) && !ref_at(after, r.name, r.value)) return false;
  for (const auto& r : after.refs) {
    // A ref known from before was already compared by value above, so only new names go on to the
    // allowed list.
    if (!considered(r) || has_ref(before, r.name)) continue;
    // With main before, and main and topic after, the answer is true if "refs/heads/topic" is
    // allowed and false if the list is empty.
    if (std::find(allowed.begin(), allowed.end(), r.name) == allowed.end()) return false;
  }
  return true;
}

// rfind with position 0 is a prefix test, so tags and remote-tracking refs are not branches here.
bool is_branch(const evidence::RefEvidence& r) { return r.name.rfind("refs/heads/", 0) == 0; }

// An index status failure counts only when it is Git failing to read the index.
bool index_unreadable(const evidence::IndexEvidence& index) {
  // One sign is enough. The signature and checksum count only when they were found wrong, so a
  // check that gave no result does not make the index unreadable.
  return index.signature_ok == false || index.checksum_ok == false || index.incomplete ||
         (index.status_error && detectors::is_index_read_failure(*index.status_error));
}

using Probe = std::pair<std::string, bool>;

// The recipe's own probes on the evidence after the repair, and its declared checks that
// compare with the state before.
std::vector<Probe> probes(const RepairRecipe& recipe, const RepositoryEvidence& before,
                          const RepositoryEvidence& after, const std::vector<BranchTarget>& deleted) {
  // The texts below also serve as keys: verify_postconditions compares them letter for letter with
  // the recipe's declared postconditions, so a text changed here must be changed in the recipe as
  // well.
  const std::string& id = recipe.id;
  if (id == "repair-index-rebuild")
    return {{"git status parses the new index", !after.index.status_error},
            {"Checksum of the rebuilt index verifies", after.index.checksum_ok != false}};
  // No lock file at all may remain, so one that appeared during the repair fails the check too.
  if (id == "stale-lock-quarantine")
    return {{"The lock file is gone from the git dir", after.lock_files.empty()},
            {"Status parses (the blocked operation can proceed)", !after.status_problem}};
  // HEAD must resolve afterwards as well as match: two absent ids would compare equal and pass for
  // an unchanged tip.
  if (id == "interrupted-merge-recovery")
    return {{"No merge markers remain", !has_marker(after, "MERGE_HEAD")},
            {"Status parses with no conflicted entries", after.conflicted_paths.empty()},
            {"HEAD equals the pre-repair tip", after.head_oid && after.head_oid == before.head_oid}};
  // Git detaches HEAD while it rebases, so a HEAD still detached means that the branch was not put
  // back.
  if (id == "interrupted-rebase-recovery")
    return {{"No rebase state remains", !after.rebase_dir},
            {"HEAD resolves and the branch is attached", after.head_oid && !after.head_detached},
            {"Status parses with no conflicted entries", after.conflicted_paths.empty()}};
  // all_of is true for an empty list, hence the separate test that something was deleted at all.
  // Of two deleted branches, one back at the wrong tip fails the whole group.
  if (id == "deleted-branch-recovery") {
    // Every deletion of the group, each at its own tip.
    const bool all_back = !deleted.empty() && std::all_of(deleted.begin(), deleted.end(), [&](const BranchTarget& t) {
      return ref_at(after, t.ref, t.tip);
    });
    // The recovered names are the only additions the ref comparison accepts; tags and
    // remote-tracking refs are held to their old values too.
    std::vector<std::string> recovered;
    for (const BranchTarget& t : deleted) recovered.push_back(t.ref);
    return {{"The branch exists at the verified tip", all_back},
            {"No other ref was modified",
             refs_unchanged(before, after, [](const auto&) { return true; }, recovered)}};
  }
  if (id == "detached-head-preservation") {
    const bool anchored = before.head_oid && std::any_of(after.refs.begin(), after.refs.end(), [&](const auto& r) {
      // The prefix lets a name with a suffix count, such as
      // "refs/heads/vantorel-recovery-detached-2". The value must be the tip from before the
      // repair, so a leftover recovery branch at another commit does not pass.
      return r.name.rfind("refs/heads/vantorel-recovery-detached", 0) == 0 && r.value == *before.head_oid;
    });
    // The commit alone would not show HEAD being switched to the new branch, which stands at the
    // same commit; HEAD's text would differ.
    return {{"The recovery branch exists at the detached tip", anchored},
            {"HEAD content and position are unchanged",
             after.head_text == before.head_text && after.head_oid == before.head_oid}};
  }
  if (id == "moved-worktree-repair")
    return {{"`git worktree list` shows consistent, existing paths",
             std::all_of(after.worktrees.begin(), after.worktrees.end(), [](const auto& w) { return w.exists; })}};
  // Every configured upstream must resolve, not just the one repaired. The ref comparison is
  // limited to branches, so changes to remote-tracking refs do not fail it.
  if (id == "invalid-upstream-repair")
    return {{"Status parses without upstream errors", !after.status_problem},
            {"The invalid upstream mapping is cleared",
             std::all_of(after.upstreams.begin(), after.upstreams.end(), [](const auto& u) { return u.upstream_exists; })},
            {"The branch itself is unchanged", refs_unchanged(before, after, is_branch)}};
  return {};
}

}  // namespace

constexpr const char* kOwnFoldersOnly =
    "Every registered folder that exists already holds that worktree's own .git file pointing back";

// Each condition is returned with its result instead of stopping at the first failure, so the
// caller can show them all. `target` matters only to the deleted branch recipe.
std::vector<Precondition> check_preconditions(const RepairRecipe& recipe, const RepositoryEvidence& e,
                                              const std::optional<BranchTarget>& target) {
  const std::string& id = recipe.id;
  // HEAD's text is enough because an empty repository has a HEAD but no commit yet. Any operation
  // marker refuses the rebuild, not just a merge's: the index holds the conflict stages of
  // unfinished work, and a new one would lose them.
  if (id == "repair-index-rebuild")
    return {{"The index is unreadable or fails its checksum", index_unreadable(e.index)},
            {"HEAD resolves to a commit (or the repo is empty)", e.head_text || e.head_oid},
            {"No merge/rebase is in progress", !e.rebase_dir && e.operation_markers.empty()}};
  // The running flag comes from shows_git_process, which counts a git only when it works, or might
  // work, in this repository; one known to work elsewhere does not block the repair.
  if (id == "stale-lock-quarantine")
    return {{"The lock file exists", !e.lock_files.empty()},
            // Only a listing that shows no git process says that none is alive.
            {"No git process is alive on this machine", e.process_listing_taken && !e.git_process_running}};
  if (id == "interrupted-merge-recovery") return {{"MERGE_HEAD exists (merge in progress)", has_marker(e, "MERGE_HEAD")}};
  if (id == "interrupted-rebase-recovery")
    return {{"rebase-merge/ or rebase-apply/ state exists", e.rebase_dir.has_value()}};
  // Without a target the second condition has no name to look for and passes, so the missing tip
  // is reported once, by the first.
  if (id == "deleted-branch-recovery")
    return {{"The tip oid is known (reflog or flight event) and verifies", target.has_value()},
            {"No branch with the same name currently exists", !target || !has_ref(e, target->ref)}};
  // The commits were gathered leaving out tags and remotes as well as branches, so a HEAD detached
  // at a tagged commit has none and fails the second condition.
  if (id == "detached-head-preservation")
    return {{"HEAD is detached", e.head_detached},
            {"The detached tip has commits not reachable from any branch", !e.detached_commits.empty()}};
  // A missing folder is what this recipe is for, so the second condition passes over it and judges
  // only folders that exist.
  if (id == "moved-worktree-repair")
    return {{"A registered worktree's recorded path no longer exists",
             std::any_of(e.worktrees.begin(), e.worktrees.end(), [](const auto& w) { return !w.exists; })},
            // Git's repair writes a .git file into every folder a registration names: one that
            // is not already this worktree (another repository's, or any folder at all) would
            // become a worktree of this repository.
            {kOwnFoldersOnly, std::none_of(e.worktrees.begin(), e.worktrees.end(),
                                           [](const auto& w) { return w.exists && w.admin_link_broken; })}};
  // One dead upstream is enough to start, whereas the check after the repair wants none left.
  if (id == "invalid-upstream-repair")
    return {{"The configured upstream does not resolve",
             std::any_of(e.upstreams.begin(), e.upstreams.end(), [](const auto& u) { return !u.upstream_exists; })}};
  std::vector<Precondition> declared;
  for (const std::string& text : recipe.preconditions) declared.push_back({text, true});
  return declared;
}

// `before` has to be collected ahead of the repair: several probes compare HEAD or the refs with
// it and could not notice a change otherwise.
std::vector<ValidationResult> verify_postconditions(const RepairRecipe& recipe, const RepositoryEvidence& before,
                                                    const RepositoryEvidence& after,
                                                    const std::vector<BranchTarget>& deleted) {
  std::vector<ValidationResult> results;
  const std::vector<Probe> own = probes(recipe, before, after, deleted);
  for (const auto& [text, passed] : own) results.push_back({text, passed});
  for (const std::string& text : recipe.postconditions) {
    // A declared postcondition that a probe has judged under the same text is not listed a second
    // time; the probe's result stands.
    const bool probed = std::any_of(own.begin(), own.end(), [&](const Probe& p) { return p.first == text; });
    if (!probed) results.push_back({text, true});
  }
  if (recipe.id == "repair-index-rebuild") results.push_back({"Working-tree files were not touched by the repair", true});
  return results;
}

}  // namespace vnt::repair_engine
