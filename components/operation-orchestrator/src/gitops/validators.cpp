// Checks that stand between a value and a Git command line, and the short display forms.
#include <string>

#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::gitops {
namespace {

// Accepted when `check-ref-format` with these arguments says so; a Git that could not answer
// accepts nothing.
bool git_accepts_ref_format(const git::GitContext& ctx, const std::vector<std::string>& args) {
  const auto accepted = git::ops::ref_format_accepted(ctx, args);
  return accepted && *accepted;
}

}  // namespace

Result<void> validate_git_argument(std::string_view text, std::string_view label) {
  if (text.starts_with('-'))
    return invalid_request_error(std::string(label) + " must not start with '-'");
  if (text::contains_control_character(text))
    return invalid_request_error(std::string(label) + " contains control characters");
  return Ok{};
}

Result<void> validate_commit_id(std::string_view text) {
  if (text.size() >= 4 && text.size() <= 64 && text::is_hex(text)) return Ok{};
  return invalid_request_error("\"" + std::string(text) + "\" is not a commit id");
}

Result<void> validate_branch_name(const git::GitContext& ctx, std::string_view name) {
  VNT_TRY_VOID(validate_git_argument(name, "branch name"));
  // Names that "check-ref-format --branch" lets through but that Git reads as something else
  // where a branch is named: "@" is HEAD, "@{-1}" the previous branch, and a name under
  // "refs/" would become "refs/heads/refs/…".
  auto refused = [&](std::string_view why) {
    return invalid_request_error("\"" + std::string(name) + "\" is not a valid branch name: " +
                                 std::string(why));
  };
  if (name == "@") return refused("Git reads \"@\" as HEAD");
  if (name.find("@{") != std::string_view::npos)
    return refused("\"@{\" starts a reference to another revision");
  if (name.starts_with("refs/")) return refused("give the name without \"refs/heads/\"");
  if (git_accepts_ref_format(ctx, {"--branch", std::string(name)})) return Ok{};
  return invalid_request_error("\"" + std::string(name) + "\" is not a valid branch name");
}

Result<void> validate_usable_remote_name(const git::GitContext& ctx, std::string_view name) {
  VNT_TRY_VOID(git::validate_remote_name(name));
  const std::string trimmed(text::trim_unicode_whitespace(name));
  if (git_accepts_ref_format(ctx, {"refs/remotes/" + trimmed + "/vantorel-probe"})) return Ok{};
  return invalid_request_error("that remote name is not usable");
}

std::string short_oid(const std::optional<std::string>& id) {
  if (!id) return "(unknown)";
  // Seven characters, never cutting one apart.
  std::size_t end = 0;
  for (int chars = 0; end < id->size() && chars < 7; ++chars) {
    ++end;
    while (end < id->size() && (static_cast<unsigned char>((*id)[end]) & 0xC0) == 0x80) ++end;
  }
  return id->substr(0, end);
}

std::string short_ref_name(std::string_view ref) {
  for (std::string_view prefix : {"refs/heads/", "refs/remotes/", "refs/tags/"})
    if (ref.starts_with(prefix)) return std::string(ref.substr(prefix.size()));
  return std::string(ref);
}

}  // namespace vnt::orchestrator::gitops
