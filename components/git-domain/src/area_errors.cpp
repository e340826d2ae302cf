/*
 * Builds the error values for the app's own database, the cloud, the hosting provider and pushes
 * to a remote. Each function only assembles texts and returns a VntError; none of them looks at
 * the disk or the network, so the caller must already have established the facts the texts state.
 * The texts are positional: code, title, cause, what stayed untouched, next step. Functions that
 * work run-time values into a text use from_texts, while those that hand their texts on as they
 * stand use new_static. The reassurances are fixed wording, so an error fits only where they hold.
 */
#include "vantorel/git-domain/area_errors.h"

#include <string>

#include "error_texts.h"

namespace vnt {

using detail::quoted;

// The detail becomes the whole cause with nothing put around it, so it has to read as a complete
// statement by itself.
VntError store_error(std::string_view detail) {
  return VntError::from_texts(
      "VNT-STORE-0001", "The local app database failed.", std::string(detail),
      "Repositories on disk are unaffected; only app bookkeeping is involved.",
      "Restart the app; if it persists, report the message above.");
}

// The texts promise that nothing was opened or changed, so this belongs before the database is
// opened, at the point where taking the lock fails.
VntError data_folder_in_use_error(std::string_view folder, std::string_view lock_file) {
  return VntError::from_texts(
      "VNT-STORE-0002", "Vantorel is already running on this data folder.",
      "Another Vantorel back end holds the lock " + quoted(lock_file) + " of the data folder " +
          quoted(folder) +
          "; a second one would take the operations the first is running for interrupted ones "
          "and run its own on the same repositories.",
      "Nothing was opened or changed: the running app, its operations and your repositories "
      "are untouched.",
      "Switch to the Vantorel window that is already open, or quit it and start again.");
}

// The detail ends the cause as it stands, after the folder and a colon. The wording speaks of
// "this start", so it fits a failed write while the app is starting rather than one in the middle
// of a session.
VntError data_folder_full_error(std::string_view folder, std::string_view detail) {
  return VntError::from_texts(
      "VNT-STORE-0003", "The disk that holds the app's data is full.",
      "The app could not write to its data folder " + quoted(folder) + ": " + std::string(detail),
      "Your repositories are untouched, and app.db keeps what it held before this start.",
      "Free some space on the disk that holds " + quoted(folder) + ", then start the app again.");
}

// Expects `backups` newest first: the front element is the one the user is told to restore, and
// nothing here sorts or checks the list. `empty` only chooses the cause's wording, "is empty" or
// "is not a SQLite database"; the file is not opened here to find out.
VntError app_db_unreadable_error(std::string_view path, bool empty,
                                 const std::vector<std::string>& backups) {
  std::string action;
  // Without a backup there is no file to recommend, and front() on an empty vector is undefined
  // behaviour, so this case has to be split off first.
  if (backups.empty()) {
    action = "No backup of app.db is kept beside it: restore " + quoted(path) +
             " from a backup of your own, or move it aside to start with an empty database "
             "(the capsule folders stay on disk but are no longer listed).";
  } else {
    action = "Quit the app and copy the newest backup, " + quoted(backups.front()) + ", over " +
             quoted(path) + "; it holds the app's state before its last migration. Backups kept: ";
    // Names every backup, the recommended one included, so an older one can be chosen if the
    // newest does not help. For two entries this adds the first, then ", " and the second; the
    // full stop follows after the loop.
    for (std::size_t i = 0; i < backups.size(); ++i) {
      if (i > 0) action += ", ";
      action += quoted(backups[i]);
    }
    action += ".";
  }
  return VntError::from_texts(
      "VNT-STORE-0004", "The local app database cannot be read.",
      quoted(path) + (empty ? " is empty" : " is not a SQLite database") +
          ", while its folder still holds the app's data (capsules or backups); starting "
          "with a new, empty database would lose the catalogue, the journal and every "
          "checkpoint without a word.",
      "Nothing was changed: " + quoted(path) +
          ", its backups and the capsule folders stay as they are, and your repositories are "
          "untouched.",
      std::move(action));
}

VntError cloud_sign_in_required_error() {
  return VntError::new_static("VNT-CLOUD-0401", "Sign in to use this cloud feature.",
                              "No Vantorel cloud session is stored on this device, or it expired.",
                              "Local repositories and offline state are untouched.",
                              "Use the cloud Sign in control in the title bar (device flow), then "
                              "retry.");
}

// The message serves as both title and cause, so it must read well in either place. The caller
// also supplies the next step, since what to do depends on what was not found.
VntError cloud_not_found_error(std::string_view message, std::string_view action) {
  return VntError::new_static("VNT-CLOUD-0404", message, message,
                              "Local repositories and credentials are unchanged.", action);
}

// The cause is a fragment that continues the text after the colon; detail::sentence is applied to
// the joined text, not to the fragment alone.
VntError cloud_unavailable_error(std::string_view cause) {
  return VntError::from_texts(
      "VNT-CLOUD-0503", "The Vantorel cloud is unavailable.",
      detail::sentence("The request to the cloud service could not be completed: " +
                       std::string(cause)),
      "Every local Git feature keeps working, and cached cloud state such as policy stays in "
      "effect with its freshness marked.",
      "Retry later; nothing needs fixing locally.");
}

// Unlike the cause of cloud_unavailable_error, the detail gets no lead-in here and must explain
// the failure by itself.
VntError cloud_sync_error(std::string_view detail) {
  return VntError::from_texts("VNT-CLOUD-0510", "The cloud sync could not complete.",
                              std::string(detail),
                              "Local data is untouched; the sync retries on the next run.",
                              "Review the cause and retry the sync.");
}

VntError provider_unreachable_error(std::string_view cause) {
  return VntError::from_texts(
      "VNT-PROVIDER-0001", "The provider is unreachable.",
      detail::sentence("The API could not be reached: " + std::string(cause)),
      "Nothing changed locally; every core git feature keeps working offline.",
      "Check your network, then retry. Cached provider data remains visible with its freshness "
      "date.");
}

// The text promises that the token stays in the credential store until the user removes it, so a
// caller must not delete the stored token when it reports this error.
VntError provider_auth_failed_error(std::string_view detail) {
  return VntError::from_texts(
      "VNT-PROVIDER-0002", "Provider authentication failed.", std::string(detail),
      "The token was NOT used for anything else and stays in the OS credential store until you "
      "remove it. Local repositories are untouched.",
      "Re-connect the account from Settings \xE2\x86\x92 Provider connections. Your local work is "
      "safe.");
}

// Only reports the wait; the delay itself is up to the caller. A wait of 30 gives "wait 30s before
// the next request", and 0 is printed as "0s" with no wording of its own.
VntError provider_rate_limited_error(uint64_t wait_secs) {
  return VntError::from_texts(
      "VNT-PROVIDER-0003", "The provider rate limit was hit.",
      "The API asked us to wait " + std::to_string(wait_secs) + "s before the next request.",
      "Nothing changed locally; cached data remains visible.",
      "Wait a moment and retry. Polling is rate-limit aware and will back off automatically.");
}

VntError provider_not_found_error(std::string_view detail) {
  return VntError::from_texts("VNT-PROVIDER-0004", "The provider resource was not found.",
                              std::string(detail), "Nothing changed locally.",
                              "Check the repository, branch, or pull request reference and "
                              "retry.");
}

// Reports a non-fast-forward push, foreseen or already rejected. Code, title and advice are the
// same in both cases; only the cause differs.
VntError remote_ahead_error(std::string_view branch, uint32_t commits_behind) {
  // Zero stands for "no count to give", not for "up to date". With 3 the cause says the branch is
  // 3 commit(s) behind and that a plain push would be rejected; with 0 it says the remote did
  // reject the push and gives no number.
  std::string what =
      commits_behind > 0
          ? quoted(branch) + " is " + std::to_string(commits_behind) +
                " commit(s) behind its upstream; a plain push would be rejected as "
                "non-fast-forward."
          : "The remote rejected the push of " + quoted(branch) +
                " as non-fast-forward; it has commits you do not have locally.";
  return VntError::from_texts(
      "VNT-REMOTE-0411", "The remote has commits you do not have locally.", std::move(what),
      "Nothing was pushed; the remote is unchanged.",
      "Safe alternatives: 1) Fetch, then rebase your branch onto the upstream and push again. "
      "2) If you intentionally rewrote history, use Force push with lease from the preview: it "
      "aborts if the remote moved since your last fetch.");
}

// Differs from remote_ahead_error in what went stale: here the remote tip no longer matches the
// one recorded in the plan, so the advice is a new preview and not a rebase. It must be returned
// before anything is pushed, because the text says so.
VntError remote_moved_error(std::string_view branch) {
  return VntError::from_texts(
      "VNT-REMOTE-0412", "The remote moved since this push was planned.",
      "The live tip of " + quoted(branch) +
          " no longer matches the lease basis recorded when the operation was simulated.",
      "Nothing was pushed; the remote is unchanged.",
      "Fetch, re-run the preview (it re-verifies the lease against fresh remote state), then "
      "execute the new plan.");
}

}  // namespace vnt
