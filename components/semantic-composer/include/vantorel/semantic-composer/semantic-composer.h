// The commit composer: proposes how a repository's pending changes could be split into
// reviewable commits (classification, grouping, presentation and the split-pair check, all
// deterministic and read-only), and applies accepted groups as journaled commit operations,
// each followed by its validation commands.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace vnt::semantic_composer {

// ---------------------------------------------------------------------------------------
// Proposals

// "generated" covers lockfiles and generated artifacts alike.
enum class FileKind { Generated, Migration, Test, Source, Docs, Config };

// One changed file as the composer sees it: one per status entry, so a path both staged and
// changed in the working tree gives two.
struct ChangedFile {
  std::string path;  // repository-relative, "/" separators, letter case as the status gives it
  std::vector<std::string> hunk_ids;
  // At most 80 scalar values of the first line of the first hunk; empty without one.
  std::string first_line;
  uint64_t additions = 0;
  uint64_t deletions = 0;
  bool staged = false;
  FileKind kind = FileKind::Source;
  friend bool operator==(const ChangedFile&, const ChangedFile&) = default;
};

enum class GroupRisk { Low, Medium, High };

// One proposed commit; the command argument and result forms are in proposal_json.h.
struct CommitGroupProposal {
  std::string id;
  std::string purpose;
  std::string suggested_message;
  // Git's bytes in a proposal; the JSON form writes them as display text, with every one's
  // byte form in `raw_file_paths` when any text does not name its bytes. Read back, the byte
  // forms stand in for the texts (path_bytes.h).
  std::vector<std::string> file_paths;
  std::vector<std::string> hunk_ids;
  std::vector<std::string> depends_on_group_ids;
  std::vector<std::string> validation_commands;
  GroupRisk risk = GroupRisk::Low;
  std::optional<std::string> uncertainty_note;
  std::vector<std::string> warnings;
  std::optional<std::vector<std::string>> raw_file_paths;
  friend bool operator==(const CommitGroupProposal&, const CommitGroupProposal&) = default;
};

// The staged, then the unstaged, then the untracked entries of `status` (conflicted ones are
// not read), each with its diff read from the repository. A diff that cannot be read is
// taken as one without hunks; never fails. Changes nothing.
std::vector<ChangedFile> classify_changes(const git::GitContext& ctx,
                                          const git::RepositoryStatus& status);

// The kind of a file from its path and the first line of its diff.
FileKind classify_path(std::string_view path, std::string_view first_line);

// One proposal per bucket of files (kind and directory), migrations first and generated
// content last; ids "grp-1", "grp-2", ... in that final order, each group depending on every
// group before it.
std::vector<CommitGroupProposal> compose_groups(std::vector<ChangedFile> files);

// Marks every group that shares a source/test pair with another group: a SEM-003 warning
// naming the linked groups, appended after the warnings already there, and an uncertainty
// note.
void flag_split_pairs(std::vector<CommitGroupProposal>& groups);

// Path rules. "Lowered" maps only the ASCII letters A-Z to a-z, keeping byte positions.
bool is_test_path(std::string_view lowered);
// The source a test file exercises (the ".test."/".spec." marker or the "_test.rs" /
// "_spec.rs" ending removed); any other path unchanged.
std::string paired_source_path(std::string_view path);
// All but the last "/"-separated piece; empty for a path without "/".
std::string parent_directory(std::string_view path);

// The directory carrying most changed lines of the files (a test counting for its paired
// source's directory), the greater in byte order on a tie; "repo root" for the top level.
std::string dominant_directory(const std::vector<ChangedFile>& files);

// What a reviewer reads first about one bucket.
struct GroupPresentation {
  std::string purpose;
  std::string suggested_message;
  GroupRisk risk = GroupRisk::Low;
  std::vector<std::string> warnings;
  std::vector<std::string> validation_commands;  // zero or one
  friend bool operator==(const GroupPresentation&, const GroupPresentation&) = default;
};

// Each suggested command also brings the warning validation_warning(command), after the
// others.
GroupPresentation present_group(FileKind kind, const std::vector<ChangedFile>& files);

// What a group's warnings say of a validation command: that it runs the repository's own
// scripts.
std::string validation_warning(std::string_view command);

// ---------------------------------------------------------------------------------------
// Validation commands

struct ValidationRun {
  std::vector<std::string> argv;  // the absolute program path, then the arguments
  bool ok = false;                // exit code 0
  // Standard output then standard error, redacted, at most 400 scalar values.
  std::string output;
  friend bool operator==(const ValidationRun&, const ValidationRun&) = default;
};

// How long a validation run may take before its process group is killed.
inline constexpr std::chrono::seconds kValidationTimeLimit{600};

// The only validation commands there are: the composer proposes them, and a build tool's
// other subcommands and options (configuration, exec, scripts of one's choosing) would run
// whatever the caller wrote.
inline constexpr std::string_view kValidationForms[] = {"cargo test -q", "pnpm test --if-present"};

