// The readers of grants, their recipients and tokens, and of a minted token.
#include "wire/wire_reader.h"

namespace vnt::share {

template struct WireRecord<ShareGrantRecipient>;
template struct WireRecord<ShareGrantToken>;
template struct WireRecord<ShareGrant>;
template struct WireRecord<ShareAccessTokenMinted>;

}  // namespace vnt::share
