// "index-metadata.json": whether the repository had an index, and when that index file was
// last written.
#include "vantorel/checkpoint-store/checkpoint-store.h"

#include "vantorel/json/json.h"

namespace vnt::checkpoint {

std::string index_metadata_json(const IndexMetadata& metadata) {
  if (!metadata.present) return "{\n  \"present\": false\n}";
  std::string text = "{\n  \"present\": true";
  if (metadata.written_at_seconds)
    text += ",\n  \"writtenAtSeconds\": " + std::to_string(*metadata.written_at_seconds);
  return text + "\n}";
}

Result<IndexMetadata> parse_index_metadata(std::string_view text) {
  auto parsed = json::parse(text);
  const json::Value* present = parsed ? parsed->find("present") : nullptr;
  if (!present || !present->is_bool())
    return store_error("index-metadata.json of the capsule cannot be read");
  IndexMetadata metadata;
  metadata.present = present->as_bool();
  // Capsules made before the time was kept have none.
  if (const json::Value* written = parsed->find("writtenAtSeconds")) {
    if (written->kind() == json::Value::Kind::Unsigned)
      metadata.written_at_seconds = static_cast<std::int64_t>(written->as_unsigned());
    else if (written->kind() == json::Value::Kind::Signed)
      metadata.written_at_seconds = written->as_signed();
    else
      return store_error("index-metadata.json of the capsule holds no time for the index");
  }
  return metadata;
}

}  // namespace vnt::checkpoint
