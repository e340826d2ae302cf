// The page's forms of organizations and their members.
#include "forms/form_writer.h"

namespace vnt::share {

template std::string to_ipc_json(const ShareOrganizationSummary&);
template std::string to_ipc_json(const std::vector<ShareOrganizationSummary>&);
template std::string to_ipc_json(const ShareOrganizationMember&);
template std::string to_ipc_json(const ShareOrganizationDetail&);

}  // namespace vnt::share
