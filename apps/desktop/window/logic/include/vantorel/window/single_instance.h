// One running program per user: the first start holds a lock file and listens on a Unix
// socket beside it; a later start finds the lock taken, tells the running one through the
// socket and ends.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "vantorel/base/expected.h"

namespace vnt::window {

// $XDG_RUNTIME_DIR/dev.vantorel.app, else /tmp/dev.vantorel.app-<uid> when the variable is
// not an absolute folder.
std::filesystem::path single_instance_folder();

class InstanceListener;

struct InstanceClaim {
  // Set in the first start: keeps the lock and calls `on_second_instance` (on its own
  // thread) for every later start until destroyed. Null in a later start, which has
  // handed over to the running one and should end.
  std::unique_ptr<InstanceListener> primary;
};

// Creates `folder` (mode 0700) when missing and refuses one that is not a real folder of
// this user closed to others. A later start whose running instance does not answer within
// a few seconds fails with a text saying so; it never becomes a second instance.
Expected<InstanceClaim, std::string> claim_single_instance(const std::filesystem::path& folder,
                                                           std::function<void()> on_second_instance);

class InstanceListener {
 public:
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  struct State;
  explicit InstanceListener(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

}  // namespace vnt::window
