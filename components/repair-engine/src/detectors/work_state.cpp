// Detectors of work that only HEAD or the reflog keeps, operations left half-way, branch
// deletions the flight recorder saw, unreadable .gitmodules and LFS pointers, configuration
// that runs programs, and maintenance.
#include <algorithm>

#include "finding_parts.h"

namespace vnt::repair_engine::detectors {
namespace {

using C = FindingCategory;
using R = RecoverySource;
using S = Severity;

// Compares whole names, so a longer marker that merely contains the text does not match. A rebase
// is not looked up here: its folder has a field of its own, `rebase_dir`.
bool has_marker(const evidence::RepositoryEvidence& e, std::string_view marker) {
  return std::find(e.operation_markers.begin(), e.operation_markers.end(), marker) != e.operation_markers.end();
}

// Gives the maintenance findings their common part: Info severity, the performance category and a
// local recovery source with an optional note. The result is still pending, so the caller can add
// evidence before handing it to `finish_finding`.
PendingFinding maintenance(Confidence confidence, std::string title, std::string summary,
                           std::string root_cause, std::string impact,
                           std::optional<std::string> note) {
  PendingFinding f;
  f.category = C::PerformanceMaintenance;
  f.severity = S::Info;
  f.confidence = confidence;
  f.title = std::move(title);
  f.summary = std::move(summary);
  f.likely_root_cause = std::move(root_cause);
  f.impact = std::move(impact);
  f.recovery_sources = recovery_sources({available(R::LocalData, std::move(note))});
  return f;
}

}  // namespace

// Reports all unanchored commits in one finding, so its summary carries the count and its evidence
// the list. `ctx.evidence` is dereferenced unchecked and must be set.
void detect_detached_tips(const DetectionContext& ctx, Findings& out) {
  const auto& commits = ctx.evidence->detached_commits;
  if (commits.empty()) return;
  std::vector<std::string> lines;
  // One line per commit, the shortened id and the subject, used below both as evidence text and as
  // the data at risk.
  for (const evidence::DetachedCommit& c : commits) lines.push_back(short_id(c.oid) + " " + c.subject);
  PendingFinding f;
  f.category = C::HeadRefs;
  f.severity = S::Warning;
  f.confidence = Confidence::Confirmed;
  f.title = "Unanchored commits on a detached HEAD";
  f.summary = "HEAD is detached and " + std::to_string(commits.size()) +
              " commit(s) are reachable from no branch. They can silently vanish when you switch.";
  f.likely_root_cause = "Work committed while detached, never anchored to a branch";
  f.impact = "These commits are only kept alive by HEAD and the reflog; switching away risks losing them from view.";
  // The joined text has to be built before the next statement moves `lines` away; in the other
  // order the evidence would be made from a moved-from vector.
  f.evidence.push_back(item("detached-tips", "Unanchored tips", joined(lines, "\n")));
  f.at_risk_data = std::move(lines);
  f.recovery_sources = recovery_sources({available(R::LocalData, "anchor the tip under a branch now")});
  f.supported_repair_recipe_ids = {"detached-head-preservation"};
  out.push_back(finish_finding(std::move(f), ctx));
}

// Builds the finding shared by merge, cherry-pick, revert, rebase and bisect; the caller supplies
// the texts, the commands affected and, where there is one, the repair recipe. Nothing here checks
// that the operation is really under way, so `detect_operations` tests that first.
DoctorFinding operation_in_progress_finding(const DetectionContext& ctx,
                                            std::optional<std::string> recipe_id, std::string title,
                                            std::string summary, std::string likely_root_cause,
                                            const std::vector<std::string>& blocked) {
  const evidence::RepositoryEvidence& e = *ctx.evidence;
  std::vector<std::string> markers = e.operation_markers;
  // The list is a copy, so the rebase folder can join the other markers without changing the
  // evidence. When two operations overlap, the finding for either one shows the markers of both.
  if (e.rebase_dir) markers.push_back(*e.rebase_dir);
  PendingFinding f;
  f.category = C::Operations;
  f.severity = S::Warning;
  f.confidence = Confidence::Confirmed;
  f.title = std::move(title);
  f.summary = std::move(summary);
  f.likely_root_cause = std::move(likely_root_cause);
  // The commands become the subject of the sentence: {"commit", "checkout"} gives "commit,
  // checkout are risky or refused while this state persists." An empty list would leave it without
  // a subject.
  f.impact = joined(blocked, ", ") + " are risky or refused while this state persists.";
  f.evidence.push_back(item("op-markers", "State markers", joined(markers, ", ")));
  // Conflicted paths are what an abort or reset could cost the user. They are shortened here,
  // unlike the detached commits, which are listed in full.
  f.at_risk_data = first_ten(e.conflicted_paths);
  f.recovery_sources = recovery_sources(
      {available(R::LocalData, "abort recovers the pre-operation state"), capsule_source(ctx)});
  // Without a recipe id the list stays empty, and the finding then offers its recovery sources but
  // names no repair.
  if (recipe_id) f.supported_repair_recipe_ids.push_back(std::move(*recipe_id));
  return finish_finding(std::move(f), ctx);
}

// The tests are independent, not an else chain, because one operation can be left inside another:
// a repository with both MERGE_HEAD and a rebase folder gets two findings, in the order of the
// tests.
void detect_operations(const DetectionContext& ctx, Findings& out) {
  const evidence::RepositoryEvidence& e = *ctx.evidence;
  if (has_marker(e, "MERGE_HEAD"))
    out.push_back(operation_in_progress_finding(
        ctx, "interrupted-merge-recovery", "A merge is in progress",
        "MERGE_HEAD exists: a merge stopped mid-way (conflict or interruption).", "Interrupted merge",
        {"commit", "checkout", "reset"}));
  if (has_marker(e, "CHERRY_PICK_HEAD"))
    out.push_back(operation_in_progress_finding(
        ctx, std::nullopt, "A cherry-pick is in progress",
        "CHERRY_PICK_HEAD exists: resolve or abort before other operations.", "Interrupted cherry-pick",
        {"commit", "checkout"}));
  if (has_marker(e, "REVERT_HEAD"))
    out.push_back(operation_in_progress_finding(
        ctx, std::nullopt, "A revert is in progress",
        "REVERT_HEAD exists: resolve or abort before other operations.", "Interrupted revert",
        {"commit", "checkout"}));
  // A rebase is recognised by its state folder, whose name also opens the summary. The optional
  // must hold a value before it is dereferenced for that text.
  if (e.rebase_dir) {
    std::string step;
    // Progress is left out when it was not read or its end is 0, which would print a meaningless
    // "of 0". With msgnum 3 and end 7 the text is " (step 3 of 7)".
    if (e.rebase_progress && e.rebase_progress->end != 0)
      step = " (step " + std::to_string(e.rebase_progress->msgnum) + " of " +
             std::to_string(e.rebase_progress->end) + ")";
    out.push_back(operation_in_progress_finding(
        ctx, "interrupted-rebase-recovery", "A rebase is in progress",
        *e.rebase_dir + " exists" + step + ": the rebase stopped mid-way.", "Interrupted rebase",
        {"commit", "checkout", "reset"}));
  }
  if (has_marker(e, "BISECT"))
    out.push_back(operation_in_progress_finding(
        ctx, std::nullopt, "A bisect is in progress",
        "BISECT state exists: finish it (bisect good/bad) or reset before other history work.",
        "Interrupted bisect", {"commit", "checkout", "reset"}));
}

// The two areas are counted differently: the .gitmodules problems share one finding, since one
// file has to be mended, while each LFS issue gets its own, since it concerns a separate path.
void detect_submodules_and_lfs(const DetectionContext& ctx, Findings& out) {
  const evidence::RepositoryEvidence& e = *ctx.evidence;
  if (!e.submodule_issues.empty()) {
    PendingFinding f;
    f.category = C::Submodules;
    f.severity = S::Warning;
    f.confidence = Confidence::Confirmed;
    f.title = "Malformed .gitmodules";
    // The issues are the sentences `read_gitmodules` recorded, so their wording there shows up
    // directly in this summary.
    f.summary = ".gitmodules does not parse cleanly: " + joined(e.submodule_issues, "; ") + ".";
    f.likely_root_cause = "The file was hand-edited or merged badly";
    f.impact = "Submodule commands fail or misread the submodule set.";
    f.evidence.push_back(item("gitmodules", ".gitmodules", "(present but malformed)"));
    f.recovery_sources = recovery_sources({available(R::AdvancedManual, "fix or regenerate .gitmodules")});
    out.push_back(finish_finding(std::move(f), ctx));
  }
  for (const evidence::LfsPointerIssue& issue : e.lfs_issues) {
    // The string must stay equal to the one `probe_submodules_and_lfs` writes. Any other value,
    // such as its "malformed-pointer", takes the malformed branch, so a new kind of problem would
    // be described as a parse failure until it is given a branch here.
    const bool missing = issue.problem == "missing-object";
    PendingFinding f;
    f.category = C::Lfs;
    f.severity = S::Warning;
    f.confidence = Confidence::Confirmed;
    if (missing) {
      f.title = "Missing LFS object for " + issue.path;
      f.summary = issue.path + " is an LFS pointer whose object is not in .git/lfs. The content cannot be materialized locally.";
      f.likely_root_cause = "LFS object never fetched (or pruned) on this machine";
    } else {
      f.title = "Malformed LFS pointer: " + issue.path;
      f.summary = issue.path + " looks like an LFS pointer but does not parse (bad oid or truncated content).";
      f.likely_root_cause = "Pointer file hand-edited or merged badly";
    }
    f.impact = "Checkouts/filters smudge to the pointer text or fail outright.";
    f.evidence.push_back(item("lfs-pointer", "LFS pointer", issue.path));
    // Both kinds of issue get the same two sources: a fetch can bring back an absent object, and
    // history can supply a pointer text that was damaged.
    f.recovery_sources = recovery_sources(
        {remote_source(ctx, "git lfs fetch may restore the object"),
         available(R::AdvancedManual, "restore the pointer content from history")});
    out.push_back(finish_finding(std::move(f), ctx));
  }
}

// Lists the entries that `read_config_commands` picked out. Their values arrive already shortened
// and redacted, so they can be shown as they are.
void detect_config_commands(const DetectionContext& ctx, Findings& out) {
  const auto& entries = ctx.evidence->config_commands;
  if (entries.empty()) return;
  PendingFinding f;
  f.category = C::ConfigurationIdentity;
  f.severity = S::Warning;
  f.confidence = Confidence::Confirmed;
  // One entry gives "1 config entry", three give "3 config entries".
  f.title = std::to_string(entries.size()) + " config entr" + (entries.size() == 1 ? "y" : "ies") +
            " execute external programs";
  f.summary =
      "This repository's config makes git run external programs (filters, hook paths, helpers, external "
      "tools). App-driven commits never run hooks in v1; other app git operations treat the config as "
      "untrusted data.";
  f.likely_root_cause =
      "Config copied from another machine or written by a tool, or planted (hostile-repo class, \u00a717.3)";
  f.impact = "On the terminal, plain git commands would execute these programs.";
  // Evidence stops at ten entries while the title keeps the full count: with 12 entries the title
  // says 12 and ten are shown.
  for (std::size_t i = 0; i < entries.size() && i < 10; ++i)
    f.evidence.push_back(item("cfg", entries[i].key, entries[i].value));
  f.recovery_sources = recovery_sources({available(R::AdvancedManual, "review and remove the config keys listed")});
  out.push_back(finish_finding(std::move(f), ctx));
}

// Turns recorded branch deletions into findings, one for each ref that is still absent from the
// refs just collected.
void detect_recorded_deletions(const DetectionContext& ctx, Findings& out) {
  const auto& refs = ctx.evidence->refs;
  for (const auto& [ref, tip] : ctx.deleted_branches) {
    // The search is by full ref name and ignores the tip, so a branch created again under the same
    // name silences the finding even when it points at another commit.
    const bool exists_again =
        std::ranges::find(refs, ref, &evidence::RefEvidence::name) != refs.end();
    if (exists_again) continue;
    constexpr std::string_view kHeads = "refs/heads/";
    // Drops the prefix for display: "refs/heads/feature/x" becomes "feature/x". A ref outside
    // refs/heads/ keeps its full name, so it cannot be taken for a branch of the same short name.
    const std::string name = ref.rfind(kHeads, 0) == 0 ? ref.substr(kHeads.size()) : ref;
    PendingFinding f;
    f.category = C::HeadRefs;
    f.severity = S::Warning;
    f.confidence = Confidence::High;
    f.title = "Branch deleted: " + name;
    f.summary = name + " was deleted (recorded by the flight recorder). Its tip " + short_id(tip) +
                " is still present in the object store.";
    f.likely_root_cause = "External branch deletion";
    f.impact = "The commits are unreachable from any branch; reflog expiry would eventually hide them.";
    // The evidence keeps the full ref and the full tip id, which recreating the branch needs; the
    // title and summary use the shortened forms.
    f.evidence = {item("flight-ref", "Deleted ref", ref), item("flight-tip", "Captured tip", tip),
                  item("flight-src", "Source", "flight recorder event (exact time in the timeline)")};
    f.at_risk_data = {name + " at " + short_id(tip)};
    f.recovery_sources = recovery_sources(
        {available(R::LocalData, "recreate the branch at the captured tip"), capsule_source(ctx)});
    f.supported_repair_recipe_ids = {"deleted-branch-recovery"};
    out.push_back(finish_finding(std::move(f), ctx));
  }
}

// The checks are independent, so one repository can receive several of these findings. They report
// slowness or leftover metadata, not lost work.
void detect_maintenance(const DetectionContext& ctx, Findings& out) {
  const evidence::RepositoryEvidence& e = *ctx.evidence;
  // A capped count is a lower bound, so it is reported even when the number itself is not above
  // 1500. An uncapped count of exactly 1500 is not reported.
  if (e.loose_object_count > 1500 || e.loose_count_capped) {
    PendingFinding f = maintenance(
        Confidence::High, "Many loose objects",
        "~" + std::to_string(e.loose_object_count) + " loose objects (estimate" +
            (e.loose_count_capped ? ", capped" : "") + "). Packing improves performance.",
        "Accumulated loose objects", "Status and log get slower over time.", std::nullopt);
    // Evidence has to be added while the finding is still pending, which is why this case keeps a
    // local `f` and the others pass the result of `maintenance` straight on.
    f.evidence.push_back(item("loose", "Loose objects", std::to_string(e.loose_object_count)));
    out.push_back(finish_finding(std::move(f), ctx));
  }
  // Small histories are left alone, because walking them is quick without the file: 100 commits
  // give no finding, 101 do.
  if (!e.commit_graph && e.commit_count > 100)
    out.push_back(finish_finding(
        maintenance(Confidence::Confirmed, "No commit-graph",
                    "The repository has no commit-graph file; history walks are slower than they need to be.",
                    "Derived cache never built", "Log/blame performance on large histories.",
                    "`git commit-graph write` is a native derived-cache rebuild"),
        ctx));
  // `probe_untracked_cache` assigns the field only when the configuration holds a value. Comparing
  // with false, instead of negating, keeps an unset setting from being reported as switched off.
  if (e.untracked_cache == false)
    out.push_back(finish_finding(
        maintenance(Confidence::High, "Untracked cache disabled",
                    "core.untrackedCache is off; status scans the full worktree every time.",
                    "Configuration default", "Status latency on large trees.", std::nullopt),
        ctx));
  // One prunable registration is enough, and several still give a single finding, since one prune
  // run deals with them together.
  if (std::any_of(e.worktrees.begin(), e.worktrees.end(), [](const auto& wt) { return wt.prunable; }))
    out.push_back(finish_finding(
        maintenance(Confidence::Confirmed, "Stale worktree metadata",
                    "Some worktree registrations are prunable (targets gone).",
                    "Moved/deleted worktrees left registration metadata", "Worktree listings show dead entries.",
                    "native worktree-prune task cleans registration only"),
        ctx));
}

}  // namespace vnt::repair_engine::detectors
