#include "vantorel/git-domain/records.h"
#include "vantorel/git-domain/records_json.h"

namespace vnt {

std::string Repository::to_catalogue_json() const { return json::to_json(*this); }

Expected<Repository, json::ReadError> Repository::from_catalogue_json(std::string_view text) {
  return json::from_json<Repository>(text);
}

JsonValue Repository::to_json_value() const { return json::to_value(*this); }

}  // namespace vnt
