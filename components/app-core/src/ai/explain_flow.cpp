/*
 * Turns one commit id into a labelled explanation in a single pass: the commit's facts are
 * gathered into one object, a provider is picked from those the setting allows, and the request is
 * composed, sent and its reply wrapped for display. The work splits at the request: the first half
 * builds it, the second takes a finished request plus the commit facts that stand in when the
 * reply cannot be read. A step that fails returns its error at once, so no later step works on a
 * partial result.
 */
#include "ai/explain_flow.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ai/explanation.h"
#include "vantorel/ai-gateway/ai_gateway_json.h"
#include "vantorel/json/json.h"

namespace vnt::core::ai {
namespace {

namespace gateway = ::vnt::ai_gateway;

// The list's order is the order of preference when no provider is requested. Any setting other
// than Hosted yields an empty list, so a new enum value allows nothing until it is handled here.
std::vector<gateway::ProviderKind> allowed_kinds(AiProviderSetting setting) {
  if (setting == AiProviderSetting::Hosted) return {gateway::ProviderKind::VantorelHosted};
  return {};
}

std::string_view setting_word(AiProviderSetting setting) {
  return setting == AiProviderSetting::Hosted ? "hosted" : "none";
}

}  // namespace

Result<gateway::ProviderKind> select_explain_provider(const gateway::AiGateway& gateway,
                                                      AiProviderSetting setting,
                                                      std::optional<gateway::ProviderKind> requested) {
  const std::vector<gateway::ProviderKind> allowed = allowed_kinds(setting);
  if (!requested) {
    for (gateway::ProviderKind kind : allowed)
      if (gateway.has_provider(kind)) return kind;
    // Reached with an empty list, where the loop never runs and the error says "none", or with
    // Hosted when the gateway holds no such provider, where it says "hosted".
    return ai_provider_not_configured_error(setting_word(setting));
  }
  // The setting is tested before the gateway is asked, so a disallowed kind gets the same refusal
  // whether or not the gateway holds it.
  if (std::find(allowed.begin(), allowed.end(), *requested) == allowed.end())
    return invalid_request_error("the AI provider setting is \"" +
                                 std::string(setting_word(setting)) + "\", which does not allow " +
                                 std::string(gateway::provider_text(*requested)));
  if (!gateway.has_provider(*requested))
    return ai_provider_not_configured_error(gateway::provider_text(*requested));
  return *requested;
}

Result<json::Value> build_explain_commit_request(const gateway::AiGateway& gateway,
                                                 const ai_tools::ToolContext& tools,
                                                 std::string_view oid, AiProviderSetting setting,
                                                 std::optional<gateway::ProviderKind> requested) {
  VNT_TRY(ai_tools::CommitFacts read, ai_tools::get_commit_facts(tools, oid, "HEAD"));
  json::Value facts = json::Value::object();
  facts.set("commit", std::move(read.commit.value));
  facts.set("diffSummary", std::move(read.diff_summary.value));
  facts.set("relationshipToHead", std::move(read.relationship.value));

  VNT_TRY(gateway::ProviderKind provider, select_explain_provider(gateway, setting, requested));
  const gateway::AiRequest request =
      compose_request(EXPLAIN_COMMIT_FEATURE, provider, EXPLAIN_COMMIT_INSTRUCTION, facts);
  // Only the commit part serves as the fallback, since its reader looks for keys such as "subject"
  // at the top level. The pointer reaches into facts, which therefore has to stay alive and
  // unchanged until the call returns.
  const json::Value* commit_facts = facts.find("commit");
  return complete_labelled(gateway, EXPLAIN_COMMIT_FEATURE, request,
                           commit_facts ? *commit_facts : json::Value());
}

Result<json::Value> complete_labelled(const gateway::AiGateway& gateway, std::string_view feature,
                                      const gateway::AiRequest& request,
                                      const json::Value& commit_facts) {
  VNT_TRY(gateway::AiResponse answer, gateway.complete(request));
  // Once the gateway has answered, nothing below returns an error: even an empty reply gives a
  // result, built from commit_facts.
  const ExplanationResult result = parse_explanation_result(answer.text, commit_facts);
  json::Value explanation = json::Value::object();
  explanation.set("feature", feature);
  explanation.set("label", EXPLANATION_LABEL);
  explanation.set("model", answer.model);
  explanation.set("provider", gateway::provider_text(answer.provider));
  // Without a report the member is set to null, so the key is present either way.
  explanation.set("redactionReport", answer.redaction_report
                                         ? json::to_value(*answer.redaction_report)
                                         : json::Value());
  // What is shown and saved holds no secret, whether the model repeated one or the fallback
  // quoted the commit's own subject.
  explanation.set("result", gateway::redact_json(json::to_value(result)).value);
  explanation.set("retentionDeclaration", answer.retention_declaration);
  explanation.set("usage", json::to_value(answer.usage));
  return explanation;
}

}  // namespace vnt::core::ai
