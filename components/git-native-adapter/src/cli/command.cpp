#include "command.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <unistd.h>
#include <string_view>
#include <utility>

#include "repo_config_guard.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/base/text.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/redact.h"

namespace vnt::git {
namespace {

constexpr std::array<std::string_view, 7> kOptionsWithValue = {
    "-c", "-C", "--git-dir", "--work-tree", "--namespace", "--exec-path", "--config-env"};

constexpr std::array<std::string_view, 27> kReadOnlySubcommands = {
    "log",        "var",          "diff",         "show",          "blame",
    "reflog",     "status",       "ls-tree",      "ls-files",      "cat-file",
    "describe",   "name-rev",     "rev-list",     "shortlog",      "show-ref",
    "diff-tree",  "rev-parse",    "check-attr",   "diff-files",    "diff-index",
    "merge-base", "write-tree",   "hash-object",  "check-ignore",  "for-each-ref",
    "count-objects", "check-ref-format"};

// Subcommands whose output a repository could otherwise send through its own programs.
constexpr std::array<std::string_view, 4> kDiffOptionSubcommands = {"log", "diff", "show",
                                                                    "blame"};

// Subcommands that reach a remote: they only read the repository, so they start none of its
// programs (hooks such as reference-transaction and pre-auto-gc included).
constexpr std::array<std::string_view, 3> kNetworkReadSubcommands = {"fetch", "ls-remote",
                                                                     "clone"};

// The one list of keys through which a repository names a program of its own. The argument
// pins are inserted in this order.
constexpr std::array<PinnedKey, 14> kPinnedKeys = {{
    {"core.fsmonitor", ProgramPin::Always, "false"},
    {"core.hooksPath", ProgramPin::Pinned, "/dev/null"},
    {"filter.*.clean", ProgramPin::UserOrNeutral, ""},
    {"filter.*.smudge", ProgramPin::UserOrNeutral, ""},
    {"filter.*.process", ProgramPin::UserOrNeutral, ""},
    // "false" makes Git keep such a file as a conflict, the cautious answer when what the
    // driver would do is unknown.
    {"merge.*.driver", ProgramPin::UserOrNeutral, "false"},
    {"diff.*.textconv", ProgramPin::Argument, "--no-textconv"},
    {"diff.external", ProgramPin::Argument, "--no-ext-diff"},
    {"diff.*.command", ProgramPin::Argument, "--no-ext-diff"},
    // Git's defaults; an empty key command makes signing without a key fail, running nothing.
    {"gpg.program", ProgramPin::UserOrNeutral, "gpg", true},
    {"gpg.openpgp.program", ProgramPin::UserOrNeutral, "gpg", true},
    {"gpg.ssh.program", ProgramPin::UserOrNeutral, "ssh-keygen", true},
    {"gpg.x509.program", ProgramPin::UserOrNeutral, "gpgsm", true},
    {"gpg.ssh.defaultKeyCommand", ProgramPin::UserOrNeutral, "", true},
}};

// The keys through which the repository or the user changes the form of output the program
// parses, each pinned to Git's own default on every run: the encoding of messages, whether a
// root commit lists its files, the prefixes and context of patches, the length of abbreviated
// ids, colour, the pretty format, the quoting of names, rename detection, untracked files and
// how submodule changes are written. Beside kPinnedKeys: those keep programs out, these keep
// the parsers' input in the form they read.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kOutputPins = {{
    {"i18n.logOutputEncoding", "UTF-8"},
    {"log.showRoot", "true"},
    {"log.showSignature", "false"},
    {"diff.noprefix", "false"},
    {"diff.mnemonicPrefix", "false"},
    {"diff.context", "3"},
    {"diff.interHunkContext", "0"},
    {"diff.relative", "false"},
    {"diff.renames", "true"},
    {"diff.submodule", "short"},
    {"status.renames", "true"},
    {"status.showUntrackedFiles", "normal"},
    {"core.abbrev", "auto"},
    {"core.quotePath", "true"},
    {"format.pretty", "medium"},
    {"color.ui", "never"},
    {"color.diff", "never"},
    {"color.status", "never"},
    {"color.branch", "never"},
    {"color.showBranch", "never"},
    {"color.grep", "never"},
    {"color.interactive", "never"},
}};

const PinnedKey& pinned(ProgramPin pin) {
  for (const PinnedKey& key : kPinnedKeys)
    if (key.pin == pin) return key;
  return kPinnedKeys.front();
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && text::ascii_lowercase(a) == text::ascii_lowercase(b);
}

// The options that keep a diff's programs out, each once, in the table's order.
std::vector<std::string> argument_pins() {
  std::vector<std::string> options;
  for (const PinnedKey& key : kPinnedKeys) {
    if (key.pin != ProgramPin::Argument) continue;
    if (std::find(options.begin(), options.end(), key.value) == options.end())
      options.emplace_back(key.value);
  }
  return options;
}

