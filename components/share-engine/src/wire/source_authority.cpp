// The readers of source authority attempts and source review receipts.
#include "wire/wire_reader.h"

namespace vnt::share {

template struct WireRecord<ShareSourceAuthorityAttempt>;
template struct WireRecord<ShareSourceReviewReceipt>;

Result<ShareSourceAuthorityAttempt> ShareSourceAuthorityAttempt::from_service_answer(
    json::Value attempt) {
  return read_document(std::move(attempt), "source authority attempt");
}

}  // namespace vnt::share
