/*
 * Builds the errors of paging through an immutable history snapshot: the session is gone, it
 * expired, the refs moved under it, the history is too big to capture, or the offset lies outside
 * it. The functions hold no state and check nothing; the caller compares sessions, refs and counts
 * and picks the error. Nearly all of them lead the user back to a refresh, since a snapshot is
 * replaced and not repaired.
 */
#include "vantorel/git-domain/area_errors.h"

#include <string>

namespace vnt {

namespace {
// new_static takes this view directly, while the from_texts calls build a std::string from it.
constexpr std::string_view kNoDataChanged = "No repository data was changed.";
}  // namespace

VntError history_session_missing_error() {
  return VntError::new_static(
      "VNT-HISTORY-0001", "This history session is no longer available.",
      "The requested immutable history snapshot was disposed or is not known to this app "
      "session.",
      kNoDataChanged, "Refresh history to create a new snapshot, then continue from its first page.");
}

// Covers both a snapshot that reached its lifetime and one released early to save memory; the text
// does not tell the user which of the two happened.
VntError history_session_expired_error() {
  return VntError::new_static(
      "VNT-HISTORY-0002", "This history session expired.",
      "The immutable history snapshot reached its lifetime or was released to keep local memory "
      "bounded.",
      kNoDataChanged, "Refresh history to create a new snapshot.");
}

// Spells out its reassurance instead of using kNoDataChanged, because it adds that the previous
// page is still accurate; a rewording of the constant does not reach this text.
VntError history_changed_error() {
  return VntError::new_static(
      "VNT-HISTORY-0003", "Repository history changed while this page was loading.",
      "A branch, remote-tracking branch, tag, replacement ref, or HEAD changed after this "
      "immutable history snapshot was created.",
      "No repository data was changed; the previous page remains an accurate view of its earlier "
      "snapshot.",
      "Refresh history before continuing so every page comes from one graph.");
}

// The literal after the number starts with a hyphen so that the two join: a bound of 1000 reads
// "the 1000-commit safety bound".
VntError history_too_large_error(uint32_t bound) {
  return VntError::from_texts(
      "VNT-HISTORY-0004", "This repository history is too large for one local graph session.",
      "The all-ref history contains more than the " + std::to_string(bound) +
          "-commit safety bound for an immutable graph snapshot.",
      std::string(kNoDataChanged),
      "Use a narrower history view, or refresh after reducing the visible ref scope.");
}

// With offset 600 and 500 captured commits the cause reads "Offset 600 is past the 500 commits
// captured". The range test is the caller's; swapped arguments would still compile, as both are
// uint32_t.
VntError history_offset_out_of_range_error(uint32_t offset, uint32_t captured) {
  return VntError::from_texts(
      "VNT-HISTORY-0005", "That history page is outside this snapshot.",
      "Offset " + std::to_string(offset) + " is past the " + std::to_string(captured) +
          " commits captured in this immutable history snapshot.",
      std::string(kNoDataChanged),
      "Use the nextOffset returned by the previous page, or refresh history.");
}

}  // namespace vnt
