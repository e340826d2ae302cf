/*
 * Every read, write and delete first goes through `take_scripted`, which runs the hook, records
 * the call and takes the next scripted answer for that operation. With an answer in hand the call
 * returns it and leaves the entries alone; without one it works on the map. One mutex guards
 * entries, scripts, record and hook, but it is released between these two stages, so other threads
 * may act in between.
 */
#include "vantorel/credentials/memory_access.h"

namespace vnt::credentials {
namespace {

AccessResult result_of(const MemoryCredentialAccess::Answer& answer) {
  if (answer.status == AccessStatus::failed) return AccessResult::failed("scripted failure");
  return AccessResult{answer.status, answer.bytes, {}};
}

}  // namespace

std::optional<MemoryCredentialAccess::Answer> MemoryCredentialAccess::take_scripted(
    Operation operation, std::string_view entry) {
  // The hook is copied out and run without the lock, so it may block, or call `put`, `get` or
  // `script`, without a deadlock. As the script is read afterwards, a hook can still script the
  // answer to the very call it runs in, which `calls` does not list yet.
  std::function<void(Operation, std::string_view)> hook;
  {
    std::lock_guard lock(mutex_);
    hook = hook_;
  }
  if (hook) hook(operation, entry);
  std::lock_guard lock(mutex_);
  calls_.emplace_back(operation, std::string(entry));
  auto queue = scripted_.find(operation);
  if (queue == scripted_.end() || queue->second.empty()) return std::nullopt;
  Answer answer = std::move(queue->second.front());
  queue->second.pop_front();
  // The answer is used up even so: after scripting `proceed_as_usual` and then `fail` for writes,
  // the first write is stored and the second fails.
  if (answer.proceed) return std::nullopt;
  return answer;
}

AccessResult MemoryCredentialAccess::write_secret(std::string_view entry,
                                                  std::string_view bytes) {
  // A scripted `done` reports success although nothing is stored.
  if (auto scripted = take_scripted(Operation::write, entry)) return result_of(*scripted);
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(std::string(entry), std::string(bytes));
  return AccessResult::done();
}

AccessResult MemoryCredentialAccess::read_secret(std::string_view entry) {
  if (auto scripted = take_scripted(Operation::read, entry)) return result_of(*scripted);
  std::lock_guard lock(mutex_);
  auto found = entries_.find(entry);
  if (found == entries_.end()) return AccessResult::no_entry();
  return AccessResult::read(found->second);
}

AccessResult MemoryCredentialAccess::delete_secret(std::string_view entry) {
  if (auto scripted = take_scripted(Operation::remove, entry)) return result_of(*scripted);
  std::lock_guard lock(mutex_);
  auto found = entries_.find(entry);
  if (found == entries_.end()) return AccessResult::no_entry();
  entries_.erase(found);
  return AccessResult::done();
}

void MemoryCredentialAccess::script(Operation operation, Answer answer) {
  std::lock_guard lock(mutex_);
  scripted_[operation].push_back(std::move(answer));
}

void MemoryCredentialAccess::on_call(std::function<void(Operation, std::string_view)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

// Sets up an entry directly: no hook runs, no script is used up and no call is recorded.
void MemoryCredentialAccess::put(std::string_view entry, std::string_view bytes) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(std::string(entry), std::string(bytes));
}

std::optional<std::string> MemoryCredentialAccess::get(std::string_view entry) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(entry);
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

std::map<std::string, std::string> MemoryCredentialAccess::entries() const {
  std::lock_guard lock(mutex_);
  // Copied by range because the two map types differ in their comparator.
  return {entries_.begin(), entries_.end()};
}

std::vector<std::pair<MemoryCredentialAccess::Operation, std::string>>
MemoryCredentialAccess::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace vnt::credentials
