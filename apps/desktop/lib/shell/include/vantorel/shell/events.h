// Events from the back end to the page: the shell's core event sink, the framework emitter it
// talks to, and the payload of "provisioning-progress".
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-core/events.h"
#include "vantorel/git-domain/error.h"
#include "vantorel/git-domain/records.h"

namespace vnt::shell {

// The window framework's emitter. An empty target broadcasts to every window; otherwise only
// windows with that label receive the event. Returns the framework's error text on failure.
class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  virtual std::optional<std::string> emit(std::string_view target, std::string_view event,
                                          std::string payload_json) = 0;
};

// One repository a discover job found.
struct DiscoveredRepositoryEntry {
  std::string path;
  std::string name;
  bool is_bare = false;
  bool already_added = false;
  friend bool operator==(const DiscoveredRepositoryEntry&,
                         const DiscoveredRepositoryEntry&) = default;
};

// The progress of one clone or discover job.
struct ProvisioningProgress {
  std::string job_id;
  std::string kind;   // "clone" or "discover"
  std::string state;  // "running", "succeeded", "failed" or "cancelled"
  std::optional<std::string> phase;
  std::optional<std::uint32_t> percent;
  std::optional<std::string> message;
  std::optional<std::vector<DiscoveredRepositoryEntry>> found;
  std::optional<VntError> error;
  std::optional<Repository> repository;
};

// The payload texts, compact, keys in declaration order, absent optionals left out.
std::string repository_changed_json(const core::RepositoryChanged& event);
std::string notification_json(const core::Notification& event);
std::string operation_progress_json(const orchestrator::OperationProgress& event);
std::string provisioning_progress_json(const ProvisioningProgress& progress);

// The most early notifications kept before the page listens; older ones are dropped.
inline constexpr std::size_t kEarlyNotificationLimit = 64;

// The shell's CoreEventSink. Every event goes to every window; a failed delivery is logged as
// a warning and goes no further. Notifications that arrive before the page can listen (the
// start-up trims and sweeps) are held, at most kEarlyNotificationLimit, until
// release_early_notifications, and then sent in order. Thread-safe.
class ShellEventSink final : public core::CoreEventSink {
 public:
  explicit ShellEventSink(std::shared_ptr<EventEmitter> app);

  void emit(const core::CoreEvent& event) override;
  void emit_provisioning_progress(const ProvisioningProgress& progress);

  // Sends the held notifications in order and delivers later ones at once; logs one warning
  // "{} early notifications were dropped" when the limit dropped some. Only the first call
  // does anything.
  void release_early_notifications();

 private:
  void deliver(std::string_view event, std::string payload);

  std::shared_ptr<EventEmitter> app_;
  std::mutex mutex_;
  bool released_ = false;
  std::deque<std::string> early_;
  std::size_t dropped_ = 0;
};

}  // namespace vnt::shell
