// The readers of findings and blocked findings.
#include "wire/wire_reader.h"

namespace vnt::share {

template struct WireRecord<ShareFinding>;
template struct WireRecord<ShareBlockedFinding>;

}  // namespace vnt::share
