// The cloud account's entry points (sign-in, the account and its overview, sign-out, the
// status), the policy listings, and the product's fixed web pages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vantorel/base/expected.h"
#include "vantorel/requests/requests.h"
#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

extern const EntryPoint cloud_sign_in_start;
extern const EntryPoint cloud_sign_in_poll;
extern const EntryPoint cloud_sign_in_cancel;
void cloud_sign_in_open_browser(const ShellState& state, CommandInvocation& call);
extern const EntryPoint cloud_account;
extern const EntryPoint cloud_account_profile_update;
// The overview with this computer's device label as "deviceName" of its "session" object.
void cloud_account_overview(const ShellState& state, CommandInvocation& call);
extern const EntryPoint cloud_sign_out;
extern const EntryPoint cloud_status;
extern const EntryPoint policy_list;
extern const EntryPoint policy_overrides;

// The three hosts of the product's web pages.
struct WebHosts {
  std::string site_host;
  std::string web_app_host;
  std::string main_domain;
};

// Why a page has no address.
struct LinkRefusal {
  std::string text;
};

// The https address of one page: "website" the site's host alone, "onboarding" and
// "accountDevices" on the web-application host, "releases" and "security" on the main
// domain. A host the build left empty, or one the cloud endpoint rules refuse (a private or
// link-local address), gives the reason as text: "the web cloud endpoint was not included in
// this build".
Expected<std::string, LinkRefusal> external_link_address(requests::ExternalLink target,
                                                         const WebHosts& hosts);
// Takes no core: the page of "target" handed to the system's browser; null, or the opener's
// message (or the address's refusal) as a JSON string, never an envelope.
void external_link_open(const ShellState& state, CommandInvocation& call);
// The same over the given hosts.
void open_external_link(CommandInvocation& call, const WebHosts& hosts);

}  // namespace vnt::shell::entry
