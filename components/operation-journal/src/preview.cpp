#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::journal {

Result<std::string> encode_preview(const OperationPreview& preview) {
  // The record writer has no failure path: every field is a text, a list, an enumerated
  // value or a sub-record.
  return json::to_json(preview);
}

Expected<OperationPreview, json::ReadError> decode_preview(std::string_view text) {
  return json::from_json<OperationPreview>(text);
}

}  // namespace vnt::journal
