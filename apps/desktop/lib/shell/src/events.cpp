/*
 * Turns core events and provisioning progress into JSON payloads and hands them to the emitter
 * under fixed event names. Repository changes and operation progress go straight out, while
 * notifications wait in a bounded queue until release_early_notifications is called and go
 * straight out from then on. Each path ends in deliver, which turns a failed emission into a log
 * warning instead of passing it back to the source of the event. The mutex guards the queue, the
 * drop count and the released flag, and is not held while the emitter runs.
 */
#include "vantorel/shell/events.h"

#include <string>
#include <type_traits>
#include <utility>

#include "event_json.h"
#include "vantorel/log/log.h"

namespace vnt::shell {
namespace {

constexpr std::string_view kTarget = "vantorel_desktop_lib";

// Payloads start in a small buffer that grows as needed, as command results do.
template <class T>
std::string payload_of(const T& record) {
  json::Writer writer;
  writer.text().reserve(128);
  json::Codec<T>::write(writer, record);
  return writer.take();
}

}  // namespace

std::string repository_changed_json(const core::RepositoryChanged& event) {
  return payload_of(event);
}
std::string notification_json(const core::Notification& event) { return payload_of(event); }
std::string operation_progress_json(const orchestrator::OperationProgress& event) {
  return payload_of(event);
}
std::string provisioning_progress_json(const ProvisioningProgress& progress) {
  return payload_of(progress);
}

ShellEventSink::ShellEventSink(std::shared_ptr<EventEmitter> app) : app_(std::move(app)) {}

void ShellEventSink::deliver(std::string_view event, std::string payload) {
  std::optional<std::string> failure;
  try {
    // A failure can come back as text or as an exception; both end in the one warning below.
    failure = app_->emit("", event, std::move(payload));
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure) {
    log::warn(kTarget, "failed to emit " + std::string(event) + ": " + *failure,
              {{"error", *failure}});
  }
}

void ShellEventSink::emit(const core::CoreEvent& event) {
  if (const auto* changed = std::get_if<core::RepositoryChanged>(&event)) {
    deliver("repository-changed", repository_changed_json(*changed));
    return;
  }
  if (const auto* progress = std::get_if<orchestrator::OperationProgress>(&event)) {
    deliver("operation-progress", operation_progress_json(*progress));
    return;
  }
  // std::get throws std::bad_variant_access for any other alternative, so a new kind of event
  // needs its own branch above this line.
  const auto& notification = std::get<core::Notification>(event);
  std::string payload = notification_json(notification);
  {
    std::lock_guard lock(mutex_);
    if (!released_) {
      // A full queue gives up its oldest payload. Were the limit 3, a fourth notification would
      // push out the first and count one drop.
      if (early_.size() == kEarlyNotificationLimit) {
        early_.pop_front();
        ++dropped_;
      }
      early_.push_back(std::move(payload));
      return;
    }
  }
  deliver("notification", std::move(payload));
}

void ShellEventSink::emit_provisioning_progress(const ProvisioningProgress& progress) {
  deliver("provisioning-progress", provisioning_progress_json(progress));
}

void ShellEventSink::release_early_notifications() {
  std::deque<std::string> held;
  std::size_t dropped = 0;
  {
    std::lock_guard lock(mutex_);
    if (released_) return;
    // Setting the flag and taking the queue under one lock means a notification is either in held
    // or sees released_ and goes out directly, so none is stranded. A second call returns above
    // without sending.
    released_ = true;
    held.swap(early_);
    dropped = std::exchange(dropped_, 0);
  }
  if (dropped > 0)
    log::warn(kTarget, std::to_string(dropped) + " early notifications were dropped");
  // A notification emitted while these go out may overtake them; events carry no order
  // across threads anyway.
  for (std::string& payload : held) deliver("notification", std::move(payload));
}

}  // namespace vnt::shell
