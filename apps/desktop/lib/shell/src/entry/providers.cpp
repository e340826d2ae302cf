#include "providers.h"

#include "support.h"
#include "vantorel/app-core/providers_json.h"

namespace vnt::shell::entry {

// The page lists its repositories in pages of this size unless it asks for another.
constexpr std::uint32_t kDefaultDiscoveryLimit = 50;

void provider_accounts_list(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  answer_result(call, core->provider_accounts_list());
}

void provider_connections_list(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  answer_result(call, core->provider_connections_list());
}

void provider_connect_token(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<requests::ProviderTokenConnectRequest>(
      state, call, "request", &core::AppCore::provider_connect_token);
}

void provider_connection_test(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<std::string>(state, call, "connectionId",
                                   &core::AppCore::provider_connection_test);
}

void provider_repositories_discover(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto connection_id = read_argument<std::string>(call, "connectionId");
  if (!connection_id) return;
  auto cursor = read_optional_argument<std::string>(call, "cursor");
  if (!cursor) return;
  auto limit = read_optional_argument<std::uint32_t>(call, "limit");
  if (!limit) return;
  answer_result(call, core->provider_repositories_discover(
                          *connection_id, *cursor, limit->value_or(kDefaultDiscoveryLimit)));
}

void provider_repository_links(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::provider_repository_links);
}

void provider_repository_link(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<requests::ProviderRepositoryLinkRequest>(
      state, call, "request", &core::AppCore::provider_repository_link);
}

void provider_repository_unlink(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repo_id = read_argument<std::string>(call, "repoId");
  if (!repo_id) return;
  auto remote_name = read_argument<std::string>(call, "remoteName");
  if (!remote_name) return;
  answer_result(call, core->provider_repository_unlink(*repo_id, *remote_name));
}

void provider_prs(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::provider_prs);
}

void provider_pr_comments(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repo_id = read_argument<std::string>(call, "repoId");
  if (!repo_id) return;
  auto number = read_argument<std::uint64_t>(call, "number");
  if (!number) return;
  answer_result(call, core->provider_pr_comments(*repo_id, *number));
}

void open_provider_page(const ShellState& state, CommandInvocation& call,
                        const CoreCloudOpeners::Opener& open) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repo_id = read_argument<std::string>(call, "repoId");
  if (!repo_id) return;
  auto url = read_argument<std::string>(call, "url");
  if (!url) return;
  auto confined = core->provider_resource_open(*repo_id, *url);
  if (!confined) return answer_error(call, confined.error());
  // The address as the page sent it: the core has only confirmed it.
  if (auto failed = open(*confined))
    return answer_error(call, git_operation_error("open provider page",
                                                  "the browser could not be opened: " + *failed));
  answer_null(call);
}

void provider_resource_open(const ShellState& state, CommandInvocation& call) {
  open_provider_page(state, call, open_external_url);
}

void provider_disconnect(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<std::string>(state, call, "accountId", &core::AppCore::provider_disconnect);
}

void provider_auth_state(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<std::string>(state, call, "accountId", &core::AppCore::provider_auth_state);
}

void provider_connect_start(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto kind = read_argument<ProviderKind>(call, "kind");
  if (!kind) return;
  auto base_url = read_optional_argument<std::string>(call, "baseUrl");
  if (!base_url) return;
  auto replacing = read_optional_argument<std::string>(call, "replacingAccountId");
  if (!replacing) return;
  answer_result(call, core->provider_connect_start(*kind, *base_url, *replacing));
}

void provider_connect_poll(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<std::string>(state, call, "stateId", &core::AppCore::provider_connect_poll);
}

void provider_browser_connect_start(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<ProviderKind>(state, call, "kind",
                                    &core::AppCore::provider_browser_connect_start);
}

void provider_app_install_start(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  answer_result(call, core->provider_app_install_start());
}

void provider_browser_connect_poll(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<std::string>(state, call, "stateId",
                                   &core::AppCore::provider_browser_connect_poll);
}

void open_provider_authorization(const ShellState& state, CommandInvocation& call,
                                 const CoreCloudOpeners::Opener& open) {
  auto core = take_core(state, call);
  if (!core) return;
  auto state_id = read_argument<std::string>(call, "stateId");
  if (!state_id) return;
  // Signed out is the answer whatever the id looks like.
  if (auto signed_in = core->provider_browser_connect_open(*state_id); !signed_in)
    return answer_error(call, signed_in.error());
  CoreCloudOpeners openers(core->cloud(), open);
  auto opened = openers.open_provider_authorization_page(*state_id);
  if (!opened) return answer_error(call, opened.error());
  if (*opened)
    return answer_error(
        call, cloud_sync_error("the provider authorization page could not be opened: " + **opened));
  answer_null(call);
}

void provider_browser_connect_open(const ShellState& state, CommandInvocation& call) {
  open_provider_authorization(state, call, open_external_url);
}

}  // namespace vnt::shell::entry
