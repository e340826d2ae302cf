#include "held_notices.h"

#include <utility>

namespace vnt::core {
namespace {

// The innermost holder of this thread; each holder links to the one it shadows.
thread_local const HeldRepositoryNotices* innermost = nullptr;

}  // namespace

HeldRepositoryNotices::HeldRepositoryNotices(std::string repository_id)
    : repository_id_(std::move(repository_id)), outer_(innermost) {
  innermost = this;
}

HeldRepositoryNotices::~HeldRepositoryNotices() { innermost = outer_; }

bool HeldRepositoryNotices::held(std::string_view repository_id) {
  for (const HeldRepositoryNotices* holder = innermost; holder; holder = holder->outer_)
    if (holder->repository_id_ == repository_id) return true;
  return false;
}

}  // namespace vnt::core
