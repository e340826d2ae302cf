// The readers of a share's settings and rules changes, its deletion, delivery retry, branch
// addition and the five confirmations.
#include "requests/request_reader.h"

namespace vnt::share {

// The record type appears only in the return type, so it cannot be deduced from a call: callers
// name it, as in read_share_request<ShareSettingsUpdate>(value). A failed read comes back as a
// json::ReadError in place of the record. The rules on combined fields, such as those of
// check_share_settings_change, are not applied by this call.
template Expected<ShareSettingsUpdate, json::ReadError> read_share_request(const json::Value&);
template Expected<ShareRulesUpdate, json::ReadError> read_share_request(const json::Value&);
template Expected<ShareDeleteRequest, json::ReadError> read_share_request(const json::Value&);
template Expected<ShareDeliveryRetryRequest, json::ReadError> read_share_request(
    const json::Value&);
template Expected<ShareBranchAddRequest, json::ReadError> read_share_request(const json::Value&);
template Expected<ShareRevokeRequest, json::ReadError> read_share_request(const json::Value&);
template Expected<ShareSyncRequest, json::ReadError> read_share_request(const json::Value&);
template Expected<ShareBranchRemoveRequest, json::ReadError> read_share_request(
    const json::Value&);
template Expected<ShareInvitationResendRequest, json::ReadError> read_share_request(
    const json::Value&);
template Expected<ShareAccessTokenRevokeRequest, json::ReadError> read_share_request(
    const json::Value&);

}  // namespace vnt::share
