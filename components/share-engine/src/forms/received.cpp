// The page's forms of received shares, their branches, and owners' contributions.
#include "forms/form_writer.h"

namespace vnt::share {

template std::string to_ipc_json(const ReceivedShareBranch&);
template std::string to_ipc_json(const ReceivedShareIntegration&);
template std::string to_ipc_json(const ReceivedShare&);
template std::string to_ipc_json(const std::vector<ReceivedShare>&);
template std::string to_ipc_json(const ShareContribution&);

}  // namespace vnt::share
