// The readers of grant additions and changes, finding acknowledgements, invitation
// acceptances and token mints.
#include "requests/request_reader.h"

namespace vnt::share {

template Expected<ShareGrantAdd, json::ReadError> read_share_request(const json::Value&);
template Expected<ShareGrantUpdate, json::ReadError> read_share_request(const json::Value&);
template Expected<FindingAcknowledgement, json::ReadError> read_share_request(const json::Value&);
template Expected<ShareInvitationAcceptRequest, json::ReadError> read_share_request(
    const json::Value&);
template Expected<ShareAccessTokenMintRequest, json::ReadError> read_share_request(
    const json::Value&);

}  // namespace vnt::share
