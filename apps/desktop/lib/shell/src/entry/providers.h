// The provider entry points: listing accounts and connections, connecting by pasted token,
// device code or browser authorization through the cloud, installing the provider app,
// testing, discovering repositories, disconnecting; linking a repository's remote, reading its
// pull requests and their comments, and opening a provider page.
#pragma once

#include "vantorel/shell/dispatch.h"
#include "vantorel/shell/openers.h"

namespace vnt::shell::entry {

extern const EntryPoint provider_accounts_list;
extern const EntryPoint provider_connections_list;
extern const EntryPoint provider_connect_token;
extern const EntryPoint provider_connection_test;
// "limit" absent or null asks for 50.
extern const EntryPoint provider_repositories_discover;
extern const EntryPoint provider_repository_links;
extern const EntryPoint provider_repository_link;
extern const EntryPoint provider_repository_unlink;
extern const EntryPoint provider_prs;
// "number" an unsigned 64-bit whole number.
extern const EntryPoint provider_pr_comments;
// The page handed to the system's browser only once the core confined it to the linked
// connection's server, exactly as sent; a launch that fails is VNT-OPERATION-0001 with the
// system's text.
void provider_resource_open(const ShellState& state, CommandInvocation& call);
// The same with the page handed to `open`.
void open_provider_page(const ShellState& state, CommandInvocation& call,
                        const CoreCloudOpeners::Opener& open);
extern const EntryPoint provider_disconnect;
extern const EntryPoint provider_auth_state;
extern const EntryPoint provider_connect_start;
extern const EntryPoint provider_connect_poll;
extern const EntryPoint provider_browser_connect_start;
extern const EntryPoint provider_app_install_start;
extern const EntryPoint provider_browser_connect_poll;
// The sign-in check first, then the pending attempt's page handed to the system's browser;
// a launch that fails is VNT-CLOUD-0510 with the system's text.
void provider_browser_connect_open(const ShellState& state, CommandInvocation& call);
// The same with the page handed to `open`.
void open_provider_authorization(const ShellState& state, CommandInvocation& call,
                                 const CoreCloudOpeners::Opener& open);

}  // namespace vnt::shell::entry
