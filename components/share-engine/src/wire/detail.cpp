// The readers of a share's detail, its owner integration and the service's path rules.
#include "wire/wire_reader.h"

namespace vnt::share {

template struct WireRecord<ShareRule>;
template struct WireRecord<ShareOwnerIntegration>;
template struct WireRecord<ShareDetail>;

Expected<std::vector<ShareRule>, json::ReadError> service_rule_list_from_json_array(
    json::Value::Array elements) {
  return ShareRule::read_list(std::move(elements));
}

}  // namespace vnt::share
