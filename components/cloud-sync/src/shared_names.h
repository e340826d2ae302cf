// Names several of the component's files use, defined once so that the files compile
// together.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel/app-store/app-store.h"

#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/json/value.h"

namespace vnt::cloud {

// The text of the row "cloud"/"profile" as JSON; VNT-CLOUD-0510 "corrupt cached profile: {}"
// for a text that is not JSON.
Result<json::Value> parse_cached_profile(std::string_view text);

// The log target of the session, the gateway and the organisation policy.
inline constexpr std::string_view kLogTarget = "cloud_sync::sync";
// The credential-store entry that holds the cloud session.
inline constexpr std::string_view kSessionEntry = broker::CLOUD_SESSION_ENTRY;
// The cloud's code for a request without a valid session.
inline constexpr std::string_view kUnauthorized = "VNT-CLOUD-0401";
// What a provider connection is called in the gateway's errors.
inline constexpr std::string_view kConnectionLabel = "provider connection";

// The kinds of the changes across the keyring and app.db that a start finishes (see
// CloudSync::finish_unfinished_changes); every one begins with kCloudIntentPrefix.
inline constexpr std::string_view kCloudIntentPrefix = "cloud-";
inline constexpr std::string_view kSignInIntent = "cloud-sign-in";
inline constexpr std::string_view kSignOutIntent = "cloud-sign-out";

// The account rows of group "cloud" a grant writes, keys in kAccountSettingKeys's order.
using AccountRows = std::vector<std::pair<std::string, std::string>>;
// {"rows":{key: value}} for a sign-in intent; the reader gives none for anything else.
std::string account_rows_payload(const AccountRows& rows);
std::optional<AccountRows> account_rows_from_payload(std::string_view payload);
// Upserts the rows and clears the intent `intent_id` in one transaction.
Result<void> write_account_rows(const store::AppStore& store, const AccountRows& rows,
                                std::string_view intent_id);

}  // namespace vnt::cloud
