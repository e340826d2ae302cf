#include "vantorel/git-native-adapter/status_records.h"

#include "vantorel/git-native-adapter/status_json.h"

namespace vnt::git {

std::string_view change_kind_text(ChangeKind kind) { return json::enum_text(kind); }
std::string_view conflict_kind_text(ConflictKind kind) { return json::enum_text(kind); }
std::string_view prunable_reason_text(PrunableReason reason) { return json::enum_text(reason); }
std::string_view in_progress_kind_text(InProgressKind kind) { return json::enum_text(kind); }

}  // namespace vnt::git
