/*
 * Turns failures of Git and of repository operations into VntError values, and reads Git's own
 * error text to explain them. A failed command goes through git_command_failed_error, which first
 * lets repository_refused_error claim the failure; otherwise classify_git_stderr shortens the text
 * to its reason and failure_advice picks the next step. The other constructors put the caller's
 * values into fixed sentences and do no work themselves, so what they say about an unchanged
 * repository holds only if the caller returns them at the matching point.
 */
#include "vantorel/git-domain/git_errors.h"

#include <algorithm>
#include <vector>

#include "error_texts.h"
#include "vantorel/git-domain/area_errors.h"
#include "vantorel/base/text.h"

namespace vnt {
namespace {

using detail::quoted;

// Kept as a view for new_static; from_texts takes std::string, and a view does not convert to that
// implicitly, hence the explicit std::string(...) at those calls.
constexpr std::string_view kDiskUntouched = "Repositories on disk are untouched.";
constexpr std::string_view kNothingWasExecuted = "Nothing was executed.";

std::string in_backquotes(std::string_view command) {
  std::string out = "`";
  out += command;
  out += '`';
  return out;
}

}  // namespace

VntError git_not_found_error() {
  return VntError::new_static(
      "VNT-GIT-RUNTIME-0001", "No Git executable was found.",
      "None of the known Git locations provided a working binary.", kDiskUntouched,
      "Install Git (for example via Xcode CLT or Homebrew) and restart the app.");
}

VntError git_version_unrecognized_error(std::string_view version_text) {
  return VntError::from_texts(
      "VNT-GIT-RUNTIME-0002", "Git reported an unrecognized version.",
      "`git --version` returned " + quoted(version_text) + ", which could not be parsed.",
      std::string(kDiskUntouched), "Check that the configured Git binary is a standard build.");
}

// The order matters: a refusal to read the repository is tested before the general error is built,
// since its own error would otherwise be hidden behind the generic one.
VntError git_command_failed_error(std::string_view command, std::optional<int32_t> exit_code,
                                  std::string_view failure_text) {
  // A repository Git refuses to read says why, and its fix, in an error of its own.
  if (auto refused = repository_refused_error(command, failure_text)) return *std::move(refused);
  // An absent exit code means the process ended by a signal. The test is for presence, so a code
  // of 0 still prints as "exit code 0".
  std::string status =
      exit_code ? "exit code " + std::to_string(*exit_code) : std::string("termination by signal");
  // The advice is matched against the full text, not the shortened cause, so a telling phrase
  // still counts when the cause is cut before it.
  return VntError::from_texts(
      "VNT-GIT-RUNTIME-0003", "A Git command failed.",
      in_backquotes(command) + " exited with " + status + ": " +
          classify_git_stderr(failure_text, exit_code),
      "The repository is in whatever state Git left it; Git operations are atomic per command.",
      std::string(failure_advice_text(failure_advice(failure_text))));
}

VntError git_timeout_error(std::string_view command, uint64_t timeout_secs) {
  return VntError::from_texts(
      "VNT-GIT-RUNTIME-0004", "A Git command took too long and was stopped.",
      in_backquotes(command) + " did not finish within " + std::to_string(timeout_secs) +
          " seconds.",
      "The command was killed; the repository may need a moment to settle but no data was "
      "deleted.",
      "Retry; if it persists, check the repository for lock files or extreme size.");
}

// The number shown is the limit, not the amount produced: 1048576 reads "exceeded the 1048576-byte
// output cap".
VntError git_output_cap_error(std::string_view command, uint64_t cap_bytes) {
  return VntError::from_texts(
      "VNT-GIT-RUNTIME-0005", "A Git command produced more output than the app allows.",
      in_backquotes(command) + " exceeded the " + std::to_string(cap_bytes) +
          "-byte output cap.",
      "The repository is unchanged.", "Narrow the operation (fewer paths or commits) and retry.");
}

VntError no_working_tree_error() {
  return VntError::new_static(
      "VNT-GIT-RUNTIME-0006", "This repository has no working tree.",
      "The selected repository is bare, so Git cannot report working-tree status or stage "
      "files there.",
      "Its Git objects and refs remain unchanged.",
      "Open a non-bare checkout to work with files, then add that checkout to Vantorel.");
}

// The text says that the request did not touch the running operation, so return it before the new
// mutation starts.
VntError operation_in_flight_error(std::string_view repo_id) {
  return VntError::from_texts(
      "VNT-OPERATION-0001", "Another operation is already running on this repository.",
      "A mutation on " + quoted(repo_id) +
          " is in flight; mutations are serialized per repository to keep the journal and "
          "checkpoints consistent.",
      "The running operation and your repository are unaffected.",
      "Wait for the current operation to finish, then retry.");
}

// The label completes the summary: "merge" gives "The merge could not be completed." The code is
// the same as in operation_in_flight_error and remote_ref_missing_error, so the summary, not the
// code, tells these apart.
VntError git_operation_error(std::string_view label, std::string_view detail) {
  return VntError::new_with_summary(
      "VNT-OPERATION-0001", "The " + std::string(label) + " could not be completed.",
      std::string(detail),
      "Your repository and working tree are unchanged unless Git reported otherwise above.",
      "Review the cause and try again.");
}

// Says that nothing was executed, so it belongs to input checks made before any work begins. The
// path, redaction and diff option checks of this library return it too.
VntError invalid_request_error(std::string_view detail) {
  return VntError::from_texts("VNT-OPERATION-0002", "The request was invalid.",
                              std::string(detail), std::string(kNothingWasExecuted),
                              "Correct the input and retry.");
}

Result<void> check_request_id(std::string_view id) {
  // The empty test is needed because all_of is true for an empty range. The length is counted in
  // bytes, which equals characters here since the accepted set is ASCII.
  const bool valid = !id.empty() && id.size() <= 128 &&
                     std::all_of(id.begin(), id.end(), [](char c) {
                       // Plain range tests do not depend on the locale and are well defined for
                       // negative char values, unlike isalnum; a byte of a non-ASCII letter fails
                       // them.
                       return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') || c == '-' || c == '_';
                     });
  if (valid) return Ok{};
  return invalid_request_error(
      "requestId must be 1-128 ASCII letters, digits, hyphens, or underscores");
}

VntError confirmation_expired_error() {
  return VntError::new_static(
      "VNT-OPERATION-0003", "The confirmation is too old to execute.",
      "Preview confirmations must be refreshed immediately before execution; this one is "
      "outside the allowed window.",
      kNothingWasExecuted, "Re-open the preview, confirm again, and execute promptly.");
}

VntError branch_leased_error(std::string_view branch, std::string_view holder) {
  return VntError::from_texts(
      "VNT-OPERATION-0004", "This branch is leased by an agent session.",
      quoted(branch) + " is leased by " + std::string(holder) +
          ". A branch lease is advisory (it cannot stop tools outside Vantorel), but inside the "
          "app mutations to a leased branch are refused so the agent's line of work stays "
          "consistent.",
      "Nothing was executed; the branch and the agent session are untouched.",
      "Pause, integrate, or abandon the agent session first: its lease is released "
      "automatically.");
}

// Tells the user that partial results are gone, so the caller has to clean up before returning it.
VntError cancelled_error(std::string_view label) {
  return VntError::from_texts("VNT-OPERATION-0010", "Cancelled.",
                              quoted(label) + " was cancelled before it finished.",
                              "Anything partially created was removed; nothing else changed.",
                              "Start it again when you are ready.");
}

// The level is placed inside the sentence, so "high" reads "The plan is high risk"; pass a bare
// adjective.
VntError needs_review_error(std::string_view risk_level) {
  return VntError::from_texts(
      "VNT-OPERATION-0011", "This needs review before it runs.",
      "The plan is " + std::string(risk_level) +
          " risk, so it cannot execute from a single click without confirmation.",
      std::string(kNothingWasExecuted),
      "Open the operation preview, review the plan, and confirm it there.");
}

// Fits just the moment before the index is rewritten. Files the restore has already put back are
// covered by the text and need not be rolled back first.
VntError index_locked_error(std::string_view lock_path) {
  return VntError::from_texts(
      "VNT-OPERATION-0012", "This repository's index is locked.",
      "The checkpoint restore stopped before rewriting the index: the staged entries no longer "
      "match the checkpoint, and " +
          quoted(lock_path) +
          " is in place. Whoever wrote that lock (a Git process still running, or one that "
          "crashed and left it behind) may be about to replace the index, so the captured "
          "entries were not stamped over it.",
      "The index and the lock file are untouched, and anything this restore had already put "
      "back is still in place.",
      "Wait for any running Git process to finish, then undo this operation from the Activity "
      "Center. If nothing is running, the lock was left behind: clear it with the Doctor's "
      "stale-lock check first.");
}

VntError operation_not_found_error(std::string_view operation_id) {
  return VntError::from_texts(
      "VNT-OPERATION-0404", "This operation does not exist (or was already executed).",
      "No planned operation awaits confirmation with id " + quoted(operation_id) + ".",
      std::string(kNothingWasExecuted), "Plan the operation again from a fresh preview.");
}

// Has the same code as conflict_changed_error; the summary says whether a diff or a conflict went
// stale. Both state that nothing was written, so the comparison must come before the first change.
VntError diff_changed_error() {
  return VntError::from_texts(
      "VNT-OPERATION-0413", "The diff changed after it was opened.",
      "The index, HEAD, or working-tree file no longer matches the selection you reviewed.",
      "Nothing was staged, unstaged, or discarded.",
      "Refresh the diff, review the current changes, then select the hunk or lines again.");
}

VntError conflict_changed_error() {
  return VntError::from_texts(
      "VNT-OPERATION-0413", "The conflict changed after it was opened.",
      "Git's conflict stages or the worktree file no longer match the resolution you reviewed.",
      "Nothing was written or staged.",
      "Reload the conflict, review the current versions, then resolve it again.");
}

// The check of the configuration has to run before Git contacts the remote, as the text states
// that the network operation was not started.
VntError remote_config_runs_program_error(std::string_view config_key) {
  return VntError::from_texts(
      "VNT-REMOTE-0413", "This repository's own configuration would run a program.",
      quoted(config_key) +
          " is set in this repository's .git/config, which tells Git to execute a program while "
          "contacting a remote. A repository that arrived from a zip, a shared drive, or someone "
          "else's clone chose that value, not you.",
      "The network operation was not started and nothing was changed.",
      "Remove it with `git config --unset` in this repository, or move the setting to your own "
      "global Git configuration, where Vantorel keeps honouring it.");
}

namespace {

// Limit for the explanation itself; classify_git_stderr raises it by the length of the listed file
// names.
constexpr std::size_t kCauseChars = 240;
// Applies per list, so a text with two messages can show up to ten names for each.
constexpr std::size_t kNamesShown = 10;

// An indented line with one of these prefixes starts a piece of its own instead of being listed as
// a file name.
bool is_diagnostic(std::string_view line) {
  return line.starts_with("fatal:") || line.starts_with("error:") || line.starts_with("warning:");
}

// Git goes on after "error:" or "fatal:" with the files it means, one per indented line, and
// with what to do about them; those lines are the reason, not noise.
bool opens_message(std::string_view line) {
  // A warning is left out, so the lines after it are not collected as its continuation.
  return line.starts_with("fatal:") || line.starts_with("error:");
}

// What Git writes while it works, not why it stopped: the object counts of a transfer, the
// remote's own progress, the remote it talks to and the refs a fetch wrote. A push's refused
// ref (" ! [rejected] main -> main (fetch first)") is a reason: it names the ref and why.
bool reports_work(std::string_view line) {
  // The caller passes trimmed lines, so Git's indented " * branch main -> FETCH_HEAD" matches "* "
  // here.
  if (line.starts_with("From ") || line.starts_with("To ") || line.starts_with("* ")) return true;
  // Changes just this copy of the view; the caller keeps the whole line. "remote: Counting
  // objects: 5" is thus recognized as progress, while a remote's other messages stay candidates
  // for the cause.
  if (line.starts_with("remote: ")) line.remove_prefix(8);
  constexpr std::string_view kProgress[] = {"Enumerating objects", "Counting objects", "Compressing objects",
                                            "Receiving objects", "Resolving deltas", "Unpacking objects",
                                            "Writing objects", "Delta compression", "Total "};
  return std::any_of(std::begin(kProgress), std::end(kProgress),
                     [&](std::string_view start) { return line.starts_with(start); });
}

// Joins the names with commas and counts the rest: twelve names give the first ten followed by "
// (and 2 more)".
std::string names_piece(const std::vector<std::string_view>& names) {
  std::string piece;
  const std::size_t shown = std::min(names.size(), kNamesShown);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) piece += ", ";
    piece += names[i];
  }
  if (names.size() > shown) piece += " (and " + std::to_string(names.size() - shown) + " more)";
  return piece;
}

}  // namespace

