/*
 * Forwards a room's calls to the core it belongs to, adding no check or state, so results and
 * errors reach the caller as the core gave them.
 */
#include "vantorel/app-core/room.h"

#include "vantorel/app-core/app-core.h"

namespace vnt::core {

Result<ResolvedRepository> Room::resolve_repository(std::string_view repository_id) const {
  return core_.resolve_repository(repository_id);
}

Result<std::string> Room::repository_workdir(std::string_view repository_id) const {
  return core_.repository_workdir(repository_id);
}

// The notice goes out as OperationCompleted even when no operation id is given.
void Room::emit_repository_changed(std::string_view repository_id,
                                   std::optional<std::string> operation_id) const {
  core_.emit_repository_changed(repository_id, std::move(operation_id));
}

Result<std::filesystem::path> Room::required_git_path() const { return core_.required_git_path(); }

// Reads the clock in the core's options, not the system's directly.
std::string Room::utc_now() const { return core_.utc_now(); }

}  // namespace vnt::core
