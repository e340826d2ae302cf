/*
 * Takes a page's call from its command name to a single reply. `Dispatcher::invoke` looks the name
 * up in a static table, runs the few rows marked `place` on the calling thread and moves the
 * others into a pool task; an unknown name is answered with a failure text. The reply channel
 * travels inside the call, so whoever holds the call last also settles it: a channel destroyed
 * while still unanswered sends a failure by itself. Calls on different threads share one
 * `ShellState`, whose slots are guarded by a mutex and keep the first value registered.
 */
#include "vantorel/shell/dispatch.h"

#include <chrono>
#include <exception>
#include <string>
#include <utility>

#include "entry/app.h"
#include "entry/assistant.h"
#include "entry/catalogue.h"
#include "entry/cloud.h"
#include "entry/open_in.h"
#include "entry/settings.h"
#include "entry/sharing.h"
#include "entry/commit.h"
#include "entry/doctor.h"
#include "entry/explain.h"
#include "entry/history.h"
#include "entry/history_tools.h"
#include "entry/media.h"
#include "entry/operations.h"
#include "entry/providers.h"
#include "entry/provisioning.h"
#include "entry/updates.h"
#include "entry/views.h"
#include "entry/recovery.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace vnt::shell {

// `failure` takes its argument as finished JSON and `envelope_head` puts it unescaped into the
// envelope, so plain text has to be quoted first. The text no "x" becomes "no \"x\"", with the
// outer quotation marks as part of the reply.
CommandReply CommandReply::failure_text(std::string_view text) {
  return failure(json::quote(text));
}

namespace {
// Ours: the answer of a call whose entry point ended without one (it threw, or lost the
// channel), so that the page's call still settles.
std::string unanswered_text(std::string_view command) {
  // For `core_ping` this reads: the command `core_ping` ended without answering. Used both by the
  // channel when it is dropped and by `run_entry` when an entry point throws, so the page sees the
  // same text in both cases.
  return "the command `" + std::string(command) + "` ended without answering";
}
}  // namespace

// An empty `deliver` is accepted and makes a channel that counts as answered from the start:
// `answer` does nothing and the destructor stays silent, just as for a default-constructed one.
ReplyChannel::ReplyChannel(std::string command, Deliver deliver)
    : command_(std::move(command)), deliver_(std::move(deliver)) {}

// A moved-from `std::function` is not guaranteed to be empty, so it is set to null explicitly.
// Without that the source's destructor could take its call for unanswered and send a failure for a
// call that now belongs to this channel.
ReplyChannel::ReplyChannel(ReplyChannel&& other) noexcept
    : command_(std::move(other.command_)), deliver_(std::exchange(other.deliver_, nullptr)) {}

ReplyChannel& ReplyChannel::operator=(ReplyChannel&& other) noexcept {
  // Without this test, assigning a channel to itself would answer its own pending call with a
  // failure.
  if (this != &other) {
    // The channel being overwritten may still hold a call of its own. That call is settled first,
    // since its deliverer is replaced two lines below and could not be reached afterwards.
    if (deliver_) answer(CommandReply::failure_text(unanswered_text(command_)));
    command_ = std::move(other.command_);
    deliver_ = std::exchange(other.deliver_, nullptr);
  }
  return *this;
}

ReplyChannel::~ReplyChannel() {
  // Answered, moved-from and default-constructed channels have no deliverer left and send nothing,
  // so a call moved into a task is not answered by the object it came from.
  if (deliver_) answer(CommandReply::failure_text(unanswered_text(command_)));
}

void ReplyChannel::answer(CommandReply reply) {
  // The deliverer is taken out before it is called. The channel therefore already counts as
  // answered while the delivery runs, and neither a nested `answer` nor the destructor after a
  // failed delivery can send a second reply.
  Deliver deliver = std::exchange(deliver_, nullptr);
  if (!deliver) return;
  try {
    deliver(std::move(reply));
  } catch (const std::exception& e) {
    // A failed delivery is logged and not tried again. The exception must not travel further,
    // because `answer` also runs inside the destructor and the move assignment, both `noexcept`,
    // where it would end the process.
    log::warn("vantorel_desktop_lib", "failed to deliver a command reply",
              {{"command", command_}, {"error", e.what()}});
  }
}

