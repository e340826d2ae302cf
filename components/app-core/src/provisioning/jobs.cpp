// The provisioning commands of the core: starting clone and discovery jobs on threads of
// their own, cancelling them, creating a repository, and fetching with progress.
#include "vantorel/app-core/provisioning_commands.h"

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/events.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-engine/git-engine.h"
#include "vantorel/log/log.h"
#include "vantorel/repo-discovery/repo-discovery.h"
#include "vantorel/watcher/watcher.h"

namespace fs = std::filesystem;

namespace vnt::core {
namespace {

// Runs clone and discovery as background jobs, and creation and fetch on the caller's thread. A
// start command does its early checks first and returns their errors directly; after that it
// answers with a job id, and later results arrive as events through the sink. A job sends Running
// events while it works and then one last event with its final state. Its registration lives in
// the ProvisioningJob that the thread owns, so the id can be cancelled until the job ends. Clone
// and creation both hold a cleanup guard until the folder is in the catalogue.
constexpr std::size_t kDiscoveryBatch = 10;

// Catching here matters because jobs run on detached threads, where an exception that leaves the
// thread function ends the whole process.
void send(CoreEventSink& sink, ProvisioningProgress event) {
  try {
    sink.emit(CoreEvent{std::move(event)});
  } catch (const std::exception& error) {
    // Delivery is the sink's concern; the job goes on.
    log::warn("app_core", "a provisioning event was not delivered", {{"error", error.what()}});
  }
}

ProvisioningProgress event_of(const ProvisioningJob& job, ProvisioningKind kind,
                              ProvisioningState state) {
  ProvisioningProgress event;
  event.job_id = job.id();
  event.kind = kind;
  event.state = state;
  return event;
}

// Registers a job and runs `body(job)` on a detached thread of that name; the job id is the
// answer. A thread that cannot start leaves no job behind.
template <class Body>
Result<std::string> start_job(ProvisioningJobs& jobs, std::string_view thread_name,
                              std::string_view what, Body body) {
  // Kept apart from the job, which is moved into the thread and may already be gone when the id is
  // returned.
  const std::string job_id = provisioning::new_job_id();
  ProvisioningJob job = jobs.register_job(job_id);
  try {
    // The closure owns the job, so its destructor unregisters the id once the closure is destroyed
    // after the body. If the thread cannot start, destroying the closure does the same.
    std::thread thread([job = std::move(job), body = std::move(body),
                        name = std::string(thread_name)]() mutable {
      watcher::set_current_thread_name(name);
      body(job);
    });
    // Nobody joins this thread, so a body must own whatever it uses after the start command has
    // returned.
    thread.detach();
  } catch (const std::system_error& error) {
    return store_error("cannot start the " + std::string(what) + ": " + error.what());
  }
  return job_id;
}

Result<Repository> catalogue_folder(const store::AppStore& store, const fs::path& git,
                                    const fs::path& folder) {
  VNT_TRY(discovery::open::OpenedRepository opened,
          discovery::open::open_repository_folder(git, folder));
  return discovery::catalogue::insert_repository(store, opened);
}

}  // namespace

// A missing Git program or a refused destination is answered here, before a job exists; failures
// of the clone itself arrive in the last event.
Result<std::string> Provisioning::clone_repository_start(const CloneJobRequest& request) const {
  VNT_TRY(fs::path git, required_git_path());
  VNT_TRY_VOID(provisioning::prepare_clone_destination(request));
  // The body captures copies of the request, Git path, sink and store rather than this object or
  // the caller's reference, because it runs on after this call returns.
  return start_job(
      *provisioning_jobs_, "vantorel-clone", "clone",
      [request, git, sink = event_sink_, store = store_](ProvisioningJob& job) {
        const auto report = [&](std::optional<std::string> phase,
                                std::optional<std::uint32_t> percent,
                                std::optional<std::string> message) {
          ProvisioningProgress event =
              event_of(job, ProvisioningKind::Clone, ProvisioningState::Running);
          event.phase = std::move(phase);
          event.percent = percent;
          event.message = std::move(message);
          send(*sink, std::move(event));
        };
        Result<fs::path> cloned =
            provisioning::clone_repository(git, request, job.cancel_flag(), report);

        // Starts as Failed, so a branch only has to name a different outcome or fill in the error;
        // all of them meet at the single send below.
        ProvisioningProgress last = event_of(job, ProvisioningKind::Clone, ProvisioningState::Failed);
        if (cloned) {
          // Covers the step between a finished clone and its catalogue entry: if storing fails,
          // the cloned folder is removed and the job reports Failed.
          provisioning::FolderCleanup cleanup(*cloned);
          Result<Repository> stored = catalogue_folder(store, git, *cloned);
          if (stored) {
            cleanup.dismiss();
            last.state = ProvisioningState::Succeeded;
            last.percent = 100;
            last.repository = std::move(*stored);
          } else {
            last.error = stored.error();
          }
        } else if (cloned.error().code == "VNT-OPERATION-0010") {
          // This error code alone is reported as a cancellation, and the event then carries no
          // error.
          last.state = ProvisioningState::Cancelled;
        } else {
          last.error = cloned.error();
        }
        send(*sink, std::move(last));
      });
}

Result<Repository> Provisioning::create_repository(const CreateJobRequest& request) const {
  VNT_TRY(fs::path git, required_git_path());
  VNT_TRY(fs::path folder, provisioning::create_repository(git, request, options_.clock()));
  // The inner function has dismissed its own guard by now, so this one takes over until the entry
  // is stored. A catalogue failure therefore removes the new repository too.
  provisioning::FolderCleanup cleanup(folder);
  VNT_TRY(Repository stored, catalogue_folder(store_, git, folder));
  cleanup.dismiss();
  return stored;
}

Result<std::string> Provisioning::discover_repositories_start(
    const DiscoverJobRequest& request) const {
  // Expanded the same way as the job does later, so the folder checked here is the one that will
  // be scanned.
  const fs::path root = provisioning::expand_home_dir(request.root);
  const std::string refusal = "\"" + root.string() + "\" is not a folder that can be scanned";
  VNT_TRY_VOID(provisioning::require_existing_folder(root, refusal));
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(root, ec);
  if (ec == std::errc::permission_denied) return folder_access_refused_error(root.string());
  if (ec || status.type() != fs::file_type::directory) return invalid_request_error(refusal);

  // Read once before the job starts: a repository catalogued while the scan runs is still reported
  // as not yet added.
  VNT_TRY(std::vector<Repository> entries, discovery::catalogue::list_repositories(store_));
  std::vector<std::string> catalogued;
  catalogued.reserve(entries.size());
  for (const Repository& entry : entries) catalogued.push_back(entry.path_alias);

  return start_job(
      *provisioning_jobs_, "vantorel-discover", "scan",
      [request, catalogued = std::move(catalogued), sink = event_sink_](ProvisioningJob& job) {
        std::vector<DiscoveredRepository> batch;
        const auto report = [&](DiscoveredRepository found) {
          batch.push_back(std::move(found));
          // Hits go out ten at a time, and the rest travel with the last event. A scan that finds
          // 23 sends two Running events of 10 and a final one of 3.
          if (batch.size() < kDiscoveryBatch) return;
          ProvisioningProgress event =
              event_of(job, ProvisioningKind::Discover, ProvisioningState::Running);
          event.found = std::move(batch);
          // A moved-from vector has no guaranteed content, so it is cleared before it is filled
          // again.
          batch.clear();
          send(*sink, std::move(event));
        };
        const auto outcome =
            provisioning::discover_repositories(request, catalogued, job.cancel_flag(), report);

        ProvisioningProgress last =
            event_of(job, ProvisioningKind::Discover, ProvisioningState::Failed);
        if (outcome) {
          last.state = outcome->cancelled ? ProvisioningState::Cancelled
                                          : ProvisioningState::Succeeded;
          // The phase field carries the summary sentence here, and stays empty when there is
          // nothing to tell.
          last.phase = provisioning::discovery_summary(*outcome);
          last.found = std::move(batch);
        } else {
          last.error = outcome.error();
        }
        send(*sink, std::move(last));
      });
}

// True means the request was recorded, not that the job has stopped; its last event tells how it
// ended.
bool Provisioning::provisioning_cancel(std::string_view job_id) const {
  return provisioning_jobs_->cancel(job_id);
}

Result<void> Provisioning::repository_fetch(std::string_view repository_id) const {
  // An unknown repository returns here, before the lease is taken and before any progress is sent.
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  // The program's own write, one at a time with the operations: the remote-tracking branches
  // it moves are no outside change for the watcher to report.
  VNT_TRY(const orchestrator::RepositoryLease lease,
          orchestrator_->acquire_repository_lease(repository_id));
  // Names the progress stream only; the journal never sees a fetch.
  const std::string operation_id = crypto::uuid_v4();
  const auto progress = [&](OperationStatus status, std::uint32_t percent) {
    orchestrator::OperationProgress event;
    event.operation_id = operation_id;
    event.status = status;
    event.percent = percent;
    event.phase = "fetch";
    event_sink_->emit(CoreEvent{std::move(event)});
  };

  progress(OperationStatus::Executing, 0);
  // Called at once so that the own-work scope ends with the fetch itself, before the final
  // progress event. The lease lasts longer, to the end of the function, and so also covers the
  // refresh of the remotes.
  Result<void> fetched = [&] {
    const flight::OwnWorkScope own_work(&flight_recorder_, resolved.context,
                                        std::string(repository_id), "a fetch");
    return engine::fetch(resolved.context, [&](const std::string& line) {
      event_sink_->emit(CoreEvent{provisioning::fetch_progress(operation_id, line)});
    });
  }();
  // A failed fetch also ends at 100; the status, not the percentage, tells the two apart.
  progress(fetched ? OperationStatus::Succeeded : OperationStatus::Failed, 100);
  if (!fetched) return fetched.error();

  // The fetch succeeded; a refresh that fails only leaves the stored remotes as they were.
  if (auto refreshed = core_.repositories().refresh_catalogue_remotes(repository_id); !refreshed)
    log::warn("app_core",
              "catalogue remotes not refreshed after a fetch: " + refreshed.error().fmt_display(),
              {{"repository", repository_id}});
  // Sent only after a successful fetch, whether or not the remotes could be refreshed.
  emit_repository_changed(repository_id, operation_id);
  return Ok{};
}

}  // namespace vnt::core
