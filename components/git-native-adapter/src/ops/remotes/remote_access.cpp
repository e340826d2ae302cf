#include "vantorel/git-native-adapter/remote_failure.h"

#include <chrono>

#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/remotes.h"

namespace vnt::git::ops {

Result<RemoteAccessCheck> test_remote(const GitContext& ctx, std::string_view remote) {
  VNT_TRY_VOID(validate_remote_name(remote));
  const std::string name(text::trim_unicode_whitespace(remote));

  // Exit 2 is Git's "No such remote"; a configuration Git cannot read says nothing of it.
  VNT_TRY(const std::optional<std::string> url, remote_url(ctx, name));
  if (!url)
    return invalid_request_error("the requested remote is not configured for this repository");
  VNT_TRY_VOID(read_remote_config(ctx, name));

  RunOptions network;
  network.allow_nonzero_exit = true;
  network.deadline = std::chrono::seconds(20);
  // The name, not the URL: Git resolves it with the configuration just checked.
  auto listed = run_git(ctx, {"ls-remote", "--symref", name, "HEAD"}, network);
  if (!listed) return classify_remote_failure(name, listed.error().what_happened);
  if (listed->exit_code != 0) return classify_remote_failure(name, listed->stderr_text);

  RemoteAccessCheck check;
  check.remote = name;
  check.reachable = true;
  check.status = RemoteAccessStatus::Ok;
  check.message = "The remote accepted a read-only ref lookup.";
  check.default_branch = parse_symref_default_branch(lossy_utf8_string(listed->stdout_bytes));
  return check;
}

}  // namespace vnt::git::ops