void ShellState::manage_core(std::shared_ptr<core::AppCore> core) {
  std::lock_guard lock(mutex_);
  // The first non-null pointer wins and later ones are ignored. Registering null leaves the slot
  // open, so a later call can still fill it. The update service and the main window follow the
  // same rule.
  if (!core_) core_ = std::move(core);
}
void ShellState::manage_launch_clock(Clock::time_point started) {
  std::lock_guard lock(mutex_);
  // The optional itself records whether a time was registered, so any time point counts, even the
  // clock's zero.
  if (!launch_clock_) launch_clock_ = started;
}
void ShellState::manage_update_state(std::shared_ptr<UpdateService> updates) {
  std::lock_guard lock(mutex_);
  if (!updates_) updates_ = std::move(updates);
}
void ShellState::manage_main_window(std::shared_ptr<MainWindow> window) {
  std::lock_guard lock(mutex_);
  if (!main_window_) main_window_ = std::move(window);
}
std::shared_ptr<MainWindow> ShellState::main_window() const {
  std::lock_guard lock(mutex_);
  // Null is an ordinary answer here, so callers have to test for it before use.
  return main_window_;
}
std::shared_ptr<core::AppCore> ShellState::core() const {
  std::lock_guard lock(mutex_);
  // Returns a copy of the shared pointer made under the lock. The caller then uses the core
  // without holding the mutex and keeps it alive for as long as it needs; the result is null until
  // `manage_core` has been called.
  return core_;
}
std::optional<ShellState::Clock::time_point> ShellState::launch_clock() const {
  std::lock_guard lock(mutex_);
  return launch_clock_;
}
std::shared_ptr<UpdateService> ShellState::update_service() const {
  std::lock_guard lock(mutex_);
  // Null until registered, which is what `update_state_managed` tests.
  return updates_;
}

std::string state_not_managed(std::string_view field, std::string_view command) {
  // The views are copied into strings because `operator+` does not join a string with a view.
  // Field `a` on command `b` gives: state not managed for field `a` on command `b`, followed by
  // the fixed advice.
  return "state not managed for field `" + std::string(field) + "` on command `" +
         std::string(command) + "`. You must call `.manage()` before using this command";
}

std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

