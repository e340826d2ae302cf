// The eleven step kinds of a repair.
#include <algorithm>
#include <chrono>
#include <system_error>

#include "evidence/collector.h"
#include "joined.h"
#include "step_context.h"
#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/git-native-adapter/write.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace vnt::repair_engine::runner {
namespace {

namespace fs = std::filesystem;

std::string short_id(std::string_view oid) { return std::string(oid.substr(0, 7)); }

std::string short_branch(const std::string& ref) {
  constexpr std::string_view kHeads = "refs/heads/";
  return ref.rfind(kHeads, 0) == 0 ? ref.substr(kHeads.size()) : ref;
}

// The id `revision` names, absent where Git says it names nothing; a read that failed is
// its error, so that no step writes on a guess.
Result<std::optional<std::string>> resolved(const git::GitContext& ctx, std::string_view revision) {
  return orchestrator::gitops::rev_parse_verify(ctx, revision);
}

std::string read_failure(std::string_view what, const VntError& error) {
  return "could not read " + std::string(what) + ": " +
         (error.what_happened.empty() ? error.fmt_display() : error.what_happened);
}

void append_step(OperationRecord& operation, std::string_view kind, StepStatus status, std::string summary) {
  OperationStepRecord step;
  step.sequence = static_cast<std::uint32_t>(operation.executed_steps.size() + 1);
  step.step_type = std::string(kind);
  step.status = status;
  step.started_at = now_utc_text();
  step.completed_at = step.started_at;
  step.result_summary = std::move(summary);
  step.cancellation_behavior = CancellationBehavior::SafeBeforeStart;
  operation.executed_steps.push_back(std::move(step));
}

// "<name>" and "<tip>" from the run's validated branch; left as they are without one.
std::string substituted(const RecipeStepContext& c, const std::string& arg) {
  if (!c.target) return arg;
  if (arg == "<name>") return short_branch(c.target->ref);
  if (arg == "<tip>") return c.target->tip;
  return arg;
}

// Whether the entry itself (not what a link names) can be looked at.
bool readable_entry(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  return !ec && status.type() != fs::file_type::not_found;
}

// Whether `path` lies below `folder`, both already canonical.
bool inside(const fs::path& path, const fs::path& folder) {
  const fs::path rel = path.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

// A lock file may be moved only while a fresh listing shows no git process and the file is
// as old as the scan saw it; anything else means someone may be holding it now.
std::optional<std::string> lock_still_stale(const RecipeStepContext& c, const fs::path& source,
                                            const evidence::LockFileEvidence& seen) {
  auto processes = evidence::list_processes(c.request.collect_options);
  if (!processes) return "no process listing was taken";
  if (evidence::shows_git_process(*processes, {c.ctx.working_dir, c.git_dir, c.git_dir}))
    return "a git process is running in this repository";
  const std::optional<std::int64_t> written = evidence::lock_modified_ns(source);
  if (!written) return "its modification time cannot be read";
  // The same measurement on both sides, to the nanosecond: the lock the scan judged stale has
  // exactly the time it recorded, and the run's own evidence agrees with it.
  if (!seen.modified_ns || *written != *seen.modified_ns) return "the lock file changed after the scan";
  if (c.request.scanned_lock_modified_ns) {
    if (c.request.scanned_lock != seen.path || *written != *c.request.scanned_lock_modified_ns)
      return "the lock file changed after the scan";
    return std::nullopt;
  }
  // A report from before exact times were kept: only a lock written before the scan's second.
  if (const auto scan = c.request.scanned_at ? parse_utc_timestamp(*c.request.scanned_at) : std::nullopt) {
    if (*written >= static_cast<std::int64_t>(*scan) * 1'000'000'000) return "the lock file changed after the scan";
  }
  return std::nullopt;
}

void copy_quarantine(RecipeStepContext& c, std::string_view kind, const steps::CopyQuarantine& s) {
  const auto& locks = c.request.evidence.lock_files;
  const bool lock_placeholder = !s.what.empty() && s.what.front() == '<';
  const std::string rel = lock_placeholder && !locks.empty() ? locks.front().path : s.what;
  const fs::path source = c.git_dir / rel;
  std::error_code ec;
  if (!readable_entry(source)) {
    step_completed(c.operation, kind, rel + " already absent");
    return;
  }
  const fs::path real_git_dir = fs::weakly_canonical(c.git_dir, ec);
  const fs::path real_source = ec ? fs::path() : fs::weakly_canonical(source.parent_path(), ec) / source.filename();
  if (ec || !inside(real_source, real_git_dir)) {
    step_failed(c, kind, "cannot quarantine " + rel + ": it lies outside the Git directory");
    return;
  }
  if (lock_placeholder && !locks.empty()) {
    if (auto reason = lock_still_stale(c, source, locks.front())) {
      step_failed(c, kind, "cannot quarantine " + rel + ": " + *reason);
      return;
    }
  }
  // The entry itself moves, a link as a link: what it names never enters the capsule.
  const fs::path target = c.quarantine / rel;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return step_failed(c, kind, "cannot quarantine " + rel + ": " + ec.message());
  if (auto moved = files::move_entry_no_follow(source, target); !moved)
    return step_failed(c, kind, "cannot quarantine " + rel + ": " + files::error_text(moved.error()));
  step_completed(c.operation, kind, rel + " quarantined");
}

// The first name of `ref`, `ref-2`, `ref-3`, ... that no ref has yet; a name whose read
// failed is not known to be free.
Result<std::string> free_branch_name(const RecipeStepContext& c, const std::string& ref) {
  std::string name = ref;
  for (int n = 2;; ++n) {
    VNT_TRY(const std::optional<std::string> taken, resolved(c.ctx, name));
    if (!taken) return name;
    name = ref + "-" + std::to_string(n);
  }
}

// A ref the step is about to create, journaled as created before Git makes it: a back end
// killed in between leaves the journal naming it, and the undo removes it while it still
// points where the step put it. The failure text when the journal cannot be written.
std::optional<std::string> journal_created_ref(RecipeStepContext& c, const std::string& ref, const std::string& oid) {
  c.operation.affected_refs.push_back({ref, std::nullopt, oid});
  if (auto written = journal::update_operation(c.journal, c.operation); !written) {
    c.operation.affected_refs.pop_back();
    return "could not journal " + ref + " before creating it: " + written.error().fmt_display();
  }
  return std::nullopt;
}

// The reflog says what moved a ref: this repair, by its recipe.
std::string reflog_reason(const RecipeStepContext& c) {
  return c.request.recipe_id.empty() ? "vantorel repair" : "vantorel repair: " + c.request.recipe_id;
}

// Git did not make the ref: the journal's last word (the run's final write) no longer names it.
void forget_created_ref(RecipeStepContext& c) { c.operation.affected_refs.pop_back(); }

void create_temp_ref(RecipeStepContext& c, std::string_view kind, const steps::CreateTempRef& s) {
  const auto target = resolved(c.ctx, s.revision);
  if (!target) return step_failed(c, kind, read_failure(s.revision, target.error()));
  const std::string oid = target->value_or(s.revision);
  const std::string reason = reflog_reason(c);
  std::vector<std::string> args = {"update-ref", "-m", reason, s.ref, oid};
  std::string ref = s.ref;
  // A branch is only ever created here, never moved: a free name, and Git refuses when one
  // appears in between (the empty old value).
  if (ref.rfind("refs/heads/", 0) == 0) {
    auto free = free_branch_name(c, s.ref);
    if (!free) return step_failed(c, kind, read_failure(s.ref, free.error()));
    ref = std::move(*free);
    args = {"update-ref", "-m", reason, ref, oid, ""};
  }
  // Journaled as created, so that an undo from the checkpoint removes it again (recovery refs
  // under refs/vantorel/ are kept by every undo).
  if (auto unjournaled = journal_created_ref(c, ref, oid)) return step_failed(c, kind, *unjournaled);
  if (auto failed = run_step_git(c, args)) {
    forget_created_ref(c);
    return step_failed(c, kind, *failed);
  }
  step_completed(c.operation, kind, ref + " \u2192 " + short_id(oid));
}

// Unsets the upstream of each branch whose settings the run journaled before its first step
// (undo_parameters), naming the removed values in the summary.
void unset_invalid_upstreams(RecipeStepContext& c, std::string_view kind) {
  std::vector<std::string> done;
  for (const orchestrator::restore::UnsetUpstream& u :
       orchestrator::restore::unset_upstreams(c.operation.input_parameters)) {
    if (auto failed = run_step_git(c, {"branch", "--unset-upstream", u.branch})) return step_failed(c, kind, *failed);
    done.push_back("git branch --unset-upstream " + u.branch + " ok (was remote=" + u.remote.value_or("") +
                   ", merge=" + u.merge.value_or("") + ")");
  }
  step_completed(c.operation, kind, done.empty() ? "no invalid upstream left" : joined(done, "; "));
}

void run_approved_git(RecipeStepContext& c, std::string_view kind, const steps::RunApprovedGit& s) {
  if (!s.network && s.args == std::vector<std::string>{"branch", "--unset-upstream"})
    return unset_invalid_upstreams(c, kind);
  std::vector<std::string> args;
  for (const std::string& arg : s.args) args.push_back(substituted(c, arg));
  // A branch recreated at its tip is journaled as created before Git makes it, for the undo
  // to remove.
  const bool creates = !s.network && c.target && args.size() == 3 && args[0] == "branch" && args[2] == c.target->tip;
  if (creates)
    if (auto unjournaled = journal_created_ref(c, c.target->ref, c.target->tip))
      return step_failed(c, kind, *unjournaled);
  if (auto failed = run_step_git(c, args, s.network)) {
    if (creates) forget_created_ref(c);
    return step_failed(c, kind, *failed);
  }
  step_completed(c.operation, kind, "git " + joined(args, " ") + " ok");
}

// Keeps `bytes` as `relative` below `folder` of the capsule; the failure text when it cannot.
std::optional<std::string> keep_in_capsule(const fs::path& folder, const std::string& relative, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories((folder / relative).parent_path(), ec);
  if (ec) return "cannot keep " + relative + " in the checkpoint: " + ec.message();
  if (auto written = files::write_file_atomically(folder / relative, bytes); !written)
    return "cannot keep " + relative + " in the checkpoint: " + files::error_text(written.error().error);
  return std::nullopt;
}

// `git worktree repair <folder>` for the moved worktree the user chose a folder for. Git
// rewrites that registration's "gitdir" in the common Git folder (the folder's own .git file
// already points back): its bytes before go into the quarantine, and the bytes Git writes
// (the folder's real path and "/.git") are kept beside them before it runs, so that the undo,
// after a crash too, puts the old ones back while the file still holds the repair's.
void repair_moved_worktree(RecipeStepContext& c, std::string_view kind, const MovedWorktree& moved) {
  const std::string relative = "worktrees/" + moved.registration + "/gitdir";
  const fs::path gitdir = moved.common_dir / relative;
  const fs::path written = c.quarantine.parent_path() / orchestrator::restore::kWrittenFolder;
  const std::optional<std::string> before = evidence::read_bytes(gitdir);
  if (!before) return step_failed(c, kind, "could not read " + relative);
  if (auto unkept = keep_in_capsule(c.quarantine, relative, *before)) return step_failed(c, kind, *unkept);
  const std::string expected = (moved.folder / ".git").string() + "\n";
  if (auto unkept = keep_in_capsule(written, relative, expected)) return step_failed(c, kind, *unkept);
  if (auto failed = run_step_git(c, {"worktree", "repair", moved.folder.string()})) return step_failed(c, kind, *failed);
  const std::optional<std::string> after = evidence::read_bytes(gitdir);
  if (!after) return step_failed(c, kind, "could not read " + relative + " after the repair");
  if (*after != expected)
    if (auto unkept = keep_in_capsule(written, relative, *after)) return step_failed(c, kind, *unkept);
  step_completed(c.operation, kind, "worktree " + moved.registration + " registered at " + moved.folder.string());
}

struct RestageEntry {
  std::string oid;
  std::uint32_t mode = 0;
  std::string path;
};

// The entries looked at: the first ones of the index, in order.
constexpr std::size_t kRestageLimit = 2000;

struct Restage {
  std::vector<RestageEntry> entries;  // stage 0, among the first kRestageLimit entries
  // Entries the header announces that the damaged index no longer lets anyone read, and
  // entries past the limit that were not looked at: neither is staged again.
  std::uint64_t unreadable = 0;
  std::uint64_t beyond_limit = 0;
};

// The quarantined index as far as it parses, or the evidence when the quarantine holds none.
Restage restage_entries(const RecipeStepContext& c) {
  std::vector<evidence::IndexEntryEvidence> entries = c.request.evidence.index.entries;
  std::uint64_t announced = std::max<std::uint64_t>(c.request.evidence.index.entry_count, entries.size());
  if (auto bytes = evidence::read_bytes(c.quarantine / "index")) {
    const git::IndexFileRead parsed =
        git::read_index_file(*bytes, {.id_size = evidence::object_id_size(c.request.evidence.object_format)});
    announced = std::max<std::uint64_t>(parsed.announced, parsed.index.entries.size());
    entries = evidence::index_entry_evidence(parsed.index);
  }
  Restage out;
  out.unreadable = announced - entries.size();
  if (entries.size() > kRestageLimit) {
    out.beyond_limit = entries.size() - kRestageLimit;
    entries.resize(kRestageLimit);
  }
  for (const auto& e : entries)
    if (e.stage == 0) out.entries.push_back({e.oid, e.mode, e.path});
  return out;
}

std::string octal(std::uint32_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%o", mode);
  return text;
}

void reconstruct_index(RecipeStepContext& c, std::string_view kind, const steps::ReconstructIndex& s) {
  const Restage restage = s.restage ? restage_entries(c) : Restage{};
  const std::vector<RestageEntry>& entries = restage.entries;
  // HEAD is read before the index goes: an unborn branch gets an empty index, a failed read
  // no rebuild at all.
  const auto head = resolved(c.ctx, "HEAD");
  if (!head) return step_failed(c, kind, read_failure("HEAD", head.error()));
  std::error_code ec;
  const fs::path index = c.git_dir / "index";
  if (readable_entry(index) && !fs::remove(index, ec) && ec) return step_failed(c, kind, "cannot remove corrupt index: " + ec.message());
  const std::vector<std::string> read_tree =
      *head ? std::vector<std::string>{"read-tree", "HEAD"} : std::vector<std::string>{"read-tree", "--empty"};
  if (auto failed = run_step_git(c, read_tree)) return step_failed(c, kind, *failed);

  // Which blobs exist, in one run.
  std::vector<std::string> ids;
  for (const RestageEntry& e : entries) ids.push_back(e.oid);
  const auto present = git::ops::objects_present(c.ctx, ids);
  if (!present) return step_failed(c, kind, read_failure("the staged objects", present.error()));
  std::string info;
  std::vector<std::string> unrestorable;
  std::size_t restored = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RestageEntry& e = entries[i];
    if ((*present)[i]) {
      info += octal(e.mode) + " " + e.oid + "\t" + e.path + '\0';
      ++restored;
      continue;
    }
    const auto kept = git::ops::tree_has_path(c.ctx, "HEAD", e.path);
    if (!kept) return step_failed(c, kind, read_failure(e.path + " in HEAD", kept.error()));
    if (!*kept) unrestorable.push_back(e.path);
  }
  if (!info.empty()) {
    git::WriteRun staging;
    staging.input = info;
    auto staged = git::ops::run_write(c.ctx, {"update-index", "-z", "--index-info"}, staging);
    if (!staged || staged->exit_code != 0)
      return step_failed(c, kind, staged ? git::redact_command_text(staged->stderr_text) : staged.error().fmt_display());
  }
  std::string message = "index rebuilt from HEAD; " + std::to_string(restored) + " staged path(s) restored";
  if (!unrestorable.empty())
    message += "; " + std::to_string(unrestorable.size()) + " path(s) unrestorable (missing objects): " +
               joined(unrestorable, ", ");
  if (restage.unreadable > 0)
    message += "; " + std::to_string(restage.unreadable) +
               " entr(ies) the index header announces could not be read from the damaged index";
  if (restage.beyond_limit > 0)
    message += "; " + std::to_string(restage.beyond_limit) + " entr(ies) past the first " +
               std::to_string(kRestageLimit) + " were not looked at";
  step_completed(c.operation, kind, std::move(message));
  c.operation.validation_results.push_back(
      {std::to_string(unrestorable.size()) + " staged blob(s) missing", unrestorable.empty()});
  // What could not be read or was not looked at may have been staged: the rebuild does not
  // claim it back, so the repair cannot end "verified-healthy".
  if (restage.unreadable > 0)
    c.operation.validation_results.push_back(
        {std::to_string(restage.unreadable) + " index entr(ies) could not be read and were not staged again", false});
  if (restage.beyond_limit > 0)
    c.operation.validation_results.push_back(
        {std::to_string(restage.beyond_limit) + " index entr(ies) past the first " + std::to_string(kRestageLimit) +
             " were not staged again",
         false});
}

}  // namespace

void step_completed(OperationRecord& operation, std::string_view kind, std::string message) {
  append_step(operation, kind, StepStatus::Completed, std::move(message));
}

void step_failed(RecipeStepContext& context, std::string_view kind, std::string detail) {
  context.failure = "step " + std::string(kind) + " failed: " + detail;
  append_step(context.operation, kind, StepStatus::Failed, std::move(detail));
}

std::optional<std::string> run_step_git(RecipeStepContext& c, const std::vector<std::string>& args, bool network) {
  if (network) return "network steps are not executed: git " + joined(args, " ");
  const auto started = std::chrono::steady_clock::now();
  auto ran = git::ops::run_write(c.ctx, args);
  if (!ran) return ran.error().fmt_display();
  CommandRecord record;
  record.argv = {"git"};
  record.argv.insert(record.argv.end(), args.begin(), args.end());
  record.cwd = c.ctx.working_dir.string();
  record.git_version = c.git_version;
  record.backend = "native";
  record.exit_code = ran->exit_code;
  record.duration_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  record.stdout_summary = evidence::first_chars(git::lossy_utf8_string(ran->stdout_bytes), 400);
  record.stderr_summary = git::redact_command_text(ran->stderr_text);
  c.operation.command_records.push_back(record);
  if (auto stored = journal::append_command_record(c.journal, c.operation.id, record); !stored)
    return stored.error().fmt_display();
  if (ran->exit_code != 0) return git::redact_command_text(ran->stderr_text);
  return std::nullopt;
}

void run_step(RecipeStepContext& c, const RepairStepKind& step) {
  const std::string_view kind = step.name();
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, steps::ReadParse>) {
          step_completed(c.operation, kind, "read " + s.what);
        } else if constexpr (std::is_same_v<S, steps::CopyQuarantine>) {
          copy_quarantine(c, kind, s);
        } else if constexpr (std::is_same_v<S, steps::CreateTempRef>) {
          create_temp_ref(c, kind, s);
        } else if constexpr (std::is_same_v<S, steps::RunApprovedGit>) {
          run_approved_git(c, kind, s);
        } else if constexpr (std::is_same_v<S, steps::RestoreFromCapsule>) {
          step_failed(c, kind,
                      "restore-from-capsule steps bind at the orchestrator restore path (P2), not used by the P0 recipes");
        } else if constexpr (std::is_same_v<S, steps::RebuildDerivedCache>) {
          const std::vector<std::string> args = s.what.find("commit-graph") != std::string::npos
                                                    ? std::vector<std::string>{"commit-graph", "write"}
                                                    : std::vector<std::string>{"maintenance", "run", "--task=" + s.what};
          if (auto failed = run_step_git(c, args)) return step_failed(c, kind, *failed);
          step_completed(c.operation, kind, "rebuilt " + s.what);
        } else if constexpr (std::is_same_v<S, steps::UpdateRefCompareSwap>) {
          // Without the current value there is nothing to compare against: no write.
          const auto current = resolved(c.ctx, s.ref);
          if (!current) return step_failed(c, kind, read_failure(s.ref, current.error()));
          const auto target = resolved(c.ctx, s.new_value);
          if (!target) return step_failed(c, kind, read_failure(s.new_value, target.error()));
          const std::string next = target->value_or(s.new_value);
          std::vector<std::string> args = {"update-ref", "-m", reflog_reason(c), s.ref, next};
          if (*current) args.push_back(**current);
          if (auto failed = run_step_git(c, args)) return step_failed(c, kind, *failed);
          step_completed(c.operation, kind, s.ref + " updated (CAS)");
        } else if constexpr (std::is_same_v<S, steps::VerifyObject>) {
          // A read: Git's answer, not a command of the repair.
          const std::string object = substituted(c, s.object);
          auto type = git::ops::object_type(c.ctx, object);
          if (!type)
            return step_failed(c, kind,
                               "object " + object + " does not verify: " + type.error().fmt_display());
          if (!*type)
            return step_failed(c, kind, "object " + object + " does not verify: Git has no such object");
          step_completed(c.operation, kind, "object " + short_id(object) + " verified");
        } else if constexpr (std::is_same_v<S, steps::ReconstructIndex>) {
          reconstruct_index(c, kind, s);
        } else if constexpr (std::is_same_v<S, steps::WorktreeRepair>) {
          if (c.moved_worktree) return repair_moved_worktree(c, kind, *c.moved_worktree);
          if (auto failed = run_step_git(c, {"worktree", "repair"})) return step_failed(c, kind, *failed);
          step_completed(c.operation, kind, "worktree registrations repaired");
        } else if constexpr (std::is_same_v<S, steps::PromptUser>) {
          step_failed(c, kind, "user input required: " + s.prompt);
        }
      },
      step.step);
}

