// The readers of shares shown without view authority over their source.
#include "wire/wire_reader.h"

namespace vnt::share {

template struct WireRecord<OpaqueShareSourceAuthority>;
template struct WireRecord<OpaqueShareAuthorizationPropagation>;
template struct WireRecord<OpaqueShare>;

Expected<std::vector<OpaqueShare>, json::ReadError> opaque_share_list_from_json_array(
    json::Value::Array elements) {
  return OpaqueShare::read_list(std::move(elements));
}

}  // namespace vnt::share
