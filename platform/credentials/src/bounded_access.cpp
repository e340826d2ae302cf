/*
 * Puts a time limit on each call by running it on a detached thread while the caller waits on a
 * condition variable. A call first takes the gate of its entry, then starts the thread; the thread
 * runs the inner store, opens the gate and hands over its answer. Gate, answer and inner store are
 * held by shared pointers, since the thread may outlive both the caller's wait and the
 * `BoundedAccess` itself.
 */
#include "vantorel/credentials/bounded_access.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace vnt::credentials {
namespace {

using Clock = std::chrono::steady_clock;

// Whether a call on an entry is running, and who waits for it to end.
struct EntryGate {
  std::mutex mutex;
  std::condition_variable ended;
  bool busy = false;
};

// The answer of one call, handed from its thread to the caller (or to nobody, once the
// caller has given up).
struct Outcome {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<AccessResult> result;
};

// Rounds to tenths and drops a zero tenth: 300 ms gives "0.3 seconds", 1250 ms "1.3 seconds",
// 15000 ms "15 seconds".
std::string seconds_text(std::chrono::milliseconds limit) {
  const auto tenths = (limit.count() + 50) / 100;
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") +
         " seconds";
}

class BoundedAccess final : public CredentialAccess {
 public:
  BoundedAccess(std::shared_ptr<CredentialAccess> inner, std::chrono::milliseconds limit)
      : inner_(std::move(inner)), limit_(limit) {}

  AccessResult write_secret(std::string_view entry, std::string_view bytes) override {
    // The bytes are copied because the caller may time out and free its buffer while the thread is
    // still writing them.
    return run(entry, [bytes = std::string(bytes)](CredentialAccess& access,
                                                   const std::string& name) {
      return access.write_secret(name, bytes);
    });
  }
  AccessResult read_secret(std::string_view entry) override {
    return run(entry, [](CredentialAccess& access, const std::string& name) {
      return access.read_secret(name);
    });
  }
  AccessResult delete_secret(std::string_view entry) override {
    return run(entry, [](CredentialAccess& access, const std::string& name) {
      return access.delete_secret(name);
    });
  }

 private:
  using Call = std::function<AccessResult(CredentialAccess&, const std::string&)>;

  // Gates are added but never removed: a second gate for a name whose call still runs would let
  // two calls overlap.
  std::shared_ptr<EntryGate> gate_of(std::string_view entry) {
    std::lock_guard lock(gates_mutex_);
    auto found = gates_.find(entry);
    if (found == gates_.end())
      found = gates_.emplace(std::string(entry), std::make_shared<EntryGate>()).first;
    return found->second;
  }

  AccessResult run(std::string_view entry, Call call) {
    // One deadline covers both waits: with a limit of 15 s, 10 s spent at the gate leave 5 s for
    // the answer.
    const auto deadline = Clock::now() + limit_;
    std::shared_ptr<EntryGate> gate = gate_of(entry);
    {
      std::unique_lock lock(gate->mutex);
      if (!gate->ended.wait_until(lock, deadline, [&] { return !gate->busy; }))
        return AccessResult::timed_out("an earlier call on the entry has not ended within " +
                                       seconds_text(limit_));
      gate->busy = true;
    }
    auto outcome = std::make_shared<Outcome>();
    auto release = [gate] {
      std::lock_guard lock(gate->mutex);
      gate->busy = false;
      gate->ended.notify_all();
    };
    try {
      std::thread([inner = inner_, name = std::string(entry), call = std::move(call), outcome,
                   release] {
        AccessResult result = call(*inner, name);
        // The gate opens before the answer is published, so a caller that has its answer never
        // finds its own finished call still blocking the entry.
        release();
        std::lock_guard lock(outcome->mutex);
        outcome->result = std::move(result);
        outcome->ready.notify_all();
      }).detach();
    } catch (const std::system_error& error) {
      // No thread exists to open the gate here; left busy, it would make every later call on the
      // entry time out.
      release();
      return AccessResult::failed(std::string("cannot start the call: ") + error.what());
    }
    std::unique_lock lock(outcome->mutex);
    if (!outcome->ready.wait_until(lock, deadline, [&] { return outcome->result.has_value(); }))
      return AccessResult::timed_out("no answer within " + seconds_text(limit_));
    return std::move(*outcome->result);
  }

  std::shared_ptr<CredentialAccess> inner_;
  std::chrono::milliseconds limit_;
  std::mutex gates_mutex_;
  std::map<std::string, std::shared_ptr<EntryGate>, std::less<>> gates_;
};

}  // namespace

std::shared_ptr<CredentialAccess> bounded_access(std::shared_ptr<CredentialAccess> inner,
                                                 std::chrono::milliseconds limit) {
  return std::make_shared<BoundedAccess>(std::move(inner), limit);
}

}  // namespace vnt::credentials
