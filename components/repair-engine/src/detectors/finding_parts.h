// The pieces every detector builds its finding from, and the detectors of each area as the
// steps of `detect` call them, each appending to the list in the order of its evidence.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "joined.h"
#include "vantorel/repair-engine/detectors.h"

namespace vnt::repair_engine::detectors {

using Findings = std::vector<DoctorFinding>;

// An evidence item; every item the detectors make has its raw evidence on this device.
inline EvidenceItem item(std::string id, std::string label, std::string value) {
  return EvidenceItem{std::move(id), std::move(label), std::move(value), true};
}

// An entry that is there to recover from, with or without a note.
inline RecoverySourceInfo available(RecoverySource source, std::optional<std::string> note = std::nullopt) {
  return RecoverySourceInfo{source, true, std::move(note)};
}
// The shared availability rules: capsules when the repository has any (never a note),
// remotes when it has one, sibling clones from two linked worktrees on.
RecoverySourceInfo capsule_source(const DetectionContext& ctx);
RecoverySourceInfo remote_source(const DetectionContext& ctx, std::optional<std::string> note = std::nullopt);
RecoverySourceInfo sibling_clone_source(const DetectionContext& ctx);

// The first seven characters of an object id (the whole id when shorter).
std::string short_id(std::string_view oid);
// The first ten entries (fewer when there are fewer).
std::vector<std::string> first_ten(const std::vector<std::string>& entries);

// Steps of the detection order.
void detect_index(const DetectionContext& ctx, Findings& out);
void detect_head_and_refs(const DetectionContext& ctx, Findings& out);
void detect_detached_tips(const DetectionContext& ctx, Findings& out);
void detect_operations(const DetectionContext& ctx, Findings& out);
void detect_lock_files(const DetectionContext& ctx, Findings& out);
void detect_worktrees(const DetectionContext& ctx, Findings& out);
void detect_remotes_and_upstreams(const DetectionContext& ctx, Findings& out);
void detect_submodules_and_lfs(const DetectionContext& ctx, Findings& out);
void detect_config_commands(const DetectionContext& ctx, Findings& out);
void detect_recorded_deletions(const DetectionContext& ctx, Findings& out);
void detect_maintenance(const DetectionContext& ctx, Findings& out);

// The finding of one operation left in progress.
DoctorFinding operation_in_progress_finding(const DetectionContext& ctx,
                                            std::optional<std::string> recipe_id, std::string title,
                                            std::string summary, std::string likely_root_cause,
                                            const std::vector<std::string>& blocked);

}  // namespace vnt::repair_engine::detectors
