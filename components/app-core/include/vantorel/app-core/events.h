// What the core reports to the user interface, through the sink the desktop shell gives it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vantorel/app-core/provisioning.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace vnt::core {

enum class RepositoryChangeReason { ExternalChange, OperationCompleted, Watcher };
// "external-change", "operation-completed", "watcher".
std::string_view repository_change_reason_name(RepositoryChangeReason reason);

struct RepositoryChanged {
  std::string repository_id;
  RepositoryChangeReason reason = RepositoryChangeReason::ExternalChange;
  // The operation whose end this is, so its caller can tell its own change from another's;
  // none for a change found outside the program.
  std::optional<std::string> operation_id;

  friend bool operator==(const RepositoryChanged&, const RepositoryChanged&) = default;
};

// The button of a notification: its caption and the action it takes ("nav:work:<id>").
struct NotificationAction {
  std::string label;
  std::string command;

  friend bool operator==(const NotificationAction&, const NotificationAction&) = default;
};

// What a notification is about, in the order of its wire names: "operation-in-progress",
// "operation-failed", "conflict-requires-input", "agent-requires-input", "provider-auth-expired",
// "pr-ci-state-changed", "repo-health-changed", "update-available", "recovery-retention-expiring".
enum class NotificationKind : std::uint8_t {
  OperationInProgress,
  OperationFailed,
  ConflictRequiresInput,
  AgentRequiresInput,
  ProviderAuthExpired,
  PrCiStateChanged,
  RepoHealthChanged,
  UpdateAvailable,
  RecoveryRetentionExpiring,
};

// A message for the user interface's notification list; never stored by the core.
struct Notification {
  std::string id;  // "ntf-" and a UUID
  NotificationKind kind = NotificationKind::OperationInProgress;
  std::string title;
  std::string body;
  std::string created_at;  // UTC timestamp text
  bool read = false;
  std::optional<std::string> repository_id;
  std::optional<NotificationAction> action;

  friend bool operator==(const Notification&, const Notification&) = default;
};

// The events of the core.
using CoreEvent = std::variant<RepositoryChanged, Notification, orchestrator::OperationProgress,
                               ProvisioningProgress>;

// Implemented by the shell. `emit` may be called from any thread, concurrently; delivery
// problems are the sink's own and never reach the core.
class CoreEventSink {
 public:
  virtual ~CoreEventSink() = default;
  virtual void emit(const CoreEvent& event) = 0;
};

// What the orchestrator reports, passed on through the shell's sink: progress unchanged, and
// a finished operation as a repository change with the reason "operation-completed".
class CoreOperationEvents final : public orchestrator::OperationEventSink {
 public:
  explicit CoreOperationEvents(std::shared_ptr<CoreEventSink> sink) : sink_(std::move(sink)) {}
  void progress(const orchestrator::OperationProgress& event) override;
  void repository_changed(const std::string& repository_id,
                          const std::string& operation_id) override;

 private:
  std::shared_ptr<CoreEventSink> sink_;
};

}  // namespace vnt::core
