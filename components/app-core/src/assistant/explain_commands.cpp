// The commit explanation's two commands: a saved report answers before anything else, so
// reopening a commit costs no request and works offline; a new explanation is saved before
// it is shown, so what the user saw is what every worktree finds again.
#include "vantorel/app-core/assistant.h"

#include <optional>
#include <string>
#include <utility>

#include "ai/explain_flow.h"
#include "ai/report_cache.h"
#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/ai-tools/ai-tools.h"
#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/settings.h"

namespace vnt::core {

Result<json::Value> Assistant::ai_explain_commit(
    std::string_view repository_id, std::string_view revision, bool force_regenerate,
    std::optional<::vnt::ai_gateway::ProviderKind> provider) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  VNT_TRY(std::string oid, ai::resolve_report_commit(resolved.context, revision));
  if (!force_regenerate) {
    VNT_TRY(std::optional<json::Value> saved, ai::load_saved_commit_report(resolved.context, oid));
    if (saved) return std::move(*saved);
  }
  VNT_TRY(AiProviderSetting setting, core_.settings().ai_provider_setting());
  VNT_TRY(json::Value explanation,
          ai::build_explain_commit_request(*ai_gateway_, ai_tools::ToolContext{resolved.context},
                                           oid, setting, provider));
  VNT_TRY_VOID(ai::save_commit_report(resolved.context, oid, explanation));
  return explanation;
}

Result<std::optional<json::Value>> Assistant::ai_load_saved_commit_report(
    std::string_view repository_id, std::string_view revision) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return ai::load_saved_commit_report(resolved.context, revision);
}

}  // namespace vnt::core
