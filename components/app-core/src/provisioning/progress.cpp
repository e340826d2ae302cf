// Reading Git's progress lines and the job registry that the clone and discovery jobs share.
#include <array>
#include <charconv>
#include <utility>

#include "vantorel/app-core/provisioning.h"
#include "vantorel/base/text.h"
#include "vantorel/crypto/crypto.h"

namespace vnt::core {

// Gives jobs their names and cancel flags and turns Git's progress text into phases and
// percentages. The registry and each job share one atomic flag: cancelling sets it through the
// registry's map under the lock, while the job reads it through its own pointer. A job removes its
// map entry when it is destroyed. The text readers keep no state and judge each line by itself.
std::string_view provisioning_kind_name(ProvisioningKind kind) {
  return kind == ProvisioningKind::Clone ? "clone" : "discover";
}

std::string_view provisioning_state_name(ProvisioningState state) {
  switch (state) {
    case ProvisioningState::Running: return "running";
    case ProvisioningState::Succeeded: return "succeeded";
    case ProvisioningState::Failed: return "failed";
    case ProvisioningState::Cancelled: return "cancelled";
  }
  // Reached only by a value that the switch does not name; leaving out a default lets compilers
  // warn about an enumerator that is not handled.
  return "running";
}

ProvisioningJob::ProvisioningJob(std::string id, std::shared_ptr<ProvisioningJobs> registry,
                                 std::shared_ptr<std::atomic<bool>> cancel)
    : id_(std::move(id)), registry_(std::move(registry)), cancel_(std::move(cancel)) {}

ProvisioningJob::ProvisioningJob(ProvisioningJob&& other) noexcept
    : id_(std::move(other.id_)),
      registry_(std::move(other.registry_)),
      cancel_(std::move(other.cancel_)) {
  // Only one of the two may hold the registry. Otherwise the destructor of the moved-from job
  // could unregister an id whose job is still running.
  other.registry_.reset();
}

ProvisioningJob::~ProvisioningJob() {
  if (registry_) registry_->remove(id_);
}

// The registry must itself be owned by a shared pointer, as shared_from_this requires. The job
// then keeps it alive until it has unregistered.
ProvisioningJob ProvisioningJobs::register_job(const std::string& job_id) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  try {
    std::lock_guard lock(mutex_);
    flags_[job_id] = flag;
  } catch (...) {
    // The job still runs; it only cannot be cancelled.
  }
  return ProvisioningJob(job_id, shared_from_this(), std::move(flag));
}

// An unknown id and a job that has already ended both give false, since ended jobs are no longer
// in the map.
bool ProvisioningJobs::cancel(std::string_view job_id) {
  try {
    std::lock_guard lock(mutex_);
    const auto it = flags_.find(std::string(job_id));
    if (it == flags_.end()) return false;
    it->second->store(true);
    return true;
  } catch (...) {
    return false;
  }
}

// Runs from a destructor, so nothing may be thrown from here; erasing an id that is not in the map
// does nothing.
void ProvisioningJobs::remove(std::string_view job_id) {
  try {
    std::lock_guard lock(mutex_);
    flags_.erase(std::string(job_id));
  } catch (...) {
  }
}

namespace provisioning {
namespace {

// The digit run just before the first "%", read as a 32-bit number.
std::optional<std::uint32_t> digits_before_percent(std::string_view line) {
  // For "Receiving objects:  42% (420/1000)" the scan walks back from the mark over "42" and stops
  // at the space.
  const std::size_t mark = line.find('%');
  if (mark == std::string_view::npos) return std::nullopt;
  std::size_t start = mark;
  while (start > 0 && line[start - 1] >= '0' && line[start - 1] <= '9') --start;
  if (start == mark) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(line.data() + start, line.data() + mark, value);
  // A run too long for 32 bits, such as 4294967296, counts as no number instead of wrapping round
  // to 0.
  if (ec != std::errc{} || end != line.data() + mark) return std::nullopt;
  return value;
}

}  // namespace

std::string new_job_id() { return "job-" + crypto::uuid_v4(); }

std::optional<std::string> clone_phase_label(std::string_view line) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kPhases = {{
      {"counting objects", "Counting objects"},
      {"compressing objects", "Compressing objects"},
      {"receiving objects", "Receiving objects"},
      {"resolving deltas", "Resolving deltas"},
      {"updating files", "Checking out files"},
      {"filtering content", "Fetching large files"},
  }};
  // Lowercased once so that matching ignores case; the label shown comes from the table, not from
  // Git's line, so "Updating files" reads "Checking out files".
  const std::string lowered = text::ascii_lowercase(line);
  for (const auto& [needle, label] : kPhases) {
    if (lowered.find(needle) != std::string::npos) return std::string(label);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> progress_percent(std::string_view line) {
  const auto value = digits_before_percent(line);
  // A value above 100 is dropped, not lowered to 100: "250%" gives no percentage.
  if (!value || *value > 100) return std::nullopt;
  return value;
}

orchestrator::OperationProgress fetch_progress(const std::string& operation_id,
                                               std::string_view line) {
  const std::string lowered = text::ascii_lowercase(line);
  const auto has = [&lowered](std::string_view needle) {
    return lowered.find(needle) != std::string::npos;
  };
  std::string phase = "fetch";
  // The order decides: "remote: Counting objects: 10%" also contains "remote:", so that test comes
  // last and the line counts as "counting".
  if (has("counting") || has("compressing")) {
    phase = "counting";
  } else if (has("receiving")) {
    phase = "receiving";
  } else if (has("resolving")) {
    phase = "resolving";
  } else if (has("remote:")) {
    phase = "remote";
  }
  orchestrator::OperationProgress event;
  event.operation_id = operation_id;
  event.status = OperationStatus::Executing;
  event.percent = digits_before_percent(line);
  event.phase = std::move(phase);
  // The whole line goes along unchanged, so text that matches no phase still reaches the receiver
  // under "fetch".
  event.log_line = std::string(line);
  return event;
}

}  // namespace provisioning
}  // namespace vnt::core
