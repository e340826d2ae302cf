// Checks of the revision arguments that callers hand to history operations.
#include <algorithm>

#include "parsers/commit_text.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/commit.h"
#include "vantorel/git-native-adapter/state_token.h"

namespace vnt::git {

// Tests the form only, not whether the commit exists. "HEAD" and "a1b2" pass; "main", "abc" and
// "-p" do not, so an accepted value cannot be taken for an option or a range.
Result<void> validate_commit_argument(std::string_view commit) {
  const bool hex = commit.size() >= 4 && commit.size() <= 64 &&
                   text::is_hex(commit);
  if (commit == "HEAD" || hex) return Ok{};
  std::string detail = "\"";
  detail.append(commit).append("\" is not a commit id.");
  return invalid_request_error(detail);
}

// Turns a name into a full commit id, so that a range built from two results keeps its meaning
// even if a branch moves between runs.
Result<std::string> resolve_comparison_ref(const GitContext& ctx, std::string_view ref) {
  if (ref.empty() || ref.size() > kComparisonRefMaxBytes || text::contains_control_character(ref)) {
    return invalid_request_error("A comparison ref must be a non-empty Git reference.");
  }
  // The suffix leads from an annotated tag to its commit and fails for a tree or blob.
  VNT_TRY(GitOutput out, run_git_unchecked(ctx, {"rev-parse", "--verify", "--end-of-options",
                                                 std::string(ref) + "^{commit}"}));
  const std::string text = lossy_utf8_string(out.stdout_bytes);
  const std::string_view oid = detail::first_line_trimmed(text);
  if (out.exit_code == 0 && is_full_object_id(oid)) return std::string(oid);
  return invalid_request_error("Git could not resolve comparison ref \"" + std::string(ref) +
                               "\" to a commit.");
}

}  // namespace vnt::git
