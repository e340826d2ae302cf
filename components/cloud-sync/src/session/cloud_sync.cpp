/*
 * Sets up CloudSync and supplies helpers the rest of it leans on: the secrets to mask, the clock
 * in seconds, a strict reader for required texts and the cached profile. The transport is wrapped
 * at construction with a callback to device_secrets, which reads the last parsed session under its
 * mutex. The profile readers keep "nothing stored", a success holding none, apart from "stored but
 * unusable", an error.
 */
#include "vantorel/cloud-sync/cloud-sync.h"
#include "shared_names.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace vnt::cloud {
namespace {


// A bare file name has no parent: "app.db" gives none, while "data/app.db" gives
// "data/cloud-session.lock".
std::optional<std::filesystem::path> lock_path_beside(const store::AppStore& store) {
  if (!store.path || store.path->parent_path().empty()) return std::nullopt;
  return store.path->parent_path() / "cloud-session.lock";
}

}  // namespace

// The callback captures this, so the object must stay at its address while the transport can call
// it. The lock path is taken from store_, not from the moved-from parameter, so store_ has to be
// declared before lock_path_ in the class.
CloudSync::CloudSync(store::AppStore store, std::shared_ptr<broker::CredentialBroker> credentials,
                     CloudEndpoint endpoint, std::shared_ptr<CloudTransport> transport,
                     CloudSyncOptions options)
    : store_(std::move(store)),
      credentials_(std::move(credentials)),
      endpoint_(std::move(endpoint)),
      transport_(masking_transport(std::move(transport), [this] { return device_secrets(); })),
      options_(std::move(options)),
      lock_path_(lock_path_beside(store_)) {}

std::vector<std::string> CloudSync::device_secrets() const {
  // Every secret the broker has handled in this process (every connection's token, the
  // session's), and the session as last read: no keyring call.
  std::vector<std::string> secrets = broker::held_secrets();
  // Held only while the tokens are copied; the caller gets its own texts and needs no lock to use
  // them.
  std::lock_guard lock(parsed_session_lock_);
  if (parsed_session_) {
    secrets.push_back(parsed_session_->session.session_token);
    secrets.push_back(parsed_session_->session.refresh_token);
  }
  return secrets;
}

std::uint64_t cloud_now_seconds() { return parse_utc_timestamp(now_utc_text()).value_or(0); }

// Takes its time from the options, unlike cloud_now_seconds; in both, a text that does not parse
// becomes 0 instead of an error.
std::uint64_t CloudSync::now_seconds() const {
  return parse_utc_timestamp(options_.now_utc()).value_or(0);
}

// Follows the keys one level at a time, so {"user", "id"} reads "id" inside "user". A missing key,
// a non-text value and an empty text all end in the same error, such as "the cached profile
// carried no account id".
Result<std::string> read_required_text(const json::Value& document,
                                       std::initializer_list<std::string_view> path,
                                       std::string_view context, std::string_view label) {
  const json::Value* value = &document;
  for (std::string_view key : path) {
    value = value->find(key);  // nullptr for a missing key or a value that is no object
    if (!value) break;
  }
  if (!value || !value->is_string() || value->as_string().empty())
    return cloud_sync_error("the " + std::string(context) + " carried no " + std::string(label));
  return value->as_string();
}

Result<json::Value> parse_cached_profile(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return cloud_sync_error("corrupt cached profile: " + parsed.error().message);
  return std::move(parsed).value();
}

Result<std::optional<json::Value>> CloudSync::cached_profile() const {
  VNT_TRY(auto text, read_setting("cloud", "profile"));
  Result<std::optional<json::Value>> profile{std::optional<json::Value>()};
  if (!text) return profile;
  VNT_TRY(json::Value parsed, parse_cached_profile(*text));
  profile->emplace(std::move(parsed));
  return profile;
}

Result<std::optional<std::string>> CloudSync::cached_account_id() const {
  VNT_TRY(auto profile, cached_profile());
  if (!profile) return std::optional<std::string>();
  // Once a profile exists, a missing or empty userId is an error, not none.
  VNT_TRY(std::string id, read_required_text(*profile, {"userId"}, "cached profile", "account id"));
  return std::optional<std::string>(std::move(id));
}


}  // namespace vnt::cloud
