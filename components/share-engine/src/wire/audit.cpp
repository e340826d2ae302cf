// The readers of audit pages.
#include "wire/wire_reader.h"

namespace vnt::share {

template struct WireRecord<ShareAuditEntry>;
template struct WireRecord<ShareAuditPage>;

}  // namespace vnt::share
