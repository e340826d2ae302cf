#include <utility>

#include "vantorel/git-domain/git_errors.h"
#include "vantorel/operation-orchestrator/orchestrator.h"

namespace vnt::orchestrator {

bool BusySet::insert(const std::string& id) {
  std::lock_guard lock(mutex_);
  return ids_.insert(id).second;
}

void BusySet::erase(const std::string& id) {
  std::lock_guard lock(mutex_);
  ids_.erase(id);
}

bool BusySet::contains(const std::string& id) const {
  std::lock_guard lock(mutex_);
  return ids_.contains(id);
}

RepositoryLease::RepositoryLease(std::string repository_id, std::shared_ptr<BusySet> busy)
    : repository_id_(std::move(repository_id)), busy_(std::move(busy)) {}

RepositoryLease::~RepositoryLease() { release(); }

RepositoryLease::RepositoryLease(RepositoryLease&& other) noexcept
    : repository_id_(std::move(other.repository_id_)), busy_(std::move(other.busy_)) {
  other.busy_.reset();
}

RepositoryLease& RepositoryLease::operator=(RepositoryLease&& other) noexcept {
  if (this != &other) {
    release();
    repository_id_ = std::move(other.repository_id_);
    busy_ = std::move(other.busy_);
    other.busy_.reset();
  }
  return *this;
}

void RepositoryLease::release() {
  if (!busy_) return;
  busy_->erase(repository_id_);
  busy_.reset();
}

Result<RepositoryLease> OperationOrchestrator::acquire_repository_lease(
    std::string_view repository_id) {
  std::string id(repository_id);
  if (!busy_->insert(id)) return operation_in_flight_error(id);
  return RepositoryLease(std::move(id), busy_);
}

}  // namespace vnt::orchestrator
