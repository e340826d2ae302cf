// Bringing repositories into the catalogue from outside: the clone and discovery jobs with
// their registry and progress events, repository creation, and the readers of Git's
// progress lines that the jobs and the fetch command share.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::core {

// -- Requests -----------------------------------------------------------------------------

struct CloneJobRequest {
  std::string url;
  std::string parent_directory;
  std::optional<std::string> directory_name;
  std::optional<std::uint32_t> depth;
  bool partial = false;
  bool sparse = false;
  bool submodules = false;
  std::vector<std::string> sparse_paths;
  bool lfs = false;
};

struct CreateJobRequest {
  std::string parent_directory;
  std::string name;
  std::string initial_branch = "main";
  bool initial_commit = false;
  bool readme = false;
  std::optional<std::string> gitignore;
  std::optional<std::string> license;
  std::optional<std::string> copyright_holder;
};

struct DiscoverJobRequest {
  std::string root;
  std::optional<std::uint64_t> max_depth;
  std::optional<std::uint64_t> max_results;
};

// -- Progress events ----------------------------------------------------------------------

struct DiscoveredRepository {
  std::string path;
  std::string name;
  bool is_bare = false;
  bool already_added = false;

  friend bool operator==(const DiscoveredRepository&, const DiscoveredRepository&) = default;
};

enum class ProvisioningKind { Clone, Discover };
enum class ProvisioningState { Running, Succeeded, Failed, Cancelled };
// "clone", "discover".
std::string_view provisioning_kind_name(ProvisioningKind kind);
// "running", "succeeded", "failed", "cancelled".
std::string_view provisioning_state_name(ProvisioningState state);

// The payload of "provisioning-progress"; absent optional members are left out.
struct ProvisioningProgress {
  std::string job_id;
  ProvisioningKind kind = ProvisioningKind::Clone;
  ProvisioningState state = ProvisioningState::Running;
  std::optional<std::string> phase;
  std::optional<std::uint32_t> percent;
  std::optional<std::string> message;
  std::optional<std::vector<DiscoveredRepository>> found;
  std::optional<VntError> error;
  std::optional<Repository> repository;

  friend bool operator==(const ProvisioningProgress&, const ProvisioningProgress&) = default;
};

// -- Job registry -------------------------------------------------------------------------

class ProvisioningJobs;

// What a job thread holds; releasing it removes the id from the registry.
class ProvisioningJob {
 public:
  ProvisioningJob(std::string id, std::shared_ptr<ProvisioningJobs> registry,
                  std::shared_ptr<std::atomic<bool>> cancel);
  ProvisioningJob(ProvisioningJob&& other) noexcept;
  ProvisioningJob& operator=(ProvisioningJob&&) = delete;
  ProvisioningJob(const ProvisioningJob&) = delete;
  ~ProvisioningJob();

  const std::string& id() const { return id_; }
  const std::atomic<bool>& cancel_flag() const { return *cancel_; }
  bool cancelled() const { return cancel_->load(); }

 private:
  std::string id_;
  std::shared_ptr<ProvisioningJobs> registry_;
  std::shared_ptr<std::atomic<bool>> cancel_;
};

// Job ids and their cancel flags. The lock is held only for the map operation. When the map
// cannot take an entry, `register_job` still hands out a handle whose fresh flag is stored
// nowhere (that job cannot be cancelled); no error is reported.
class ProvisioningJobs : public std::enable_shared_from_this<ProvisioningJobs> {
 public:
  ProvisioningJob register_job(const std::string& job_id);
  // True only for a registered id, whose flag is then set.
  bool cancel(std::string_view job_id);
  void remove(std::string_view job_id);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<std::atomic<bool>>> flags_;
};

