/*
 * Ties the cloud, policy and web-page commands to the objects that carry them out. Most are
 * constinit bindings naming an AppCore accessor, a method and the argument keys. Handwritten
 * functions cover what a binding cannot: opening the sign-in page, adding the device label to the
 * overview, and opening a fixed web page. The first two start from take_core; the web-page path
 * goes from target to checked address to browser without a core.
 */
#include "cloud.h"

#include "binder.h"
#include "vantorel/app-core/cloud_account.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/policy-engine/policy-engine.h"
#include "vantorel/policy-engine/records_json.h"
#include "vantorel/shell/openers.h"

namespace vnt::shell::entry {

using core::AppCore;

// The caller supplies the attemptId, and poll and cancel read the same key to say which attempt
// they mean.
constinit const EntryPoint cloud_sign_in_start =
    command<&AppCore::cloud, &cloud::CloudSync::start_sign_in, Text<"attemptId">,
            Text<"deviceName">>;
constinit const EntryPoint cloud_sign_in_poll =
    command<&AppCore::cloud, &cloud::CloudSync::poll_sign_in, Text<"attemptId">, Text<"deviceCode">,
            Text<"deviceName">>;
constinit const EntryPoint cloud_sign_in_cancel =
    command<&AppCore::cloud, &cloud::CloudSync::cancel_sign_in, Text<"attemptId">>;
constinit const EntryPoint cloud_account =
    command<&AppCore::cloud, &cloud::CloudSync::cloud_account>;
constinit const EntryPoint cloud_account_profile_update =
    command<&AppCore::cloud, &cloud::CloudSync::update_account_profile, Text<"displayName">>;
constinit const EntryPoint cloud_sign_out =
    command<&AppCore::cloud_account, &core::CloudAccount::cloud_sign_out>;
constinit const EntryPoint cloud_status =
    command<&AppCore::cloud_account, &core::CloudAccount::cloud_status>;
constinit const EntryPoint policy_list =
    command<&AppCore::policy_engine, &policy::PolicyEngine::list_policies>;
// Without an operationId the method gets an empty optional and decides itself what to list.
constinit const EntryPoint policy_overrides =
    command<&AppCore::policy_engine, &policy::PolicyEngine::list_overrides,
            Optional<std::string, "operationId">>;

void cloud_sign_in_open_browser(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  CoreCloudOpeners openers(core->cloud());
  auto opened = openers.open_cloud_sign_in_approval();
  // Two layers of result: an error is the core's own refusal, while a success may still hold the
  // text of a failed launch. Only a success with nothing inside is answered with null.
  if (!opened) return answer_error(call, opened.error());
  if (*opened) return answer_error(call, cloud_sync_error("the browser could not be opened: " + **opened));
  answer_null(call);
}

void cloud_account_overview(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto overview = core->cloud().account_overview();
  if (!overview) return answer_error(call, overview.error());
  // Having no overview counts as success: the answer is null, with no device name added.
  if (!*overview) return answer_null(call);
  // Moved out of the result so that the session can be edited in place; a session that is missing
  // or not an object stays as it is.
  json::Value document = **std::move(overview);
  // Members stay in key order, so "deviceName" lands after "deviceId".
  if (json::Value* session = document.find("session"); session && session->is_object())
    session->set("deviceName", device_label());
  answer_json(call, document.dump());
}

Expected<std::string, LinkRefusal> external_link_address(requests::ExternalLink target,
                                                         const WebHosts& hosts) {
  using requests::ExternalLink;
  std::string_view host;
  std::string_view path;
  // There is no default case: an enumerator added without a case here leaves host and path empty
  // and is treated like a host the build left out.
  switch (target) {
    case ExternalLink::Website: host = hosts.site_host; break;
    case ExternalLink::Onboarding: host = hosts.web_app_host; path = "/onboarding"; break;
    case ExternalLink::Releases: host = hosts.main_domain; path = "/releases"; break;
    case ExternalLink::Security: host = hosts.main_domain; path = "/security"; break;
    case ExternalLink::AccountDevices: host = hosts.web_app_host; path = "/account/devices"; break;
  }
  const std::string origin = host.empty() ? std::string() : "https://" + std::string(host);
  // The same rules as every cloud address: https, no private or link-local host.
  auto checked = cloud::check_cloud_endpoint(origin, "web");
  if (!checked) {
    // Both refusals come through the failed check; an empty host is singled out here so that the
    // build's own text replaces the checker's.
    if (host.empty()) return LinkRefusal{"the web cloud endpoint was not included in this build"};
    return LinkRefusal{checked.error().what_happened};
  }
  // The path joins only after the check, which sees scheme and host alone: for Releases the main
  // domain is checked first, then "/releases" is added.
  return origin + std::string(path);
}

void open_external_link(CommandInvocation& call, const WebHosts& hosts) {
  auto target = read_argument<requests::ExternalLink>(call, "target");
  if (!target) return;
  auto address = external_link_address(*target, hosts);
  if (!address) return answer_failure_text(call, address.error().text);
  // The opener returns text only when it fails, so an empty result falls through to the null
  // answer.
  if (auto failed = open_external_url(*address)) return answer_failure_text(call, *failed);
  answer_null(call);
}

void external_link_open(const ShellState&, CommandInvocation& call) {
  const cloud::CloudEndpoint built_in = cloud::CloudEndpoint::built_in();
  // The order must follow the members of WebHosts: all three are strings, so a swap would compile
  // and send pages to the wrong host.
  open_external_link(call, {built_in.site_host, built_in.web_app_host, built_in.main_domain});
}

}  // namespace vnt::shell::entry
