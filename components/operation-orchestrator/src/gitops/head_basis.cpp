// Which branch ref HEAD stands on and which commit it names, for the commit checks.
#include <charconv>
#include <string>

#include "gitops/runs.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::gitops {
namespace {

constexpr std::string_view kBasis = "commit basis";

// The ref between double quotes, with backslashes, quotes and control characters escaped,
// so that a ref holding a line break cannot forge a second line of the message.
std::string quoted_ref(std::string_view ref) {
  std::string out = "\"";
  for (std::size_t i = 0; i < ref.size(); ++i) {
    const auto b = static_cast<unsigned char>(ref[i]);
    switch (b) {
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      case '\n': out += "\\n"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    unsigned code = b;
    std::size_t length = 1;
    if (b == 0xC2 && i + 1 < ref.size() && static_cast<unsigned char>(ref[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(ref[i + 1]) <= 0x9F) {
      code = static_cast<unsigned char>(ref[i + 1]);
      length = 2;
    } else if (b >= 0x20 && b != 0x7F) {
      out += static_cast<char>(b);
      continue;
    }
    char hex[8];
    auto end = std::to_chars(hex, hex + sizeof hex, code, 16).ptr;
    out += "\\u{";
    out.append(hex, end);
    out += '}';
    i += length - 1;
  }
  out += '"';
  return out;
}

// Runs a command again, strictly, to report Git's own failure of it. A repetition that
// now exits cleanly means HEAD moved while it was read: never answer with half a reading.
VntError repeat_strictly(const git::GitContext& ctx, const std::vector<std::string>& args) {
  auto again = git::run_git_checked(ctx, args);
  if (!again) return std::move(again).error();
  return git_operation_error(kBasis, "`" + git::command_display_text(args) +
                                         "` answered differently when asked again; HEAD "
                                         "changed while it was read.");
}

bool exited_with(const git::GitOutput& output, int code) {
  return output.exit_code.has_value() && *output.exit_code == code;
}

}  // namespace

Result<void> validate_head_branch_ref(const git::GitContext& ctx, std::string_view ref) {
  constexpr std::string_view kPrefix = "refs/heads/";
  if (ref.size() <= kPrefix.size() || !ref.starts_with(kPrefix))
    return git_operation_error(kBasis, "HEAD points to " + quoted_ref(ref) +
                                           "; commits require a local refs/heads/* branch or a "
                                           "resolved detached HEAD.");
  VNT_TRY(auto check, git::run_git_unchecked(ctx, {"check-ref-format", std::string(ref)}));
  if (detail::clean_exit(check)) return Ok{};
  return git_operation_error(kBasis,
                             "HEAD points to invalid local branch ref " + quoted_ref(ref) + ".");
}

Result<HeadCommitBasis> head_commit_basis(const git::GitContext& ctx) {
  const std::vector<std::string> resolve = {"rev-parse", "--verify", "HEAD^{commit}"};
  const std::vector<std::string> symbolic = {"symbolic-ref", "--quiet", "HEAD"};
  VNT_TRY(auto head, git::run_git_unchecked(ctx, resolve));
  VNT_TRY(auto branch, git::run_git_unchecked(ctx, symbolic));

  if (detail::clean_exit(head)) {
    std::string oid = detail::output_text(head);
    if (!is_full_object_id(oid))
      return git_operation_error(kBasis,
                                 "Git resolved HEAD but did not return a full commit object id.");
    if (exited_with(branch, 0)) {
      std::string ref = detail::output_text(branch);
      VNT_TRY_VOID(validate_head_branch_ref(ctx, ref));
      return HeadCommitBasis{std::move(ref), std::move(oid)};
    }
    if (exited_with(branch, 1)) return HeadCommitBasis{"HEAD", std::move(oid)};
    return repeat_strictly(ctx, symbolic);
  }

  if (!detail::clean_exit(branch)) return repeat_strictly(ctx, resolve);
  std::string ref = detail::output_text(branch);
  VNT_TRY_VOID(validate_head_branch_ref(ctx, ref));
  const std::vector<std::string> show = {"show-ref", "--verify", "--quiet", "--end-of-options",
                                         ref};
  VNT_TRY(auto exists, git::run_git_unchecked(ctx, show));
  if (exited_with(exists, 1)) return HeadCommitBasis{std::move(ref), std::nullopt};
  if (exited_with(exists, 0)) return repeat_strictly(ctx, resolve);
  return repeat_strictly(ctx, show);
}

}  // namespace vnt::orchestrator::gitops
