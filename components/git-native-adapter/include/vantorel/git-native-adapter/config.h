// Reads and writes of Git's configuration through `git config`, scoped as the caller asks.
//
// A read answers "absent" (or an empty list) only where Git says the key is not set (exit 1);
// every other failure, a run that could not complete included, is an error.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::git {

struct ConfigAccess {
  // "--global", "--local", "--system", "--worktree"; none reads every scope Git reads and
  // writes the repository's own file.
  std::optional<std::string> scope;
  // Environment, deadline and cap of the run; allow_nonzero_exit is not read.
  RunOptions options;
  // Words the error of an exit that is no answer of Git's, for a caller whose own texts name
  // that failure: it gets the exit code (none after a signal) and Git's redacted standard
  // error. Without it the error is VNT-GIT-RUNTIME-0003 naming the run.
  std::function<VntError(std::optional<int32_t> exit_code, std::string_view stderr_text)>
      word_failure;
};

// One line of `config --show-origin --show-scope --get-regexp` output: "<scope>\t<origin>\t<key>
// <value>", the carriage return before the line feed removed.
using ScopedConfigLine = std::string;

// One entry of `config --get-regexp` output: the key as Git writes it (section and variable
// in lower case, a subsection as written) and the text after the first space, untrimmed;
// absent for a key set without "=".
struct ConfigEntry {
  std::string key;
  std::optional<std::string> value;

  friend bool operator==(const ConfigEntry&, const ConfigEntry&) = default;
};

// What `config [<scope>] --list` printed.
struct ConfigListing {
  std::string text;  // standard output exactly as read
  // Set when Git ended the listing with a non-zero exit: its error. `text` then holds what
  // Git printed before it stopped; a caller that needs the whole listing returns this error.
  std::optional<VntError> cut_short;
};

// `config --get <key>` run in ctx.working_dir: the value, trimmed (lossy UTF-8); nothing where
// Git says the key is not set (exit 1). Any other exit, and a run that failed (start,
// time-out, signal, cap), is the error it is, never "not set".
Result<std::optional<std::string>> read_config_value(const GitContext& ctx, std::string_view key);

// Whether a configuration entry (its key as Git writes it, its value) can make Git start a
// program: every key the runs pin against the repository's programs (diff.<driver>.textconv,
// filters, merge drivers, hooks, fsmonitor, signature programs, external diff), the keys
// whose value is a command line (core.pager, core.editor, core.sshCommand, *.cmd …), the
// tools of mergetool and difftool, an alias in its "!" shell form, and a credential helper
// given as a shell form or a path.
bool config_entry_starts_program(std::string_view key, std::string_view value);

namespace ops {

// `config [<scope>] --list`. A run that could not complete is an error; a non-zero exit is
// kept in `cut_short`. `access.word_failure` is not read.
Result<ConfigListing> config_list(const GitContext& ctx, const ConfigAccess& access = {});

// `config [<scope>] --get <key>`: the value, trimmed (lossy UTF-8, possibly empty).
Result<std::optional<std::string>> config_get(const GitContext& ctx, std::string_view key,
                                              const ConfigAccess& access = {});

// `config [<scope>] --get-all <key>`: every value, trimmed, the empty ones left out.
Result<std::vector<std::string>> config_get_all(const GitContext& ctx, std::string_view key,
                                                const ConfigAccess& access = {});

// `config [<scope>] --get-urlmatch <key> <url>`: the first non-empty value, trimmed.
Result<std::optional<std::string>> config_get_urlmatch(const GitContext& ctx,
                                                       std::string_view key, std::string_view url,
                                                       const ConfigAccess& access = {});

// `config [<scope>] --show-origin --show-scope --get-regexp <pattern>`: the lines as Git
// wrote them (lossy UTF-8).
Result<std::vector<ScopedConfigLine>> config_get_regexp_scoped(const GitContext& ctx,
                                                               std::string_view pattern,
                                                               const ConfigAccess& access = {});

// `config [<scope>] --get-regexp <pattern>`: every entry whose key matches, in Git's order
// (lossy UTF-8, a carriage return before the line feed removed); empty where Git says none
// matches (exit 1).
Result<std::vector<ConfigEntry>> config_get_regexp(const GitContext& ctx, std::string_view pattern,
                                                   const ConfigAccess& access = {});

// `var <name>` (such as GIT_AUTHOR_IDENT): the value Git derives from its configuration and
// environment, trimmed. Any non-zero exit is an error; `access.scope` is not read.
Result<std::string> git_var(const GitContext& ctx, std::string_view name,
                            const ConfigAccess& access = {});

// `config [<scope>] --replace-all <key> <value>`; any non-zero exit is an error.
Result<void> config_replace_all(const GitContext& ctx, std::string_view key,
                                std::string_view value, const ConfigAccess& access = {});

}  // namespace ops
}  // namespace vnt::git
