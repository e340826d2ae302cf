// The values each intent plans with, and the questions asked when one cannot be filled.
#include <string>
#include <string_view>

#include "resolution/rules.h"

namespace vnt::intent {
namespace {

// Works out what an intent's plan needs from the request text and the gathered context.
// fill_parameters picks a filler by intent id, which writes each value it can derive into the
// parameters and adds a question to the missing list for one it cannot. facts_relied_on is the
// counterpart for trust: it names the probes whose failure would make those values or the answers
// unreliable, so the two have to change together.
constexpr std::string_view kBranchPrefix = "refs/heads/";

void fill_undo_pull(const IntentContext& context, FilledParameters& out) {
  // Set before the tip is looked up, so the mode is present even when the target still has to be
  // asked for.
  out.parameters["mode"] = "hard";
  // The tip before the pull, as HEAD's own movements record it: ORIG_HEAD is also left by
  // stash, reset and rebase, and would name whatever they left.
  if (context.pre_pull_tip) {
    out.parameters["target"] = *context.pre_pull_tip;
    return;
  }
  out.missing.push_back(
      {"target", "No pre-pull tip (ORIG_HEAD) found. Which commit should we reset to?"});
}

void fill_combine_commits(std::string_view text, FilledParameters& out) {
  if (auto count = find_commit_count(text)) {
    // A count of 3 gives "HEAD~3", the parent of the oldest commit to combine: a rebase replays
    // what comes after its base, here HEAD~2, HEAD~1 and HEAD.
    out.parameters["onto"] = "HEAD~" + std::to_string(*count);
    return;
  }
  out.missing.push_back(
      {"onto", "Combine how many commits? (e.g. \"combine the last 3 commits\")"});
}

void fill_bring_from_branch(std::string_view text, FilledParameters& out) {
  if (auto id = find_commit_id(text)) {
    out.parameters["oids"] = *id;
    return;
  }
  out.missing.push_back(
      {"oid", "Which commit should be brought over? (paste its id or pick from the graph)"});
}

void fill_restore_staged_only(const IntentContext& context, FilledParameters& out) {
  out.parameters["staged"] = "true";
  // Without staged files "." would select paths with nothing to restore, so the user is asked
  // instead.
  if (context.staged > 0) {
    out.parameters["paths"] = ".";
    return;
  }
  out.missing.push_back({"paths", "Nothing is staged right now. Which files should be restored?"});
}

void fill_recover_deleted_branch(const IntentContext& context, FilledParameters& out) {
  if (context.recent_deletions.empty()) {
    out.missing.push_back({"branchName",
                           "Which branch should be recovered? (No recent deletion found in "
                           "reflog or the flight recorder.)"});
    return;
  }
  // The first entry is taken as the newest, so the list given to IntentContext::gather has to be
  // ordered newest first.
  const RecentDeletion& newest = context.recent_deletions.front();
  std::string_view name = newest.reference;
  // "refs/heads/topic" becomes "topic"; a reference outside that namespace keeps its full name.
  if (name.starts_with(kBranchPrefix)) name.remove_prefix(kBranchPrefix.size());
  out.parameters["name"] = std::string(name);
  out.parameters["startPoint"] = newest.tip;
}

}  // namespace

// Ids without a branch here, such as "clean-safely" or "push-branch-upstream", return with both
// lists empty, meaning that nothing is set and nothing has to be asked.
FilledParameters fill_parameters(const IntentDefinition& entry, std::string_view text,
                                 const IntentContext& context) {
  FilledParameters out;
  const std::string& id = entry.id;
  if (id == "undo-pull") {
    fill_undo_pull(context, out);
  } else if (id == "wrong-branch") {
    out.parameters["name"] = "vantorel/recovery-wrong-branch";
  } else if (id == "update-no-merge") {
    out.parameters["mode"] = "rebase";
  } else if (id == "combine-commits") {
    fill_combine_commits(text, out);
  } else if (id == "save-work-safely") {
    out.parameters["message"] = "vantorel: safe stash";
    // Parameter values are strings, so flags are spelled out as "true".
    out.parameters["includeUntracked"] = "true";
  } else if (id == "move-to-worktree") {
    out.parameters["path"] = "../vantorel-worktree";
  } else if (id == "bring-from-branch") {
    fill_bring_from_branch(text, out);
  } else if (id == "restore-staged-only") {
    fill_restore_staged_only(context, out);
  } else if (id == "recover-deleted-branch") {
    fill_recover_deleted_branch(context, out);
  }
  return out;
}

std::vector<ContextFact> facts_relied_on(const IntentDefinition& entry) {
  const std::string& id = entry.id;
  if (id == "undo-pull") return {ContextFact::HeadMovements};
  if (id == "restore-staged-only") return {ContextFact::WorkingTree};
  if (id == "why-cant-switch") return {ContextFact::WorkingTree, ContextFact::OperationInProgress};
  if (id == "why-ahead-behind") return {ContextFact::Divergence, ContextFact::Upstream};
  // "recover-deleted-branch" ends here although it uses the context, because its deletions come
  // from the caller and not from a probe.
  return {};
}

}  // namespace vnt::intent
