#include "cloud.h"

#include "support.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/policy-engine/policy-engine.h"
#include "vantorel/policy-engine/records_json.h"
#include "vantorel/shell/openers.h"

namespace vnt::shell::entry {

void cloud_sign_in_start(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto attempt_id = read_argument<std::string>(call, "attemptId");
  if (!attempt_id) return;
  auto device_name = read_argument<std::string>(call, "deviceName");
  if (!device_name) return;
  answer_result(call, core->cloud_sign_in_start(*attempt_id, *device_name));
}

void cloud_sign_in_poll(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto attempt_id = read_argument<std::string>(call, "attemptId");
  if (!attempt_id) return;
  auto device_code = read_argument<std::string>(call, "deviceCode");
  if (!device_code) return;
  auto device_name = read_argument<std::string>(call, "deviceName");
  if (!device_name) return;
  answer_result(call, core->cloud_sign_in_poll(*attempt_id, *device_code, *device_name));
}

void cloud_sign_in_cancel(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto attempt_id = read_argument<std::string>(call, "attemptId");
  if (!attempt_id) return;
  answer_json(call, core->cloud_sign_in_cancel(*attempt_id) ? "true" : "false");
}

void cloud_sign_in_open_browser(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  CoreCloudOpeners openers(core->cloud());
  auto opened = openers.open_cloud_sign_in_approval();
  if (!opened) return answer_error(call, opened.error());
  if (*opened) return answer_error(call, cloud_sync_error("the browser could not be opened: " + **opened));
  answer_null(call);
}

void cloud_account(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  answer_result(call, core->cloud_account());
}

void cloud_account_profile_update(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<std::string>(state, call, "displayName",
                                   [](const core::AppCore& core, const std::string& name) {
                                     return core.cloud_account_profile_update(name);
                                   });
}

void cloud_account_overview(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto overview = core->cloud_account_overview();
  if (!overview) return answer_error(call, overview.error());
  if (!*overview) return answer_null(call);
  json::Value document = **std::move(overview);
  // Members stay in key order, so "deviceName" lands after "deviceId".
  if (json::Value* session = document.find("session"); session && session->is_object())
    session->set("deviceName", device_label());
  answer_json(call, document.dump());
}

void cloud_sign_out(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  answer_result(call, core->cloud_sign_out());
}

void cloud_status(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  answer_result(call, core->cloud_status());
}

void policy_list(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  answer_result(call, core->policy_list());
}

void policy_overrides(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto operation_id = read_optional_argument<std::string>(call, "operationId");
  if (!operation_id) return;
  answer_result(call, core->policy_overrides(*operation_id));
}

Expected<std::string, LinkRefusal> external_link_address(requests::ExternalLink target,
                                                         const WebHosts& hosts) {
  using requests::ExternalLink;
  std::string_view host;
  std::string_view path;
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
    if (host.empty()) return LinkRefusal{"the web cloud endpoint was not included in this build"};
    return LinkRefusal{checked.error().what_happened};
  }
  return origin + std::string(path);
}

void open_external_link(CommandInvocation& call, const WebHosts& hosts) {
  auto target = read_argument<requests::ExternalLink>(call, "target");
  if (!target) return;
  auto address = external_link_address(*target, hosts);
  if (!address) return answer_failure_text(call, address.error().text);
  if (auto failed = open_external_url(*address)) return answer_failure_text(call, *failed);
  answer_null(call);
}

void external_link_open(const ShellState&, CommandInvocation& call) {
  const cloud::CloudEndpoint built_in = cloud::CloudEndpoint::built_in();
  open_external_link(call, {built_in.site_host, built_in.web_app_host, built_in.main_domain});
}

}  // namespace vnt::shell::entry
