// The readers of organizations and their members.
#include "wire/wire_reader.h"

namespace vnt::share {

template struct WireRecord<ShareOrganizationSummary>;
template struct WireRecord<ShareOrganizationMember>;
template struct WireRecord<ShareOrganizationDetail>;

}  // namespace vnt::share
