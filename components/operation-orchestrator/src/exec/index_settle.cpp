/*
 * Refreshes a repository's index once, some time after the write that left it, and journals how
 * that ended. arrange_index_settle or settle_after_own_write captures the index's path and
 * identity; start_index_settle hands them to DeferredWork together with the lease. The deferred
 * callback waits for the index's second to pass, compares the identity, refreshes a private copy
 * and puts it in place. The identity is compared again as the copy goes in, so a write by someone
 * else in between leaves the index alone. The journal row is found again by its sequence number
 * and label.
 */
#include "exec/index_settle.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "exec/deferred_work.h"
#include "exec/restoration.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/log/log.h"
#include "vantorel/operation-journal/operation-journal.h"

namespace vnt::orchestrator::exec {
namespace {

constexpr std::string_view kSettleLabel = "index-refresh";
constexpr std::string_view kSettleLogTarget = "operation_orchestrator::exec";
// File times come from a coarser clock than the wall clock's: the refresh waits a little
// past the second, so that the index it writes is stamped in a later one.
constexpr std::chrono::milliseconds kSettlePastTheSecond{50};

// Made on each call: a refresh may still be running on its own thread while the process ends
// and its statics go.
std::vector<std::string> refresh_args() { return {"update-index", "-q", "--refresh"}; }

// Device, inode, size and both times to the nanosecond: another write of the file changes it.
std::optional<std::string> file_identity(const std::filesystem::path& path, struct stat* seen = nullptr) {
  struct stat info {};
  // Any lstat failure gives none, not only a missing file. A symbolic link is described itself,
  // not its target.
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  if (seen) *seen = info;
  return std::to_string(info.st_dev) + ':' + std::to_string(info.st_ino) + ' ' +
         std::to_string(info.st_size) + ' ' + std::to_string(info.st_mtim.tv_sec) + '.' +
         std::to_string(info.st_mtim.tv_nsec) + ' ' + std::to_string(info.st_ctim.tv_sec) + '.' +
         std::to_string(info.st_ctim.tv_nsec);
}

// What the deferred step's journal row says once it ended.
struct Ending {
  StepStatus status;
  std::string summary;
  std::optional<CommandRecord> command;
};

// The operation is read again from the journal, so the ending is applied to the record as stored
// now, not as it was when the step was scheduled. A failure is only logged, because no caller
// waits for this result; a command record that could not be appended does not stop the row's
// update.
void journal_ending(const store::AppStore& journal, const std::string& operation_id,
                    std::uint32_t sequence, const std::string& started, const std::string& now,
                    const Ending& ending) {
  auto warn = [&](const VntError& error) {
    log::warn(kSettleLogTarget, "the index refresh could not be journaled: " + error.fmt_display(),
              {{"operation", operation_id}});
  };
  if (ending.command)
    if (auto appended = journal::append_command_record(journal, operation_id, *ending.command);
        !appended)
      warn(appended.error());
  auto stored = journal::get_operation(journal, operation_id);
  if (!stored) return warn(stored.error());
  if (!*stored) return;
  OperationRecord record = std::move(**stored);
  for (OperationStepRecord& step : record.executed_steps) {
    // Both must match: the number alone could hit a different step of the record.
    if (step.sequence != sequence || step.step_type != kSettleLabel) continue;
    step.status = ending.status;
    step.started_at = started;
    step.completed_at = now;
    step.result_summary = ending.summary;
  }
  if (auto written = journal::update_operation(journal, record); !written) warn(written.error());
}

// How the refreshed copy fared.
enum class Refreshed { Written, Unneeded, Changed, Locked };

// The refresh runs on a private copy of the index, so that Git's lock on the index is held
// only for the moment the refreshed copy takes its place (a Git the user starts meanwhile
// finds it free), and the copy goes in only while the index is still the one it was made of.
Result<Refreshed> refresh_through_copy(const git::GitContext& ctx, const IndexSettle& settle,
                                       const std::filesystem::path& scratch,
                                       std::optional<StepExecution>& ran) {
  auto original = restoration::read_file(settle.index);
  // An index that cannot be read counts as changed, so the step ends as skipped and not as failed.
  if (!original) return Refreshed::Changed;
  std::error_code ec;
  const std::filesystem::path folder = scratch / (".tmp-" + crypto::uuid_v4());
  std::filesystem::create_directories(folder, ec);
  if (ec) return store_error("cannot create the index refresh's folder: " + ec.message());
  // Removes the folder on every way out below, early error returns included.
  struct Remove {
    std::filesystem::path folder;
    ~Remove() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } remove{folder};
  const std::filesystem::path copy = folder / "index";
  if (auto written = files::write_file_atomically(copy, *original); !written)
    return store_error("cannot copy the index: " + files::error_text(written.error().error));
  // Git judges which entries it must read again by the index file's time: the copy keeps the
  // index's own, so that Git checks on it what it would check on the index.
  struct stat kept {};
  // If the index was replaced since it was read above, the copy gets times that do not belong to
  // its bytes; the identity test at the end then keeps that copy out.
  if (::lstat(settle.index.c_str(), &kept) != 0) return Refreshed::Changed;
  const struct timespec times[2] = {kept.st_atim, kept.st_mtim};
  if (::utimensat(AT_FDCWD, copy.c_str(), times, 0) != 0)
    return store_error("cannot date the index copy: " + files::error_text(errno));
  // Taken after the times are set: utimensat itself changes the copy's identity, which would
  // otherwise pass for a write by Git.
  const std::optional<std::string> copied = file_identity(copy);
  auto step = commands::CommandStep::from_args(refresh_args(), std::string(kSettleLabel));
  step.cancellation = CancellationBehavior::SafeAnytime;
  VNT_TRY(StepExecution execution,
          run_command_step(ctx, step, git::kDefaultDeadline, scratch,
                           {{"GIT_INDEX_FILE", copy.string()}}));
  // Handed to the caller before the outcome is looked at, so that a failed command is journaled
  // too.
  ran = std::move(execution);
  // Unneeded only fills the return value here: the caller looks at the failed outcome before it
  // looks at this result.
  if (!ran->outcome) return Refreshed::Unneeded;
  // Git writes the index again only where it checked entries it could not trust: the copy it
  // wrote (its bytes maybe the same) says they are unchanged as of a later second.
  if (file_identity(copy) == copied) return Refreshed::Unneeded;
  auto refreshed = restoration::read_file(copy);
  if (!refreshed) return store_error("cannot read the refreshed index: " + files::error_text(refreshed.error()));
  auto placed = restoration::write_through_lock_if(settle.index, *refreshed, [&settle] {
    return file_identity(settle.index) == settle.identity;
  });
  if (placed) return Refreshed::Written;
  // A refused condition and a lock already held are ordinary endings, journaled as skipped; every
  // other error fails the step.
  if (placed.error() == ECANCELED) return Refreshed::Changed;
  if (placed.error() == EEXIST) return Refreshed::Locked;
  return store_error("cannot write the refreshed index: " + files::error_text(placed.error()));
}

}  // namespace

// A type not listed, a newly added one included, falls to the default and answers false without a
// compiler warning.
bool writes_files_and_index(OperationType type) {
  switch (type) {
    case OperationType::Checkout:
    case OperationType::SwitchBranch:
    case OperationType::BranchCheckoutRemote:
    case OperationType::Reset:
    case OperationType::Restore: return true;
    default: return false;
  }
}

// Call it once the steps are in `record`, because the new row's number follows from their count.
// The row is added only to the record in memory; the ending finds it only if that record is then
// stored.
std::optional<IndexSettle> arrange_index_settle(const git::GitContext& ctx,
                                                OperationRecord& record, std::time_t steps_began,
                                                std::string now) {
  auto git_dir = git::resolve_git_dir(ctx);
  if (!git_dir) return std::nullopt;
  IndexSettle settle;
  settle.index = *git_dir / "index";
  struct stat info {};
  std::optional<std::string> identity = file_identity(settle.index, &info);
  // Compared in whole seconds: with steps begun at 1000, an index stamped 1000.2 counts as theirs
  // and one stamped 999.9 does not. An index written earlier within second 1000 passes too, which
  // costs at most a needless refresh.
  if (!identity || info.st_mtim.tv_sec < steps_began) return std::nullopt;
  settle.identity = std::move(*identity);
  // With three steps executed, the deferred one gets number 4.
  settle.sequence = static_cast<std::uint32_t>(record.executed_steps.size()) + 1;
  OperationStepRecord step;
  step.sequence = settle.sequence;
  step.step_type = std::string(kSettleLabel);
  step.status = StepStatus::Pending;
  step.redacted_command = git::command_display_text(refresh_args());
  step.started_at = std::move(now);
  step.result_summary =
      "Left for after the answer: once the clock has passed the second the index was written "
      "in, Git records that the files the steps wrote are unchanged, so that later reads need "
      "not read them whole again.";
  step.cancellation_behavior = CancellationBehavior::SafeAnytime;
  record.executed_steps.push_back(std::move(step));
  return settle;
}

SettleWorld settle_world(const ExecutionServices& services) {
  return SettleWorld{services.journal, services.flight_recorder, services.clock,
                     services.checkpoints.root()};
}

// Neither tests the index's time nor adds a journal row. The sequence is not set, so start the
// result with an empty operation id.
std::optional<IndexSettle> settle_after_own_write(const git::GitContext& ctx) {
  auto git_dir = git::resolve_git_dir(ctx);
  if (!git_dir) return std::nullopt;
  IndexSettle settle;
  settle.index = *git_dir / "index";
  std::optional<std::string> identity = file_identity(settle.index);
  if (!identity) return std::nullopt;
  settle.identity = std::move(*identity);
  return settle;
}

void start_index_settle(const ExecutionServices& services, const git::GitContext& ctx,
                        std::string_view repository_id, std::string operation_id,
                        IndexSettle settle, RepositoryLease lease) {
  // The id is copied into a string because the deferred callback may outlive the text the view
  // points to.
  start_index_settle(services.deferred, settle_world(services), ctx, std::string(repository_id),
                     std::move(operation_id), std::move(settle), std::move(lease));
}

void start_index_settle(DeferredWork& deferred, SettleWorld world, const git::GitContext& ctx,
                        std::string repository_id, std::string operation_id,
                        IndexSettle settle, RepositoryLease lease) {
  // Built before `world` and `repository_id` are moved into the callback below.
  const std::filesystem::path scratch = world.checkpoints_root / repository_id;
  deferred.start(
      std::move(lease),
      [world = std::move(world), ctx, repository_id = std::move(repository_id),
       operation_id = std::move(operation_id), settle = std::move(settle),
       scratch](DeferredWork::Turn& turn) {
        auto now_text = [&world] { return world.clock ? world.clock() : now_utc_text(); };
        // Read before the wait, so the row's start time includes the waiting.
        const std::string started = now_text();
        // Called once on each path of a turn. A later turn writes over the same row, so the last
        // ending stands.
        auto end = [&](Ending ending) {
          if (operation_id.empty()) return;
          journal_ending(world.journal, operation_id, settle.sequence, started, now_text(), ending);
        };
        struct stat info {};
        if (::lstat(settle.index.c_str(), &info) != 0) {
          end({StepStatus::Skipped, "The index is gone; there was nothing to refresh.", {}});
          return true;
        }
        // An index stamped 1000.7 is due at 1001.050: the fraction is dropped, one second added,
        // then the margin.
        const auto due = std::chrono::system_clock::time_point(
                             std::chrono::seconds(info.st_mtim.tv_sec + 1)) +
                         kSettlePastTheSecond;
        if (!turn.wait_until(due)) {
          end({StepStatus::Skipped,
               "Another operation took the repository first; the refresh runs once it ends.",
               {}});
          // False keeps the work for another turn, which runs this callback from the top with the
          // same captured identity.
          return false;
        }
        // Tested after the wait, which is when others had time to write. An index gone by now has
        // no identity and so differs as well.
        if (file_identity(settle.index) != settle.identity) {
          end({StepStatus::Skipped, "The index changed after the operation; it was left as it is.",
               {}});
          return true;
        }
        std::optional<StepExecution> ran;
        Refreshed refreshed = Refreshed::Unneeded;
        // The result says whether the index was rewritten; the finer outcome and the command's
        // execution leave through the captured variables.
        auto refresh = [&]() -> Result<bool> {
          VNT_TRY(refreshed, refresh_through_copy(ctx, settle, scratch, ran));
          return refreshed == Refreshed::Written;
        };
        Result<bool> rewrote =
            world.recorder
                ? world.recorder->rewrite_index_as_own_work(repository_id, settle.index, refresh)
                : refresh();
        std::optional<CommandRecord> command;
        if (ran) command = ran->command;
        if (!rewrote) {
          end({StepStatus::Failed, rewrote.error().summary, command});
          return true;
        }
        // Must come before the switch: a failed command arrives there as Unneeded and would be
        // journaled as completed.
        if (ran && !ran->outcome) {
          end({StepStatus::Failed, ran->outcome.error().summary, command});
          return true;
        }
        switch (refreshed) {
          case Refreshed::Written:
            end({StepStatus::Completed,
                 "Git now trusts the cached data of the files the steps wrote.", command});
            break;
          case Refreshed::Unneeded:
            end({StepStatus::Completed,
                 "Git already trusted the cached data of every file; nothing was written.",
                 command});
            break;
          case Refreshed::Changed:
            end({StepStatus::Skipped,
                 "The index changed after the operation; it was left as it is.", command});
            break;
          case Refreshed::Locked:
            end({StepStatus::Skipped,
                 "Another Git was writing the index; it was left as it is.", command});
            break;
        }
        // Each of these endings is final, a locked index included: the refresh is not tried again.
        return true;
      });
}

}  // namespace vnt::orchestrator::exec
