// The record forms of the event payloads, kept out of the facade.
#pragma once

#include <tuple>

#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/provisioning_json.h"
#include "vantorel/git-domain/records_json.h"
#include "vantorel/json/json.h"
#include "vantorel/operation-journal/operation_model_json.h"
#include "vantorel/shell/envelope.h"
#include "vantorel/shell/events.h"

// The texts name no enumerator, so they are matched by position: a reason added or moved in the
// enum needs the same change here, or events carry the wrong word.
template <>
struct vnt::json::Enum<vnt::core::RepositoryChangeReason> {
  static constexpr std::string_view texts[] = {"external-change", "operation-completed",
                                               "watcher"};
};

// The operation id is optional, so a change that no operation caused can still be reported.
template <>
struct vnt::json::Record<vnt::core::RepositoryChanged> {
  using T = vnt::core::RepositoryChanged;
  static constexpr std::string_view name = "RepositoryChanged";
  static constexpr auto fields =
      std::tuple{json::required("repositoryId", &T::repository_id),
                 json::required("reason", &T::reason),
                 json::optional("operationId", &T::operation_id)};
};

// This has to stand before the OperationProgress record, whose step field has this type: a
// specialization must be declared before its first use.
template <>
struct vnt::json::Record<vnt::orchestrator::ProgressStep> {
  using T = vnt::orchestrator::ProgressStep;
  static constexpr std::string_view name = "ProgressStep";
  static constexpr auto fields =
      std::tuple{json::required("sequence", &T::sequence), json::required("total", &T::total),
                 json::required("label", &T::label)};
};

// "status" is the journal's status text, as the executor reports it.
template <>
struct vnt::json::Record<vnt::orchestrator::OperationProgress> {
  using T = vnt::orchestrator::OperationProgress;
  static constexpr std::string_view name = "OperationProgress";
  // Only the id and the status are required, so an update may carry just a log line, or a
  // percentage without a step.
  static constexpr auto fields = std::tuple{
      json::required("operationId", &T::operation_id),
      json::required("status", &T::status),
      json::optional("percent", &T::percent),
      json::optional("phase", &T::phase),
      json::optional("step", &T::step),
      json::optional("logLine", &T::log_line)};
};

template <>
struct vnt::json::Enum<vnt::core::NotificationKind> {
  // Position ties each text to its kind here as well, so a new kind in the middle of the enum
  // shifts all later texts unless its own is inserted at the same place.
  static constexpr std::string_view texts[] = {
      "operation-in-progress", "operation-failed",    "conflict-requires-input",
      "agent-requires-input",  "provider-auth-expired", "pr-ci-state-changed",
      "repo-health-changed",   "update-available",    "recovery-retention-expiring"};
};

template <>
struct vnt::json::Record<vnt::core::NotificationAction> {
  using T = vnt::core::NotificationAction;
  static constexpr std::string_view name = "NotificationAction";
  static constexpr auto fields =
      std::tuple{json::required("label", &T::label), json::required("command", &T::command)};
};

// The kind and the action use the two specializations above, which therefore come first. The
// action is optional: a notification without one offers no command to run.
template <>
struct vnt::json::Record<vnt::core::Notification> {
  using T = vnt::core::Notification;
  static constexpr std::string_view name = "Notification";
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),
      json::required("kind", &T::kind),
      json::required("title", &T::title),
      json::required("body", &T::body),
      json::required("createdAt", &T::created_at),
      json::required("read", &T::read),
      json::optional("repositoryId", &T::repository_id),
      json::optional("action", &T::action)};
};

// Written only: the streamed envelope. Nothing reads an error back from an event.
template <>
struct vnt::json::Codec<vnt::VntError> {
  // Lets an error sit inside a streamed event in the envelope form that CommandErrorEnvelope
  // writes.
  static void write(Writer& w, const vnt::VntError& error) {
    vnt::shell::CommandErrorEnvelope::write(error, w);
  }
  // The reader is marked as failed before false is returned, so the refusal carries a message; the
  // error passed in is left untouched.
  static bool read(Reader& r, vnt::VntError&) {
    r.fail("an error envelope is not read back");
    return false;
  }
};

