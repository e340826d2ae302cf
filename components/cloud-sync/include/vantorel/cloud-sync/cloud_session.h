// The pieces of the cloud session that stand apart from CloudSync: its locks, the sign-in
// grant a service answer is read into, the settings snapshot, and the small readers every
// cloud operation shares. Included through the facade.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/value.h"

namespace vnt::cloud {

// ---------------------------------------------------------------------------------------
// Locks

// The place of each session lock in the one order they are taken in. Builds with tests (and
// debug builds) check the order on every acquisition and end the process when a thread takes
// one at or before a rank it already holds.
enum class SessionLockRank { process = 1, lock_file = 2, first = 3, second = 4, field = 5 };

// Notes and forgets an acquisition of `rank` on this thread, checking the order.
void enter_session_lock(SessionLockRank rank);
void leave_session_lock(SessionLockRank rank);

// A mutex with its rank in the session order.
class SessionMutex {
 public:
  explicit SessionMutex(SessionLockRank rank) : rank_(rank) {}
  SessionMutex(const SessionMutex&) = delete;
  SessionMutex& operator=(const SessionMutex&) = delete;

  void lock() {
    enter_session_lock(rank_);
    mutex_.lock();
  }
  void unlock() {
    mutex_.unlock();
    leave_session_lock(rank_);
  }

 private:
  SessionLockRank rank_;
  std::mutex mutex_;
};

// A held SessionMutex, released when it goes.
class [[nodiscard]] SessionHold {
 public:
  explicit SessionHold(SessionMutex& mutex) : lock_(mutex) {}

 private:
  std::unique_lock<SessionMutex> lock_;
};

// The held session coordination lock: the process-wide lock and, when a lock file is used,
// the open and locked file. Going, it unlocks the file (a failure ignored), releases the
// process-wide lock, then closes the file.
class [[nodiscard]] SessionLockGuard {
 public:
  SessionLockGuard(SessionLockGuard&& other) noexcept;
  SessionLockGuard& operator=(SessionLockGuard&&) = delete;
  SessionLockGuard(const SessionLockGuard&) = delete;
  ~SessionLockGuard();

 private:
  friend class CloudSync;
  SessionLockGuard(std::unique_lock<SessionMutex> process, int fd)
      : process_(std::move(process)), fd_(fd) {}
  std::unique_lock<SessionMutex> process_;
  int fd_ = -1;
};

// ---------------------------------------------------------------------------------------
// Reading the service's documents

// The whole seconds since 1970 of the current UTC time as `now_utc_text` writes it; 0 when
// it cannot be read back.
std::uint64_t cloud_now_seconds();

// The non-empty text at `path` (keys followed through nested objects); otherwise
// VNT-CLOUD-0510 "the {context} carried no {label}".
Result<std::string> read_required_text(const json::Value& document,
                                       std::initializer_list<std::string_view> path,
                                       std::string_view context, std::string_view label);

// A sign-in document of the service once read and checked, until it is stored.
struct SignInGrant {
  broker::StoredSession session;
  // {"displayName","email","userId"} in compact JSON, the name empty when none was given.
  std::string profile;
  std::string session_expires_at;
  std::string refresh_expires_at;
  std::string device_id;
};

// Reads "user"."id", "user"."email", "user"."displayName" (a text, null or absent),
// "sessionToken", "refreshToken", "expiresAt", "refreshExpiresAt" and "deviceId" in that
// order; the session expiry must lie after `now_seconds` and the refresh expiry after it.
// Failures are VNT-CLOUD-0510 naming `context` ("approved sign-in", "session refresh").
Result<SignInGrant> read_sign_in_grant(const json::Value& document, std::string_view context,
                                       std::uint64_t now_seconds);

// True when both sessions are of the same user and device and the refresh token changed:
// another holder refreshed the session in between.
bool session_refreshed_elsewhere(const broker::StoredSession& before,
                                 const broker::StoredSession& after);

// ---------------------------------------------------------------------------------------
// Settings of group "cloud"

// The rows a grant writes, in the order it writes them.
inline constexpr std::array<std::string_view, 4> kAccountSettingKeys = {
    "profile", "sessionExpiresAt", "refreshExpiresAt", "deviceId"};

// One row of group "cloud" as it was before a change: its value and source, or no row.
struct CloudSettingSnapshot {
  std::string key;
  bool had_row = false;
  std::optional<std::string> value;
  std::string source;
};

// Each key's row, in order, on the locked connection; the first failing read ends it with
// VNT-STORE-0001 "cannot snapshot cloud account setting: {}".
Result<std::vector<CloudSettingSnapshot>> cloud_setting_snapshot(
    store::Connection& db, std::span<const std::string_view> keys);

}  // namespace vnt::cloud
