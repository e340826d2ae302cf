// The readers of a share and of its status records.
#include "wire/wire_reader.h"

namespace vnt::share {

template struct WireRecord<ShareAuthorizationPropagation>;
template struct WireRecord<ShareSyncStatus>;
template struct WireRecord<ShareCounts>;
template struct WireRecord<ShareBranch>;
template struct WireRecord<Share>;

}  // namespace vnt::share
