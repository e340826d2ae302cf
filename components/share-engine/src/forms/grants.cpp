// The page's forms of grants, their recipients and tokens, and of a minted token.
#include "forms/form_writer.h"

namespace vnt::share {

template std::string to_ipc_json(const ShareGrantRecipient&);
template std::string to_ipc_json(const ShareGrantToken&);
template std::string to_ipc_json(const ShareGrant&);
template std::string to_ipc_json(const ShareAccessTokenMinted&);

}  // namespace vnt::share
