/*
 * Inspects a repository's remote configuration before Git contacts a remote. read_remote_config
 * first goes through the repository's own settings, refusing keys that start programs and URL
 * rewrites with a refused target, then settles which remote is meant and checks the URLs Git
 * reports for it. Rewrite targets and reported URLs pass through the same
 * check_configured_remote_url. The first refusal or failed lookup ends the whole check, so callers
 * have to run it before their network command.
 */
#include "vantorel/git-native-adapter/remotes.h"

#include <string>
#include <vector>

#include "ops/remotes/remote_text.h"
#include "status_support.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/config.h"

namespace vnt::git {
namespace {

// Keys that make Git start a program of the configuration's choosing while it contacts a
// remote. `remote.<name>.vcs` selects a git-remote-<vcs> helper program.
constexpr std::string_view kProgramKeys[] = {
    "core.askpass", "core.gitproxy", "core.sshcommand", "credential.helper",
    "core.alternaterefscommand",
};

// Matches keys with a free middle part: "remote.origin.vcs" fits the prefix "remote." and the
// suffix ".vcs".
struct ScopedKeyRule {
  std::string_view prefix;
  std::string_view suffix;
};

constexpr ScopedKeyRule kScopedProgramKeys[] = {
    {"credential.", ".helper"},
    {"remote.", ".uploadpack"},
    {"remote.", ".receivepack"},
    {"remote.", ".vcs"},
};

// Compares byte for byte against lower-case names, so the key must already be lower-cased, as
// check_local_config does.
bool runs_program(std::string_view key) {
  for (std::string_view exact : kProgramKeys)
    if (key == exact) return true;
  for (const ScopedKeyRule& rule : kScopedProgramKeys)
    if (key.starts_with(rule.prefix) && key.ends_with(rule.suffix)) return true;
  return false;
}

// The rewrite target of a "url.<target>.insteadof" or ".pushinsteadof" key, if the key is one.
std::optional<std::string_view> rewrite_target(std::string_view key) {
  if (!key.starts_with("url.")) return std::nullopt;
  constexpr std::string_view kPush = ".pushinsteadof";
  constexpr std::string_view kFetch = ".insteadof";
  // The prefix and suffix take 4 + 14 = 18 characters. "url.pushinsteadof" has 17 because they
  // share a dot; without the size test the length passed to substr would wrap around.
  if (key.size() > 17 && key.ends_with(kPush))
    return key.substr(4, key.size() - 4 - kPush.size());
  // Here the minimum is 4 + 10 = 14. "url.ext::x.insteadof" has 20 characters, which leaves the 6
  // of "ext::x".
  if (key.size() >= 14 && key.ends_with(kFetch))
    return key.substr(4, key.size() - 4 - kFetch.size());
  return std::nullopt;
}

// Lets a non-zero exit come back as output, so the caller can build an error with Git's own
// message.
RunOptions tolerant_run() {
  RunOptions options;
  options.allow_nonzero_exit = true;
  return options;
}

std::string trimmed_stdout(const GitOutput& out) {
  // The copy is made while the decoded temporary still exists; a returned view would outlive its
  // text.
  return std::string(text::trim_unicode_whitespace(lossy_utf8_string(out.stdout_bytes)));
}

// Every scope the repository owns: its .git/config, its config.worktree (with
// extensions.worktreeConfig) and the files they include. The user's own files are trusted.
bool is_repository_scope(std::string_view scope) { return scope == "local" || scope == "worktree"; }

Result<void> check_local_config(const GitContext& ctx) {
  VNT_TRY(GitOutput listed,
          run_git(ctx, {"config", "--list", "--includes", "--show-scope", "-z"}, tolerant_run()));
  // Without its configuration the check cannot say the fetch is safe.
  if (listed.exit_code != 0)
    return git_command_failed_error("git config --list --includes --show-scope -z",
                                    listed.exit_code, stderr_tail(listed.stderr_text));
  const std::string entries = lossy_utf8_string(listed.stdout_bytes);
  status_support::NulPieces pieces(entries);
  // With -z and --show-scope the pieces alternate between a scope and an entry, and an entry is
  // the key, a line feed and the value. Both pieces must be taken before any continue, or scopes
  // and entries would swap places for the rest of the list.
  while (auto scope = pieces.next()) {
    auto next = pieces.next();
    if (!next) break;
    if (!is_repository_scope(*scope)) continue;
    const std::string_view piece = *next;
    // The first line feed ends the key, and later ones belong to the value. In "core.sshcommand",
    // line feed, "foo", it stands at 15.
    const std::size_t newline = piece.find('\n');
    if (newline == std::string_view::npos) continue;
    if (text::trim_unicode_whitespace(piece.substr(newline + 1)).empty()) continue;
    // Git ignores case in section and variable names, and the key tables are written in lower
    // case.
    const std::string key =
        text::ascii_lowercase(text::trim_unicode_whitespace(piece.substr(0, newline)));
    if (runs_program(key)) return remote_config_runs_program_error(key);
    // Git puts the target in place of the matching start of a URL, so the target is held to the
    // same rules as a URL.
    if (auto target = rewrite_target(key)) VNT_TRY_VOID(check_configured_remote_url(*target));
  }
  return {};
}

// The remote Git would pick for a plain fetch: the current branch's remote, else "origin";
// nothing when HEAD is detached (symbolic-ref exits 1) and there is no "origin" (get-url exits
// 2). A failed run is an error: guessing "origin" there could pass over the remote that Git
// would really contact.
Result<std::optional<std::string>> default_remote(const GitContext& ctx) {
  VNT_TRY(GitOutput branch,
          run_git_answering(ctx, {"symbolic-ref", "--quiet", "--short", "HEAD"}, 1));
  const std::string name = branch.exit_code == 0 ? trimmed_stdout(branch) : std::string();
  if (!name.empty()) {
    // On branch "main" this reads branch.main.remote; a missing or empty value falls through to
    // the "origin" lookup.
    VNT_TRY(std::optional<std::string> configured,
            read_config_value(ctx, "branch." + name + ".remote"));
    if (configured && !configured->empty()) return configured;
  }
  VNT_TRY(GitOutput origin, run_git_answering(ctx, {"remote", "get-url", "--", "origin"}, 2));
  if (origin.exit_code == 0) return std::optional<std::string>("origin");
  return std::optional<std::string>();
}

// Asks Git for the URLs instead of reading the raw keys, because get-url applies the insteadOf
// rewrites. Fetch and push are looked up separately, as a remote can have a pushurl of its own.
Result<void> check_remote_urls(const GitContext& ctx, const std::string& remote) {
  const std::vector<std::vector<std::string>> lookups = {
      {"remote", "get-url", "--", remote},
      {"remote", "get-url", "--push", "--", remote},
  };
  for (const auto& args : lookups) {
    VNT_TRY(GitOutput out, run_git_answering(ctx, args, 2));
    // Exit 2 means there is no such remote and so no URL to check. That is no error here;
    // test_remote looks for the missing remote itself.
    if (out.exit_code != 0) continue;
    const std::string urls = lossy_utf8_string(out.stdout_bytes);
    for (std::string_view line : text::split_lines(urls)) {
      std::string_view url = text::trim_unicode_whitespace(line);
      if (!url.empty()) VNT_TRY_VOID(check_configured_remote_url(url));
    }
  }
  return {};
}

}  // namespace

// Works on the trimmed text and returns at the first rule broken. An empty URL is refused too,
// which also covers a rewrite key with an empty target.
Result<void> check_configured_remote_url(std::string_view url) {
  std::string_view t = text::trim_unicode_whitespace(url);
  if (t.empty()) return invalid_request_error("that remote has no configured URL");
  if (t.starts_with("-")) {
    return invalid_request_error(
        "that remote's URL starts with \"-\", which Git would read as a command-line option");
  }
  if (text::contains_control_character(t))
    return invalid_request_error("that remote's URL contains control characters");
  if (const std::size_t helper_end = t.find("::"); helper_end != std::string_view::npos) {
    std::string_view helper = t.substr(0, helper_end);
    if (!helper.empty() && helper.find_first_of("/:") == std::string_view::npos) {
      return invalid_request_error("that remote uses the Git remote-helper transport \"" +
                                   std::string(helper) +
                                   "::\", which runs a program of the repository's choosing");
    }
  }
  const std::string l = text::ascii_lowercase(t);
  for (std::string_view option : {"--upload-pack", "--receive-pack", "--exec"}) {
    // The leading space makes the option count only where a new word starts: "host:x --exec=y" is
    // refused, "host:x--exec" is not.
    if (l.find(" " + std::string(option)) != std::string::npos) {
      return invalid_request_error("that remote's URL contains \"" + std::string(option) +
                                   "\", which names a program for Git to run");
    }
  }
  return {};
}

namespace ops {

Result<void> read_remote_config(const GitContext& ctx, std::optional<std::string_view> remote) {
  // This runs for a named remote as well, because settings such as core.sshcommand apply whichever
  // remote is contacted.
  VNT_TRY_VOID(check_local_config(ctx));
  std::optional<std::string> chosen;
  if (remote) {
    VNT_TRY_VOID(validate_remote_name(*remote));
    chosen = std::string(text::trim_unicode_whitespace(*remote));
  } else {
    VNT_TRY(chosen, default_remote(ctx));
  }
  // With no remote to look up, the configuration check above is the whole answer.
  if (!chosen) return {};
  return check_remote_urls(ctx, *chosen);
}

}  // namespace ops
}  // namespace vnt::git
