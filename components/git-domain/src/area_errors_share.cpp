/*
 * Builds the errors that refuse a set of share rules before it is saved: a bad path, a conflict,
 * too many rules, too many bytes, or nothing left to share. Each states that nothing was saved or
 * that the set is unusable as it stands, so validation must finish before any write. Paths pass
 * through share_rules::display_path before they are quoted, and the limits in the texts come from
 * the constants the rules header provides.
 */
#include "vantorel/git-domain/area_errors.h"

#include <string>

#include "error_texts.h"
#include "vantorel/git-domain/share_rules.h"

namespace vnt {

using detail::quoted;

namespace {
constexpr std::string_view kNothingSaved =
    "Nothing was saved; the rules already in effect are unchanged.";
}  // namespace

// The reason is a fragment that follows "was rejected: ". The reassurance is written out here
// because it also covers the source repository, which kNothingSaved does not mention.
VntError share_path_rejected_error(std::string_view path, std::string_view reason) {
  return VntError::from_texts(
      "VNT-SHARE-0001", "This path cannot be shared.",
      detail::sentence(quoted(share_rules::display_path(path)) +
                       " was rejected: " + std::string(reason)),
      "Nothing was saved; the rules already in effect and the source repository are unchanged.",
      "Pick a different path, or rename the file or folder in the source repository first.");
}

// One error for two clashes: the same path both included and excluded, or named both as a file and
// as a folder. The order of the rules does not settle either, so the user has to remove one.
VntError share_rule_conflict_error(std::string_view path) {
  return VntError::from_texts(
      "VNT-SHARE-0002", "Two rules disagree about the same path.",
      quoted(share_rules::display_path(path)) +
          " is named twice with a different include or exclude choice, or as both a file and a "
          "folder. There is no later rule that wins.",
      std::string(kNothingSaved),
      "Remove one of the two rules so the path is named once, then save again.");
}

// The number comes from SHARE_RULES_MAX_COUNT, so the text follows a changed limit. "More than"
// means that a set of exactly that many rules is still allowed.
VntError share_too_many_rules_error() {
  return VntError::from_texts(
      "VNT-SHARE-0003", "This share has too many rules.",
      "The rule set holds more than the " + std::to_string(SHARE_RULES_MAX_COUNT) +
          " rules a share may hold.",
      std::string(kNothingSaved),
      "Select whole folders and exclude what should stay private, rather than picking files one "
      "at a time. Vantorel will not make that swap for you: a folder rule also shares files "
      "added to that folder later, which is a decision only you can make.");
}

// Measures the serialized JSON in bytes, not the rules: a few rules with very long paths can reach
// this limit while the count is still far below its own.
VntError share_rules_too_large_error() {
  return VntError::from_texts(
      "VNT-SHARE-0004", "This rule set is too large to save.",
      "The rules serialize to more than the " + std::to_string(SHARE_RULES_MAX_JSON_BYTES) +
          " bytes a share's rules may total.",
      std::string(kNothingSaved),
      "Replace deep individual selections with a folder rule plus exclusions, then save again.");
}

// An empty set is refused and not taken as a wish to stop sharing; revoking is a separate step
// that the action points to.
VntError share_empty_error() {
  return VntError::new_static(
      "VNT-SHARE-0005", "A share must include at least one file or folder.",
      "Every rule was removed, so this share would contain nothing.", kNothingSaved,
      "Include at least one file or folder, or revoke the share if it is no longer needed.");
}

}  // namespace vnt
