#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vantorel/credential-broker/credential-broker.h"

namespace vnt::broker {
namespace {

std::vector<std::string_view> pieces_of(std::string_view name) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t slash = name.find('/');
    pieces.push_back(name.substr(0, slash));
    if (slash == std::string_view::npos) return pieces;
    name.remove_prefix(slash + 1);
  }
}

}  // namespace

std::string_view credential_state_text(CredentialState state) {
  switch (state) {
    case CredentialState::Available: return "available";
    case CredentialState::Expired: return "expired";
    case CredentialState::Missing: return "missing";
  }
  return "missing";
}

std::string describe_credential_entry(std::string_view name) {
  const std::vector<std::string_view> pieces = pieces_of(name);
  if (pieces.size() != 4) return std::string(name);
  if (pieces[2] == "connection") return "Provider connection (" + std::string(pieces[3]) + ")";
  return std::string(pieces[2]) + " (" + std::string(pieces[3]) + ")";
}

std::string credential_entry_label(std::string_view name) {
  return "Provider token (" + describe_credential_entry(name) + ")";
}

namespace {

// One mutex per entry name, made on first use and kept for the life of the process (a
// process names a handful of entries).
class LockTable {
 public:
  std::mutex& of(std::string_view name) {
    std::lock_guard lock(mutex_);
    auto found = locks_.find(name);
    if (found == locks_.end())
      found = locks_.emplace(std::string(name), std::make_unique<std::mutex>()).first;
    return *found->second;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<std::mutex>, std::less<>> locks_;
};

}  // namespace

std::mutex& credential_lock_for(std::string_view name) {
  static LockTable* const table = new LockTable;  // never destroyed: used until exit
  return table->of(name);
}

std::mutex& secret_store_lock_for(std::string_view name) {
  static LockTable* const table = new LockTable;
  return table->of(name);
}

}  // namespace vnt::broker
