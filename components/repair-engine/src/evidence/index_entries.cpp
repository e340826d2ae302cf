// The adapter's reading of the index file in the doctor's terms: the name as lossy UTF-8 and
// the object id as lower-case hexadecimal.
#include "vantorel/base/text.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/repair-engine/evidence.h"

namespace vnt::repair_engine::evidence {

std::size_t object_id_size(std::string_view object_format) { return object_format == "sha256" ? 32 : 20; }

std::vector<IndexEntryEvidence> index_entry_evidence(const git::ParsedIndex& index) {
  std::vector<IndexEntryEvidence> entries;
  entries.reserve(index.entries.size());
  for (const git::ParsedIndexEntry& entry : index.entries) {
    const std::string_view id(reinterpret_cast<const char*>(entry.id.data()), index.id_size);
    entries.push_back({text::lossy_utf8(entry.path), crypto::hex_lower(id), entry.mode, entry.stage});
  }
  return entries;
}

}  // namespace vnt::repair_engine::evidence
