// What every room service of the core shares: the core that built it, and the frame its
// command methods start with (repository resolution, the Git program, the change notice,
// the clock). The core builds each room once, after every handle the room is given, and the
// room lives exactly as long as the core; its methods may run on many threads at once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

// The core's handles a room may hold a reference to; include a handle's own header to use it.
namespace vnt::store {
struct AppStore;
}
namespace vnt::flight {
class FlightRecorder;
class RepositoryWatchers;
}
namespace vnt::orchestrator {
class OperationOrchestrator;
}
namespace vnt::cloud {
class CloudSync;
}

namespace vnt::core {

class AppCore;
struct AppCoreOptions;
class CoreEventSink;

// What resolution makes of a repository id: the caller's own copy of the catalogue entry,
// and where and how Git runs for it.
struct ResolvedRepository {
  Repository repository;
  git::GitContext context;
};

class Room {
 protected:
  explicit Room(const AppCore& core) : core_(core) {}
  ~Room() = default;
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;

  // The core's, unchanged (app-core.h).
  Result<ResolvedRepository> resolve_repository(std::string_view repository_id) const;
  Result<std::string> repository_workdir(std::string_view repository_id) const;
  void emit_repository_changed(std::string_view repository_id,
                               std::optional<std::string> operation_id) const;
  // The Git program, or the error repository resolution gives without one.
  Result<std::filesystem::path> required_git_path() const;
  // The injected clock's time as UTC timestamp text.
  std::string utc_now() const;

  const AppCore& core_;
};

}  // namespace vnt::core