namespace provisioning {

// "job-" and a fresh UUID v4.
std::string new_job_id();

// -- Git progress lines -------------------------------------------------------------------

// The phase a clone output line belongs to, by the first needle found in it.
std::optional<std::string> clone_phase_label(std::string_view line);
// The digits just before the first "%" of the line, when 0 to 100.
std::optional<std::uint32_t> progress_percent(std::string_view line);
// One fetch output line as the fetch's "executing" progress (percent without an upper bound).
orchestrator::OperationProgress fetch_progress(const std::string& operation_id,
                                               std::string_view line);

// -- Folders ------------------------------------------------------------------------------

// "~" and "~/…" from HOME (else USERPROFILE); anything else trimmed only.
std::filesystem::path expand_home_dir(std::string_view text);
// A folder that is no link passes; access denied is VNT-REPO-DISCOVERY-0006; anything else
// is an invalid request with `message`.
Result<void> require_existing_folder(const std::filesystem::path& path, std::string_view message);
// The expanded, checked parent folder, canonical where that can be had.
Result<std::filesystem::path> resolve_parent_folder(std::string_view text);
Result<void> validate_folder_name(std::string_view name);
Result<std::string> folder_name_from_url(std::string_view url);
// Creates exactly one folder.
Result<std::filesystem::path> create_destination_folder(const std::filesystem::path& path);

// -- Clone --------------------------------------------------------------------------------

// The checks a clone command makes before any job exists; answers the destination path.
Result<std::filesystem::path> prepare_clone_destination(const CloneJobRequest& request);

using ProgressReporter = std::function<void(std::optional<std::string> phase,
                                            std::optional<std::uint32_t> percent,
                                            std::optional<std::string> message)>;

// Clones into a new folder and answers its path; every failure after the folder was made
// removes it again.
Result<std::filesystem::path> clone_repository(const std::filesystem::path& git_program,
                                               const CloneJobRequest& request,
                                               const std::atomic<bool>& cancel,
                                               const ProgressReporter& report);

// -- Creation -----------------------------------------------------------------------------

using StarterFiles = std::vector<std::pair<std::string, std::string>>;

// Now, from the system clock.
std::int64_t system_unix_seconds();
// The calendar year in UTC of a Unix time, in decimal.
std::string utc_year(std::int64_t unix_seconds);

Result<StarterFiles> starter_files(std::string_view folder_name, bool readme,
                                   const std::optional<std::string>& gitignore,
                                   const std::optional<std::string>& license,
                                   std::string_view year, std::string_view holder);

// Makes the new repository folder and answers its path; `unix_seconds` gives the licence
// year. Every failure after the folder was made removes it again.
Result<std::filesystem::path> create_repository(const std::filesystem::path& git_program,
                                                const CreateJobRequest& request,
                                                std::int64_t unix_seconds);

// -- Discovery ----------------------------------------------------------------------------

struct DiscoveryLimits {
  std::uint64_t max_depth = 6;
  std::uint64_t max_results = 500;
};
DiscoveryLimits discovery_limits(const DiscoverJobRequest& request);

using DiscoveryReporter = std::function<void(DiscoveredRepository found)>;

// Scans the request's root; each find is marked alreadyAdded when one of `catalogued`
// names the same folder.
Result<discovery::open::ScanOutcome> discover_repositories(
    const DiscoverJobRequest& request, const std::vector<std::string>& catalogued,
    const std::atomic<bool>& cancel, const DiscoveryReporter& report);

// Up to two sentences: the folders that could not be read, and an early stop.
std::optional<std::string> discovery_summary(const discovery::open::ScanOutcome& outcome);

// Removes a folder made for a new repository unless dismissed (failures ignored).
class FolderCleanup {
 public:
  explicit FolderCleanup(std::filesystem::path folder) : folder_(std::move(folder)) {}
  FolderCleanup(const FolderCleanup&) = delete;
  FolderCleanup& operator=(const FolderCleanup&) = delete;
  ~FolderCleanup();
  void dismiss() { folder_.clear(); }

 private:
  std::filesystem::path folder_;
};

}  // namespace provisioning
}  // namespace vnt::core
