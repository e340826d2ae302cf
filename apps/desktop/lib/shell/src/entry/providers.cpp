/*
 * Binds the provider commands, most of them to ProviderCommands and the first connect pair to the
 * provider service. Opening a page is handwritten, because the core must approve the request
 * before a browser is started. Each of those two functions takes the opener as a parameter, and a
 * thin entry point beside it supplies open_external_url. Both run in a fixed order: core,
 * arguments, the core's check, launch, answer.
 */
#include "providers.h"

#include "binder.h"
#include "vantorel/app-core/provider_commands.h"
#include "vantorel/app-core/providers_json.h"

namespace vnt::shell::entry {

using core::AppCore;

constinit const EntryPoint provider_accounts_list =
    command<&AppCore::provider_commands, &core::ProviderCommands::provider_accounts_list>;
constinit const EntryPoint provider_connections_list =
    command<&AppCore::provider_commands, &core::ProviderCommands::provider_connections_list>;
constinit const EntryPoint provider_connect_token =
    command<&AppCore::provider_commands, &core::ProviderCommands::provider_connect_token,
            Arg<requests::ProviderTokenConnectRequest, "request">>;
// Tests go by "connectionId", while disconnect and the authorization state go by "accountId"; the
// two keys are not interchangeable.
constinit const EntryPoint provider_connection_test =
    command<&AppCore::provider_commands, &core::ProviderCommands::provider_connection_test,
            Text<"connectionId">>;
// The page lists its repositories in pages of 50 unless it asks for another size.
constinit const EntryPoint provider_repositories_discover =
    command<&AppCore::provider_commands, &core::ProviderCommands::provider_repositories_discover,
            Text<"connectionId">, Optional<std::string, "cursor">,
            OrDefault<std::uint32_t, "limit", 50>>;
constinit const EntryPoint provider_repository_links =
    command<&AppCore::provider_commands, &core::ProviderCommands::provider_repository_links,
            Text<"repoId">>;
constinit const EntryPoint provider_repository_link =
    command<&AppCore::provider_commands, &core::ProviderCommands::provider_repository_link,
            Arg<requests::ProviderRepositoryLinkRequest, "request">>;
// Unlinking needs only the repository and the remote's name, so it reads two plain keys where
// linking reads a whole record.
constinit const EntryPoint provider_repository_unlink =
    command<&AppCore::provider_commands, &core::ProviderCommands::provider_repository_unlink,
            Text<"repoId">, Text<"remoteName">>;
constinit const EntryPoint provider_prs =
    command<&AppCore::provider_commands, &core::ProviderCommands::provider_prs, Text<"repoId">>;
constinit const EntryPoint provider_pr_comments =
    command<&AppCore::provider_commands, &core::ProviderCommands::provider_pr_comments,
            Text<"repoId">, Arg<std::uint64_t, "number">>;
constinit const EntryPoint provider_disconnect =
    command<&AppCore::provider_commands, &core::ProviderCommands::provider_disconnect,
            Text<"accountId">>;
constinit const EntryPoint provider_auth_state =
    command<&AppCore::provider_commands, &core::ProviderCommands::provider_auth_state,
            Text<"accountId">>;
// Calls a function of core::providers on the provider service rather than a ProviderCommands
// method. Only the kind is required; the other two arrive as empty optionals when not given.
constinit const EntryPoint provider_connect_start =
    command<&AppCore::provider_service, &core::providers::connect_start, Arg<ProviderKind, "kind">,
            Optional<std::string, "baseUrl">, Optional<std::string, "replacingAccountId">>;
// Both polls read a "stateId" but ask different objects: this one belongs with
// provider_connect_start, the browser poll with provider_browser_connect_start.
constinit const EntryPoint provider_connect_poll =
    command<&AppCore::provider_service, &core::providers::connect_poll, Text<"stateId">>;
constinit const EntryPoint provider_browser_connect_start =
    command<&AppCore::provider_commands, &core::ProviderCommands::provider_browser_connect_start,
            Arg<ProviderKind, "kind">>;
constinit const EntryPoint provider_app_install_start =
    command<&AppCore::provider_commands, &core::ProviderCommands::provider_app_install_start>;
constinit const EntryPoint provider_browser_connect_poll =
    command<&AppCore::provider_commands, &core::ProviderCommands::provider_browser_connect_poll,
            Text<"stateId">>;

void open_provider_page(const ShellState& state, CommandInvocation& call,
                        const CoreCloudOpeners::Opener& open) {
  // A bare return after a failed take_core or read_argument adds no answer here, unlike the later
  // failures, which are answered explicitly.
  auto core = take_core(state, call);
  if (!core) return;
  // Read one at a time, so when both keys are missing the call stops at "repoId" and "url" is
  // never looked at.
  auto repo_id = read_argument<std::string>(call, "repoId");
  if (!repo_id) return;
  auto url = read_argument<std::string>(call, "url");
  if (!url) return;
  // Nothing is opened before this succeeds, and the launch below uses the address this call
  // returns.
  auto confined = core->provider_commands().provider_resource_open(*repo_id, *url);
  if (!confined) return answer_error(call, confined.error());
  // The address as the page sent it: the core has only confirmed it.
  if (auto failed = open(*confined))
    return answer_error(call, git_operation_error("open provider page",
                                                  "the browser could not be opened: " + *failed));
  answer_null(call);
}

// Fixes the opener to the system's browser; the checks stay in open_provider_page, so both ways in
// share them.
void provider_resource_open(const ShellState& state, CommandInvocation& call) {
  open_provider_page(state, call, open_external_url);
}

void open_provider_authorization(const ShellState& state, CommandInvocation& call,
                                 const CoreCloudOpeners::Opener& open) {
  auto core = take_core(state, call);
  if (!core) return;
  // The key is read before the sign-in check, so a call without "stateId" stops here even when
  // signed out.
  auto state_id = read_argument<std::string>(call, "stateId");
  if (!state_id) return;
  // Signed out is the answer whatever the id looks like.
  if (auto signed_in = core->provider_commands().provider_browser_connect_open(*state_id); !signed_in)
    return answer_error(call, signed_in.error());
  // The given opener is passed on, so the launch goes through it rather than through whatever
  // CoreCloudOpeners uses when none is named.
  CoreCloudOpeners openers(core->cloud(), open);
  auto opened = openers.open_provider_authorization_page(*state_id);
  // An error means that no page could be had for this attempt; text inside a success means the
  // page was found but did not open. The second is wrapped as a cloud error with the opener's text
  // at its end.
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