// XDG_CONFIG_HOME is where Git finds the user's own configuration on Linux; the rest is the
// pass-through list every platform shares (names absent here are simply skipped).
constexpr std::array<std::string_view, 16> kPassThrough = {
    "PATH",        "HOME",         "TMPDIR",   "SSH_AUTH_SOCK", "SystemRoot", "USERPROFILE",
    "HOMEDRIVE",   "HOMEPATH",     "APPDATA",  "LOCALAPPDATA",  "TEMP",       "TMP",
    "ProgramData", "PATHEXT",      "COMSPEC",  "XDG_CONFIG_HOME"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

// The operating system ends every argument and environment text at its first NUL byte, so a
// text holding one would reach Git cut short and name something else.
Result<void> refuse_nul_bytes(const std::vector<std::string>& args, const EnvPairs& env) {
  for (const std::string& arg : args)
    if (arg.find('\0') != std::string::npos)
      return invalid_request_error("an argument for Git contains a NUL byte");
  for (const auto& [name, value] : env)
    if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
      return invalid_request_error("an environment variable for Git contains a NUL byte");
  return {};
}

}  // namespace

std::optional<std::size_t> find_subcommand_index(const std::vector<std::string>& args) {
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    if (contains(kOptionsWithValue, arg)) {
      i += 2;
      continue;
    }
    if (!arg.empty() && arg[0] == '-') {
      ++i;
      continue;
    }
    return i;
  }
  return std::nullopt;
}

bool is_read_only_git_subcommand(std::string_view subcommand) {
  return contains(kReadOnlySubcommands, subcommand);
}

std::span<const PinnedKey> pinned_keys() { return kPinnedKeys; }

std::span<const std::pair<std::string_view, std::string_view>> output_pins() {
  return kOutputPins;
}

bool matches_pinned_key(std::string_view pattern, std::string_view key) {
  const std::size_t star = pattern.find('*');
  if (star == std::string_view::npos) return equal_ignoring_case(pattern, key);
  const std::string_view head = pattern.substr(0, star);
  const std::string_view tail = pattern.substr(star + 1);
  // The driver's name is at least one byte and keeps its case; the rest does not.
  return key.size() > head.size() + tail.size() &&
         equal_ignoring_case(key.substr(0, head.size()), head) &&
         equal_ignoring_case(key.substr(key.size() - tail.size()), tail);
}

EnvPairs hardened_base_env() {
  // One pass over this program's environment instead of a search per name; the first entry
  // of a name counts, as for getenv().
  std::array<const char*, kPassThrough.size()> values{};
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view pair(*entry);
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = pair.substr(0, eq);
    for (std::size_t i = 0; i < kPassThrough.size(); ++i) {
      if (!values[i] && kPassThrough[i] == name) {
        values[i] = *entry + eq + 1;
        break;
      }
    }
  }
  EnvPairs env;
  env.reserve(kPassThrough.size() + 24);
  for (std::size_t i = 0; i < kPassThrough.size(); ++i)
    if (values[i] && text::is_valid_utf8(values[i])) env.emplace_back(kPassThrough[i], values[i]);
  env.emplace_back("LC_ALL", "C");
  env.emplace_back("GIT_TERMINAL_PROMPT", "0");
  return env;
}

void set_env(EnvPairs& env, const std::string& name, const std::string& value) {
  for (auto& [n, v] : env) {
    if (n == name) {
      v = value;
      return;
    }
  }
  env.emplace_back(name, value);
}

void append_config_overrides(EnvPairs& env, const EnvPairs& pairs) {
  // Where no configuration variable is set yet (the hardened environment never has one),
  // each is appended; otherwise an existing one is replaced in place.
  const bool fresh = std::none_of(env.begin(), env.end(), [](const auto& pair) {
    return std::string_view(pair.first).starts_with("GIT_CONFIG_");
  });
  auto put = [&](std::string name, const std::string& value) {
    if (fresh)
      env.emplace_back(std::move(name), value);
    else
      set_env(env, name, value);
  };
  for (std::size_t n = 0; n < pairs.size(); ++n) {
    const std::string index = std::to_string(n);
    put("GIT_CONFIG_KEY_" + index, pairs[n].first);
    put("GIT_CONFIG_VALUE_" + index, pairs[n].second);
  }
  put("GIT_CONFIG_COUNT", std::to_string(pairs.size()));
}

const EnvPairs& fixed_config_overrides(bool disable_hooks) {
  // Built once: the same pairs for every child.
  static const auto build = [](bool hooks_off) {
    const PinnedKey& always = pinned(ProgramPin::Always);
    EnvPairs pairs = {{std::string(always.key), std::string(always.value)},
                      {"core.pager", "cat"},
                      {"protocol.ext.allow", "never"}};
    if (hooks_off) {
      const PinnedKey& hooks = pinned(ProgramPin::Pinned);
      pairs.emplace_back(hooks.key, hooks.value);
    }
    for (const auto& [key, value] : kOutputPins) pairs.emplace_back(key, value);
    return pairs;
  };
  static const EnvPairs* const with_hooks = new EnvPairs(build(false));
  static const EnvPairs* const without_hooks = new EnvPairs(build(true));
  return disable_hooks ? *without_hooks : *with_hooks;
}

