// Restoring a repository, domain by domain, from a checkpoint, a capsule or a flight event.
// A restore is itself a journaled "capsule-restore" operation that first captures the
// current state, so it can in turn be undone; problems inside a domain are collected as
// conflicts instead of stopping it, and work that exists now is never overwritten without
// a trace.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-journal/operation-journal.h"

namespace vnt::orchestrator {
struct ExecutionServices;
}

namespace vnt::orchestrator::restore {

// What "operation_restore" and "flight_restore" ask for. A flight event wins over the
// checkpoint, the checkpoint over the capsule.
struct RestoreRequest {
  std::string repository_id;
  std::optional<std::string> checkpoint_id;
  std::optional<std::string> capsule_id;
  std::optional<std::string> flight_event_id;
  std::vector<checkpoint::CapsuleDomain> domains;
  friend bool operator==(const RestoreRequest&, const RestoreRequest&) = default;
};

// Runs the whole restore under the repository's lease and returns the restore operation's
// final record. Refusals before anything is journaled (unknown ids, a corrupt capsule, the
// domain choice, a busy repository) leave no trace but the integrity verdict. A failure after
// the journal row ends that row "failed" when nothing was changed yet and
// "requires-intervention" once a domain step ran, and is returned.
Result<OperationRecord> restore_repository(const ExecutionServices& services,
                                           const git::GitContext& ctx,
                                           const RestoreRequest& request);

// The domains to restore: "complete" alone means every restorable domain the capsule has;
// otherwise the requested ones in order of first mention. VNT-OPERATION-0002 for an empty
// request, "complete" with others, "config", or a domain the capsule lacks.
Result<std::vector<checkpoint::CapsuleDomain>> select_restore_domains(
    const std::vector<checkpoint::CapsuleDomain>& captured,
    const std::vector<checkpoint::CapsuleDomain>& requested);

// Appends one completed executed step (next sequence, now as start and end).
void push_completed_step(OperationRecord& operation, std::string_view label,
                         std::optional<std::string> summary);

// "git apply" (with "--cached" for the index) of the capsule's patch `file_name` from a
// scratch folder of the store; nothing to do for an absent or empty patch. Errors: the
// scratch folder's, VNT-STORE-0001 "cannot stage patch: …", the runner's, or VNT-OPERATION-0001
// with Git's message when Git refuses the patch.
Result<void> apply_cached_patch(const checkpoint::CheckpointStore& store,
                                const git::GitContext& ctx, std::string_view repository_id,
                                std::string_view capsule_id, std::string_view file_name,
                                bool cached);

// `relative` with ".restored", ".restored-2" … ".restored-99", the first that is free inside
// `folder`; after that ".restored-{uuid}" unchecked.
std::filesystem::path collision_free_path(const std::filesystem::path& folder,
                                          std::string_view relative);

// A branch's upstream settings that an operation removed, as it journals them among its
// input parameters (".remote" and ".merge" after "unsetUpstream." and the branch's short
// name), so that an undo from its checkpoint sets them again: no capsule keeps them.
struct UnsetUpstream {
  std::string branch;
  std::optional<std::string> remote;
  std::optional<std::string> merge;
  friend bool operator==(const UnsetUpstream&, const UnsetUpstream&) = default;
};
void journal_unset_upstream(std::map<std::string, std::string>& parameters, const UnsetUpstream& upstream);
// The upstreams journaled so, by branch; parameters of any other name are not looked at.
std::vector<UnsetUpstream> unset_upstreams(const std::map<std::string, std::string>& parameters);
// The upstreams `operation` journaled as unset. Only a repair journals them: the parameters
// of any other operation came with its request, and none of them is ever taken for one.
std::vector<UnsetUpstream> unset_upstreams_of(const OperationRecord& operation);

// Sets the journaled upstreams again, each only while its branch exists and has no upstream
// setting now: one made since is the user's and stays (a note). Never fails as a whole: an
// upstream that could not be read or written is among the conflicts, and the others go on.
struct UpstreamsPutBack {
  std::uint32_t set = 0;
  std::vector<std::string> notes;
  std::vector<std::string> conflicts;
};
UpstreamsPutBack put_back_upstreams(const git::GitContext& ctx, const std::vector<UnsetUpstream>& upstreams);

// Beside a capsule's "quarantine" (the Git folder's files an operation moved or copied out
// before it changed them, under their names there), this folder keeps, under the same names,
// the bytes the operation then wrote in their place: the restore puts a quarantined file back
// over one that still holds exactly those bytes, and over nothing else.
inline constexpr std::string_view kWrittenFolder = "written";

// The common Git folder (`rev-parse --git-common-dir`, made absolute): the one that keeps the
// registrations of every worktree. A capsule's quarantine keeps those under "worktrees/", and
// a restore moves them back here; everything else it keeps is relative to the worktree's own
// Git folder. Errors: Git's.
Result<std::filesystem::path> common_git_dir(const git::GitContext& ctx);

// For a flight event without a checkpoint: recreates the refs the event saw before it that
// do not exist now, and touches nothing else.
Result<OperationRecord> restore_refs_from_flight_event(const ExecutionServices& services,
                                                       const git::GitContext& ctx,
                                                       const RestoreRequest& request,
                                                       const flight::FlightEvent& event);

}  // namespace vnt::orchestrator::restore
