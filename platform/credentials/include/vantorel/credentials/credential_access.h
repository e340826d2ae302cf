// The raw operations on the desktop's secret store, one entry name at a time. The credential
// broker builds its checks, read-backs and rollbacks on top; nothing here interprets the bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vnt::credentials {

enum class AccessStatus {
  done,      // written, read (the bytes are in `bytes`) or deleted
  no_entry,  // the store itself answered that it holds no such entry
  failed,    // anything else: no store reachable, locked, refused, dismissed prompt
  timed_out, // no answer within the call's time limit (an unlock prompt that never came, a
             // store that does not respond); what the call did, if anything, is unknown
};

struct AccessResult {
  AccessStatus status = AccessStatus::failed;
  // The secret's raw bytes after a read that was done; empty otherwise.
  std::string bytes;
  // Why a call failed, for the log; never holds secret bytes.
  std::string detail;

  static AccessResult done() { return {AccessStatus::done, {}, {}}; }
  static AccessResult no_entry() { return {AccessStatus::no_entry, {}, {}}; }
  static AccessResult read(std::string bytes) { return {AccessStatus::done, std::move(bytes), {}}; }
  static AccessResult failed(std::string detail) {
    return {AccessStatus::failed, {}, std::move(detail)};
  }
  static AccessResult timed_out(std::string detail) {
    return {AccessStatus::timed_out, {}, std::move(detail)};
  }
};

// One entry name addresses one item; a write replaces it. "No entry" is only ever the
// store's own not-found answer: an unreachable or locked store is `failed`, so that a caller
// never mistakes it for an empty entry. Implementations may be called from any thread.
class CredentialAccess {
 public:
  virtual ~CredentialAccess() = default;
  virtual AccessResult write_secret(std::string_view entry, std::string_view bytes) = 0;
  virtual AccessResult read_secret(std::string_view entry) = 0;
  virtual AccessResult delete_secret(std::string_view entry) = 0;
};

}  // namespace vnt::credentials
