// Checks that stand between user text and a Git command line (clone and remote URLs, branch
// and remote names), and the refusal of network work when a repository's own configuration
// would run a program.
//
// Every check only accepts or refuses: it never hands back a rewritten text. Every refusal is
// VNT-OPERATION-0002 whose what-happened text names the problem.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::git {

// The environment switch that lets a clone read from "file://" URLs and absolute paths; it is
// on only when the variable holds exactly "1".
inline constexpr const char* kAllowLocalCloneSourceEnv = "VANTOREL_ALLOW_LOCAL_CLONE_SOURCE";

// True when the switch is on and the trimmed URL begins with "file://" (any case) or "/".
// Reads the environment at every call.
bool local_clone_source_allowed(std::string_view url);

// https, http, ssh and git URLs and user@host:path; local sources only with the switch on.
// Refuses option-like text, white space, transport helpers ("ext::", any "::") and
// credentials in the URL.
Result<void> validate_clone_url(std::string_view url);
// The URL an operation adds as a remote or points a remote to.
Result<void> validate_remote_url(std::string_view url);
Result<void> validate_branch_name(std::string_view name);
Result<void> validate_remote_name(std::string_view name);

// A URL already configured in a repository (or the target of a URL rewrite): refuses texts
// that Git would read as an option, remote-helper transports and embedded program options.
Result<void> check_configured_remote_url(std::string_view url);

// "refs/heads/…" from the "ref: <target>\tHEAD" line of `ls-remote --symref`, if any.
std::optional<std::string> parse_symref_default_branch(std::string_view text);

// The first word of `ls-remote` output (read as lossy UTF-8, ended by ASCII white space): the
// object id of the first ref listed. None when the output holds no word, as when the remote
// has no such ref.
std::optional<std::string> parse_ls_remote_first_word(std::string_view output);

// One line of `remote -v`: a remote, one of its URLs, and whether it is the push URL.
struct RemoteUrlLine {
  std::string name;
  std::string url;  // as configured, not redacted
  bool is_push = false;

  friend bool operator==(const RemoteUrlLine&, const RemoteUrlLine&) = default;
};

// Reads `remote -v` output ("origin\thttps://host/x (fetch)"): fields split at ASCII white
// space, a line with fewer than two fields dropped, a carriage return before the line feed
// removed. Never fails.
std::vector<RemoteUrlLine> parse_remote_url_lines(std::string_view text);

namespace ops {

// The URL of the remote `name` (`remote get-url -- <name>`), trimmed; absent where Git says
// there is no such remote (exit 2). Any other non-zero exit is an error.
Result<std::optional<std::string>> remote_url(const GitContext& ctx, std::string_view name,
                                              const RunOptions& options = {});

// The fetch URL of the remote `name`, or its push URL when `push` is set
// (`remote get-url [--push] --end-of-options <name>`), trimmed; absent where Git says there is
// no such remote (exit 2, "error: No such remote …"). Any other end of the run is an error.
// A fetch URL that the configuration kept by the runs' guard answers exactly as Git would
// starts no child.
Result<std::optional<std::string>> remote_get_url(const GitContext& ctx, std::string_view name,
                                                  bool push);

// What `ls-remote <args>...` prints (standard output as read), for a caller that checked the
// remote's configuration first. A non-zero exit is an error.
Result<std::string> list_remote_refs(const GitContext& ctx, const std::vector<std::string>& args);

// The configured remotes' URLs, in Git's order (`remote -v`). A non-zero exit is an error.
Result<std::vector<RemoteUrlLine>> list_remote_urls(const GitContext& ctx);

// Refuses network work (VNT-REMOTE-0413) when the repository's own configuration, including
// files it includes, sets a key that makes Git run a program while contacting a remote, and
// checks the URLs of `remote` (or, when absent, of the remote Git would choose). Failed Git
// runs are returned, those that look for the remote Git would choose included.
Result<void> read_remote_config(const GitContext& ctx, std::optional<std::string_view> remote);

}  // namespace ops
}  // namespace vnt::git
