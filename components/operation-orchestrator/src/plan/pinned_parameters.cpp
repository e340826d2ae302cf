// The planner's completion of a request's parameters: the push and stash bases execution
// compares against, and the commit transaction's reviewed basis checked and written down.
#include <algorithm>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "plan/planning.h"
#include "vantorel/operation-orchestrator/gitops.h"
#include "vantorel/operation-orchestrator/orchestrator.h"

namespace vnt::orchestrator {
namespace {

// An unsigned 32-bit decimal with an optional "+"; none for anything else.
std::optional<uint32_t> read_stash_index(std::string_view text) {
  // One leading "+" is dropped, so "+3" reads as 3, while "+" alone, "-1" and "++3" give no index.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so a long text stops early and the 64-bit value cannot wrap:
    // 4294967295 is accepted and 4294967296 is not.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

constexpr std::string_view kHeadChanged =
    "HEAD changed after the commit draft was prepared; refresh and review the draft before "
    "retrying";
constexpr std::string_view kBadHeadOid =
    "expectedHeadOid must be a full Git commit object id or empty for an unborn branch";

// Records the current index as a tree and returns its id. An empty id becomes an error, so callers
// can store the result as a basis without checking it again.
Result<std::string> index_tree(const git::GitContext& ctx, std::string_view operation,
                               std::string_view empty_text) {
  VNT_TRY(std::string tree, git::ops::write_index_snapshot_tree(ctx));
  if (tree.empty()) return git_operation_error(operation, empty_text);
  return tree;
}

// No ids give an empty text, which is what an amend of a root commit records as its parents.
std::string join_commas(const std::vector<std::string>& ids) {
  std::string out;
  for (const std::string& id : ids) {
    if (!out.empty()) out += ',';
    out += id;
  }
  return out;
}

}  // namespace

// Records where the remote-tracking ref stands now, so a later fetch cannot silently move the
// basis of the push. With no remote given and main checked out, it reads refs/remotes/origin/main.
Result<void> plan::push_parameters(const git::GitContext& ctx, OperationType type,
                                   ParameterMap& parameters) {
  if (type != OperationType::Push && type != OperationType::ForcePush) return Ok{};
  if (gitops::param_flag(parameters, "pushTags")) return Ok{};
  // A basis sent by the caller is kept, even if the tracking ref has moved since.
  if (parameters.contains("leaseBasis")) return Ok{};
  const std::string remote = gitops::param_optional(parameters, "remote").value_or("origin");
  std::optional<std::string> branch = gitops::param_optional(parameters, "ref");
  if (!branch) {
    VNT_TRY(branch, gitops::current_branch(ctx));
  }
  // A detached HEAD without a "ref" parameter has no branch to look up. Like a missing tracking
  // ref, this leaves leaseBasis unset and is not an error.
  if (!branch) return Ok{};
  VNT_TRY(auto basis, gitops::rev_parse_verify(ctx, "refs/remotes/" + remote + "/" + *branch));
  if (basis) parameters["leaseBasis"] = *basis;
  return Ok{};
}

// Stash positions shift when an entry is added or dropped, so the position is resolved to an
// object id now. Without an index, position 0, the newest entry, is used.
Result<void> plan::stash_parameters(const git::GitContext& ctx, OperationType type,
                                    ParameterMap& parameters) {
  if (type != OperationType::StashApply && type != OperationType::StashBranch &&
      type != OperationType::StashDrop)
    return Ok{};
  if (parameters.contains("stashOid")) return Ok{};
  const auto index = read_stash_index(gitops::param_optional(parameters, "index").value_or("0"));
  if (!index) return Ok{};
  VNT_TRY(auto oid, gitops::rev_parse_verify(ctx, "stash@{" + std::to_string(*index) + "}"));
  if (oid) parameters["stashOid"] = *oid;
  return Ok{};
}

// Checks the caller's reviewed basis against the repository, then writes the basis into the
// parameters for plan_commit and the journal record. A mismatch is returned as an error before any
// preview is built.
Result<void> plan::check_commit_request(const git::GitContext& ctx, OperationType type,
                                        ParameterMap& parameters) {
  if (type != OperationType::Commit && type != OperationType::Amend) return {};
  const bool amend = type == OperationType::Amend;
  VNT_TRY(const gitops::HeadCommitBasis basis, gitops::head_commit_basis(ctx));

  // Compared as Git's bytes, so that a name staged beside one that displays alike is told
  // apart; written down as display text and as byte forms.
  VNT_TRY(std::vector<std::string> staged, gitops::staged_paths(ctx));
  // Both lists are sorted so that only their content counts, not the order in which the caller
  // sent the paths.
  std::sort(staged.begin(), staged.end());
  VNT_TRY(auto reviewed, gitops::param_reviewed_staged_paths(parameters));
  if (reviewed) {
    std::sort(reviewed->begin(), reviewed->end());
    if (*reviewed != staged)
      return invalid_request_error(
          "the staged paths changed after the commit was reviewed; refresh and review the "
          "staged diff before retrying");
  }
  // Replaces the caller's list with the one just read. The two are equal when a list was sent;
  // otherwise this is the first record of what is staged.
  parameters["expectedStagedPaths"] = json::to_json(staged);
  std::vector<std::string> forms;
  forms.reserve(staged.size());
  for (const std::string& path : staged) forms.push_back(path_byte_form(path));
  // Sorted again because the byte form of a name may order differently from the name itself.
  std::sort(forms.begin(), forms.end());
  parameters["rawExpectedStagedPaths"] = json::to_json(forms);

  if (const auto ref = gitops::param_raw(parameters, "expectedHeadRef")) {
    const bool well_formed = *ref == "HEAD" || (ref->size() >= 11 && ref->starts_with("refs/heads/"));
    if (!well_formed)
      return invalid_request_error(
          "expectedHeadRef must be a full refs/heads/* name or HEAD when detached");
    // The attachment is compared as well as the commit id, since two branches can point at the
    // same commit.
    if (*ref != basis.head_ref)
      return invalid_request_error(
          "HEAD attachment changed after the commit draft was prepared; refresh and review the "
          "draft before retrying");
  }

  // Three cases count: absent means no check, empty means the caller expects an unborn branch, and
  // a full id must equal the current HEAD.
  const auto expected_oid = gitops::param_raw(parameters, "expectedHeadOid");
  if (expected_oid) {
    if (expected_oid->empty()) {
      if (basis.head_oid) return invalid_request_error(kHeadChanged);
      // An unborn branch has no earlier commit. A leftover beforeHead would make plan_commit's
      // HEAD precondition fail.
      parameters.erase("beforeHead");
    } else if (git::is_full_object_id(*expected_oid)) {
      if (!basis.head_oid || *expected_oid != *basis.head_oid)
        return invalid_request_error(kHeadChanged);
      parameters["beforeHead"] = *expected_oid;
    } else {
      return invalid_request_error(kBadHeadOid);
    }
  }

  std::vector<std::string> parents;
  if (amend) {
    if (!basis.head_oid) return invalid_request_error("amend requires an existing HEAD commit");
    // Parents are read from the commit id captured in basis, not from HEAD again, so both describe
    // the same commit even if HEAD moves meanwhile.
    VNT_TRY(parents, gitops::read_commit_parents(ctx, *basis.head_oid));
  }
  // Fills beforeHead only if the caller sent neither it nor expectedHeadOid. A beforeHead sent
  // alone is kept, and plan_commit compares it with HEAD.
  if (!parameters.contains("beforeHead") && !expected_oid && basis.head_oid)
    parameters["beforeHead"] = *basis.head_oid;
  parameters["beforeHeadRef"] = basis.head_ref;
  if (amend) parameters["beforeParents"] = join_commas(parents);

  // A message-only amend keeps the content of HEAD and leaves staged changes out, so it needs two
  // trees: the index tree to notice staging changes and HEAD's tree for the commit.
  // expectedHeadOid, optional elsewhere, is required here.
  if (amend && gitops::param_flag(parameters, "messageOnly")) {
    VNT_TRY(const std::string expected, gitops::param_required(parameters, "expectedHeadOid"));
    if (!basis.head_oid || expected != *basis.head_oid)
      return invalid_request_error(
          "HEAD changed after the message edit was prepared; refresh and review the commit "
          "before retrying");
    VNT_TRY(const std::string tree,
            index_tree(ctx, "message-only amend preview",
                       "Git did not return the current index tree id."));
    if (auto reviewed = gitops::param_raw(parameters, "messageOnlyIndexTree");
        reviewed && *reviewed != tree)
      return invalid_request_error(
          "the staged index changed after the message edit was reviewed; refresh and retry");
    parameters["messageOnlyIndexTree"] = tree;
    VNT_TRY(const auto head_tree, gitops::rev_parse_verify(ctx, "HEAD^{tree}"));
    if (!head_tree)
      return git_operation_error("message-only amend preview",
                                 "Git did not return the checked-out commit tree id.");
    if (auto reviewed = gitops::param_raw(parameters, "expectedTree");
        reviewed && *reviewed != *head_tree)
      return invalid_request_error(
          "the checked-out commit changed after the message edit was reviewed; refresh and "
          "retry");
    // If HEAD has tree A and the index has tree B, expectedTree becomes A and messageOnlyIndexTree
    // B. The early return keeps the code below from handling the index tree as the commit's
    // content.
    parameters["expectedTree"] = *head_tree;
    return {};
  }

  // A tree sent by the caller is not compared here; plan_commit checks it against the index and
  // records the result as a precondition.
  if (parameters.contains("expectedTree")) return {};
  VNT_TRY(const std::string tree,
          index_tree(ctx, "commit preview", "Git did not return the staged index tree id."));
  parameters["expectedTree"] = tree;
  return {};
}

}  // namespace vnt::orchestrator
