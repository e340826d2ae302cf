// Asking the installed policy hook about a plan and showing its answer in the preview.
#include <type_traits>

#include "plan/planning.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/gitops.h"
#include "vantorel/operation-orchestrator/orchestrator.h"
#include "vantorel/tasks/side_by_side.h"

namespace vnt::orchestrator {
namespace {

// The configured "user.email"; none where it is not set or blank. A read Git could not make is an error: a hook asked
// about no author could let a change through that a rule on authors would stop.
Result<std::optional<std::string>> user_email(const git::GitContext& ctx) {
  Result<std::optional<std::string>> email = git::read_config_value(ctx, "user.email");
  if (email && *email && (*email)->empty()) email->reset();
  return email;
}

void append_texts(OperationPreview& preview, const policy::PolicyEvaluation& outcome) {
  std::vector<std::string>& texts = preview.provider_policy_warnings;
  std::visit(
      [&](const auto& answer) {
        using Kind = std::decay_t<decltype(answer)>;
        if constexpr (std::is_same_v<Kind, policy::Warn>) {
          for (const PolicyDecision& d : answer.decisions)
            texts.push_back("Policy warning: " + d.rule_id + ", " + d.description);
        } else if constexpr (std::is_same_v<Kind, policy::RequireApproval>) {
          for (const PolicyDecision& d : answer.decisions)
            texts.push_back("Policy approval required: " + d.rule_id + ", " + d.description +
                            " (execution will ask for your name + reason, recorded per POL-006)");
        } else if constexpr (std::is_same_v<Kind, policy::Block>) {
          preview.risk_level = RiskLevel::Blocked;
          for (const PolicyDecision& d : answer.decisions)
            texts.push_back("POLICY BLOCK: " + d.rule_id + ", " + d.description + " (source: " +
                            d.source + " via " + d.policy_name + ")");
        }
      },
      outcome);
}

}  // namespace

Result<std::optional<policy::PolicyContext>> plan::read_policy_context(
    const std::shared_ptr<policy::PolicyHook>& hook, const git::GitContext& ctx) {
  if (!hook) return std::optional<policy::PolicyContext>();
  // The hook's context carries no ahead/behind counts, so they are not gathered.
  policy::PolicyContext context;
  // A hook asked about no branch could let a protected one through, so a failed read stops.
  VNT_TRY(context.branch, gitops::current_branch(ctx));
  if (context.branch) {
    VNT_TRY(context.upstream, gitops::branch_upstream(ctx, *context.branch));
  }
  VNT_TRY(context.author_email, user_email(ctx));
  return std::optional<policy::PolicyContext>(std::move(context));
}

std::optional<PolicyConsultation> plan::consult_policies(
    const std::shared_ptr<policy::PolicyHook>& installed,
    const std::optional<policy::PolicyContext>& context, OperationType type,
    const ParameterMap& parameters, OperationPreview& preview) {
  std::shared_ptr<policy::PolicyHook> hook = installed;
  if (!hook || !context) return std::nullopt;
  policy::PolicyEvaluation outcome = hook->evaluate(type, parameters, *context);
  append_texts(preview, outcome);
  return PolicyConsultation{std::move(outcome), std::move(hook)};
}

Result<std::optional<PolicyConsultation>> plan::evaluate_policies(
    const std::shared_ptr<policy::PolicyHook>& hook, const git::GitContext& ctx,
    OperationType type, const ParameterMap& parameters, OperationPreview& preview) {
  VNT_TRY(const std::optional<policy::PolicyContext> context, read_policy_context(hook, ctx));
  return consult_policies(hook, context, type, parameters, preview);
}

plan::ReviewedPreview plan::review_preview(const CapsuleArchiveOmissions& omissions,
                                           const std::shared_ptr<policy::PolicyHook>& hook,
                                           const git::GitContext& ctx, OperationType type,
                                           std::string_view intent,
                                           const ParameterMap& parameters,
                                           std::vector<commands::CommandStep>* built_steps) {
  auto told = tasks::side_by_side([&] { return read_policy_context(hook, ctx); });
  ReviewedPreview reviewed{build_preview(omissions, ctx, type, intent, parameters, built_steps),
                           std::optional<PolicyConsultation>()};
  auto context = told.get();
  if (!reviewed.preview)
    reviewed.consulted = reviewed.preview.error();
  else if (!context)
    reviewed.consulted = std::move(context).error();
  else
    reviewed.consulted = consult_policies(hook, *context, type, parameters, *reviewed.preview);
  return reviewed;
}

}  // namespace vnt::orchestrator
