// Push and force-push: the remote's live tip, a dry run, the lease basis and what the push
// would cut off or publish. Only reads the remote and the repository.
#include "runs.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/safeops-simulator/safeops-simulator.h"

namespace vnt::safeops_simulator {
namespace {

namespace gitops = orchestrator::gitops;

// Git's porcelain mark of a rejected ref starts one of the dry run's lines.
bool dry_run_rejected(std::string_view bytes) {
  const std::string text = git::lossy_utf8_string(bytes);
  for (const std::string_view line : text::split_lines(text))
    if (line.starts_with('!')) return true;
  return false;
}

bool looks_protected(std::string_view branch) {
  return branch == "main" || branch == "master" || branch == "develop" ||
         branch.starts_with("release/");
}

std::string first_chars(std::string_view id, std::size_t n) {
  return std::string(id.substr(0, std::min(n, id.size())));
}

}  // namespace

Result<OperationPreview> rehearse_push(const RehearsalRequest& request) {
  const bool lease = request.operation_type == OperationType::ForcePush ||
                     gitops::param_flag(request.parameters, "forceWithLease");
  const std::string remote =
      gitops::param_optional(request.parameters, "remote").value_or("origin");
  const git::GitContext repo = repository_of(request);
  std::optional<std::string> branch = gitops::param_optional(request.parameters, "ref");
  if (!branch) {
    VNT_TRY(branch, gitops::current_branch(repo));
  }
  if (!branch) return invalid_request_error("detached HEAD: parameter \"ref\" is required");
  VNT_TRY_VOID(gitops::validate_git_argument(remote, "remote name"));
  VNT_TRY_VOID(gitops::validate_git_argument(*branch, "branch name"));
  OperationPreview preview = copy_preview(request);
  // The builder's gate refuses a repository whose own configuration would run a program while
  // contacting the remote, so it runs before the remote is contacted.
  VNT_TRY(auto commands, exact_commands(request));

  const std::string remote_ref = "refs/heads/" + *branch;
  const std::string tracking_ref = "refs/remotes/" + remote + "/" + *branch;
  // A remote that cannot be asked is no remote without the branch: its failure is the answer.
  VNT_TRY(const git::GitOutput listed,
          git::ops::run_sandboxed(repo, {"ls-remote", remote, remote_ref},
                                  git::checked_sandbox_run()));
  std::optional<std::string> remote_tip = git::parse_ls_remote_first_word(listed.stdout_bytes);
  // The remote's answer reaches later Git commands only as an object id.
  if (remote_tip && !gitops::is_full_object_id(*remote_tip)) remote_tip.reset();
  VNT_TRY(const auto tracking_tip, gitops::rev_parse_verify(repo, tracking_ref));
  const std::optional<std::string> basis = tracking_tip ? tracking_tip : remote_tip;
  const bool fresh = !tracking_tip || (remote_tip && *remote_tip == *tracking_tip);
  const std::optional<std::string> old_tip = remote_tip ? remote_tip : tracking_tip;

  if (lease) {
    const std::string basis_text = basis ? first_chars(*basis, 7) : "new branch";
    preview.preconditions.push_back({"Lease basis is fresh (" + basis_text + ")", fresh});
    if (!fresh)
      preview.provider_policy_warnings.push_back(
          "The remote moved since your last fetch: fetch and re-simulate before forcing.");
  }

  std::vector<std::string> dry_run = {"push", "--dry-run", "--porcelain"};
  if (lease) dry_run.push_back("--force");
  dry_run.push_back(remote);
  dry_run.push_back(remote_ref + ":" + remote_ref);
  VNT_TRY(const git::GitOutput pushed, git::ops::run_sandboxed(repo, dry_run));
  // Git exits non-zero both for a rejected ref and for a push it could not try; only the
  // first is an answer.
  const bool rejected = dry_run_rejected(pushed.stdout_bytes);
  if (pushed.exit_code != 0 && !rejected) return failed_run_error(dry_run, pushed);
  if (rejected && !lease)
    preview.preconditions.push_back({"Dry-run push is not rejected (non-fast-forward)", false});

  std::optional<std::string> old_commit;
  if (old_tip) {
    VNT_TRY(old_commit, gitops::rev_parse_verify(repo, *old_tip + "^{commit}"));
  }
  if (!old_tip) {
    preview.remote_implication =
        "New remote branch " + remote + "/" + *branch + " (no upstream exists yet).";
  } else if (!old_commit) {
    // Without the old tip nothing can be counted: saying "0 remote commit(s)" would be a
    // guess, so the plan's texts stay and the missing fetch becomes a precondition.
    preview.preconditions.push_back(
        {"The remote tip " + first_chars(*old_tip, 7) + " is present locally (fetch first)",
         false});
  } else {
    VNT_TRY(const auto keep_refs, gitops::other_ref_names(repo, tracking_ref));
    VNT_TRY(const auto head, gitops::rev_parse_verify(repo, "HEAD"));
    const std::string local_tip = head.value_or("");
    VNT_TRY(const auto cut_off, gitops::unreachable_commits(repo, *old_tip, keep_refs, {local_tip}));
    // A HEAD without commits publishes none; any other listing Git cannot make is the error.
    std::vector<gitops::CommitLine> published;
    if (head) {
      VNT_TRY(published, gitops::commits_in_range(repo, *old_tip, "HEAD", 10));
    }
    const std::string n = std::to_string(published.size());
    if (lease) {
      preview.commits_unreachable.clear();
      for (const auto& commit : cut_off.commits)
        preview.commits_unreachable.push_back({commit.oid, commit.subject, false});
      preview.summary = "Force-push replaces the remote tip: " + std::to_string(cut_off.total) +
                        " remote commit(s) become unreachable from the branch, " + n +
                        " local commit(s) are published. The lease aborts if the remote moved "
                        "since the basis was recorded.";
      preview.remote_implication = "Recovery ref refs/vantorel/recover/" + *branch +
                                   "-pre-force-push is preserved at the current remote tip "
                                   "before pushing.";
    } else {
      preview.remote_implication =
          n + " commit(s) would be published to " + remote + "/" + *branch + " (dry-run verified).";
    }
  }

  if (looks_protected(*branch))
    preview.provider_policy_warnings.push_back(
        "\"" + *branch +
        "\" looks like a protected branch; server-side rules may reject the push (the policy "
        "engine lands in a later phase).");
  preview.simulation_confidence = SimulationConfidence::High;
  preview.simulation_limitations =
      "Local result is exact (dry-run + ancestry); remote hooks and policies may still differ. "
      "The lease is re-validated immediately before execution.";
  preview.exact_commands = std::move(commands);
  return preview;
}

}  // namespace vnt::safeops_simulator