Result<GitCommandSpec> command_spec_until(const GitContext& ctx,
                                          const std::vector<std::string>& args,
                                          const EnvPairs& env, bool literal_pathspecs,
                                          SteadyTime end, Deadline deadline,
                                          bool pin_signature_programs,
                                          bool pin_repository_programs,
                                          const std::atomic<bool>* cancel) {
  VNT_TRY_VOID(refuse_nul_bytes(args, env));
  GitCommandSpec spec;
  spec.program = ctx.git_executable;
  spec.working_dir = ctx.working_dir;

  const std::optional<std::size_t> sub = find_subcommand_index(args);
  // A read: a read-only subcommand, a network read, or a run its caller pins.
  const bool reads = sub && (is_read_only_git_subcommand(args[*sub]) ||
                             contains(kNetworkReadSubcommands, args[*sub]) ||
                             pin_repository_programs);
  // Safe Mode pins writes too. A filter they switch off keeps the repository's "required",
  // so that Git refuses a file it would otherwise stage or check out unconverted.
  const bool pin_all = reads || (sub && ctx.safe_mode);
  if (sub && contains(kDiffOptionSubcommands, args[*sub])) {
    const std::vector<std::string> inserted = argument_pins();
    spec.args.reserve(args.size() + inserted.size());
    spec.args.assign(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(*sub) + 1);
    spec.args.insert(spec.args.end(), inserted.begin(), inserted.end());
    spec.args.insert(spec.args.end(), args.begin() + static_cast<std::ptrdiff_t>(*sub) + 1,
                     args.end());
  } else {
    spec.args = args;
  }

  EnvPairs config = fixed_config_overrides(ctx.safe_mode || pin_all);
  const EnvPairs base = hardened_base_env();
  const bool guarded = pin_all || (sub && pin_signature_programs);
  std::vector<std::string> global_options;
  if (sub) global_options.assign(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(*sub));
  const std::string command = sub ? command_display_text(args) : std::string();
  const GuardedRun run{command, end, whole_seconds(deadline), cancel};
  if (guarded) {
    VNT_TRY(EnvPairs overrides,
            repository_program_overrides(ctx, global_options, base, env, run));
    // A writing command outside Safe Mode keeps the repository's filters (a clean filter such
    // as git-crypt's must run on add) but never the signature program it names.
    for (auto& pair : overrides) {
      if (is_filter_relief(pair.first) && !reads) continue;
      if (pin_all || is_signature_pin(pair.first)) config.push_back(std::move(pair));
    }
  }

  spec.env.reserve(base.size() + 2 * config.size() + 2 + env.size());
  spec.env = base;
  append_config_overrides(spec.env, config);
  if (literal_pathspecs) set_env(spec.env, "GIT_LITERAL_PATHSPECS", "1");
  for (const auto& [name, value] : env) set_env(spec.env, name, value);
  // The guard's reading looked at these files already; every other run that reads the
  // repository's configuration (remote, symbolic-ref, config, …) is looked at here.
  if (sub && !guarded) VNT_TRY_VOID(refuse_irregular_configuration(ctx, global_options, spec.env, run));
  return spec;
}

Result<GitCommandSpec> git_command_spec(const GitContext& ctx,
                                        const std::vector<std::string>& args, const EnvPairs& env,
                                        bool literal_pathspecs, bool pin_signature_programs) {
  return command_spec_until(ctx, args, env, literal_pathspecs, deadline_from_now(kDefaultDeadline),
                            kDefaultDeadline, pin_signature_programs);
}

uint64_t whole_seconds(Deadline deadline) {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(deadline).count();
  return secs < 0 ? 0 : static_cast<uint64_t>(secs);
}

bool is_signature_pin(std::string_view key) {
  for (const PinnedKey& pin : kPinnedKeys)
    if (pin.signature && matches_pinned_key(pin.key, key)) return true;
  return false;
}

bool is_filter_relief(std::string_view key) {
  return matches_pinned_key(kFilterRelief, key);
}

std::string command_display_text(const std::vector<std::string>& args) {
  std::string text = "git ";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) text += ' ';
    text += args[i];
  }
  return redact_command_text(text);
}

std::string lossy_utf8_string(std::string_view bytes) { return text::lossy_utf8(bytes); }

std::string stderr_tail(std::string_view text_in) {
  constexpr std::size_t kTail = 600;
  const std::string_view trimmed = text::trim_unicode_whitespace(text_in);
  if (trimmed.size() <= kTail) return std::string(trimmed);
  std::size_t cut = trimmed.size() - kTail;
  while (cut < trimmed.size() && (static_cast<unsigned char>(trimmed[cut]) & 0xC0) == 0x80) ++cut;
  return "\xE2\x80\xA6" + std::string(trimmed.substr(cut));
}

}  // namespace vnt::git
