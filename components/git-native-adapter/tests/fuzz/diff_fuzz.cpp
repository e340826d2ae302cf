// Fuzz target of the diff readers (patch text, quoted paths, hunk ranges, unmerged index
// records) and of the partial-patch builder over what the patch reader made. The first byte
// picks the reader; none may crash, hunk ids must count from 0, line numbers must follow the
// ranges, a line read by index must be the one a walk reads, a list grown from a parsed one
// must keep its lines, the patch read from its own text and from a copy must give the same
// record, and a patch built from a whole hunk must carry every one of its changed lines.
// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vantorel/git-native-adapter/conflicts.h"
#include "vantorel/git-native-adapter/diff.h"
#include "vantorel/git-native-adapter/partial.h"

namespace {

void check_diff(std::string_view input) {
  using namespace vnt::git;
  FileDiff diff = parse_unified_diff(input, "fallback.txt", false);
  if (!(parse_unified_diff_owned(std::string(input), "fallback.txt", false) == diff)) std::abort();
  mark_moved_blocks(diff);
  for (std::size_t n = 0; n < diff.hunks.size(); ++n) {
    const DiffHunk& hunk = diff.hunks[n];
    if (hunk.id != "h" + std::to_string(n)) std::abort();
    uint64_t old_no = hunk.old_start;
    uint64_t new_no = hunk.new_start;
    std::size_t k = 0;
    for (const DiffLine& line : hunk.lines) {
      if (line.old_line_no && *line.old_line_no != old_no++) std::abort();
      if (line.new_line_no && *line.new_line_no != new_no++) std::abort();
      if (!(hunk.lines[k++] == line)) std::abort();
    }
    DiffLines grown = hunk.lines;
    grown.append(DiffLineKind::Add, "x", false);
    if (grown.size() != hunk.lines.size() + 1) std::abort();
    if (!hunk.lines.empty() && !(grown[0] == hunk.lines.front())) std::abort();
  }
  if (display_copy_of_hunks(diff.hunks).size() != diff.hunks.size()) std::abort();
  if (diff.hunks.empty()) return;
  for (PartialChangeMode mode :
       {PartialChangeMode::Stage, PartialChangeMode::Unstage, PartialChangeMode::Discard}) {
    auto patch = build_partial_patch(diff, {diff.path, false, "t", {{"h0", {}}}}, mode);
    if (!patch) continue;
    uint64_t changes = 0;
    for (const DiffLine& line : diff.hunks[0].lines)
      changes += line.kind == DiffLineKind::Add || line.kind == DiffLineKind::Del;
    if (patch->hunk_count != 1 || patch->line_count != changes) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: check_diff(input); break;
    case 1: (void)vnt::git::unquote_patch_path(input); break;
    case 2: (void)vnt::git::parse_hunk_range(input); break;
    default: (void)vnt::git::parse_conflict_stages(input, "f.txt"); break;
  }
  return 0;
}
#endif