// Words split at Unicode white space, no quoting; they must be, word for word, one of
// kValidationForms, and the first is replaced by the program found on the absolute PATH
// entries. Fails with VNT-OPERATION-0002 (empty, or not one of the forms, naming the text)
// or the PATH search's error.
Result<std::vector<std::string>> parse_validation_command(std::string_view text);

// Runs a parsed command in `working_dir` without a shell, with only PATH and HOME of this
// process's environment, standard input from the null device, in a process group of its own
// that ends with this program (even when it is killed). A program that exits non-zero or
// outlives `time_limit` (its process group is killed) gives a run with `ok` false. Fails
// with VNT-OPERATION-0002 for a command whose first element is not an absolute path, and
// with VNT-OPERATION-0001 when the program cannot be started or waited for.
Result<ValidationRun> run_validation_command(const std::filesystem::path& working_dir,
                                             const std::vector<std::string>& command,
                                             std::chrono::nanoseconds time_limit =
                                                 kValidationTimeLimit);

// ---------------------------------------------------------------------------------------
// Applying groups

struct GroupApplyResult {
  std::string group_id;
  std::optional<std::string> committed_oid;  // HEAD right after the group's commit
  // The failing run of a failed group, else its last run; absent without commands.
  std::optional<ValidationRun> validation;
  std::optional<std::string> skipped_reason;  // "empty group"
  friend bool operator==(const GroupApplyResult&, const GroupApplyResult&) = default;
};

// Advice for the caller; the composer never resets anything.
struct RollbackOffer {
  std::string failed_group_id;
  std::vector<std::string> created_oids;
  std::string reset_target;  // the commit before the apply, or "HEAD" on an unborn branch
  friend bool operator==(const RollbackOffer&, const RollbackOffer&) = default;
};

struct ComposerApplyOutcome {
  std::optional<std::string> pre_oid;  // absent on an unborn branch
  std::vector<GroupApplyResult> groups;
  std::optional<RollbackOffer> rollback_offer;
  // The light checkpoint taken before the first group was staged: restoring it returns the
  // index, the working tree and the branch to before the run. Absent when nothing was staged.
  std::optional<std::string> checkpoint_id;
  // Why the apply stopped after commits were made (a later group's staging, planning or
  // reading failed); its what-remains-safe text names those commits and the checkpoint.
  std::optional<VntError> failure;
  friend bool operator==(const ComposerApplyOutcome&, const ComposerApplyOutcome&) = default;
};

RollbackOffer rollback_offer_for(const CommitGroupProposal& group,
                                 const std::vector<std::string>& created_oids,
                                 const std::optional<std::string>& pre_oid);

struct ApplyOptions {
  std::chrono::nanoseconds validation_time_limit = kValidationTimeLimit;
  // Told the checkpoint's id as soon as it exists, before anything is staged.
  std::function<void(const std::string&)> on_checkpoint;
};

// The groups a caller sent, checked against the composer's own proposal for the repository
// as it is now (`proposed`, from compose_groups and flag_split_pairs): every path must be
// one the proposal holds, and a validation command must be, word for word, one the proposal
// gives the group of the same id and the same files. In Safe Mode (`safe_mode`) no
// validation command is accepted: it would run the repository's own scripts. A group's paths
// are its byte forms when it carries them, else its texts taken as they are, and each must
// name the bytes of a proposed path exactly: a name that is not UTF-8 is staged as itself,
// never as the one that displays alike. Answers the groups with Git's bytes as their paths,
// or VNT-OPERATION-0002 naming the path or the command; nothing is staged either way.
Result<std::vector<CommitGroupProposal>> checked_against_proposal(
    const std::vector<CommitGroupProposal>& sent, const std::vector<CommitGroupProposal>& proposed,
    bool safe_mode);

// Commits the groups in the given order, each as one journaled commit operation holding
// exactly the group's files, under the repository lease the caller holds for the whole
// apply; then runs the group's validation commands in the working folder. Every command is
// parsed before anything is staged, and one light checkpoint is taken before the first
// group is staged. Stops at the first group whose commit does not succeed or whose
// validation fails, with a rollback offer; a group whose commit was refused or failed has
// the index entries of its paths put back as they were before it was staged. Fails, with
// nothing staged, for a lease of another repository, a command that does not parse or a
// checkpoint that cannot be taken. A later failure to stage, plan or run a commit, or to
// read HEAD, is that error when no commit was made yet; after commits it is the outcome's
// `failure`, with the rollback offer naming them.
Result<ComposerApplyOutcome> apply_commit_groups(orchestrator::OperationOrchestrator& orchestrator,
                                                 const orchestrator::RepositoryLease& lease,
                                                 const git::GitContext& ctx,
                                                 std::string_view repository_id,
                                                 const std::vector<CommitGroupProposal>& groups,
                                                 const ApplyOptions& options = {});

}  // namespace vnt::semantic_composer