// For a ref that is absent locally; the remote is named separately because the advice is to fetch
// it.
VntError remote_ref_missing_error(std::string_view ref, std::string_view remote) {
  return VntError::new_with_summary(
      "VNT-OPERATION-0001", "This remote branch has not been fetched yet.",
      quoted(ref) + " is not in this repository.", "Nothing was read or changed.",
      "Fetch " + quoted(remote) + ", then open it again.");
}

// Walks the lines once and keeps diagnostics, their continuation lines and refused refs. For
// "error: ... overwritten by merge:", then tab-indented a.txt and b.txt, then "Aborting", the
// pieces are the error line, "a.txt, b.txt" and "Aborting", joined by spaces.
std::string classify_git_stderr(std::string_view failure_text, std::optional<int32_t> exit_code) {
  std::vector<std::string> pieces;
  std::vector<std::string_view> names;
  // Characters of file names in the kept text: they never count against the length, so a
  // long list cannot push out the sentence that says what to do about them.
  std::size_t name_chars = 0;
  // True after an "error:" or "fatal:" line until a warning or a hint. While it holds, indented
  // lines are names and other lines are kept as further explanation.
  bool in_message = false;
  // Turns the collected names into one piece. It must run before the next sentence is stored, so
  // the list stays between the message that introduces it and the text that follows.
  const auto flush_names = [&] {
    if (names.empty()) return;
    std::string piece = names_piece(names);
    // Measures the finished piece, with its commas and any "(and 2 more)", because all of that
    // takes up room in the joined text.
    name_chars += text::char_count(piece);
    pieces.push_back(std::move(piece));
    names.clear();
  };
  for (std::string_view raw : text::split_lines(failure_text)) {
    const std::string_view line = text::trim_unicode_whitespace(raw);
    if (line.empty()) continue;
    // Read from the raw line, since trimming has already removed the indentation from the other
    // view. A blank line was skipped above, so raw has a first character.
    const bool indented = raw.front() == '\t' || raw.front() == ' ';
    // Tested before the progress filter, so a listed file whose name begins like a progress line,
    // such as "Total report.txt", is still shown.
    if (in_message && indented && !is_diagnostic(line)) {
      names.push_back(line);
      continue;
    }
    // Skipped before the flush, so a progress line in the middle of a list does not split it in
    // two.
    if (reports_work(line)) continue;
    flush_names();
    // Usage text and option lists end the scan: for "error: unknown option" followed by "usage:",
    // the error line alone is kept. Without the stop, the open message would take in the whole
    // help text.
    if (line.starts_with("usage:") || line.starts_with("or:") || line.starts_with("-")) break;
    if (is_diagnostic(line)) {
      pieces.emplace_back(line);
      in_message = opens_message(line);
    } else if (line.starts_with("hint:")) {
      // Hints are dropped and also close the message, so unprefixed lines after a hint are not
      // taken for part of the error.
      in_message = false;
    } else if (pieces.empty() || in_message || line.starts_with("! [")) {
      // A first line without a known prefix is kept, as it may be the sole explanation. Later ones
      // need an open message, except refused refs: a second "! [rejected]" line is kept although a
      // piece exists and no message is open.
      pieces.emplace_back(line);
    }
  }
  // A list that ends the text has no following line to trigger the flush.
  flush_names();
  // Git exits with 129 on a usage error, where the output may be help text alone; any other code,
  // or none, gets the neutral sentence.
  if (pieces.empty())
    return exit_code == 129 ? "Git rejected the command's arguments." : "Git wrote no explanation.";

  std::string joined;
  for (const std::string& piece : pieces) {
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  // With names that take 12 characters, as in "a.txt, b.txt", the limit is 240 + 12 = 252.
  return text::truncate_chars_with_ellipsis(joined, kCauseChars + name_chars);
}

namespace {

// One row of the ordered table: a phrase to look for in Git's text and the advice it leads to.
struct AdviceRule {
  std::string_view phrase;
  FailureAdvice advice;
};

// First match wins: a lock or damage explains everything after it.
constexpr AdviceRule kAdviceRules[] = {
    {".lock': File exists", FailureAdvice::WaitForLock},
    {"Another git process seems to be running", FailureAdvice::WaitForLock},
    {"index file corrupt", FailureAdvice::OpenDoctor},
    {"bad index file", FailureAdvice::OpenDoctor},
    {"index file smaller than expected", FailureAdvice::OpenDoctor},
    {"bad signature 0x", FailureAdvice::OpenDoctor},
    {"bad object ", FailureAdvice::OpenDoctor},
    {"loose object", FailureAdvice::OpenDoctor},
    {"packed object", FailureAdvice::OpenDoctor},
    {"unable to read tree", FailureAdvice::OpenDoctor},
    {"does not point to a valid object", FailureAdvice::OpenDoctor},
    {"your current branch appears to be broken", FailureAdvice::OpenDoctor},
    {"untracked working tree files would be", FailureAdvice::MoveUntracked},
    {"would be overwritten by", FailureAdvice::CommitOrStash},
    {"Please commit your changes or stash them", FailureAdvice::CommitOrStash},
    {"You have unstaged changes", FailureAdvice::CommitOrStash},
    {"Your index contains uncommitted changes", FailureAdvice::CommitOrStash},
    {"couldn't find remote ref", FailureAdvice::FetchRemote},
    {"no such ref was fetched", FailureAdvice::FetchRemote},
};

}  // namespace

// The search is case-sensitive and follows table order, not the position in the text. "untracked
// working tree files would be overwritten by merge" contains two of the phrases; the row for
// untracked files stands earlier, so the result is MoveUntracked, not CommitOrStash. Keep a
// narrower phrase above a broader one.
FailureAdvice failure_advice(std::string_view failure_text) {
  for (const AdviceRule& rule : kAdviceRules)
    if (failure_text.find(rule.phrase) != std::string_view::npos) return rule.advice;
  // Empty or unknown text lands here, so a caller gets usable advice in every case.
  return FailureAdvice::ReviewAndRetry;
}

// Returns views of string literals, which stay valid after the call.
std::string_view failure_advice_name(FailureAdvice advice) {
  switch (advice) {
    case FailureAdvice::CommitOrStash: return "commit-or-stash";
    case FailureAdvice::MoveUntracked: return "move-untracked";
    case FailureAdvice::FetchRemote: return "fetch-remote";
    case FailureAdvice::WaitForLock: return "wait-for-lock";
    case FailureAdvice::OpenDoctor: return "open-doctor";
    // Shares the return below with values outside the enumeration. With no default label, a
    // compiler that checks switches can warn when a new advice is left out.
    case FailureAdvice::ReviewAndRetry: break;
  }
  return "review-and-retry";
}

// Some texts say "above" because they are shown after the cause that classify_git_stderr produced;
// keep that order wherever they are displayed.
std::string_view failure_advice_text(FailureAdvice advice) {
  switch (advice) {
    case FailureAdvice::CommitOrStash:
      return "Commit or stash your changes to the files Git names above, then try again.";
    case FailureAdvice::MoveUntracked:
      return "Move, rename or commit the untracked files Git names above, then try again.";
    case FailureAdvice::FetchRemote:
      return "Fetch the remote to see the branches it has now, then try again.";
    case FailureAdvice::WaitForLock:
      return "Another Git process may still be working in this repository: wait for it to "
             "finish. If none is running, clear the stale lock from Doctor, then try again.";
    case FailureAdvice::OpenDoctor:
      return "Open this repository in Doctor to see the evidence, then run a guided, journaled "
             "repair.";
    case FailureAdvice::ReviewAndRetry: break;
  }
  return "Review the message above; fix the cause and retry the action.";
}

}  // namespace vnt
