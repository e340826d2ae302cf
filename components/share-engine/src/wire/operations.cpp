// The readers of share operations and mutation previews.
#include "wire/wire_reader.h"

namespace vnt::share {

template struct WireRecord<ShareOperation>;
template struct WireRecord<ShareMutationPreview>;

Result<ShareOperation> ShareOperation::from_service_answer(json::Value answer) {
  return read_document(std::move(answer), "share operation");
}

Result<ShareMutationPreview> ShareMutationPreview::from_service_answer(json::Value preview) {
  return read_document(std::move(preview), "share mutation preview");
}

}  // namespace vnt::share
