/*
 * Builds the errors of adding, finding and opening repositories in the catalogue. Each takes facts
 * the caller has already gathered, such as an id, a folder or a system message, and puts them into
 * the cause. Two codes of this family, 0007 and 0008, are made by repository_refused_error and
 * recognised by their text in is_repository_refused_error, so a new error here must not reuse
 * them.
 */
#include "vantorel/git-domain/area_errors.h"

#include <string>

#include "error_texts.h"
#include "vantorel/git-domain/records.h"

namespace vnt {

using detail::quoted;

namespace {
constexpr std::string_view kNothingTouched =
    "Nothing on disk was touched, and no repository data was read.";
}  // namespace

// Takes an id and not a path, because without a catalogue entry there is no folder to name.
VntError repository_not_catalogued_error(std::string_view repo_id) {
  return VntError::from_texts(
      "VNT-REPO-DISCOVERY-0001", "This repository is not in the catalogue.",
      "No catalogue entry exists for repository id " + quoted(repo_id) + ".",
      "No repository data was touched.", "Add the repository again from its folder, then retry.");
}

// Carries the existing entry as JSON in the details, so whoever shows the error has the entry's
// data at hand and can offer to open it. The cause names both its display name and its id, since
// the name alone may not tell two entries apart.
VntError repository_already_catalogued_error(const Repository& existing) {
  return VntError::from_texts(
             "VNT-REPO-DISCOVERY-0002", "This repository is already in the catalogue.",
             quoted(existing.display_name) + " at " + existing.path_alias +
                 " is already catalogued as " + quoted(existing.id) + ".",
             "The existing catalogue entry is unchanged.",
             "Open the existing entry instead of adding a new one.")
      .with_details(existing.to_json_value().dump());
}

// The cause says "at or above", so it holds only after the parent folders were searched too, not
// just the folder itself.
VntError not_a_repository_error(std::string_view folder_path) {
  return VntError::from_texts(
      "VNT-REPO-DISCOVERY-0003", "This folder is not a Git repository.",
      "No git directory was found at or above " + quoted(folder_path) + ".",
      "The folder on disk is unchanged.",
      "Pick a folder that contains a repository, or initialize one first.");
}

// For a folder turned down by a rule, with the reason from the caller; a folder that the system
// will not let the app read belongs to the two errors with code 0006.
VntError folder_refused_error(std::string_view folder_path, std::string_view reason) {
  return VntError::from_texts(
      "VNT-REPO-DISCOVERY-0004", "This folder cannot be added as a repository.",
      detail::sentence(quoted(folder_path) + " was rejected: " + std::string(reason)),
      "Nothing on disk was touched.", "Choose a project folder inside your user directories.");
}

// Covers a path that is gone and one that still exists but no longer holds a repository. The entry
// is left in place, so removing it stays the user's step.
VntError repository_missing_on_disk_error(std::string_view path) {
  return VntError::from_texts(
      "VNT-REPO-DISCOVERY-0005", "This repository is no longer available on disk.",
      quoted(path) + " is missing or is not a repository anymore.",
      "The catalogue entry is unchanged.",
      "Remove the entry and add the repository again from its new location.");
}

// The two folder-access actions speak of this system's file permissions: there is no
// per-application folder consent to grant here.
VntError folder_unreadable_error(std::string_view folder_path, std::string_view cause) {
  return VntError::from_texts(
      "VNT-REPO-DISCOVERY-0006", "This folder cannot be read.",
      detail::sentence(quoted(folder_path) + " could not be read: " + std::string(cause)),
      std::string(kNothingTouched),
      "Check the folder's permissions: your user needs read and execute access to it and to "
      "every folder above it (ls -ld shows them, and the owner can grant them with chmod or "
      "setfacl). Then retry.");
}

// Shares code 0006 with folder_unreadable_error, so the code alone does not tell them apart. This
// one takes no cause and says that it is unknown whether the folder holds a repository; do not
// report it as not_a_repository_error.
VntError folder_access_refused_error(std::string_view folder_path) {
  return VntError::from_texts(
      "VNT-REPO-DISCOVERY-0006", "macOS has not given Vantorel access to that folder.",
      "The system refused to let Vantorel read " + quoted(folder_path) +
          ", so whether it holds a repository is not knowable from here.",
      "Nothing on disk was touched, and nothing about that folder was recorded.",
      "Ask the folder's owner to give your user read access (file permissions or an ACL), or "
      "choose a folder you own.");
}

}  // namespace vnt
