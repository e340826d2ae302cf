// The provider entry points: listing accounts and connections, connecting by pasted token,
// device code or browser authorization through the cloud, installing the provider app,
// testing, discovering repositories, disconnecting; linking a repository's remote, reading its
// pull requests and their comments, and opening a provider page.
#pragma once

#include "vantorel/shell/dispatch.h"
#include "vantorel/shell/openers.h"

namespace vnt::shell::entry {

void provider_accounts_list(const ShellState& state, CommandInvocation& call);
void provider_connections_list(const ShellState& state, CommandInvocation& call);
void provider_connect_token(const ShellState& state, CommandInvocation& call);
void provider_connection_test(const ShellState& state, CommandInvocation& call);
// "limit" absent or null asks for 50.
void provider_repositories_discover(const ShellState& state, CommandInvocation& call);
void provider_repository_links(const ShellState& state, CommandInvocation& call);
void provider_repository_link(const ShellState& state, CommandInvocation& call);
void provider_repository_unlink(const ShellState& state, CommandInvocation& call);
void provider_prs(const ShellState& state, CommandInvocation& call);
// "number" an unsigned 64-bit whole number.
void provider_pr_comments(const ShellState& state, CommandInvocation& call);
// The page handed to the system's browser only once the core confined it to the linked
// connection's server, exactly as sent; a launch that fails is VNT-OPERATION-0001 with the
// system's text.
void provider_resource_open(const ShellState& state, CommandInvocation& call);
// The same with the page handed to `open`.
void open_provider_page(const ShellState& state, CommandInvocation& call,
                        const CoreCloudOpeners::Opener& open);
void provider_disconnect(const ShellState& state, CommandInvocation& call);
void provider_auth_state(const ShellState& state, CommandInvocation& call);
void provider_connect_start(const ShellState& state, CommandInvocation& call);
void provider_connect_poll(const ShellState& state, CommandInvocation& call);
void provider_browser_connect_start(const ShellState& state, CommandInvocation& call);
void provider_app_install_start(const ShellState& state, CommandInvocation& call);
void provider_browser_connect_poll(const ShellState& state, CommandInvocation& call);
// The sign-in check first, then the pending attempt's page handed to the system's browser;
// a launch that fails is VNT-CLOUD-0510 with the system's text.
void provider_browser_connect_open(const ShellState& state, CommandInvocation& call);
// The same with the page handed to `open`.
void open_provider_authorization(const ShellState& state, CommandInvocation& call,
                                 const CoreCloudOpeners::Opener& open);

}  // namespace vnt::shell::entry
