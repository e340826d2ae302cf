// One step, one Git child: what ran is always recorded, and Git failing is the step's
// outcome rather than an error of the run.
#include <algorithm>
#include <array>
#include <chrono>
#include <system_error>

#include "vantorel/base/text.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/write.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/exec.h"
#include "vantorel/operation-orchestrator/gitops.h"
#include "vantorel/operation-orchestrator/parameters.h"

namespace vnt::orchestrator::exec {
namespace {

namespace fs = std::filesystem;

bool is_continuation_byte(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

std::string trimmed_text(std::string_view bytes) {
  return std::string(text::trim_unicode_whitespace(git::lossy_utf8_string(bytes)));
}

// A single-quoted word for sh: every "'" closes the quote, adds an escaped quote and reopens.
std::string shell_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

// Removes the editor's folder on every path out of the run.
class ScratchFolder {
 public:
  ScratchFolder() = default;
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  void adopt(fs::path path) { path_ = std::move(path); }

 private:
  fs::path path_;
};

Result<void> write_editor_file(const fs::path& target, std::string_view content, mode_t mode,
                               std::string_view what) {
  files::AtomicWriteOptions options;
  options.mode = mode;
  auto written = files::write_file_atomically(target, content, options);
  if (!written)
    return store_error("cannot write " + std::string(what) + ": " +
                       files::error_text(written.error().error));
  return Ok{};
}

// The executor's editor folder: a fresh ".tmp-" folder beside the checkpoints, removed with
// the guard once Git has ended.
Result<void> prepare_sequence_editor(const commands::InteractiveRebasePlan& plan,
                                     const fs::path& scratch_parent, ScratchFolder& folder,
                                     git::EnvPairs& env) {
  const fs::path dir = scratch_parent / (".tmp-" + crypto::uuid_v4());
  VNT_TRY(git::EnvPairs pairs,
          write_sequence_editor(plan, dir, {"cannot create temp dir: ", "rebase todo"}));
  folder.adopt(dir);
  env.insert(env.end(), pairs.begin(), pairs.end());
  return Ok{};
}

bool push_rejected(std::string_view stderr_text) {
  const std::string lower = text::ascii_lowercase(stderr_text);
  for (std::string_view needle : {"non-fast-forward", "fetch first", "stale info"})
    if (lower.find(needle) != std::string::npos) return true;
  return false;
}

}  // namespace

// Git runs an editor through the shell with the path appended, so the path must be a quoted
// shell word, and the script needs its execute bit.
Result<git::EnvPairs> write_sequence_editor(const commands::InteractiveRebasePlan& plan,
                                            const fs::path& dir,
                                            const SequenceEditorTexts& texts) {
  std::error_code ec;
  fs::create_directories(dir.parent_path(), ec);
  if (ec || !fs::create_directory(dir, ec) || ec)
    return store_error(std::string(texts.folder_error) + ec.message());
  const fs::path todo = dir / "todo.txt";
  const fs::path script = dir / "sequence-editor.sh";
  VNT_TRY_VOID(write_editor_file(todo, plan.todo, 0600, texts.todo_file));
  const std::string body =
      "#!/bin/sh\ncp " + shell_quoted(git::lossy_utf8_string(todo.string())) + " \"$1\"\n";
  VNT_TRY_VOID(write_editor_file(script, body, 0700, "sequence editor"));
  return git::EnvPairs{
      {"GIT_SEQUENCE_EDITOR", shell_quoted(git::lossy_utf8_string(script.string()))},
      {"GIT_EDITOR", "true"}};
}

std::string summarize_output(std::string_view text, std::size_t limit) {
  std::string redacted = git::redact_command_text(text::trim_unicode_whitespace(text));
  if (redacted.size() <= limit) return redacted;
  std::size_t cut = limit;
  while (cut > 0 && is_continuation_byte(static_cast<unsigned char>(redacted[cut]))) --cut;
  redacted.resize(cut);
  redacted += "\u2026";
  return redacted;
}

Result<commands::CommandStep> fill_new_commit_oid(const commands::CommandStep& step,
                                                  const std::optional<std::string>& commit_id) {
  commands::CommandStep copy = step;
  const auto is_placeholder = [](const std::string& a) {
    return a == commands::kNewCommitPlaceholder;
  };
  if (std::none_of(copy.argv.begin(), copy.argv.end(), is_placeholder)) return copy;
  if (!commit_id)
    return git_operation_error("commit",
                               "Git did not provide the new commit object id required for the "
                               "compare-and-swap ref update.");
  std::replace_if(copy.argv.begin(), copy.argv.end(), is_placeholder, *commit_id);
  return copy;
}

Result<git::EnvPairs> amend_author_environment(const git::GitContext& ctx,
                                               const OperationRecord& operation) {
  if (operation.type != OperationType::Amend) return git::EnvPairs{};
  const auto before = operation.input_parameters.find("beforeHead");
  if (before == operation.input_parameters.end())
    return invalid_request_error("amend requires the original HEAD commit id");
  VNT_TRY(std::optional<git::ops::CommitAuthor> author,
          git::ops::commit_author(ctx, before->second));
  if (!author)
    return git_operation_error("amend", "Git did not return the original commit author metadata.");
  if (author->date.empty())
    return git_operation_error("amend", "Git did not return the original commit author date.");
  return git::EnvPairs{{"GIT_AUTHOR_NAME", std::move(author->name)},
                       {"GIT_AUTHOR_EMAIL", std::move(author->email)},
                       {"GIT_AUTHOR_DATE", std::move(author->date)}};
}

Result<StepExecution> run_command_step(const git::GitContext& ctx,
                                       const commands::CommandStep& step,
                                       git::Deadline deadline,
                                       const fs::path& scratch_parent,
                                       const git::EnvPairs& environment) {
  if (step.stdin_bytes && !environment.empty())
    return git_operation_error(
        "operation execution",
        "This operation cannot combine generated Git input with an execution environment.");

  StepExecution execution;
  CommandRecord& record = execution.command;
  auto version = git::detect_git_version(ctx.git_executable);
  record.git_version = version ? *version : "unknown";
  // The journal keeps what it is given, so credentials in an argument never reach it.
  record.argv.push_back("git");
  const std::vector<std::string> shown = step.shown_argv();
  for (const std::string& arg : shown) record.argv.push_back(git::redact_command_text(arg));
  record.cwd = git::lossy_utf8_string(ctx.working_dir.string());
  record.backend = "native";

  git::WriteRun options;
  options.env = environment;
  options.deadline = deadline;
  options.input = step.stdin_bytes;
  // Only sparse-checkout patterns are patterns; every other path argument is a file name.
  // A stash names no paths, and Git's own clean-up of the untracked files it stashes uses a
  // pathspec that literal reading turns into no match: the files would stay behind.
  options.literal_pathspecs = step.label != "sparse-edit" && step.label != "stash-create";
  options.pin_signature_programs = true;

  ScratchFolder folder;
  if (step.rebase_plan)
    VNT_TRY_VOID(prepare_sequence_editor(*step.rebase_plan, scratch_parent, folder, options.env));

  const auto started = std::chrono::steady_clock::now();
  Result<git::GitOutput> ran = git::ops::run_write(ctx, step.argv, options);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  record.duration_ms = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());

