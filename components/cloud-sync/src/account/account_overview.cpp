/*
 * Builds one JSON view of the signed-in account from its cached record, the gateway's device and
 * organization lists, and the stored session settings. The account comes first: without one the
 * result is an empty optional and neither list is requested. A list that fails leaves an entry in
 * "unavailable" and the rest is still built, while an error from the account or a setting ends the
 * call.
 */
#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::cloud {
namespace {

// The array `key` of a list answer; an empty one when the member is missing or no array.
json::Value list_member(json::Value& answer, std::string_view key) {
  json::Value* member = answer.find(key);
  if (!member || !member->is_array()) return json::Value::array();
  // Moved, not copied, out of `answer`, so the same key must not be read from it twice.
  return std::move(*member);
}

void mark_unavailable(json::Value& unavailable, std::string_view section, const VntError& error) {
  json::Value entry = json::Value::object();
  entry.set("reason", error.summary);
  entry.set("section", section);
  unavailable.push_back(std::move(entry));
}

// The organization object of one list element; none for an element to drop: an "id" that is
// no text or not a gateway id.
std::optional<json::Value> organization_of(const json::Value& element) {
  const json::Value* id = element.find("id");
  if (!id || !id->is_string() || !validate_gateway_id(id->as_string(), "organization"))
    return std::nullopt;
  json::Value organization = json::Value::object();
  for (std::string_view key : {"canCreateShares", "kind", "lifecycleState", "name", "slug"}) {
    const json::Value* member = element.find(key);
    // A missing member becomes null, so a kept organization has these five keys whatever the
    // service sent; members of other names are dropped.
    organization.set(key, member ? *member : json::Value());
  }
  organization.set("id", id->as_string());
  const json::Value* role = element.find("role");
  organization.set("role", role && role->is_string() ? *role : json::Value("member"));
  return organization;
}

}  // namespace

Result<std::optional<json::Value>> CloudSync::account_overview() const {
  Result<std::optional<json::Value>> answer_of{std::optional<json::Value>()};
  VNT_TRY(auto account, cloud_account());
  if (!account) return answer_of;

  json::Value unavailable = json::Value::array();
  json::Value devices;  // null when the list could not be read
  if (auto answer = gateway_request("/devices", GatewaySend::get_json, nullptr, "device list")) {
    devices = json::Value::object();
    // An answer without a "devices" array still gives {"items": []}, so a null "devices" means the
    // request failed.
    devices.set("items", list_member(*answer, "devices"));
  } else {
    mark_unavailable(unavailable, "devices", answer.error());
  }

  json::Value organizations = json::Value::array();
  auto answer =
      gateway_request("/organizations", GatewaySend::get_json, nullptr, "organization list");
  if (!answer) mark_unavailable(unavailable, "organizations", answer.error());
  // After a failure this is empty, so "organizations" is [] and the "unavailable" entry alone
  // tells a failed read from an account with none.
  const json::Value listed = answer ? list_member(*answer, "organizations") : json::Value::array();
  for (const json::Value& element : listed.as_array())
    if (auto organization = organization_of(element)) organizations.push_back(*std::move(organization));

  json::Value overview = json::Value::object();
  overview.set("fetchedAt", options_.now_utc());
  json::Value session = json::Value::object();
  for (std::string_view key : {"deviceId", "sessionExpiresAt", "refreshExpiresAt", "lastSyncAt"}) {
    // A setting with no stored value shows as null; a failed read returns its error and drops the
    // lists already fetched.
    VNT_TRY(auto value, read_setting("cloud", key));
    session.set(key, value ? json::Value(*std::move(value)) : json::Value());
  }
  overview.set("account", *std::move(account));
  overview.set("session", std::move(session));
  overview.set("devices", std::move(devices));
  overview.set("organizations", std::move(organizations));
  overview.set("unavailable", std::move(unavailable));
  answer_of->emplace(std::move(overview));
  return answer_of;
}

}  // namespace vnt::cloud
