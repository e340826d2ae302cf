// The JSON records that some parameter values carry.
#include <tuple>

#include "vantorel/git-native-adapter/partial_json.h"
#include "vantorel/operation-orchestrator/parameters.h"

// Tells the JSON reader how to fill a RebaseAction: action and oid must be present, message and
// subject may be left out. It has to stand before parse_rebase_actions, because a specialization
// must be declared before the first use that would instantiate the template.
template <>
struct vnt::json::Record<vnt::orchestrator::gitops::RebaseAction> {
  using T = vnt::orchestrator::gitops::RebaseAction;
  static constexpr std::string_view name = "RebaseAction";
  static constexpr auto fields =
      std::tuple{json::required("action", &T::action), json::required("oid", &T::oid),
                 json::optional("message", &T::message), json::optional("subject", &T::subject)};
};

namespace vnt::orchestrator::gitops {

// Checks the shape alone. An empty array is passed on, and parse_paths_parameter refuses it by its
// own test.
Expected<std::vector<std::string>, json::ReadError> parse_json_string_array(std::string_view text) {
  return json::from_json<std::vector<std::string>>(text);
}

Expected<git::PartialDiffMutationRequest, json::ReadError> parse_partial_diff_request(
    std::string_view text) {
  return json::from_json<git::PartialDiffMutationRequest>(text);
}

Expected<std::vector<RebaseAction>, json::ReadError> parse_rebase_actions(std::string_view text) {
  return json::from_json<std::vector<RebaseAction>>(text);
}

json::Value error_envelope_value(const VntError& error) {
  // The envelope text is the one writer of these members; the value only mirrors it.
  auto value = json::parse(error.to_json());
  // Text that does not parse gives an empty object, so the caller still gets a value.
  return value ? std::move(value).value() : json::Value::object();
}

}  // namespace vnt::orchestrator::gitops