Result<std::map<std::string, std::string>> undo_parameters(const git::GitContext& ctx, const RepairRecipe& recipe,
                                                           const evidence::RepositoryEvidence& evidence) {
  std::map<std::string, std::string> out;
  const bool unsets = std::any_of(recipe.steps.begin(), recipe.steps.end(), [](const RepairStepKind& step) {
    const auto* git = std::get_if<steps::RunApprovedGit>(&step.step);
    return git && !git->network && git->args == std::vector<std::string>{"branch", "--unset-upstream"};
  });
  if (!unsets) return out;
  for (const evidence::UpstreamEvidence& u : evidence.upstreams) {
    if (u.upstream_exists) continue;
    orchestrator::restore::UnsetUpstream kept;
    kept.branch = short_branch(u.branch_ref);
    if (!orchestrator::gitops::validate_branch_name(ctx, kept.branch))
      return invalid_request_error("\"" + kept.branch + "\" is not a valid branch name");
    // Without the values its undo needs, no upstream is unset.
    VNT_TRY(kept.remote, git::ops::config_get(ctx, "branch." + kept.branch + ".remote"));
    VNT_TRY(kept.merge, git::ops::config_get(ctx, "branch." + kept.branch + ".merge"));
    orchestrator::restore::journal_unset_upstream(out, kept);
  }
  return out;
}

}  // namespace vnt::repair_engine::runner
