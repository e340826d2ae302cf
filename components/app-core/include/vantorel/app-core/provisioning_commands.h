// The provisioning room (src/provisioning): the clone and discovery jobs, repository
// creation, and the fetch with progress. The jobs' records, their registry and the readers of
// Git's progress lines are provisioning.h's.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "vantorel/app-core/provisioning.h"
#include "vantorel/app-core/room.h"

namespace vnt::core {

class Provisioning : Room {
 public:
  explicit Provisioning(const AppCore& core);

  // Checks the request and the destination, registers a job and starts its "vantorel-clone"
  // thread; answers the job id. The job reports "provisioning-progress" of kind "clone".
  Result<std::string> clone_repository_start(const CloneJobRequest& request) const;
  // Makes, initialises and catalogues a new repository; no job, no events.
  Result<Repository> create_repository(const CreateJobRequest& request) const;
  // Checks the root, reads the catalogue's folders and starts a "vantorel-discover" job.
  Result<std::string> discover_repositories_start(const DiscoverJobRequest& request) const;
  // True only for a registered job, whose cancel flag is then set.
  bool provisioning_cancel(std::string_view job_id) const;
  // Fetches with progress as "operation-progress"; after success refreshes the remotes and
  // emits RepositoryChanged.
  Result<void> repository_fetch(std::string_view repository_id) const;

 private:
  const store::AppStore& store_;
  const AppCoreOptions& options_;
  orchestrator::OperationOrchestrator* orchestrator_;
  const flight::FlightRecorder& flight_recorder_;
  std::shared_ptr<CoreEventSink> event_sink_;
  // The running clone and discovery jobs, each with its cancel flag; starts empty.
  std::shared_ptr<ProvisioningJobs> provisioning_jobs_ = std::make_shared<ProvisioningJobs>();
};

}  // namespace vnt::core
