// Events from the back end to the page: the shell's core event sink, the framework emitter it
// talks to, and the payload writers of the core's events.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/events.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::shell {

// The window framework's emitter. An empty target broadcasts to every window; otherwise only
// windows with that label receive the event. Returns the framework's error text on failure.
class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  virtual std::optional<std::string> emit(std::string_view target, std::string_view event,
                                          std::string payload_json) = 0;
};

// The core's job progress, written as the "provisioning-progress" payload.
using core::DiscoveredRepository;
using core::ProvisioningProgress;

// The payload texts, compact, keys in declaration order, absent optionals left out.
std::string repository_changed_json(const core::RepositoryChanged& event);
std::string notification_json(const core::Notification& event);
std::string provisioning_progress_json(const ProvisioningProgress& progress);
std::string operation_progress_json(const orchestrator::OperationProgress& progress);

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
