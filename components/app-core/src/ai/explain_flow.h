// The commit explanation from the facts to the labelled answer: which provider the user's
// setting allows, the three read-only facts about the commit, the one request through the AI
// gateway (switches, consent, cap, redaction, usage row) and the label around the result.
// Keeps no state; any thread may call it.
#pragma once

#include <optional>
#include <string_view>

#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/ai-tools/ai-tools.h"
#include "vantorel/app-core/settings.h"
#include "vantorel/json/value.h"

namespace vnt::core::ai {

// The same text on every explanation.
inline constexpr std::string_view EXPLANATION_LABEL =
    "AI suggestion: verify before acting (AI-006); the deterministic engine remains the "
    "authority (\u00a713.1).";

// The provider to ask. Setting none allows no kind, hosted allows vantorel-hosted. Without a
// request: the first allowed kind the gateway holds, else VNT-AI-0004 naming the setting
// ("none", "hosted"). A requested kind outside the allowed ones is VNT-OPERATION-0002; an
// allowed one the gateway lacks VNT-AI-0004 naming it.
Result<ai_gateway::ProviderKind> select_explain_provider(
    const ai_gateway::AiGateway& gateway, AiProviderSetting setting,
    std::optional<ai_gateway::ProviderKind> requested);

// The labelled explanation of the commit `oid` (a full id). The facts are read first, so a
// refused provider choice ends the call after the reads and before anything is sent. A
// commit that cannot be read is the metadata tool's error; the gateway's refusals and the
// provider's failures come back unchanged.
Result<json::Value> build_explain_commit_request(const ai_gateway::AiGateway& gateway,
                                                 const ai_tools::ToolContext& tools,
                                                 std::string_view oid, AiProviderSetting setting,
                                                 std::optional<ai_gateway::ProviderKind> requested);

// The request's answer as a `CommitExplanation`: {feature, label, model, provider,
// redactionReport, result, retentionDeclaration, usage}. The result's texts pass the secret
// scanner too, since an answer that falls back to the facts would repeat them unredacted.
Result<json::Value> complete_labelled(const ai_gateway::AiGateway& gateway,
                                      std::string_view feature, const ai_gateway::AiRequest& request,
                                      const json::Value& commit_facts);

}  // namespace vnt::core::ai
