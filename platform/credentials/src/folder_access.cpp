/*
 * Keeps each secret in a file of its own, and wraps another store so that the process dies at a
 * counted point. Writes go to a temporary file that is then renamed over the entry's file, so a
 * reader in another process sees the old bytes or the new, not a half-written mix.
 */
#include "vantorel/credentials/folder_access.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "vantorel/crypto/crypto.h"

namespace vnt::credentials {

FolderCredentialAccess::FolderCredentialAccess(std::filesystem::path folder)
    : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
}

std::filesystem::path FolderCredentialAccess::file_of(std::string_view entry) const {
  // Hex keeps the slash of a name such as "vantorel/probe" from being taken as a subfolder.
  return folder_ / crypto::hex_lower(entry);
}

AccessResult FolderCredentialAccess::write_secret(std::string_view entry,
                                                               std::string_view bytes) {
  const std::filesystem::path file = file_of(entry);
  // A fresh name per write keeps two writers of one entry out of each other's temporary file.
  const std::filesystem::path part = file.string() + "." + crypto::uuid_v4();
  {
    std::ofstream out(part, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a file that could not be opened, as the stream is then already in a failed
    // state.
    if (!out.flush()) return AccessResult::failed("cannot write the entry file");
  }
  std::error_code error;
  std::filesystem::rename(part, file, error);
  if (error) return AccessResult::failed(error.message());
  return AccessResult::done();
}

AccessResult FolderCredentialAccess::read_secret(std::string_view entry) {
  std::ifstream in(file_of(entry), std::ios::binary);
  if (!in) return AccessResult::no_entry();
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return AccessResult::read(bytes.str());
}

AccessResult FolderCredentialAccess::delete_secret(std::string_view entry) {
  std::error_code error;
  // `remove` answers false both for a missing file and for an error; only `error` tells them
  // apart.
  if (!std::filesystem::remove(file_of(entry), error)) {
    if (error) return AccessResult::failed(error.message());
    return AccessResult::no_entry();
  }
  return AccessResult::done();
}

KillingAccess::KillingAccess(std::shared_ptr<CredentialAccess> inner, int kill_at)
    : inner_(std::move(inner)), kill_at_(kill_at) {}

void KillingAccess::moment() {
  // Calls made one after another have an odd moment before and an even one after: 2 kills once the
  // first call has taken effect but before its caller learns of it, 3 just before the second call.
  // Zero or less never kills.
  if (++moments_ == kill_at_) ::kill(::getpid(), SIGKILL);
}

AccessResult KillingAccess::write_secret(std::string_view entry, std::string_view bytes) {
  moment();
  AccessResult result = inner_->write_secret(entry, bytes);
  moment();
  return result;
}

AccessResult KillingAccess::read_secret(std::string_view entry) {
  moment();
  AccessResult result = inner_->read_secret(entry);
  moment();
  return result;
}

AccessResult KillingAccess::delete_secret(std::string_view entry) {
  moment();
  AccessResult result = inner_->delete_secret(entry);
  moment();
  return result;
}

}  // namespace vnt::credentials
