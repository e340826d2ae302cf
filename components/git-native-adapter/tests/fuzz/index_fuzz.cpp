// Fuzz target of the index file reader. The first byte picks the id length (its low bit) and
// a keep bound (the rest; 0 keeps every entry). No input may crash it, and both readings must
// keep their promises to each other.
// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vantorel/git-native-adapter/index_listing.h"

namespace {

bool same_entries(const vnt::git::ParsedIndex& a, const vnt::git::ParsedIndex& b, std::size_t count) {
  if (a.entries.size() < count || b.entries.size() < count) return false;
  for (std::size_t i = 0; i < count; ++i)
    if (a.entries[i].path != b.entries[i].path || !a.same_content(a.entries[i], b.entries[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vnt::git;
  if (size == 0) return 0;
  const std::size_t id_size = data[0] % 2 == 0 ? 20 : 32;
  const std::size_t keep = data[0] / 2 == 0 ? SIZE_MAX : data[0] / 2;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  const IndexFileRead all = read_index_file(input, {.id_size = id_size, .check_checksum = true});
  if (all.version < 2 || all.version > 4) {
    if (!all.index.entries.empty() || all.incomplete || all.checksum_ok || all.whole) std::abort();
  }
  // Every entry takes at least its fixed part of the file; counts hold together.
  if (all.index.entries.size() * (id_size + 42) > input.size()) std::abort();
  if (all.read != all.index.entries.size() || all.unmerged > all.read) std::abort();
  if (all.incomplete != (all.read < all.announced) || (all.whole && all.incomplete)) std::abort();
  for (const ParsedIndexEntry& entry : all.index.entries)
    if (entry.stage > 3) std::abort();

  // A keep bound changes only which entries become records.
  const IndexFileRead kept = read_index_file(input, {.id_size = id_size, .keep = keep});
  const std::size_t expected = std::min(keep, all.index.entries.size());
  if (kept.index.entries.size() != expected || !same_entries(kept.index, all.index, expected)) std::abort();
  if (kept.read != all.read || kept.unmerged != all.unmerged || kept.incomplete != all.incomplete ||
      kept.whole != all.whole || kept.index.plain != all.index.plain || kept.checksum_ok)
    std::abort();

  // The whole-file reading is the same reading, stopped at the first fault.
  const std::optional<ParsedIndex> parsed = parse_index_file(input);
  if (all.whole && !parsed) std::abort();
  if (parsed && parsed->id_size == id_size &&
      (!all.whole || parsed->entries.size() != all.index.entries.size() ||
       !same_entries(*parsed, all.index, parsed->entries.size())))
    std::abort();
  return 0;
}
#endif
