// A secret store in memory, for tests: entries in a map, and outcomes a test scripts in
// advance (the next write fails, a delete reports done while the entry stays, a read answers
// other bytes) or a hook that runs at every call, to block or to look around.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel/credentials/credential_access.h"

namespace vnt::credentials {

class MemoryCredentialAccess final : public CredentialAccess {
 public:
  enum class Operation { write, read, remove };

  // What a scripted call does instead of its work (the entries stay as they are), or
  // `proceed`: the call does its work, so that a script can reach a later call.
  struct Answer {
    AccessStatus status = AccessStatus::failed;
    std::string bytes;  // what a scripted read answers when its status is done
    bool proceed = false;

    static Answer fail() { return {AccessStatus::failed, {}, false}; }
    static Answer none() { return {AccessStatus::no_entry, {}, false}; }
    static Answer done() { return {AccessStatus::done, {}, false}; }
    static Answer bytes_of(std::string bytes) {
      return {AccessStatus::done, std::move(bytes), false};
    }
    static Answer proceed_as_usual() { return {AccessStatus::done, {}, true}; }
  };

  AccessResult write_secret(std::string_view entry, std::string_view bytes) override;
  AccessResult read_secret(std::string_view entry) override;
  AccessResult delete_secret(std::string_view entry) override;

  // The next calls of `operation` take these answers, one per call, in order.
  void script(Operation operation, Answer answer);
  // Called at the start of every call, before the call takes the access's own lock.
  void on_call(std::function<void(Operation, std::string_view entry)> hook);

  void put(std::string_view entry, std::string_view bytes);
  std::optional<std::string> get(std::string_view entry) const;
  std::map<std::string, std::string> entries() const;
  // Every call so far, in order.
  std::vector<std::pair<Operation, std::string>> calls() const;

 private:
  std::optional<Answer> take_scripted(Operation operation, std::string_view entry);

  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> entries_;
  std::map<Operation, std::deque<Answer>> scripted_;
  std::vector<std::pair<Operation, std::string>> calls_;
  std::function<void(Operation, std::string_view)> hook_;
};

}  // namespace vnt::credentials
