// Share tree entries, their ids and display names, the problems of paths that cannot be
// published, and the findings digest.
#include <cstdint>

#include "vantorel/base/text.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/share-engine/share-engine.h"

namespace vnt::share {

// Hashes the tree id with the path's raw bytes, so a path that cannot be shown as text still gets
// an id, and the same path in another tree gets a different one. The manifest's blocking paths use
// this function too, so their ids match those of the tree entries.
std::string share_tree_entry_id(std::string_view tree_id, std::string_view path) {
  return engine::truncated_framed_sha256_hex({"share-tree-entry", tree_id, path});
}

std::string share_display_name(std::string_view bytes) { return share_rules::display_path(bytes); }

namespace {

// Folds the detailed rejection kinds into the few problems the page knows. InvalidUtf8 therefore
// also stands for structural faults such as an empty component, and the length and depth limits
// come out as WindowsIncompatibleName.
SharePathProblem problem_of(SharePathRejection::Kind kind) {
  using K = SharePathRejection::Kind;
  switch (kind) {
    case K::Empty:
    case K::Absolute:
    case K::EmptyComponent:
    case K::DotComponent:
    case K::DotDotComponent: return SharePathProblem::InvalidUtf8;
    case K::Nul:
    case K::ControlCharacter: return SharePathProblem::ControlCharacter;
    case K::ProtectedGitAlias: return SharePathProblem::ProtectedGitAlias;
    case K::Backslash:
    case K::TooManyComponents:
    case K::WindowsForbiddenCharacter:
    case K::WindowsTrailingSpaceOrDot:
    case K::WindowsReservedDeviceName:
    case K::ComponentTooLongBytes:
    case K::PathTooLongBytes: break;
  }
  return SharePathProblem::WindowsIncompatibleName;
}

// Most significant byte first on every platform, so digests agree between machines: 258 becomes
// the bytes 00 01 02 after a leading 00.
void append_u32(std::string& out, uint32_t n) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xFF);
}

// The length in front keeps neighbouring parts apart: "ab" then "c" and "a" then "bc" would
// otherwise give the same bytes.
void append_framed(std::string& out, std::string_view part) {
  append_u32(out, static_cast<uint32_t>(part.size()));
  out += part;
}

}  // namespace

// On success the returned text is byte for byte the path that was passed in.
Expected<std::string, SharePathProblem> share_path_problem(std::string_view path) {
  if (!text::is_valid_utf8(path)) return unexpected(SharePathProblem::InvalidUtf8);
  auto accepted = share_rules::path_rejection(path);
  if (!accepted) return unexpected(problem_of(accepted.error().kind));
  // A trailing "/" is dropped by the check; a path that needs that is not one Git names.
  if (*accepted != path) return unexpected(SharePathProblem::WindowsIncompatibleName);
  return std::string(path);
}

// The id and the state come from the full path, while the display name is made from the separate
// display bytes.
ShareTreeEntry share_tree_entry(std::string_view tree_id, std::string_view path,
                                std::string_view display, ShareTreeEntryKind kind,
                                std::span<const vnt::ShareRule> rules) {
  ShareTreeEntry entry;
  entry.entry_id = share_tree_entry_id(tree_id, path);
  entry.display_name = share_display_name(display);
  entry.kind = kind;
  auto text = share_path_problem(path);
  // Such an entry is still listed, but it has no path, cannot be selected and carries the reason.
  if (!text) {
    entry.path_encoding = SharePathEncoding::Unprojectable;
    entry.selectable = false;
    entry.selection_disabled_reason = text.error();
    entry.state = ShareRuleState::NotShared;
    return entry;
  }
  entry.path = std::move(text).value();
  // With no rules the state keeps the record's default.
  if (!rules.empty())
    entry.state = share_rules::classify_path(rules, *entry.path, kind == ShareTreeEntryKind::Dir);
  return entry;
}

// The order of the findings counts: the same ones listed differently give another digest. An empty
// list still has a fixed digest, taken over the label, the zero byte and a count of 0.
std::string share_findings_digest(std::span<const ShareScanFinding> findings) {
  std::string input = "vantorel.share-findings.v1";
  // Added on its own because building a string from a literal stops before its terminating zero.
  input += '\0';
  append_u32(input, static_cast<uint32_t>(findings.size()));
  for (const ShareScanFinding& finding : findings) {
    append_framed(input, finding.path);
    append_framed(input, finding.scanner_rule);
    append_framed(input, finding.subject_digest);
  }
  return crypto::sha256_hex(input);
}

}  // namespace vnt::share
