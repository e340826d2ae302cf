#include "vantorel/git-native-adapter/log.h"

#include <array>

#include "commit_text.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/log_json.h"

namespace vnt::git {
namespace {

constexpr char kRecordSeparator = '\x1e';
constexpr char kFieldSeparator = '\x1f';
constexpr std::size_t kFieldCount = 13;

std::string_view trim_line_feeds(std::string_view s) {
  while (!s.empty() && s.front() == '\n') s.remove_prefix(1);
  while (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  return s;
}

std::string strip_below_space(std::string_view text, bool keep_line_feed) {
  std::string out;
  out.reserve(text.size());
  // Bytes below 0x20 never occur inside a multi-byte UTF-8 sequence.
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || (keep_line_feed && c == '\n')) {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> split_parents(std::string_view field) {
  std::vector<std::string> parents;
  for (std::string_view word : detail::split_words(field)) parents.emplace_back(word);
  return parents;
}

void append_decoration(std::vector<GitRef>& refs, std::string_view piece, std::string_view oid) {
  constexpr std::string_view kHeadArrow = "HEAD -> ";
  constexpr std::string_view kTag = "tag: ";
  if (piece == "HEAD") return;  // a detached HEAD is not a reference of its own
  if (piece.starts_with(kHeadArrow)) {
    refs.push_back(decoration_ref(piece.substr(kHeadArrow.size()), RefType::LocalBranch, oid));
  } else if (piece.starts_with(kTag)) {
    refs.push_back(decoration_ref(piece.substr(kTag.size()), RefType::Tag, oid));
  } else if (piece.find('/') != std::string_view::npos) {
    refs.push_back(decoration_ref(piece, RefType::RemoteBranch, oid));
  } else {
    refs.push_back(decoration_ref(piece, RefType::LocalBranch, oid));
  }
}

std::vector<GitRef> parse_decorations(std::string_view field, std::string_view oid) {
  std::vector<GitRef> refs;
  constexpr std::string_view kSeparator = ", ";
  while (true) {
    const std::size_t cut = field.find(kSeparator);
    std::string_view piece = text::trim_unicode_whitespace(field.substr(0, cut));
    if (!piece.empty()) append_decoration(refs, piece, oid);
    if (cut == std::string_view::npos) break;
    field.remove_prefix(cut + kSeparator.size());
  }
  return refs;
}

SignatureState parse_signature(std::string_view field) {
  if (field == "G") return SignatureState::SignedValid;
  if (field == "B") return SignatureState::SignedInvalid;
  if (field == "N") return SignatureState::Unsigned;
  return SignatureState::Unknown;
}

std::optional<std::string> parse_body(std::string_view field) {
  while (!field.empty() && field.back() == '\n') field.remove_suffix(1);
  if (field.empty()) return std::nullopt;
  return strip_control_chars_multiline(field);
}

}  // namespace

std::string_view signature_state_text(SignatureState state) { return json::enum_text(state); }
std::string_view commit_ci_state_text(CommitCiState state) { return json::enum_text(state); }
std::string_view lane_edge_kind_text(LaneEdgeKind kind) { return json::enum_text(kind); }
std::string_view ref_type_text(RefType type) { return json::enum_text(type); }

std::string strip_control_chars(std::string_view text) { return strip_below_space(text, false); }

std::string strip_control_chars_multiline(std::string_view text) {
  return strip_below_space(text, true);
}

GitRef decoration_ref(std::string_view short_name, RefType type, std::string_view oid) {
  std::string_view prefix = "refs/heads/";
  if (type == RefType::RemoteBranch) prefix = "refs/remotes/";
  if (type == RefType::Tag) prefix = "refs/tags/";
  GitRef ref;
  ref.name = std::string(prefix) + std::string(short_name);
  ref.short_name = std::string(short_name);
  ref.type = type;
  ref.oid = std::string(oid);
  return ref;
}

std::vector<CommitSummary> parse_commit_records(std::string_view text) {
  std::vector<CommitSummary> commits;
  std::array<std::string_view, kFieldCount> f;
  while (true) {
    const std::size_t cut = text.find(kRecordSeparator);
    const std::string_view piece = trim_line_feeds(text.substr(0, cut));
    if (!piece.empty() && detail::split_fields(piece, kFieldSeparator, f) == kFieldCount) {
      CommitSummary c;
      c.oid = std::string(f[0]);
      c.short_oid = std::string(f[1]);
      c.subject = strip_control_chars(f[2]);
      c.body = parse_body(f[3]);
      c.author.name = strip_control_chars(f[4]);
      c.author.email = strip_control_chars(f[5]);
      c.committer.name = strip_control_chars(f[6]);
      c.committer.email = strip_control_chars(f[7]);
      c.authored_at = std::string(f[8]);
      c.committed_at = std::string(f[9]);
      c.parents = split_parents(f[10]);
      c.refs = parse_decorations(f[11], c.oid);
      c.signature = parse_signature(f[12]);
      commits.push_back(std::move(c));
    }
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  assign_commit_lanes(commits);
  return commits;
}

}  // namespace vnt::git
