// The page's forms of source authority attempts, review receipts and review snapshots.
#include "forms/form_writer.h"

namespace vnt::share {

template std::string to_ipc_json(const ShareSourceAuthorityAttempt&);
template std::string to_ipc_json(const ShareSourceReviewReceipt&);
template std::string to_ipc_json(const ShareSourceReviewSnapshot&);

}  // namespace vnt::share
