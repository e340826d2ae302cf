// Secret stores for tests that span processes: one of files in a folder, which several
// processes share as they would the desktop's keyring, and one that kills its own process at
// a chosen moment, to stop a change between the keyring and app.db as kill -9 would.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string_view>

#include "vantorel/credentials/credential_access.h"

namespace vnt::credentials {

// One file per entry, replaced whole by a rename.
class FolderCredentialAccess final : public CredentialAccess {
 public:
  explicit FolderCredentialAccess(std::filesystem::path folder);
  AccessResult write_secret(std::string_view entry, std::string_view bytes) override;
  AccessResult read_secret(std::string_view entry) override;
  AccessResult delete_secret(std::string_view entry) override;

 private:
  std::filesystem::path file_of(std::string_view entry) const;
  std::filesystem::path folder_;
};

// `inner`, with its process killed (SIGKILL) at the `kill_at`-th moment, the moments being
// just before and just after each call.
class KillingAccess final : public CredentialAccess {
 public:
  KillingAccess(std::shared_ptr<CredentialAccess> inner, int kill_at);
  AccessResult write_secret(std::string_view entry, std::string_view bytes) override;
  AccessResult read_secret(std::string_view entry) override;
  AccessResult delete_secret(std::string_view entry) override;

 private:
  void moment();
  std::shared_ptr<CredentialAccess> inner_;
  int kill_at_;
  std::atomic<int> moments_{0};
};

}  // namespace vnt::credentials
