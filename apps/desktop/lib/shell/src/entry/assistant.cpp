#include "assistant.h"

#include <string>
#include <vector>

#include "support.h"
#include "vantorel/ai-gateway/ai_gateway_json.h"
#include "vantorel/intent-engine/intent_json.h"
#include "vantorel/semantic-composer/proposal_json.h"

namespace vnt::shell::entry {

void ai_providers_list(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  answer_value(call, core->ai_providers_list());
}

void ai_feature_consent_set(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto feature = read_argument<std::string>(call, "feature");
  if (!feature) return;
  // Every known provider reads; the core alone decides which one may be given consent.
  auto provider = read_argument<requests::assistant::ProviderKind>(call, "provider");
  if (!provider) return;
  auto data_class = read_argument<requests::DataClass>(call, "dataClass");
  if (!data_class) return;
  auto enabled = read_argument<bool>(call, "enabled");
  if (!enabled) return;
  auto requires_preview = read_argument<bool>(call, "requiresPreview");
  if (!requires_preview) return;
  answer_result(call, core->ai_feature_consent_set(*feature, *provider, *data_class, *enabled,
                                                   *requires_preview));
}

void ai_feature_consent_list(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  answer_result(call, core->ai_feature_consent_list());
}

void intent_list(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  answer_value(call, core->intent_list());
}

void intent_resolve(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repository_id = read_argument<std::string>(call, "repoId");
  if (!repository_id) return;
  auto text = read_argument<std::string>(call, "text");
  if (!text) return;
  answer_result(call, core->intent_resolve(*repository_id, *text));
}

void composer_propose(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::composer_propose);
}

void composer_apply(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repository_id = read_argument<std::string>(call, "repoId");
  if (!repository_id) return;
  // The groups as the page sent them back, read by the proposals' own list reader.
  const json::Value* sent = read_argument_value(call, "groups");
  if (!sent) return;
  auto groups = requests::commit_group_proposal_list_from_value(*sent);
  if (!groups)
    return answer_argument_error(
        call, requests::argument_error(call_of(call), "groups", groups.error().message));
  answer_result(call, core->composer_apply(*repository_id, *groups));
}

}  // namespace vnt::shell::entry
