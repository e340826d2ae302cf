#include "vantorel/git-native-adapter/log.h"

#include <array>

#include "commit_stream.h"
#include "commit_text.h"
#include "vantorel/git-native-adapter/commit.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/log_json.h"

namespace vnt::git {
namespace {

using detail::split_fields;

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

struct RefNamespace {
  std::string_view prefix;
  RefType type;
};

constexpr RefNamespace kDecoratedNamespaces[] = {{"refs/heads/", RefType::LocalBranch},
                                                 {"refs/remotes/", RefType::RemoteBranch},
                                                 {"refs/tags/", RefType::Tag}};

// Git prints full names (--decorate=full), so the namespace alone says what a ref is: a local
// branch called origin/next stays a local branch. Refs outside the three namespaces (a stash,
// notes) decorate nothing here.
void append_decoration(std::vector<GitRef>& refs, std::string_view piece, std::string_view oid) {
  constexpr std::string_view kHeadArrow = "HEAD -> ";
  constexpr std::string_view kTag = "tag: ";
  if (piece == "HEAD") return;  // a detached HEAD is not a reference of its own
  if (piece.starts_with(kHeadArrow)) piece.remove_prefix(kHeadArrow.size());
  if (piece.starts_with(kTag)) piece.remove_prefix(kTag.size());
  for (const RefNamespace& ns : kDecoratedNamespaces) {
    if (piece.starts_with(ns.prefix) && piece.size() > ns.prefix.size()) {
      refs.push_back(decoration_ref(piece.substr(ns.prefix.size()), ns.type, oid));
      return;
    }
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
  detail::CommitRecordStream stream;
  stream.feed(text);
  return std::move(stream).finish();
}

namespace detail {

CommitRecordStream::CommitRecordStream(std::size_t expected, std::size_t record_limit,
                                       std::optional<std::string> followed_path)
    : record_limit_(record_limit),
      requested_path_(followed_path),
      followed_path_(std::move(followed_path)) {
  commits_.reserve(expected);
}

void CommitRecordStream::feed(std::string_view bytes) {
  while (!overflowed_) {
    const std::size_t cut = bytes.find(kRecordSeparator);
    if (cut == std::string_view::npos) break;
    if (pending_.empty()) {
      take(bytes.substr(0, cut));
    } else {
      pending_.append(bytes.substr(0, cut));
      take(pending_);
      pending_.clear();
    }
    bytes.remove_prefix(cut + 1);
  }
  if (overflowed_) return;
  pending_.append(bytes);
  if (pending_.size() > record_limit_) {
    overflowed_ = true;
    pending_.clear();
  }
}

std::vector<CommitSummary> CommitRecordStream::finish() && {
  if (!overflowed_) take(pending_);
  pending_.clear();
  assign_commit_lanes(commits_);
  return std::move(commits_);
}

void CommitRecordStream::take(std::string_view raw) {
  if (raw.size() > record_limit_) {
    overflowed_ = true;
    return;
  }
  // Each record is cleaned on its own: 0x1E never occurs inside a UTF-8 sequence, and a valid
  // record, the common case, is read in place.
  std::string cleaned;
  if (!text::is_valid_utf8(raw)) {
    cleaned = text::lossy_utf8(raw);
    raw = cleaned;
  }
  std::string_view piece = trim_line_feeds(raw);
  if (piece.empty()) return;
  // With -z a change listing follows the record after a NUL, which no record field holds.
  std::string_view changes;
  if (const std::size_t nul = piece.find('\0'); nul != std::string_view::npos) {
    changes = piece.substr(nul + 1);
    piece = piece.substr(0, nul);
  }
  std::array<std::string_view, kFieldCount> f;
  if (split_fields(piece, kFieldSeparator, f) != kFieldCount) return;
  CommitSummary& c = commits_.emplace_back();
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
  if (followed_path_) follow_path(c, changes);
}

// Git names the followed file as it was in each commit; a commit without a listing (a merge)
// keeps the name the newer commits led to. Only a name other than the requested one is kept.
void CommitRecordStream::follow_path(CommitSummary& commit, std::string_view changes) {
  while (!changes.empty() && (changes.front() == '\n' || changes.front() == '\0'))
    changes.remove_prefix(1);
  std::string here = *followed_path_;
  if (!changes.empty()) {
    std::vector<DiffstatEntry> entries = parse_name_status_z(changes);
    if (!entries.empty()) {
      here = entries.front().path;
      // Older commits knew the file by its name before this commit renamed it.
      followed_path_ = entries.front().old_path.value_or(entries.front().path);
    }
  }
  if (here != *requested_path_) commit.path = std::move(here);
}

}  // namespace detail
}  // namespace vnt::git
