// The domain steps of one restore, run in the fixed order by the restore itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "exec/restoration.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/restore.h"

namespace vnt::orchestrator::restore::detail {

// What one restore carries from step to step.
struct RestoreRun {
  const checkpoint::CheckpointStore& store;
  const git::GitContext& ctx;
  std::string repository_id;
  std::string capsule_id;
  OperationRecord& operation;
  bool index_selected = false;
  bool working_selected = false;
  // Set by the index step when it put the captured index back with the working tree to
  // follow: what the index tracked before, and the captured bytes.
  std::optional<exec::restoration::TrackedBefore> tracked_before{};
  std::optional<std::string> restored_index{};
  // The restore's own fresh capture, which says what the index tracked and the files held
  // before anything was put back, and whether Git computed its working-tree patch.
  std::string fresh_capsule_id{};
  bool fresh_patch_computed = false;
  // The capsule's index and the repository's just before the fresh capture, as read to choose
  // what that capture archives; each step that reads one again takes the parse from here while
  // the bytes are the same.
  std::optional<exec::restoration::ReadIndex> captured_index{};
  std::optional<exec::restoration::ReadIndex> index_before{};
  // Refs the checkpoint's own operation created (journaled with no value before), which the
  // refs step removes while they still point where the operation put them.
  std::vector<RefMovement> created_refs{};
  // Upstream settings the checkpoint's own operation removed, which the refs step sets
  // again while the branch has none.
  std::vector<UnsetUpstream> unset_upstreams{};
  // Passed results: what was not done but is no failure.
  std::vector<std::string> notes{};
  // Domain problems: the restore goes on and ends "requires-intervention".
  std::vector<std::string> conflicts{};
};

// Runs one restorable domain. An error ends the whole restore at once (the Git folder
// cannot be found, the archive cannot be read or names a path outside the working tree);
// what earlier steps and entries wrote stays.
Result<void> run_domain(RestoreRun& run, checkpoint::CapsuleDomain domain);

}  // namespace vnt::orchestrator::restore::detail
