// How a Git command line is read and hardened; shared by the runners and the probes.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pump.h"
#include "cli/cli.h"

namespace vnt::git {

// Index of the subcommand: the first argument that is not a global option (nor the value of
// one); absent when every argument is a global option.
std::optional<std::size_t> find_subcommand_index(const std::vector<std::string>& args);

// The environment of every Git child before configuration overrides: the pass-through
// variables that hold valid UTF-8, LC_ALL=C and GIT_TERMINAL_PROMPT=0.
EnvPairs hardened_base_env();

// Appends GIT_CONFIG_KEY_n / GIT_CONFIG_VALUE_n for `pairs` and GIT_CONFIG_COUNT.
void append_config_overrides(EnvPairs& env, const EnvPairs& pairs);

// Sets `name` to `value`, replacing an existing entry of that name in place.
void set_env(EnvPairs& env, const std::string& name, const std::string& value);

// The deadline's whole seconds, as time-out errors name them.
uint64_t whole_seconds(Deadline deadline);

// Whether configuration key `key` is one that pattern `pattern` of pinned_keys() names.
bool matches_pinned_key(std::string_view pattern, std::string_view key);
// Whether `key` is a signature program of pinned_keys().
bool is_signature_pin(std::string_view key);

// The key that lets a read go on when it switches off a driver the repository requires: a
// read must not fail on every file of that driver.
inline constexpr std::string_view kFilterRelief = "filter.*.required";
bool is_filter_relief(std::string_view key);

// The configuration pairs every child gets regardless of the repository.
const EnvPairs& fixed_config_overrides(bool disable_hooks);

// git_command_spec for a run that must end by `end`: the configuration read of a read-only
// run takes its time from the run's deadline (`deadline` names it in the time-out error) and
// ends on the run's `cancel` flag. A run the configuration is not read for is refused all the
// same where a configuration file Git opens first would hold it (a FIFO, say).
Result<GitCommandSpec> command_spec_until(const GitContext& ctx,
                                          const std::vector<std::string>& args,
                                          const EnvPairs& env, bool literal_pathspecs,
                                          SteadyTime end, Deadline deadline,
                                          bool pin_signature_programs = false,
                                          bool pin_repository_programs = false,
                                          const std::atomic<bool>* cancel = nullptr);

}  // namespace vnt::git
