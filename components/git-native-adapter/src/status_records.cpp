#include "vantorel/git-native-adapter/status_records.h"

namespace vnt::git {

std::string_view change_kind_text(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Modified: return "modified";
    case ChangeKind::Added: return "added";
    case ChangeKind::Deleted: return "deleted";
    case ChangeKind::Renamed: return "renamed";
    case ChangeKind::Copied: return "copied";
    case ChangeKind::Typechange: return "typechange";
    case ChangeKind::Untracked: return "untracked";
    case ChangeKind::Ignored: return "ignored";
    case ChangeKind::Conflicted: return "conflicted";
    case ChangeKind::Submodule: return "submodule";
  }
  return "modified";
}

std::string_view conflict_kind_text(ConflictKind kind) {
  switch (kind) {
    case ConflictKind::Content: return "content";
    case ConflictKind::AddAdd: return "add-add";
    case ConflictKind::DeleteModify: return "delete-modify";
    case ConflictKind::Submodule: return "submodule";
  }
  return "content";
}

std::string_view prunable_reason_text(PrunableReason reason) {
  switch (reason) {
    case PrunableReason::Moved: return "moved";
    case PrunableReason::Missing: return "missing";
    case PrunableReason::Stale: return "stale";
  }
  return "missing";
}

std::string_view in_progress_kind_text(InProgressKind kind) {
  switch (kind) {
    case InProgressKind::Merge: return "merge";
    case InProgressKind::Rebase: return "rebase";
    case InProgressKind::CherryPick: return "cherry-pick";
    case InProgressKind::Revert: return "revert";
    case InProgressKind::Bisect: return "bisect";
    case InProgressKind::Apply: return "apply";
    case InProgressKind::Am: return "am";
  }
  return "merge";
}

}  // namespace vnt::git
