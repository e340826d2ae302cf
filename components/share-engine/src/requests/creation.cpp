// The readers of a share creation, its recipients, and the lists and modes requests carry.
#include "requests/request_reader.h"

namespace vnt::share {

template Expected<ShareCreateRequest, json::ReadError> read_share_request(const json::Value&);
template Expected<ShareCreateRecipient, json::ReadError> read_share_request(const json::Value&);

// The result is either the whole list or one ReadError, so a caller never gets a list that was
// read in part.
Expected<std::vector<vnt::ShareRule>, json::ReadError> share_rule_list_from_value(
    const json::Value& value) {
  return json::from_value<std::vector<vnt::ShareRule>>(value);
}

Expected<std::vector<ShareCreateRecipient>, json::ReadError>
share_create_recipient_list_from_value(const json::Value& value) {
  return json::from_value<std::vector<ShareCreateRecipient>>(value);
}

// An ordinary function for a bare mode value outside any request record. Whether that mode fits
// the push target is decided separately, by check_share_creation.
Expected<ShareCreateMode, json::ReadError> share_create_mode_from_value(const json::Value& value) {
  return json::from_value<ShareCreateMode>(value);
}

Expected<vnt::ShareRuleKind, json::ReadError> share_rule_kind_from_value(
    const json::Value& value) {
  return json::from_value<vnt::ShareRuleKind>(value);
}

}  // namespace vnt::share
