// The page's forms of share operations and mutation previews.
#include "forms/form_writer.h"

namespace vnt::share {

template std::string to_ipc_json(const ShareOperation&);
template std::string to_ipc_json(const ShareMutationPreview&);

}  // namespace vnt::share
