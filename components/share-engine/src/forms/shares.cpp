// The page's forms of shares, their status records, details and list entries.
#include "forms/form_writer.h"

namespace vnt::share {

template std::string to_ipc_json(const ShareAuthorizationPropagation&);
template std::string to_ipc_json(const ShareSyncStatus&);
template std::string to_ipc_json(const ShareCounts&);
template std::string to_ipc_json(const ShareBranch&);
template std::string to_ipc_json(const Share&);
template std::string to_ipc_json(const ShareRule&);
template std::string to_ipc_json(const ShareOwnerIntegration&);
template std::string to_ipc_json(const ShareDetail&);
template std::string to_ipc_json(const OpaqueShareSourceAuthority&);
template std::string to_ipc_json(const OpaqueShareAuthorizationPropagation&);
template std::string to_ipc_json(const OpaqueShare&);
template std::string to_ipc_json(const ShareListEntry&);
template std::string to_ipc_json(const std::vector<ShareListEntry>&);
template std::string to_ipc_json(const ShareList&);

// Full shares go in first, so entry i and full form i describe the same share for every i below
// the number of full forms. The share cache pairs them by that index and takes entry i as a Share,
// so an opaque share placed earlier would break it. With two full and one opaque share there are
// three entries and two forms.
ShareList::ShareList(std::vector<Share> full, std::vector<OpaqueShare> opaque) {
  entries_.reserve(full.size() + opaque.size());
  full_forms_.reserve(full.size());
  for (Share& share : full) {
    // The form is written before the share is moved from; the other way round it would be written
    // from an emptied record.
    full_forms_.push_back(to_ipc_json(share));
    entries_.push_back({std::move(share)});
  }
  for (OpaqueShare& share : opaque) entries_.push_back({std::move(share)});
}

}  // namespace vnt::share
