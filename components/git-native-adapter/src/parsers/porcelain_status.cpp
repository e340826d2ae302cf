/*
 * Turns the NUL-separated output of `git status --porcelain=v2` into a RepositoryStatus. One loop
 * takes the pieces in order: "# " headers collect in a HeaderState, while the other records become
 * entries in the staged, unstaged, conflicted or untracked list. Head and upstream are filled in
 * after the loop, so the order of the headers does not matter. Both public functions share this
 * path; one of them also gathers the index side of each record with an unstaged change.
 */
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "status_support.h"
#include "vantorel/base/decimal.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/status.h"
#include "vantorel/git-domain/path_bytes.h"

namespace vnt::git {
namespace {

// Splits at single spaces into at most N fields; the last keeps any spaces it holds, so a
// path with spaces stays whole. Fields that are not there stay empty optionals.
template <std::size_t N>
std::array<std::optional<std::string_view>, N> split_fields(std::string_view rest) {
  // With N = 3, "a b c d" gives "a", "b" and "c d", while "a b" leaves the third field unset. The
  // fields are views into the caller's text and must not outlive it.
  std::array<std::optional<std::string_view>, N> fields;
  for (std::size_t i = 0; i < N; ++i) {
    if (i + 1 == N) {
      fields[i] = rest;
      break;
    }
    std::size_t space = rest.find(' ');
    if (space == std::string_view::npos) {
      fields[i] = rest;
      break;
    }
    fields[i] = rest.substr(0, space);
    rest.remove_prefix(space + 1);
  }
  return fields;
}

// The submodule field starts with "S" for a submodule and with "N" for anything else.
bool describes_submodule(std::optional<std::string_view> sub) {
  return sub && !sub->empty() && sub->front() == 'S';
}

// Letters without a case of their own, "M" among them, count as modified.
ChangeKind kind_from_letter(char letter) {
  switch (letter) {
    case 'A': return ChangeKind::Added;
    case 'C': return ChangeKind::Copied;
    case 'D': return ChangeKind::Deleted;
    case 'R': return ChangeKind::Renamed;
    case 'T': return ChangeKind::Typechange;
    default: return ChangeKind::Modified;
  }
}

StatusEntry make_entry(std::string_view path, ChangeKind kind, bool staged) {
  StatusEntry entry;
  // The path is Git's bytes; the id names them exactly, so two names that display alike (one
  // holding U+FFFD, one an ill-formed byte) never share one.
  entry.path = std::string(path);
  entry.id = path_byte_form(path);
  // `raw_path` is set only when the byte form differs from the path, so its presence marks a path
  // that needs it.
  if (entry.id != entry.path) entry.raw_path = entry.id;
  entry.kind = kind;
  entry.staged = staged;
  return entry;
}

// One ordinary or renamed/copied record gives a staged entry when X is not "." and an
// unstaged one when Y is not ".".
void push_change_entries(std::string_view xy, std::optional<std::string_view> sub,
                         std::string_view path, const std::optional<std::string>& old_path,
                         std::vector<StatusEntry>& staged, std::vector<StatusEntry>& unstaged) {
  // A missing letter counts as ".", which means no change on that side. "MM" gives one entry in
  // each list, "R." only a staged one and ".D" only an unstaged one.
  const char x = xy.size() > 0 ? xy[0] : '.';
  const char y = xy.size() > 1 ? xy[1] : '.';
  const bool submodule = describes_submodule(sub);
  auto push = [&](std::vector<StatusEntry>& list, char letter, bool is_staged) {
    // For a submodule the letter is ignored, and both sides get the submodule kind.
    StatusEntry entry =
        make_entry(path, submodule ? ChangeKind::Submodule : kind_from_letter(letter), is_staged);
    entry.old_path = old_path;
    if (old_path) entry.raw_old_path = byte_form_where_needed(*old_path);
    list.push_back(std::move(entry));
  };
  if (x != '.') push(staged, x, true);
  if (y != '.') push(unstaged, y, false);
}

// The submodule test comes first, so a submodule conflict is reported as such whatever its letters
// are. An unlisted pair gives no kind, but the caller still keeps the entry as conflicted.
std::optional<ConflictKind> conflict_kind_of(std::string_view xy,
                                             std::optional<std::string_view> sub) {
  if (describes_submodule(sub)) return ConflictKind::Submodule;
  if (xy == "UU") return ConflictKind::Content;
  if (xy == "AA") return ConflictKind::AddAdd;
  if (xy == "DD" || xy == "AU" || xy == "UD" || xy == "UA" || xy == "DU") {
    return ConflictKind::DeleteModify;
  }
  return std::nullopt;
}

// Collects the branch headers until every piece has been read; an unset value means that the
// header was absent or held Git's placeholder.
struct HeaderState {
  std::optional<std::string> head_oid;
  std::optional<std::string> branch_name;
  std::optional<std::string> upstream_name;
  uint32_t ahead = 0;
  uint32_t behind = 0;
};

// "+2 -3" gives 2 ahead and 3 behind. The sign is cut off before parsing, and a count that is not
// a number becomes 0.
void read_ahead_behind(std::string_view value, HeaderState& state) {
  state.ahead = 0;
  state.behind = 0;
  for (std::string_view token : status_support::split_words(value)) {
    if (token.front() == '+') {
      state.ahead = text::parse_unsigned<uint32_t>(token.substr(1)).value_or(0);
    } else if (token.front() == '-') {
      state.behind = text::parse_unsigned<uint32_t>(token.substr(1)).value_or(0);
    }
  }
}

void read_header(std::string_view header, HeaderState& state) {
  // The key must be followed by a space, so a longer header name that merely begins with the key
  // does not match.
  auto value_of = [&](std::string_view key) -> std::optional<std::string_view> {
    if (header.size() <= key.size() || header.substr(0, key.size()) != key ||
        header[key.size()] != ' ') {
      return std::nullopt;
    }
    return header.substr(key.size() + 1);
  };
  // "(initial)" stands for a branch without commits and "(detached)" for no branch; both become
  // unset so that neither is taken for a real id or name.
  if (auto oid = value_of("branch.oid")) {
    state.head_oid = *oid == "(initial)" ? std::nullopt : std::optional<std::string>(*oid);
  } else if (auto head = value_of("branch.head")) {
    state.branch_name =
        *head == "(detached)" ? std::nullopt : std::optional<std::string>(*head);
  } else if (auto upstream = value_of("branch.upstream")) {
    state.upstream_name = std::string(*upstream);
  } else if (auto ab = value_of("branch.ab")) {
    read_ahead_behind(*ab, state);
  }
}

}  // namespace

namespace {

// The index side of a record with an unstaged change, when `sides` wants it. A record that
// had to be decoded gives no mode: its path is not the index's.
void note_index_side(std::string_view xy, std::optional<std::string_view> mode,
                     std::optional<std::string_view> oid, std::string_view path, bool decoded,
                     std::vector<status_support::UnstagedIndexSide>* sides) {
  // A null `sides` means the caller wants no index data. A "." as the second letter means the
  // working tree matches the index, so there is nothing to note.
  if (!sides || xy.size() < 2 || xy[1] == '.') return;
  sides->push_back({decoded ? std::string() : std::string(mode.value_or("")),
                    std::string(oid.value_or("")), std::string(path)});
}

RepositoryStatus parse(std::string_view output,
                       std::vector<status_support::UnstagedIndexSide>* sides) {
  RepositoryStatus status;
  HeaderState headers;
  status_support::NulPieces pieces(output);
  while (auto raw = pieces.next()) {
    if (raw->empty()) continue;
    // Read as bytes: paths keep Git's bytes, and the other fields are ASCII.
    std::string_view piece = *raw;
    const bool decoded = false;

    if (piece.size() >= 2 && piece.substr(0, 2) == "# ") {
      read_header(piece.substr(2), headers);
      continue;
    }

    std::size_t space = piece.find(' ');
    std::string_view type = piece.substr(0, space);
    std::string_view rest = space == std::string_view::npos ? std::string_view{}
                                                            : piece.substr(space + 1);
    // Each record type is a single character before the first space, so a piece with a longer or
    // empty type is skipped.
    if (type.size() != 1) continue;

    switch (type[0]) {
      case '1': {
        auto f = split_fields<8>(rest);
        // Counting from 0 after the type, field 3 is the file mode in the index, 6 the object id
        // in the index and 7 the path.
        note_index_side(f[0].value_or(""), f[3], f[6], f[7].value_or(""), decoded, sides);
        push_change_entries(f[0].value_or(""), f[1], f[7].value_or(""), std::nullopt,
                            status.staged, status.unstaged);
        break;
      }
      case '2': {
        // A rename or copy has a score before the path, which puts the path in field 8.
        auto f = split_fields<9>(rest);
        std::optional<std::string> old_path;
        // The old path is a NUL-separated piece of its own. It must be taken here even if it is
        // not needed, or the loop would read it as the next record.
        if (auto source = pieces.next(); source && !source->empty()) old_path = std::string(*source);
        note_index_side(f[0].value_or(""), f[3], f[6], f[8].value_or(""), decoded, sides);
        push_change_entries(f[0].value_or(""), f[1], f[8].value_or(""), old_path,
                            status.staged, status.unstaged);
        break;
      }
      case 'u': {
        // An unmerged record has three stage modes and three stage ids, so its path is field 9.
        auto f = split_fields<10>(rest);
        StatusEntry entry = make_entry(f[9].value_or(""), ChangeKind::Conflicted, false);
        entry.conflict_kind = conflict_kind_of(f[0].value_or(""), f[1]);
        status.conflicted.push_back(std::move(entry));
        break;
      }
      case '?':
        // The path is all that follows the type, so it is not split and keeps its spaces.
        status.untracked.push_back(make_entry(rest, ChangeKind::Untracked, false));
        break;
      default:
        break;
    }
  }

  // A branch without commits still has a name and goes this way, with `head_oid` unset. A detached
  // head carries the commit id instead.
  if (headers.branch_name) {
    status.head = BranchHead{"refs/heads/" + *headers.branch_name};
  } else {
    status.head = DetachedHead{headers.head_oid.value_or("")};
  }
  status.head_oid = headers.head_oid;
  // Ahead and behind counts reach the result only if an upstream was named; without a "branch.ab"
  // header they stay 0.
  if (headers.upstream_name) {
    UpstreamStatus upstream;
    upstream.ahead = headers.ahead;
    upstream.behind = headers.behind;
    upstream.diverged = headers.ahead > 0 && headers.behind > 0;
    upstream.ref = "refs/remotes/" + *headers.upstream_name;
    upstream.last_fetched_at = now_utc_text();
    status.upstream = std::move(upstream);
  }
  return status;
}

}  // namespace

RepositoryStatus parse_porcelain_v2_status(std::string_view output) {
  return parse(output, nullptr);
}

// Appends to `sides` without clearing it, so entries that the caller already had stay in front.
RepositoryStatus status_support::parse_porcelain_v2_status_with_index(
    std::string_view output, std::vector<UnstagedIndexSide>& sides) {
  return parse(output, &sides);
}

}  // namespace vnt::git
