// The orchestrator tells the user interface of every finished execution, and so does the
// entry point that asked for it, once the catalogue has caught up with the operation. One
// execution must reach the page once: while an entry point runs an operation on this thread,
// the orchestrator's notice for that repository is held back, and the entry point sends its
// own whatever the outcome. The orchestrator runs an execution on the caller's thread.
#pragma once

#include <string>
#include <string_view>

namespace vnt::core {

// Holds back the orchestrator's repository notices for `repository_id` on this thread for
// the life of the object.
class HeldRepositoryNotices {
 public:
  explicit HeldRepositoryNotices(std::string repository_id);
  ~HeldRepositoryNotices();
  HeldRepositoryNotices(const HeldRepositoryNotices&) = delete;
  HeldRepositoryNotices& operator=(const HeldRepositoryNotices&) = delete;

  // True while a holder for `repository_id` lives on this thread.
  static bool held(std::string_view repository_id);

 private:
  std::string repository_id_;
  const HeldRepositoryNotices* outer_;
};

}  // namespace vnt::core
