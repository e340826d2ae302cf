// The page's forms of the local tree walks' answers.
#include "forms/form_writer.h"

namespace vnt::share {

template std::string to_ipc_json(const ShareTreeEntry&);
template std::string to_ipc_json(const ShareTreePage&);
template std::string to_ipc_json(const ShareTreeSearchResult&);
template std::string to_ipc_json(const ShareBlockingPath&);
template std::string to_ipc_json(const ShareScanFinding&);
template std::string to_ipc_json(const ShareManifestPreview&);

}  // namespace vnt::share
