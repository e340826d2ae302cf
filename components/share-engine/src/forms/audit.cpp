// The page's forms of audit pages: "entries" always written, "nextCursor" null on the last
// page.
#include "forms/form_writer.h"

namespace vnt::share {

template std::string to_ipc_json(const ShareAuditEntry&);
template std::string to_ipc_json(const ShareAuditPage&);

}  // namespace vnt::share
