// Fuzz target of the tree reader's parsers: ls-tree entries and listing cursors. Neither may
// crash; a parsed entry keeps what it was given, and a cursor that reads reads back the same
// after being written again. Built only into the fuzz program (VNT_FUZZ_TARGET).
#if defined(VNT_FUZZ_TARGET)
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vantorel/git-engine/tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vnt::engine::tree;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const bool with_size : {false, true}) {
    auto entry = parse_entry(input, 3, with_size);
    if (!entry) continue;
    if (entry->path.empty() || !input.ends_with(entry->path) || entry->position != 3) std::abort();
    if (entry->object_id.size() != 40 && entry->object_id.size() != 64) std::abort();
    if (!with_size && entry->size) std::abort();
  }
  auto cursor = decode_cursor(input);
  if (cursor) {
    auto again = decode_cursor(encode_cursor(cursor->session_id, cursor->tree_id,
                                             cursor->folder_digest, cursor->delivered));
    if (!again || *again != *cursor) std::abort();
  }
  return 0;
}
#endif
