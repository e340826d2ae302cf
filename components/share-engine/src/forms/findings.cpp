// The page's forms of findings and blocked findings.
#include "forms/form_writer.h"

namespace vnt::share {

template std::string to_ipc_json(const ShareFinding&);
template std::string to_ipc_json(const ShareBlockedFinding&);

}  // namespace vnt::share
