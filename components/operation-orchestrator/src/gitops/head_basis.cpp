// Which branch ref HEAD stands on and which commit it names, for the commit checks.
#include <charconv>
#include <string>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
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

// Asks Git again, to report its own failure of a read. A repetition that now answers means
// HEAD moved while it was read: never answer with half a reading.
template <class Read>
VntError ask_again(std::string_view command, Read read) {
  auto again = read();
  if (!again) return std::move(again).error();
  return git_operation_error(kBasis, "`git " + std::string(command) +
                                         "` answered differently when asked again; HEAD "
                                         "changed while it was read.");
}

}  // namespace

Result<void> validate_head_branch_ref(const git::GitContext& ctx, std::string_view ref) {
  constexpr std::string_view kPrefix = "refs/heads/";
  if (ref.size() <= kPrefix.size() || !ref.starts_with(kPrefix))
    return git_operation_error(kBasis, "HEAD points to " + quoted_ref(ref) +
                                           "; commits require a local refs/heads/* branch or a "
                                           "resolved detached HEAD.");
  VNT_TRY(const bool valid, git::ops::ref_format_accepted(ctx, {std::string(ref)}));
  if (valid) return Ok{};
  return git_operation_error(kBasis,
                             "HEAD points to invalid local branch ref " + quoted_ref(ref) + ".");
}

Result<HeadCommitBasis> head_commit_basis(const git::GitContext& ctx) {
  // Both are asked before either answer is read: a failure of one is judged by the other.
  auto resolve = [&ctx] { return git::ops::verify_head_commit(ctx); };
  auto symbolic = [&ctx] { return git::ops::head_symbolic_ref(ctx); };
  constexpr std::string_view kResolve = "rev-parse --verify HEAD^{commit}";
  constexpr std::string_view kSymbolic = "symbolic-ref --quiet HEAD";
  Result<std::string> head = resolve();
  Result<std::optional<std::string>> branch = symbolic();

  if (head) {
    std::string oid = std::move(head).value();
    if (!is_full_object_id(oid))
      return git_operation_error(kBasis,
                                 "Git resolved HEAD but did not return a full commit object id.");
    if (!branch) return ask_again(kSymbolic, symbolic);
    if (!branch->has_value()) return HeadCommitBasis{"HEAD", std::move(oid)};
    std::string ref = std::move(**branch);
    VNT_TRY_VOID(validate_head_branch_ref(ctx, ref));
    return HeadCommitBasis{std::move(ref), std::move(oid)};
  }

  if (!branch || !branch->has_value()) return ask_again(kResolve, resolve);
  std::string ref = std::move(**branch);
  VNT_TRY_VOID(validate_head_branch_ref(ctx, ref));
  auto exists = [&ctx, &ref] { return git::ops::ref_exists(ctx, ref); };
  const Result<bool> found = exists();
  if (!found)
    return ask_again("show-ref --verify --quiet --end-of-options " + ref, exists);
  if (!*found) return HeadCommitBasis{std::move(ref), std::nullopt};
  return ask_again(kResolve, resolve);
}

}  // namespace vnt::orchestrator::gitops
