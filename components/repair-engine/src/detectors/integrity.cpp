// Detectors of the repository's integrity: the index, HEAD and refs, lock files, worktree
// registrations, remotes and upstreams.
#include <algorithm>
#include <array>

#include "evidence/collector.h"
#include "finding_parts.h"
#include "vantorel/json/json.h"

namespace vnt::repair_engine::detectors {
namespace {

using C = FindingCategory;
using R = RecoverySource;
using S = Severity;

// What the index file itself shows; a status failure beside it is taken as its consequence.
bool index_file_damaged(const evidence::IndexEvidence& index) {
  // An absent index is not damage here, whatever the other fields hold. For one that is present, a
  // single failed check is enough.
  return index.present && (index.signature_ok == false || index.checksum_ok == false || index.incomplete);
}

// Adds a second route to the file's own checks: the file may pass them all while git status still
// fails with a message about the index. That message counts only while the index is present.
bool index_damaged(const evidence::IndexEvidence& index) {
  return index_file_damaged(index) ||
         (index.present && index.status_error && is_index_read_failure(*index.status_error));
}

PendingFinding corrupt_index(const DetectionContext& ctx) {
  const evidence::RepositoryEvidence& e = *ctx.evidence;
  PendingFinding f;
  f.category = C::Index;
  f.severity = S::Critical;
  f.confidence = Confidence::Confirmed;
  f.title = "The index is corrupt";
  f.summary =
      "The git index fails its signature/checksum verification or is truncated. Plain git commands "
      "refuse to run.";
  f.likely_root_cause = "Index corruption (checksum/signature/truncation)";
  f.impact = "git status, staging, commit, and most daily operations are blocked.";
  // A version that could not be read shows as "?", so the evidence item is there in either case.
  f.evidence.push_back(item("idx-version", "Index version",
                            e.index.version ? std::to_string(*e.index.version) : "?"));
  f.evidence.push_back(item("idx-entries", "Entries parsed", std::to_string(e.index.entry_count)));
  // Damage found by the file checks alone comes without a status error, so this item is optional.
  if (e.index.status_error)
    f.evidence.push_back(item("idx-error", "git status error", *e.index.status_error));
  f.at_risk_data.push_back("staged changes (intent recoverable from the corrupt file)");
  // The strings are moved out of the copy first_ten returns, not out of the evidence, which
  // at_risk_work still needs for its count of staged files. With 25 staged paths the finding names
  // 10, while the verdict still says 25.
  for (std::string& path : first_ten(e.staged_paths)) f.at_risk_data.push_back(std::move(path));
  f.recovery_sources = recovery_sources(
      {available(R::LocalData, "staged intent is readable from the corrupt file"), capsule_source(ctx)});
  // The first id in this list becomes the group's recommended recipe and is looked up with
  // recipe_by_id, so it has to match a recipe's id exactly.
  f.supported_repair_recipe_ids = {"repair-index-rebuild"};
  return f;
}

// A status run Git refused for a reason of its own (ownership, say): the index may be fine,
// so no index repair is offered.
PendingFinding refused_status(const std::string& error) {
  PendingFinding f;
  f.category = C::FilesystemEnvironment;
  f.severity = S::Error;
  f.confidence = Confidence::Confirmed;
  f.title = "Git refuses to read this repository";
  f.summary = "git status failed: " + error;
  f.likely_root_cause = "Git's safety checks refused the repository";
  f.impact = "Git commands fail here until the cause Git names is fixed.";
  f.evidence.push_back(item("idx-error", "git status error", error));
  // With no recipe id set, the group of this finding recommends nothing. The same status error
  // still puts the repository in Safe Mode through safe_mode_reason.
  f.recovery_sources = recovery_sources({available(R::AdvancedManual, "fix the cause Git names, then rescan")});
  return f;
}

// Expects the caller to have checked that the count is above zero and that the index is not
// damaged. It offers manual recovery only, with no recipe.
PendingFinding unmerged_without_operation(const evidence::RepositoryEvidence& e) {
  PendingFinding f;
  f.category = C::Index;
  f.severity = S::Warning;
  f.confidence = Confidence::High;
  f.title = "Unmerged index entries with no operation in progress";
  f.summary = std::to_string(e.index.unmerged_count) +
              " index entries are in conflict stages but no merge/rebase state exists.";
  f.likely_root_cause = "Operation state was lost while conflict stages remain";
  f.impact = "Committing is blocked until the conflict state is resolved or reset.";
  f.evidence.push_back(item("idx-unmerged", "Unmerged entries", std::to_string(e.index.unmerged_count)));
  f.recovery_sources = recovery_sources({available(R::AdvancedManual)});
  return f;
}

// Tests a ref from the most basic fault upwards and reports at most one: an unreadable value
// first, then a missing object, then an object of the wrong type. The order matters because a
// malformed value is no object id, so the later tests would say nothing useful about it. Returns
// none for a ref with nothing to report.
std::optional<PendingFinding> ref_finding(const DetectionContext& ctx, const evidence::RefEvidence& ref) {
  PendingFinding f;
  if (ref.malformed) {
    f.category = C::HeadRefs;
    f.severity = S::Error;
    f.title = "Malformed ref: " + ref.name;
    f.summary = ref.name + " is zero-length or does not contain a valid object id.";
    // The cause names no ref, here and in the other two cases, because group_findings compares
    // this text. Five malformed refs thus end up as five findings in one group; adding the ref's
    // name would split them into five groups.
    f.likely_root_cause = "Ref file corruption (truncated write or crash)";
    f.impact = "Anything resolving this ref fails, including status on affected branches.";
    // Quoting keeps a zero-length value visible: it shows as a pair of quotes instead of nothing
    // after the equals sign.
    f.evidence.push_back(item("ref", "Ref file", ref.name + " = " + json::quote(ref.value)));
    f.recovery_sources = recovery_sources(
        {available(R::LocalData, "reflog records the last valid value"), remote_source(ctx)});
  } else if (ref.object_present == false) {
    f.category = C::ObjectsPacks;
    f.severity = S::Critical;
    f.title = "Missing object for " + ref.name;
    // The summary carries the shortened id for reading, while the evidence item below keeps the
    // full one, which is needed to look for the object elsewhere.
    f.summary = ref.name + " points at object " + short_id(ref.value) +
                "\u2026 which does not exist in the object store.";
    f.likely_root_cause = "Object loss (pack damage or manual deletion)";
    f.impact = "The branch/tag is unresolvable; clones and log walks fail.";
    f.evidence.push_back(item("ref-missing", "Missing tip", ref.name + " \u2192 " + ref.value));
    f.recovery_sources = recovery_sources(
        {remote_source(ctx, "object may be fetchable"), sibling_clone_source(ctx), capsule_source(ctx)});
  } else {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test. A
    // name such as refs/tags/refs/heads/x does not pass for a branch.
    const bool branch = ref.name.rfind("refs/heads/", 0) == 0 || ref.name.rfind("refs/remotes/", 0) == 0;
    // Refs outside the two branch namespaces may point at any type, and an unknown type proves
    // nothing, so both pass without a finding. A refs/heads/ ref at a "tree" is reported; a
    // refs/tags/ ref at the same tree is not.
    if (!branch || !ref.object_type || *ref.object_type == "commit" || *ref.object_type == "tag")
      return std::nullopt;
    const std::string& type = *ref.object_type;
    f.category = C::HeadRefs;
    f.severity = S::Error;
    f.title = "Ref " + ref.name + " points to a " + type;
    f.summary = ref.name + " points at a " + type + " object, not a commit: branches must point at commits.";
    f.likely_root_cause = "Ref written around Git's validation (manual edit or crash)";
    f.impact = "Most operations on this ref fail or behave unpredictably.";
    f.evidence.push_back(item("ref-type", "Tip object type", ref.name + " \u2192 " + ref.value + " (" + type + ")"));
    f.recovery_sources = recovery_sources(
        {available(R::LocalData, "rewrite the ref from reflog evidence"), remote_source(ctx)});
  }
  // Reached only by the three cases that filled in the finding, so a new case added above gets
  // Confirmed as well unless it returns by itself.
  f.confidence = Confidence::Confirmed;
  return f;
}

}  // namespace

// Tells a status failure caused by the index from one with another cause, by the wording of Git's
// message. The answer decides between the corrupt-index finding with its rebuild recipe and the
// refusal finding without one.
bool is_index_read_failure(std::string_view status_error) {
  static constexpr std::array<std::string_view, 6> kIndexMessages = {
      "index file", "bad signature", "bad index", "index entry", "in the index", "index uses"};
  // One fragment anywhere in the text is enough, and case counts. "index file smaller than
  // expected" matches through "index file"; "detected dubious ownership in repository" holds none
  // of the six and is taken as a refusal.
  return std::any_of(kIndexMessages.begin(), kIndexMessages.end(), [&](std::string_view message) {
    return status_error.find(message) != std::string_view::npos;
  });
}

// The namespace in the call is essential: without it the function would call itself without end.
bool remote_url_is_valid(std::string_view url) { return evidence::remote_url_is_valid(url); }

// The corrupt and the refused finding exclude each other, since each way of being corrupt makes
// one of the refusal's conditions false. A refusal and leftover conflict entries can both be
// reported.
void detect_index(const DetectionContext& ctx, Findings& out) {
  const evidence::RepositoryEvidence& e = *ctx.evidence;
  const bool corrupt = index_damaged(e.index);
  if (corrupt) out.push_back(finish_finding(corrupt_index(ctx), ctx));
  // Only a status failure that is no index read failure, beside an index that reads well
  // (or could not be read at all), is Git refusing the repository for a cause of its own.
  if (e.index.status_error && !is_index_read_failure(*e.index.status_error) && !index_file_damaged(e.index))
    out.push_back(finish_finding(refused_status(*e.index.status_error), ctx));
  // A corrupt index is left out because its conflict count cannot be relied on and the rebuild
  // comes first. A rebase directory or a MERGE_HEAD marker explains the conflict entries, so with
  // either one there is no finding.
  if (!corrupt && e.index.present && e.index.unmerged_count > 0 && !e.rebase_dir &&
      std::find(e.operation_markers.begin(), e.operation_markers.end(), "MERGE_HEAD") ==
          e.operation_markers.end())
    out.push_back(finish_finding(unmerged_without_operation(e), ctx));
}

void detect_head_and_refs(const DetectionContext& ctx, Findings& out) {
  const evidence::RepositoryEvidence& e = *ctx.evidence;
  // The HEAD finding and the ref findings do not depend on each other: a broken HEAD does not stop
  // the refs below from being checked.
  if (e.head_problem) {
    PendingFinding f;
    f.category = C::HeadRefs;
    f.severity = S::Critical;
    f.confidence = Confidence::Confirmed;
    f.title = "HEAD is missing or unresolvable";
    f.summary = *e.head_problem;
    f.likely_root_cause = "HEAD pointer damage";
    f.impact = "The repository cannot determine the current commit at all.";
    // A HEAD with no text recorded shows as "(missing)", which sets it apart from one whose
    // content is there but does not resolve.
    f.evidence.push_back(item("head", "HEAD content", e.head_text.value_or("(missing)")));
    f.recovery_sources = recovery_sources(
        {available(R::LocalData, "reflog records the last valid HEAD"), capsule_source(ctx)});
    out.push_back(finish_finding(std::move(f), ctx));
  }
  for (const evidence::RefEvidence& ref : e.refs)
    if (auto f = ref_finding(ctx, ref)) out.push_back(finish_finding(std::move(*f), ctx));
}

void detect_lock_files(const DetectionContext& ctx, Findings& out) {
  const evidence::RepositoryEvidence& e = *ctx.evidence;
  // Only a listing that shows no git process makes a lock stale; without one, nothing is.
  const bool stale = e.process_listing_taken && !e.git_process_running;
  // Staleness is judged once for the repository, not for each lock, so all the locks of one scan
  // take the same branch below. The age is only reported: a lock ten days old is still not stale
  // while a git process runs.
  for (const evidence::LockFileEvidence& lock : e.lock_files) {
    const std::string age = std::to_string(lock.age_seconds);
    PendingFinding f;
    f.category = C::FilesystemEnvironment;
    f.evidence.push_back(item("lock", "Lock", lock.path));
    // The exact time the scan judged: a repair moves the lock only while it still has it.
    if (lock.modified_ns)
      f.evidence.push_back(item("lock-mtime", "Modified", evidence::lock_time_text(*lock.modified_ns)));
    if (stale) {
      // Error makes the status at least Damaged, whereas a lock that may be in use only asks for
      // attention with its Warning.
      f.severity = S::Error;
      f.confidence = Confidence::Confirmed;
      f.title = "Stale lock file: " + lock.path;
      f.summary = lock.path + " exists (" + age + "s old) and NO git process is alive. Process evidence says it is stale.";
      f.likely_root_cause = "Crashed git process left its lock behind";
      f.impact = "Operations on the locked ref/index fail until it is removed.";
      f.evidence.push_back(item("lock-proc", "Process evidence", "no live git process in this repository (ps scan)"));
      f.recovery_sources = recovery_sources({available(R::LocalData, "quarantine restores operations immediately")});
      // Only the stale branch names a recipe, so no repair is offered for a lock a live process
      // may hold.
      f.supported_repair_recipe_ids = {"stale-lock-quarantine"};
    } else {
      f.severity = S::Warning;
      f.confidence = Confidence::Medium;
      f.title = "Lock file present: " + lock.path;
      // Two situations lead here and the text must keep them apart: a listing that showed a git
      // process, and no listing at all, which says nothing about whether one is running.
      f.summary = e.process_listing_taken
                      ? lock.path + " exists (" + age + "s old) but a git process is ALIVE. It may be legitimately held. Nothing was touched."
                      : lock.path + " exists (" + age + "s old); no process listing was taken. Nothing was touched.";
      f.likely_root_cause = "Active or crashed git process left a lock behind";
      f.impact = "Operations on the locked ref/index fail while it persists.";
      f.evidence.push_back(item("lock-proc", "Process evidence",
                                e.process_listing_taken ? "live git process in this repository (ps scan)"
                                                        : "no process listing was taken"));
      f.recovery_sources = recovery_sources({available(R::AdvancedManual, "verify the process finished, then remove")});
    }
    out.push_back(finish_finding(std::move(f), ctx));
  }
}

void detect_worktrees(const DetectionContext& ctx, Findings& out) {
  for (const evidence::WorktreeEvidence& wt : ctx.evidence->worktrees) {
    // A worktree is passed over only when its link is intact and its folder exists; failing either
    // one gives a finding.
    if (!wt.admin_link_broken && wt.exists) continue;
    PendingFinding f;
    f.category = C::Worktrees;
    f.severity = S::Warning;
    f.confidence = Confidence::Confirmed;
    // A broken link is tested first, so a worktree with a broken link and no folder gets this
    // finding alone. It carries no recipe, unlike the missing folder below.
    if (wt.admin_link_broken) {
      f.title = "Worktree .git link is broken: " + wt.path;
      f.summary = "The registration for " + wt.path +
                  " exists, but the two-way .git link is broken: git hides this worktree entirely.";
      f.likely_root_cause = "The worktree or the repo was moved/edited manually";
      f.impact = "Git ignores the registration; branch state may look inconsistent.";
      f.evidence.push_back(item("wt-link", "Registration target", wt.path));
      f.recovery_sources = recovery_sources(
          {available(R::AdvancedManual, "repair the .git/gitdir files by hand, or prune the registration"),
           available(R::LocalData, "git worktree prune clears dead registrations")});
    } else {
      f.title = "Worktree moved or deleted: " + wt.path;
      f.summary = "The registered worktree at " + wt.path + " no longer exists on disk.";
      f.likely_root_cause = "The worktree directory was moved or removed outside git";
      f.impact = "Worktree-aware commands fail or misreport; its branch may appear checked-out.";
      f.evidence.push_back(item("wt", "Registered path", wt.path));
      f.recovery_sources = recovery_sources(
          {available(R::LocalData, "if moved, git worktree repair fixes the registration"),
           available(R::AdvancedManual, "if deleted, prune the registration explicitly")});
      f.supported_repair_recipe_ids = {"moved-worktree-repair"};
    }
    out.push_back(finish_finding(std::move(f), ctx));
  }
}

void detect_remotes_and_upstreams(const DetectionContext& ctx, Findings& out) {
  const evidence::RepositoryEvidence& e = *ctx.evidence;
  for (const evidence::RemoteEvidence& remote : e.remotes) {
    // A valid URL ends the check for this remote. The finding names the remote only, so the user
    // has to read the address in the Git config.
    if (remote_url_is_valid(remote.url)) continue;
    // The URL may carry a credential or a private host; no text names it.
    PendingFinding f;
    f.category = C::RemotesTransport;
    f.severity = S::Warning;
    f.confidence = Confidence::Confirmed;
    f.title = "Invalid remote URL on \"" + remote.name + "\"";
    f.summary = "Remote \"" + remote.name + "\" has an unparseable URL. Fetches and pushes will fail.";
    f.likely_root_cause = "Remote config was edited by hand or copied between machines";
    f.impact = "Fetch/push against this remote fails with transport errors.";
    f.evidence.push_back(item("remote", "Remote", remote.name + " (url redacted)"));
    f.recovery_sources = recovery_sources({available(R::AdvancedManual, "fix or remove the remote in git config")});
    out.push_back(finish_finding(std::move(f), ctx));
  }
  // Upstream findings share the category of the invalid URLs but differ in cause and recipe, so
  // group_findings keeps the two kinds in separate groups.
  for (const evidence::UpstreamEvidence& upstream : e.upstreams) {
    if (upstream.upstream_exists) continue;
    PendingFinding f;
    f.category = C::RemotesTransport;
    f.severity = S::Warning;
    f.confidence = Confidence::Confirmed;
    f.title = "Invalid upstream on " + upstream.branch_ref;
    f.summary = upstream.branch_ref + " tracks " + upstream.upstream_ref +
                " which does not resolve (deleted remote branch or stale config).";
    f.likely_root_cause = "The upstream ref was deleted or the remote was reconfigured";
    f.impact = "Status/push/pull upstream logic misbehaves or errors.";
    f.evidence.push_back(item("upstream", "Configured upstream", upstream.branch_ref + " \u2192 " + upstream.upstream_ref));
    f.recovery_sources = recovery_sources(
        {available(R::LocalData, "unset the upstream"), remote_source(ctx, "fetch may restore the remote ref")});
    // This is the recipe that can be recommended for the finding; an invalid URL above has none
    // and is left to manual editing.
    f.supported_repair_recipe_ids = {"invalid-upstream-repair"};
    out.push_back(finish_finding(std::move(f), ctx));
  }
}

}  // namespace vnt::repair_engine::detectors
