// Starting, marking and ending a bisect. Git's bisect checks out the commits to test, so
// every command that moves HEAD runs under the repository lease; each leaves one flight event.
#include <string>
#include <vector>

#include "bisect/bisect_log.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/git-native-adapter/write.h"
#include "vantorel/history-tools/history-tools.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace vnt::history_tools::bisect {
namespace {

namespace gitops = orchestrator::gitops;

std::string short_text(std::string_view text) { return std::string(text.substr(0, 7)); }

// Git's bisect helper starts the repository's hooks (reference-transaction, post-checkout)
// whatever the configuration says, so in Safe Mode no bisect command is run at all.
Result<void> refuse_in_safe_mode(const BisectContext& context) {
  if (!context.git.safe_mode) return Ok{};
  return VntError::from_texts(
      "VNT-OPERATION-0001", "Bisect is not available in Safe Mode.",
      "This repository is open in Safe Mode, and Git's bisect runs the repository's own hooks "
      "on every step, which Safe Mode never lets start. No bisect command was run.",
      "Your branches, working files and any bisect already under way are unchanged.",
      "Check the repository's hooks, rescan so that Safe Mode ends, then bisect again.");
}

}  // namespace

Result<BisectState> start(const BisectContext& context, std::string_view good,
                          std::string_view bad) {
  VNT_TRY_VOID(refuse_in_safe_mode(context));
  VNT_TRY(const orchestrator::RepositoryLease lease,
          context.orchestrator.acquire_repository_lease(context.repository_id));
  VNT_TRY_VOID(gitops::resolve_commit(context.git, good));
  VNT_TRY_VOID(gitops::resolve_commit(context.git, bad));
  VNT_TRY(const std::filesystem::path log_path, bisect_log_path(context.git));
  const bool bisecting_before = exists_as_file(log_path);

  VNT_TRY_VOID(git::ops::run_write(context.git, {"bisect", "start"}, git::checked_write()));
  // A start that fails part-way (a dirty tree refuses the first checkout) ends what it began,
  // so that the repository is not left bisecting.
  auto marked = git::ops::run_write(context.git, {"bisect", "bad", std::string(bad)}, git::checked_write());
  if (marked)
    marked = git::ops::run_write(context.git, {"bisect", "good", std::string(good)}, git::checked_write());
  if (!marked) {
    if (!bisecting_before) (void)git::ops::run_write(context.git, {"bisect", "reset"});
    return std::move(marked).error();
  }
  record_step(context,
              "git bisect start (good " + short_text(good) + ", bad " + short_text(bad) + ")");
  return run_step(context, git::lossy_utf8_string(marked->stdout_bytes));
}

Result<BisectState> mark(const BisectContext& context, BisectVerdict verdict) {
  VNT_TRY_VOID(refuse_in_safe_mode(context));
  VNT_TRY(const orchestrator::RepositoryLease lease,
          context.orchestrator.acquire_repository_lease(context.repository_id));
  VNT_TRY(const std::filesystem::path log_path, bisect_log_path(context.git));
  if (!exists_as_file(log_path)) return invalid_request_error("no bisect in progress");
  VNT_TRY(const std::optional<std::string> tested, gitops::rev_parse_verify(context.git, "HEAD"));

  const std::string word(bisect_verdict_text(verdict));
  VNT_TRY(const git::GitOutput marked, git::ops::run_write(context.git, {"bisect", word}));
  if (marked.exit_code != 0) {
    return git_command_failed_error("git bisect " + word, marked.exit_code, marked.stderr_text);
  }
  record_step(context, "git bisect " + word + " " + (tested ? short_text(*tested) : "(none)"));
  return run_step(context, git::lossy_utf8_string(marked.stdout_bytes));
}

Result<void> reset(const BisectContext& context) {
  VNT_TRY_VOID(refuse_in_safe_mode(context));
  VNT_TRY(const orchestrator::RepositoryLease lease,
          context.orchestrator.acquire_repository_lease(context.repository_id));
  VNT_TRY_VOID(git::ops::run_write(context.git, {"bisect", "reset"}, git::checked_write()));
  record_step(context, "git bisect reset");
  return {};
}

void record_step(const BisectContext& context, std::string_view command_text) {
  flight::FlightEvent event;
  event.id = flight::new_flight_event_id();
  event.repository_id = context.repository_id;
  event.timestamp = now_utc_text();
  event.origin = flight::FlightOrigin::Desktop;
  event.initiator = flight::FlightInitiator::App;
  event.attribution_confidence = flight::AttributionConfidence::Exact;
  event.type = flight::FlightEventType::Operation;
  event.operation_type = OperationType::Maintenance;
  event.title = "Bisect: " + std::string(command_text);
  event.attributed_command = git::redact_command_text(command_text);
  // A timeline entry that cannot be stored must not undo or fail a verdict Git accepted.
  (void)context.flight_recorder.record_external_event(event);
}

}  // namespace vnt::history_tools::bisect
