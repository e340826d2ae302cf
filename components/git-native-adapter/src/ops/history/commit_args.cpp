// Checks of the revision arguments that callers hand to history operations.
#include <algorithm>

#include "parsers/commit_text.h"
#include "vantorel/git-domain/git_errors.h"
#include "vantorel/git-native-adapter/cli.h"
#include "vantorel/git-native-adapter/commit.h"
#include "vantorel/git-native-adapter/state_token.h"

namespace vnt::git {
namespace {

// Control characters of both C0 and C1 ranges (C1 is encoded as 0xC2 0x80..0x9F).
bool has_control_char(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

Result<void> validate_commit_argument(std::string_view commit) {
  const bool hex = commit.size() >= 4 && commit.size() <= 64 &&
                   std::all_of(commit.begin(), commit.end(), detail::is_hex_digit);
  if (commit == "HEAD" || hex) return Ok{};
  std::string detail = "\"";
  detail.append(commit).append("\" is not a commit id.");
  return invalid_request_error(detail);
}

Result<std::string> resolve_comparison_ref(const GitContext& ctx, std::string_view ref) {
  if (ref.empty() || ref.size() > kComparisonRefMaxBytes || has_control_char(ref)) {
    return invalid_request_error("A comparison ref must be a non-empty Git reference.");
  }
  VNT_TRY(GitOutput out, run_git_unchecked(ctx, {"rev-parse", "--verify", "--end-of-options",
                                                 std::string(ref) + "^{commit}"}));
  const std::string text = lossy_utf8_string(out.stdout_bytes);
  const std::string_view oid = detail::first_line_trimmed(text);
  if (out.exit_code == 0 && is_full_object_id(oid)) return std::string(oid);
  return invalid_request_error("Git could not resolve comparison ref \"" + std::string(ref) +
                               "\" to a commit.");
}

}  // namespace vnt::git
