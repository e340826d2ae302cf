// The benchmarks that call the core in their own process construct it the same way: on an
// app.db of their own, with the system Git found on PATH, its events dropped.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/events.h"
#include "vantorel/bench/bench_support.h"

namespace vnt::bench {

class DroppedEvents final : public core::CoreEventSink {
 public:
  void emit(const core::CoreEvent&) override {}
};

// A core on `app_db` (its folder made when missing) with `options`; throws when it cannot be
// built.
inline std::shared_ptr<core::AppCore> constructed_core(const std::filesystem::path& app_db,
                                                       core::AppCoreOptions options = {}) {
  core::GitRuntimeResolution resolution;
  resolution.runtime = core::SelectedGitRuntime{find_git(), "", core::GitRuntimeSource::System, false};
  auto built = core::AppCore::construct(app_db, std::move(resolution),
                                        std::make_shared<DroppedEvents>(), std::move(options));
  if (!built) throw std::runtime_error(built.error().fmt_display());
  return std::move(*built);
}

}  // namespace vnt::bench
