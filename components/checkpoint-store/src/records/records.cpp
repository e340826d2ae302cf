// The texts of the capsule enumerations and the JSON forms of the records.
#include "records/records_json.h"

#include "vantorel/json/json.h"

namespace vnt::checkpoint {

std::string_view domain_text(CapsuleDomain domain) { return json::enum_text(domain); }
std::string_view type_text(CapsuleType type) { return json::enum_text(type); }
std::string_view creator_text(CapsuleCreator creator) { return json::enum_text(creator); }
std::string_view integrity_text(CapsuleIntegrity integrity) { return json::enum_text(integrity); }

// The enumerator's numeric value is the index into the table, so the names must stay in the order
// in which CapsuleType declares its values, starting from 0. A new type needs its name added at
// the matching place, because a value above 4 would read past the end of the array.
std::string_view type_message_name(CapsuleType type) {
  static constexpr std::string_view names[] = {"LightCheckpoint", "Standard", "Full",
                                               "RepairEvidence", "TeamSupport"};
  return names[static_cast<std::size_t>(type)];
}

std::string capsule_record_json(const CapsuleRecord& record) { return json::to_json(record); }
std::string checkpoint_summary_json(const CheckpointSummary& summary) {
  return json::to_json(summary);
}

}  // namespace vnt::checkpoint
