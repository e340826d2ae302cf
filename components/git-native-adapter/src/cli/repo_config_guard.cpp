#include "repo_config_guard.h"

namespace vnt::git {

EnvPairs repository_program_overrides(const GitContext&, const std::vector<std::string>&,
                                      const EnvPairs&) {
  return {};
}

}  // namespace vnt::git
