// The readers of received shares, their branches, and owners' contributions.
#include "wire/wire_reader.h"

namespace vnt::share {

template struct WireRecord<ReceivedShareBranch>;
template struct WireRecord<ReceivedShareIntegration>;
template struct WireRecord<ReceivedShare>;
template struct WireRecord<ShareContribution>;

}  // namespace vnt::share