  if (!ran) {
    record.stderr_summary = ran.error().fmt_display();
    execution.outcome = ran.error();
    return execution;
  }
  const git::GitOutput& out = *ran;
  if (step.label == "commit-object") {
    std::string id = trimmed_text(out.stdout_bytes);
    if (gitops::is_full_object_id(id)) execution.generated_commit_oid = std::move(id);
  }
  const std::string stdout_text = git::lossy_utf8_string(out.stdout_bytes);
  record.stdout_summary = summarize_output(stdout_text, 400);
  record.stderr_summary = summarize_output(out.stderr_text, 400);
  record.exit_code = out.exit_code;

  if (out.exit_code && *out.exit_code == 0) {
    if (step.label == "commit-object" && !execution.generated_commit_oid) {
      execution.outcome = git_operation_error(
          "commit", "git commit-tree returned success without a full commit object id");
    } else {
      const bool has_stdout = !text::trim_unicode_whitespace(stdout_text).empty();
      execution.outcome = summarize_output(has_stdout ? stdout_text : out.stderr_text, 200);
    }
  } else if (step.label == "push" && push_rejected(out.stderr_text)) {
    execution.outcome = remote_ahead_error("the pushed branch", 0);
  } else {
    std::string command = "git";
    for (const std::string& arg : shown) command += " " + arg;
    // Git's whole answer, redacted: the reason reads past the transfer's progress lines, which
    // can fill any fixed number of bytes before it, and the error bounds its own length.
    execution.outcome = git_command_failed_error(
        command, out.exit_code, git::redact_command_text(text::trim_unicode_whitespace(out.stderr_text)));
  }
  return execution;
}

}  // namespace vnt::orchestrator::exec
