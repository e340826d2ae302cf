// The JSON forms of the diff records: camelCase keys in declaration order, absent optional
// values left out. A line's raw bytes stay out of it. Only written: a line's texts are views
// into its hunk, which nothing rebuilds from JSON. Kept apart from diff.h so that only
// writers and readers of JSON pay for the mapping.
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>

#include "vantorel/git-native-adapter/diff.h"
#include "vantorel/git-native-adapter/status_json.h"
#include "vantorel/json/json.h"

// Turns a file's diff into nested JSON: the file record holds hunks, a hunk its lines, a line its
// kind as text. The records only pair keys with members, while the two codecs write by hand what
// has no such table: a string view and the sequence of lines. Order matters: the line's record and
// the string view codec stand before the sequence codec, whose body uses the line's codec, because
// a specialization must be declared before its first use.
template <>
struct vnt::json::Enum<vnt::git::DiffLineKind> {
  // No enumerator is named here, so position is the only link to one: reordering the enum or this
  // list alone would mislabel lines.
  static constexpr std::string_view texts[] = {"context", "add", "del", "hunk-header", "meta"};
};

template <>
struct vnt::json::Record<vnt::git::DiffLine> {
  using T = vnt::git::DiffLine;
  static constexpr std::string_view name = "DiffLine";
  static constexpr auto fields = std::tuple{
      json::required("kind", &T::kind), json::required("content", &T::content),
      json::optional("oldLineNo", &T::old_line_no), json::optional("newLineNo", &T::new_line_no),
      json::optional("movedBlockId", &T::moved_block_id)};
};

template <>
struct vnt::json::Codec<std::string_view> {
  static void write(Writer& w, std::string_view v) { w.string(v); }
};

template <>
struct vnt::json::Codec<vnt::git::DiffLines> {
  // Writes the brackets and commas itself and leaves each element to the line's own codec. Two
  // lines give [a,b]; no lines give [], since the loop never runs.
  static void write(Writer& w, const vnt::git::DiffLines& lines) {
    w.put('[');
    bool first = true;
    for (const vnt::git::DiffLine& line : lines) {
      // The comma goes before every element but the first, so none trails the last one.
      if (!first) w.put(',');
      first = false;
      Codec<vnt::git::DiffLine>::write(w, line);
    }
    w.put(']');
  }
};

template <>
struct vnt::json::Record<vnt::git::DiffHunk> {
  using T = vnt::git::DiffHunk;
  static constexpr std::string_view name = "DiffHunk";
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),           json::required("header", &T::header),
      json::required("oldStart", &T::old_start), json::required("oldLines", &T::old_lines),
      json::required("newStart", &T::new_start), json::required("newLines", &T::new_lines),
      json::required("staged", &T::staged),   json::required("lines", &T::lines)};
};

template <>
struct vnt::json::Record<vnt::git::FileDiff> {
  using T = vnt::git::FileDiff;
  static constexpr std::string_view name = "FileDiff";
  // An empty "hunks" list still writes its key, while "fullHunks" and "displayHunks" can be
  // missing, so a reader must test for those two.
  static constexpr auto fields = std::tuple{
      json::required("path", &T::path),
      json::optional("oldPath", &T::old_path),
      json::optional("rawPath", &T::raw_path),
      json::optional("rawOldPath", &T::raw_old_path),
      json::required("kind", &T::kind),
      json::optional("oldMode", &T::old_mode),
      json::optional("newMode", &T::new_mode),
      json::optional("oldType", &T::old_type),
      json::optional("newType", &T::new_type),
      json::optional("similarity", &T::similarity),
      json::required("hunks", &T::hunks),
      json::optional("fullHunks", &T::full_hunks),
      json::optional("displayHunks", &T::display_hunks),
      json::required("stateToken", &T::state_token),
      json::required("isBinary", &T::is_binary),
      json::required("isImage", &T::is_image),
      json::optional("tooLarge", &T::too_large),
      json::optional("language", &T::language)};
};
