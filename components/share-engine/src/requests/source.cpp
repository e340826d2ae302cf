// The readers of the tree, search and manifest requests, source reviews, organization
// creation and source authority attempts.
#include "requests/request_reader.h"

namespace vnt::share {

template Expected<ShareTreeRequest, json::ReadError> read_share_request(const json::Value&);
template Expected<ShareTreeSearchRequest, json::ReadError> read_share_request(const json::Value&);
template Expected<ShareManifestRequest, json::ReadError> read_share_request(const json::Value&);
template Expected<ShareSourceReviewRequest, json::ReadError> read_share_request(
    const json::Value&);
template Expected<ShareOrganizationCreate, json::ReadError> read_share_request(
    const json::Value&);
template Expected<ShareSourceAuthorityStart, json::ReadError> read_share_request(
    const json::Value&);
template Expected<ShareSourceAuthorityCancel, json::ReadError> read_share_request(
    const json::Value&);

}  // namespace vnt::share
