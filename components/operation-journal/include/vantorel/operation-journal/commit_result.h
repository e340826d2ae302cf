// What a commit request came to: the new commit (when one was made), the journaled operation
// that ran it and whether the commit is known to exist. Stored with the operation so that a
// repeated request answers the same.
#pragma once

#include <optional>
#include <string>

#include "vantorel/operation-journal/operation_model.h"

namespace vnt {

enum class CommitOutcome { Committed, NotCommitted, Unknown };

struct CommitResult {
  std::optional<std::string> oid;  // the new commit; none when no commit is known to exist
  std::string operation_id;
  OperationStatus status = OperationStatus::Requested;
  bool verified = false;
  CommitOutcome outcome = CommitOutcome::Unknown;

  friend bool operator==(const CommitResult&, const CommitResult&) = default;
};

}  // namespace vnt
