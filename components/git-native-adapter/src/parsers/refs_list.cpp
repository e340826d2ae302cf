// for-each-ref listings of references with their upstream and tracking text.
#include <array>

#include "commit_text.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/refs.h"

namespace vnt::git {
namespace {

struct RefKind {
  RefType type;
  std::string short_name;
};

// Sorts a full ref name by its prefix and cuts the prefix off: "refs/heads/topic/a" is the local
// branch "topic/a". Names outside these namespaces give nothing, and the listing then leaves the
// ref out.
std::optional<RefKind> classify(std::string_view name) {
  constexpr std::string_view kHeads = "refs/heads/";
  constexpr std::string_view kRemotes = "refs/remotes/";
  constexpr std::string_view kTags = "refs/tags/";
  constexpr std::string_view kNotes = "refs/notes/";
  auto rest = [&](std::string_view prefix) { return std::string(name.substr(prefix.size())); };
  if (name.size() > 10 && name.starts_with(kHeads)) return RefKind{RefType::LocalBranch, rest(kHeads)};
  if (name.size() >= 13 && name.starts_with(kRemotes)) {
    return RefKind{RefType::RemoteBranch, rest(kRemotes)};
  }
  if (name.size() > 10 && name.starts_with(kTags)) return RefKind{RefType::Tag, rest(kTags)};
  if (name.size() > 10 && name.starts_with(kNotes)) return RefKind{RefType::Note, rest(kNotes)};
  // The tag prefix is itself 10 characters long, so the bare prefix fails the size test above and
  // needs this line. The other bare prefixes pass their tests and also get an empty short name.
  if (name == kTags) return RefKind{RefType::Tag, ""};
  if (name == "refs/stash") return RefKind{RefType::Stash, "stash"};
  return std::nullopt;
}

// "refs/remotes/origin/main" becomes "origin/main" and a local upstream loses "refs/heads/"; any
// other name is returned whole.
std::string upstream_short_name(std::string_view upstream) {
  constexpr std::string_view kRemotes = "refs/remotes/";
  constexpr std::string_view kHeads = "refs/heads/";
  if (upstream.size() > 12 && upstream.starts_with(kRemotes)) {
    return std::string(upstream.substr(kRemotes.size()));
  }
  if (upstream.size() >= 11 && upstream.starts_with(kHeads)) {
    return std::string(upstream.substr(kHeads.size()));
  }
  return std::string(upstream);
}

// Git's "[ahead 2, behind 3]"; an empty text means even with the upstream.
AheadBehind parse_tracking(std::string_view track) {
  track = text::trim_unicode_whitespace(track);
  while (track.starts_with('[')) track.remove_prefix(1);
  while (track.ends_with(']')) track.remove_suffix(1);
  AheadBehind counts;
  while (!track.empty()) {
    const std::size_t comma = track.find(',');
    std::string_view part = track.substr(0, comma);
    // Moves past this part before the checks below, so that `continue` cannot loop on the same
    // text.
    track = comma == std::string_view::npos ? std::string_view() : track.substr(comma + 1);

    const std::vector<std::string_view> words = detail::split_words(part);
    // A part without both a word and a number leaves the counts as they are.
    if (words.size() < 2) continue;
    const uint32_t number = text::parse_unsigned<uint32_t>(words[1]).value_or(0);
    if (words[0] == "ahead") counts.ahead = number;
    if (words[0] == "behind") counts.behind = number;
  }
  counts.diverged = counts.ahead != 0 && counts.behind != 0;
  return counts;
}

}  // namespace

// Each line holds name, object id, upstream and tracking text, separated by NUL. Lines with fewer
// than four fields are skipped, so the format given to Git must print the separators even around
// empty values.
std::vector<GitRef> parse_ref_list_with_tracking(std::string_view text) {
  std::vector<GitRef> refs;
  for (std::string_view line : text::split_lines(text)) {
    std::array<std::string_view, 4> fields;
    if (detail::split_fields(line, '\0', fields) < fields.size()) continue;
    auto kind = classify(fields[0]);
    if (!kind) continue;

    GitRef ref;
    ref.name = std::string(fields[0]);
    ref.short_name = std::move(kind->short_name);
    ref.type = kind->type;
    ref.oid = std::string(fields[1]);
    // Without an upstream, neither the upstream nor the counts are set. A gone upstream keeps its
    // name but gets no counts, which sets it apart from an even one.
    if (!fields[2].empty()) {
      ref.upstream = upstream_short_name(fields[2]);
      // "[gone]": the upstream no longer exists, so there is nothing to count against.
      if (fields[3] != "[gone]") ref.ahead_behind = parse_tracking(fields[3]);
    }
    refs.push_back(std::move(ref));
  }
  return refs;
}

}  // namespace vnt::git

namespace vnt::git {

// Cuts each line at its first NUL, so any later NUL stays in the second value. Lines without one
// are skipped, and ref names are kept in full and not classified.
std::vector<RefTarget> parse_ref_targets(std::string_view text) {
  std::vector<RefTarget> refs;
  for (std::string_view line : text::split_lines(text)) {
    const std::size_t nul = line.find('\0');
    if (nul == std::string_view::npos) continue;
    refs.push_back({std::string(line.substr(0, nul)), std::string(line.substr(nul + 1))});
  }
  return refs;
}

}  // namespace vnt::git