const std::vector<CommandRow>& command_table() {
  // Built once, on the first call, and constant afterwards; C++ makes that first initialization
  // thread-safe. `find_row` hands out pointers into this vector, which stay valid because it never
  // changes. Names must be unique, since the search stops at the first match. The four `place`
  // rows at the end run on the thread that dispatches them and hold it up while they run, so slow
  // work belongs in a `task` row.
  static const std::vector<CommandRow> table{
      {"ui_set_zoom", RunsIn::task, entry::ui_set_zoom},
      {"lfs_status", RunsIn::task, entry::lfs_status},
      {"diff_media", RunsIn::task, entry::diff_media},
      {"doctor_scan", RunsIn::task, entry::doctor_scan},
      {"doctor_findings", RunsIn::task, entry::doctor_findings},
      {"repair_recipe", RunsIn::task, entry::repair_recipe},
      {"repair_run", RunsIn::task, entry::repair_run},
      {"repair_runs_list", RunsIn::task, entry::repair_runs_list},
      {"doctor_export", RunsIn::task, entry::doctor_export},
      {"maintenance_list", RunsIn::task, entry::maintenance_list},
      {"maintenance_run", RunsIn::task, entry::maintenance_run},
      {"provider_accounts_list", RunsIn::task, entry::provider_accounts_list},
      {"provider_connections_list", RunsIn::task, entry::provider_connections_list},
      {"provider_connect_token", RunsIn::task, entry::provider_connect_token},
      {"provider_connection_test", RunsIn::task, entry::provider_connection_test},
      {"provider_repositories_discover", RunsIn::task, entry::provider_repositories_discover},
      {"provider_repository_links", RunsIn::task, entry::provider_repository_links},
      {"provider_repository_link", RunsIn::task, entry::provider_repository_link},
      {"provider_repository_unlink", RunsIn::task, entry::provider_repository_unlink},
      {"provider_disconnect", RunsIn::task, entry::provider_disconnect},
      {"provider_auth_state", RunsIn::task, entry::provider_auth_state},
      {"provider_prs", RunsIn::task, entry::provider_prs},
      {"provider_pr_comments", RunsIn::task, entry::provider_pr_comments},
      {"provider_resource_open", RunsIn::task, entry::provider_resource_open},
      {"cloud_sign_in_start", RunsIn::task, entry::cloud_sign_in_start},
      {"cloud_sign_in_poll", RunsIn::task, entry::cloud_sign_in_poll},
      {"cloud_sign_in_cancel", RunsIn::task, entry::cloud_sign_in_cancel},
      {"cloud_sign_in_open_browser", RunsIn::task, entry::cloud_sign_in_open_browser},
      {"cloud_account", RunsIn::task, entry::cloud_account},
      {"cloud_account_profile_update", RunsIn::task, entry::cloud_account_profile_update},
      {"cloud_account_overview", RunsIn::task, entry::cloud_account_overview},
      {"cloud_sign_out", RunsIn::task, entry::cloud_sign_out},
      {"cloud_status", RunsIn::task, entry::cloud_status},
      {"ai_providers_list", RunsIn::task, entry::ai_providers_list},
      {"ai_feature_consent_set", RunsIn::task, entry::ai_feature_consent_set},
      {"external_link_open", RunsIn::task, entry::external_link_open},
      {"intent_list", RunsIn::task, entry::intent_list},
      {"intent_resolve", RunsIn::task, entry::intent_resolve},
      {"composer_propose", RunsIn::task, entry::composer_propose},
      {"composer_apply", RunsIn::task, entry::composer_apply},
      {"lostwork_list", RunsIn::task, entry::lostwork_list},
      {"lostwork_recover", RunsIn::task, entry::lostwork_recover},
      {"history_search", RunsIn::task, entry::history_search},
      {"history_blame", RunsIn::task, entry::history_blame},
      {"bisect_start", RunsIn::task, entry::bisect_start},
      {"bisect_next", RunsIn::task, entry::bisect_next},
      {"bisect_reset", RunsIn::task, entry::bisect_reset},
      {"clone_repository_start", RunsIn::task, entry::clone_repository_start},
      {"create_repository", RunsIn::task, entry::create_repository},
      {"discover_repositories_start", RunsIn::task, entry::discover_repositories_start},
      {"provisioning_cancel", RunsIn::task, entry::provisioning_cancel},
      {"policy_list", RunsIn::task, entry::policy_list},
      {"policy_overrides", RunsIn::task, entry::policy_overrides},
      {"support_bundle_generate", RunsIn::task, entry::support_bundle_generate},
      {"workspace_export", RunsIn::task, entry::workspace_export},
      {"workspace_import", RunsIn::task, entry::workspace_import},
      {"provider_connect_start", RunsIn::task, entry::provider_connect_start},
      {"provider_connect_poll", RunsIn::task, entry::provider_connect_poll},
      {"provider_browser_connect_start", RunsIn::task, entry::provider_browser_connect_start},
      {"provider_app_install_start", RunsIn::task, entry::provider_app_install_start},
      {"provider_browser_connect_open", RunsIn::task, entry::provider_browser_connect_open},
      {"provider_browser_connect_poll", RunsIn::task, entry::provider_browser_connect_poll},
      {"ai_feature_consent_list", RunsIn::task, entry::ai_feature_consent_list},
      {"ai_explain_commit", RunsIn::task, entry::ai_explain_commit},
      {"ai_load_saved_commit_report", RunsIn::task, entry::ai_load_saved_commit_report},
      {"share_organizations", RunsIn::task, entry::share_organizations},
      {"share_organization_create", RunsIn::task, entry::share_organization_create},
      {"share_organization_get", RunsIn::task, entry::share_organization_get},
      {"share_list", RunsIn::task, entry::share_list},
      {"share_get", RunsIn::task, entry::share_get},
      {"share_get_operation", RunsIn::task, entry::share_get_operation},
      {"share_source_authority_start", RunsIn::task, entry::share_source_authority_start},
      {"share_finding_acknowledge", RunsIn::task, entry::share_finding_acknowledge},
      {"share_preview_invite_resend", RunsIn::task, entry::share_preview_invite_resend},
      {"share_invite_resend", RunsIn::task, entry::share_invite_resend},
      {"share_preview_invitation_accept", RunsIn::task, entry::share_preview_invitation_accept},
      {"share_invitation_accept", RunsIn::task, entry::share_invitation_accept},
      {"share_received_list", RunsIn::task, entry::share_received_list},
      {"share_preview_received_token_mint", RunsIn::task, entry::share_preview_received_token_mint},
      {"share_received_token_mint", RunsIn::task, entry::share_received_token_mint},
      {"share_preview_received_token_revoke", RunsIn::task, entry::share_preview_received_token_revoke},
      {"share_received_token_revoke", RunsIn::task, entry::share_received_token_revoke},
      {"share_audit_page", RunsIn::task, entry::share_audit_page},
      {"share_source_review_snapshot", RunsIn::task, entry::share_source_review_snapshot},
      {"share_tree_children", RunsIn::task, entry::share_tree_children},
      {"share_tree_cancel", RunsIn::task, entry::share_tree_cancel},
      {"share_tree_search", RunsIn::task, entry::share_tree_search},
      {"share_preview_manifest", RunsIn::task, entry::share_preview_manifest},
      {"permission_settings_open", RunsIn::task, entry::permission_settings_open},
      {"share_source_authority_status", RunsIn::task, entry::share_source_authority_status},
      {"share_source_authority_cancel", RunsIn::task, entry::share_source_authority_cancel},
      {"share_source_review", RunsIn::task, entry::share_source_review},
      {"share_create", RunsIn::task, entry::share_create},
      {"share_preview_create", RunsIn::task, entry::share_preview_create},
      {"share_preview_rules", RunsIn::task, entry::share_preview_rules},
      {"share_update_rules", RunsIn::task, entry::share_update_rules},
      {"share_preview_settings", RunsIn::task, entry::share_preview_settings},
      {"share_update_settings", RunsIn::task, entry::share_update_settings},
      {"share_preview_grant_add", RunsIn::task, entry::share_preview_grant_add},
      {"share_grant_add", RunsIn::task, entry::share_grant_add},
      {"share_preview_grant_update", RunsIn::task, entry::share_preview_grant_update},
      {"share_grant_update", RunsIn::task, entry::share_grant_update},
      {"share_preview_revoke", RunsIn::task, entry::share_preview_revoke},
      {"share_revoke", RunsIn::task, entry::share_revoke},
      {"share_preview_delete", RunsIn::task, entry::share_preview_delete},
      {"share_delete", RunsIn::task, entry::share_delete},
      {"share_preview_sync", RunsIn::task, entry::share_preview_sync},
      {"share_sync_now", RunsIn::task, entry::share_sync_now},
      {"share_preview_delivery_retry", RunsIn::task, entry::share_preview_delivery_retry},
      {"share_delivery_retry", RunsIn::task, entry::share_delivery_retry},
      {"share_preview_branch_add", RunsIn::task, entry::share_preview_branch_add},
      {"share_branch_add", RunsIn::task, entry::share_branch_add},
      {"share_preview_branch_remove", RunsIn::task, entry::share_preview_branch_remove},
      {"share_branch_remove", RunsIn::task, entry::share_branch_remove},
      {"share_preview_finding_acknowledge", RunsIn::task, entry::share_preview_finding_acknowledge},
      {"update_check", RunsIn::task, entry::update_check},
      {"update_install", RunsIn::task, entry::update_install},
      {"catalogue_list", RunsIn::task, entry::catalogue_list},
      {"catalogue_add", RunsIn::task, entry::catalogue_add},
      {"catalogue_open_submodule", RunsIn::task, entry::catalogue_open_submodule},
      {"catalogue_remove", RunsIn::task, entry::catalogue_remove},
      {"util_reveal", RunsIn::task, entry::util_reveal},
      {"util_open_terminal", RunsIn::task, entry::util_open_terminal},
      {"util_open_editor", RunsIn::task, entry::util_open_editor},
      {"util_file_location", RunsIn::task, entry::util_file_location},
      {"util_open_file", RunsIn::task, entry::util_open_file},
      {"util_reveal_file", RunsIn::task, entry::util_reveal_file},
      {"util_open_file_editor", RunsIn::task, entry::util_open_file_editor},
      {"operation_cancel", RunsIn::task, entry::operation_cancel},
      {"operation_list", RunsIn::task, entry::operation_list},
      {"operation_get", RunsIn::task, entry::operation_get},
      {"operation_restore", RunsIn::task, entry::operation_restore},
      {"capsule_create", RunsIn::task, entry::capsule_create},
      {"capsule_list", RunsIn::task, entry::capsule_list},
      {"capsule_set_pinned", RunsIn::task, entry::capsule_set_pinned},
      {"checkpoint_list", RunsIn::task, entry::checkpoint_list},
      {"settings_write", RunsIn::task, entry::settings_write},
      {"settings_get", RunsIn::task, entry::settings_get},
      {"identity_list", RunsIn::task, entry::identity_list},
      {"git_authentication_diagnostics", RunsIn::task, entry::git_authentication_diagnostics},
      {"git_author_identity_get", RunsIn::task, entry::git_author_identity_get},
      {"git_author_identity_set", RunsIn::task, entry::git_author_identity_set},
      {"flight_list", RunsIn::task, entry::flight_list},
      {"flight_recorder_state", RunsIn::task, entry::flight_recorder_state},
      {"flight_restore", RunsIn::task, entry::flight_restore},
      {"watch_set", RunsIn::task, entry::watch_set},
      {"submodule_list", RunsIn::task, entry::submodule_list},
      {"repository_open", RunsIn::task, entry::repository_open},
      {"environment_get", RunsIn::task, entry::environment_get},
      {"repository_status", RunsIn::task, entry::repository_status},
      {"repository_diff", RunsIn::task, entry::repository_diff},
      {"repository_conflict_file", RunsIn::task, entry::repository_conflict_file},
      {"repository_resolve_conflict", RunsIn::task, entry::repository_resolve_conflict},
      {"repository_commit", RunsIn::task, entry::repository_commit},
      {"repository_refs", RunsIn::task, entry::repository_refs},
      {"repository_log", RunsIn::task, entry::repository_log},
      {"repository_history_snapshot_start", RunsIn::task, entry::repository_history_snapshot_start},
      {"repository_history_snapshot_page", RunsIn::task, entry::repository_history_snapshot_page},
      {"repository_history_snapshot_dispose", RunsIn::task, entry::repository_history_snapshot_dispose},
      {"repository_reflog", RunsIn::task, entry::repository_reflog},
      {"repository_file_history", RunsIn::task, entry::repository_file_history},
      {"repository_show", RunsIn::task, entry::repository_show},
      {"repository_commit_file_diff", RunsIn::task, entry::repository_commit_file_diff},
      {"repository_compare", RunsIn::task, entry::repository_compare},
      {"repository_compare_diff", RunsIn::task, entry::repository_compare_diff},
      {"repository_fetch", RunsIn::task, entry::repository_fetch},
      {"repository_test_remote", RunsIn::task, entry::repository_test_remote},
      {"operation_plan", RunsIn::task, entry::operation_plan},
      {"operation_simulate", RunsIn::task, entry::operation_simulate},
      {"operation_execute", RunsIn::task, entry::operation_execute},
      {"operation_execute_direct", RunsIn::task, entry::operation_execute_direct},
      {"health_get", RunsIn::task, entry::health_get},
      {"health_last", RunsIn::task, entry::health_last},
      {"launch_ready", RunsIn::place, entry::launch_ready},
      {"cloud_device_name", RunsIn::place, entry::cloud_device_name},
      {"update_status", RunsIn::place, entry::update_status},
      {"core_ping", RunsIn::place, entry::core_ping},
  };
  return table;
}

