// How a hunk's lines lie in their text, shared by the line list and the patch reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-native-adapter/diff.h"

namespace vnt::git {

// A line in the text is the bytes at its offset up to the next line feed, a carriage return
// right before it not included; the byte before them is Git's prefix (" ", "-", "+", "\"), or
// the line feed ending the line before for an empty context line. A line that cannot be read
// that way (bytes that are not UTF-8, or hold a line feed, or have no line feed after them) is
// a sized record instead: a mark byte in place of the prefix, then the byte count and the
// content's size (four bytes each), the bytes, then their repaired copy when there is one.
struct DiffLines::Store {
  std::string text;
  std::vector<uint32_t> offsets;  // per line, from its list's base
  // The position of every `kMarkEvery`-th line of the store within its own list, so that a
  // line's numbers are found by counting from at most that many lines before it.
  std::vector<Position> marks;
  static constexpr std::size_t kMarkEvery = 16;
};

// The patch reader's way in: lines that point into the patch text, which the store's text is.
struct DiffLinesAccess {
  // A store over `text`, with room for `lines` lines.
  static std::shared_ptr<DiffLines::Store> new_store(std::string&& text, std::size_t lines);
  // Makes `lines` an empty list of `store` counting its offsets from `base`; the lines it
  // gets next must be the store's last.
  static void start(DiffLines& lines, std::shared_ptr<DiffLines::Store> store, uint64_t base,
                    uint64_t old_start, uint64_t new_start);
  // A line whose bytes lie at `at` in the store's text, with its prefix or mark before them;
  // `position` is the line's in its list, moved on to the next line's.
  static void add(DiffLines& lines, DiffLineKind kind, uint64_t at,
                  DiffLines::Position& position) {
    lines.add_offset(kind, at - lines.base_, position);
  }
};

namespace detail {

// Git's prefix of a line of `kind`; none (0) for a hunk header.
char diff_line_prefix(DiffLineKind kind);
bool diff_line_needs_repair(std::string_view bytes);
// Appends the sized record of a line to `out`; returns where its sizes begin, after the mark.
std::size_t append_sized_line(std::string& out, DiffLineKind kind, std::string_view bytes,
                              bool cr_before_lf, bool repaired);

}  // namespace detail
}  // namespace vnt::git
