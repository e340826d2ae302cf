/*
 * Lets one holder at a time work on a repository, by keeping the ids in use in a shared,
 * mutex-guarded set. Acquiring inserts the id first and then builds a RepositoryLease around it;
 * the lease's constructor does not insert, so it must only be given an id its caller has just
 * claimed. Destroying the lease removes the id again. Leases share ownership of the set, so it
 * outlives each of them.
 */
#include <chrono>
#include <utility>

#include "exec/deferred_work.h"

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-orchestrator/services.h"

namespace vnt::orchestrator {

// Testing and adding happen under one lock, so of two threads asking for the same id exactly one
// gets true. Calling contains first and then inserting could not replace the returned value, as
// the answer of contains may be outdated at once.
bool IdSet::insert(const std::string& id) {
  std::lock_guard lock(mutex_);
  return ids_.insert(id).second;
}

void IdSet::erase(const std::string& id) {
  std::lock_guard lock(mutex_);
  ids_.erase(id);
}

bool IdSet::contains(const std::string& id) const {
  std::lock_guard lock(mutex_);
  return ids_.contains(id);
}

RepositoryLease::RepositoryLease(std::string repository_id, std::shared_ptr<IdSet> busy)
    : repository_id_(std::move(repository_id)), busy_(std::move(busy)) {}

RepositoryLease::~RepositoryLease() { release(); }

RepositoryLease::RepositoryLease(RepositoryLease&& other) noexcept
    : repository_id_(std::move(other.repository_id_)), busy_(std::move(other.busy_)) {
  // Leaves the source without a set, so its destructor releases nothing and the id is erased once,
  // by the new owner.
  other.busy_.reset();
}

RepositoryLease& RepositoryLease::operator=(RepositoryLease&& other) noexcept {
  if (this != &other) {
    // The lease held so far is given up before the other is taken over; otherwise its id would
    // stay in the set with nobody left to erase it. The self-assignment test keeps a lease from
    // releasing itself here.
    release();
    repository_id_ = std::move(other.repository_id_);
    busy_ = std::move(other.busy_);
    other.busy_.reset();
  }
  return *this;
}

// The set pointer doubles as the "still held" flag. Dropping it after the erase makes a second
// call harmless, which matters because another holder may have claimed the same id by then.
void RepositoryLease::release() {
  if (!busy_) return;
  busy_->erase(repository_id_);
  busy_.reset();
}

Result<RepositoryLease> OperationOrchestrator::acquire_repository_lease(
    std::string_view repository_id) {
  return services().acquire_repository_lease(repository_id);
}

Result<RepositoryLease> ExecutionServices::acquire_repository_lease(
    std::string_view repository_id) const {
  // What an operation left for later holds the repository only until another asks for it:
  // that never waits longer than a refresh already under way takes to end.
  constexpr std::chrono::milliseconds kGiveWayBound = std::chrono::seconds(60);
  std::string id(repository_id);
  // A free id is taken at once. Otherwise deferred work is asked to give way, and the id must then
  // be inserted a second time: giving way only frees it, and another caller may claim it first. If
  // either step fails, the caller gets the in-flight error.
  if (!busy->insert(id) && !(deferred.take_back(id, kGiveWayBound) && busy->insert(id)))
    return operation_in_flight_error(id);
  return RepositoryLease(std::move(id), busy);
}

}  // namespace vnt::orchestrator