std::vector<std::string_view> commands_without_entry_point() {
  // The views point at string literals in the table, so they remain valid after this vector is
  // gone. A table in which each row has an entry point gives an empty result.
  std::vector<std::string_view> out;
  for (const CommandRow& row : command_table())
    if (!row.entry) out.push_back(row.name);
  return out;
}

namespace {

const CommandRow* find_row(std::string_view name) {
  // A cheap rejection before the scan, with bounds taken from the table: the shortest names, such
  // as "core_ping", have 9 characters and the longest, such as
  // "share_preview_received_token_revoke", have 35. A new command outside this range would be
  // reported as not found although it has a row, so the bounds must be widened along with the
  // table.
  if (name.size() < 9 || name.size() > 35) return nullptr;
  // Compares whole names, case included, so neither a prefix nor another spelling matches.
  for (const CommandRow& row : command_table())
    if (row.name == name) return &row;
  return nullptr;
}

// A command slower than this is logged with its time: what a person waited on, or a test's
// wait gave up on, can then be read from the log.
constexpr std::chrono::seconds kSlowCommand{5};

// Runs an entry point; whatever it throws becomes the call's answer instead of a lost call.
void run_entry(EntryPoint entry, const ShellState& state, CommandInvocation& call) {
  // Taken when the entry point starts, so the time a task spent queued in the pool is not counted.
  const auto started = std::chrono::steady_clock::now();
  try {
    entry(state, call);
  } catch (const std::exception& e) {
    // The exception's text goes to the log only; the page gets the general text below.
    log::warn("vantorel_desktop_lib", "command entry point failed",
              {{"command", call.command}, {"error", e.what()}});
    // Has no effect when the entry point had already answered before it threw, because the channel
    // keeps the first answer.
    call.reply.answer(CommandReply::failure_text(unanswered_text(call.command)));
  } catch (...) {
    // Something thrown that is not a `std::exception` has no message to log, but the page's call
    // is still settled.
    call.reply.answer(CommandReply::failure_text(unanswered_text(call.command)));
  }
  // Both handlers fall through to here, so a slow command is logged whether it succeeded or threw.
  const auto took = std::chrono::steady_clock::now() - started;
  if (took >= kSlowCommand) {
    // The clock's own unit may be finer, so the time is cut to whole milliseconds: 5.4 s is logged
    // as "5400". The limit is inclusive, so exactly 5 s is logged and 4.999 s is not.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    log::info("vantorel_desktop_lib", "a command took long",
              {{"command", call.command}, {"ms", std::to_string(ms)}});
  }
}

}  // namespace

// Neither pointer is checked here or before it is used, so both must be set. An empty hook, in
// contrast, is tested before the call.
Dispatcher::Dispatcher(std::shared_ptr<ShellState> state, std::shared_ptr<tasks::TaskPool> pool,
                       DispatchHooks hooks)
    : state_(std::move(state)), pool_(std::move(pool)), hooks_(std::move(hooks)) {}

bool Dispatcher::dispatch_command(CommandInvocation& call) {
  const CommandRow* row = find_row(call.command);
  // A row without an entry point is treated like an unknown name. Nothing has been moved out of
  // `call` yet, so the caller still has the command name and an open channel to answer with.
  if (!row || !row->entry) return false;
  if (row->runs == RunsIn::place) {
    run_entry(row->entry, *state_, call);
    // `run_entry` has returned by now, so what the hook releases comes after the entry point's
    // work. As `run_entry` swallows exceptions, the hook also runs when the entry point threw. It
    // runs on the calling thread.
    if (row->name == "launch_ready" && hooks_.after_launch_ready) hooks_.after_launch_ready();
    return true;
  }
  // The task owns the call; a pool that refuses it drops the task, whose channel then answers.
  EntryPoint entry = row->entry;
  // The task gets its own shared pointer and not `this`, so the state stays alive even if the
  // dispatcher is destroyed while the task is queued or running.
  std::shared_ptr<ShellState> state = state_;
  (void)pool_->spawn(tasks::Task([entry, state, owned = std::move(call)]() mutable {
    // The lambda is `mutable` because the entry point changes the call it is given. `owned` is
    // destroyed together with the task, which is when an entry point that returned without
    // answering gets its failure sent.
    run_entry(entry, *state, owned);
  }));
  // True even if the pool refused the task: the call has left the caller's hands, and answering it
  // there would reach only an empty channel.
  return true;
}

void Dispatcher::invoke(CommandInvocation call) {
  // After an in-place command `call` is still owned here, so a reply its entry point forgot is
  // sent when this function returns. After a task it is an empty shell whose destruction sends
  // nothing.
  if (dispatch_command(call)) return;
  // Reached only when nothing was moved out of `call`, so both its name and its channel can still
  // be used.
  call.reply.answer(CommandReply::failure_text(command_not_found(call.command)));
}

}  // namespace vnt::shell
