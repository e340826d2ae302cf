#include "evaluation.h"

#include <algorithm>
#include <map>
#include "vantorel/git-domain/policy_json.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::policy {

namespace detail {

namespace {

// The rule's entry in a document: the first element of a non-empty "rules" array that is the
// rule's id as text (an empty configuration) or an object whose "id" is that text. None when
// the document does not switch the rule on.
std::optional<json::Value> rule_entry(const json::Value& document, std::string_view rule_id) {
  if (!document.is_object()) return std::nullopt;
  const json::Value* rules = document.find("rules");
  if (rules == nullptr || !rules->is_array()) return std::nullopt;
  for (const json::Value& element : rules->as_array()) {
    if (element.is_string() && element.as_string() == rule_id) return json::Value::object();
    if (!element.is_object()) continue;
    const json::Value* id = element.find("id");
    if (id != nullptr && id->is_string() && id->as_string() == rule_id) return element;
  }
  return std::nullopt;
}

// The configured "effect" when it names one of the four effects exactly, else the default.
PolicyEffect effect_in_force(const json::Value& configuration, PolicyEffect default_effect) {
  const json::Value* effect = configuration.find("effect");
  if (effect == nullptr || !effect->is_string()) return default_effect;
  const auto& names = json::Enum<PolicyEffect>::texts;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    if (names[i] == effect->as_string()) return static_cast<PolicyEffect>(i);
  }
  return default_effect;
}

std::string superseding_note(std::size_t superseded) {
  return "supersedes " + std::to_string(superseded) + " lower-precedence polic" +
         (superseded == 1 ? "y" : "ies");
}

// The candidate of the highest precedence: the lowest scope, then a locked policy, then load
// order (the sort is stable and candidates arrive in load order).
PolicyDecision resolve(std::vector<PolicyDecision> candidates,
                       const std::vector<LocalPolicy>& policies) {
  auto locked = [&](const std::string& policy_id) {
    auto first = std::find_if(policies.begin(), policies.end(),
                              [&](const LocalPolicy& policy) { return policy.id == policy_id; });
    return first != policies.end() && first->locked;
  };
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const PolicyDecision& a, const PolicyDecision& b) {
                     if (a.scope != b.scope) return a.scope < b.scope;
                     return locked(a.policy_id) && !locked(b.policy_id);
                   });
  PolicyDecision decision = std::move(candidates.front());
  if (candidates.size() >= 2) decision.precedence_note = superseding_note(candidates.size() - 1);
  return decision;
}

PolicyEvaluation classify(const std::vector<PolicyDecision>& decisions) {
  auto with_effects = [&](std::initializer_list<PolicyEffect> effects) {
    std::vector<PolicyDecision> out;
    for (const PolicyDecision& decision : decisions) {
      if (std::find(effects.begin(), effects.end(), decision.effect) != effects.end()) {
        out.push_back(decision);
      }
    }
    return out;
  };
  if (auto blocking = with_effects({PolicyEffect::Blocking}); !blocking.empty()) {
    return Block{std::move(blocking)};
  }
  if (auto approvals = with_effects({PolicyEffect::ApprovalRequired}); !approvals.empty()) {
    return RequireApproval{std::move(approvals)};
  }
  if (auto warnings = with_effects({PolicyEffect::Advisory, PolicyEffect::Warning});
      !warnings.empty()) {
    return Warn{std::move(warnings)};
  }
  return Allow{};
}

}  // namespace

PolicyEvaluation evaluate_policies(const std::vector<LocalPolicy>& policies, OperationType type,
                                   const ParameterMap& parameters, const PolicyContext& context) {
  // Keyed by rule id, so the groups and the decisions come out in ascending byte order.
  std::map<std::string, std::vector<PolicyDecision>, std::less<>> groups;
  for (const LocalPolicy& policy : policies) {
    for (const PolicyRule& rule : policy_rule_catalogue()) {
      if (!rule.evaluated) continue;
      std::optional<json::Value> configuration = rule_entry(policy.document, rule.id);
      if (!configuration) continue;
      std::optional<std::string> finding =
          check_rule(rule.id, *configuration, type, parameters, context);
      if (!finding) continue;
      groups[std::string(rule.id)].push_back(
          PolicyDecision{policy.id, policy.name, std::string(rule.id),
                         effect_in_force(*configuration, rule.default_effect), std::move(*finding),
                         policy.source, policy.scope, std::nullopt});
    }
  }
  std::vector<PolicyDecision> decisions;
  for (auto& [rule_id, candidates] : groups) {
    decisions.push_back(resolve(std::move(candidates), policies));
  }
  return classify(decisions);
}

}  // namespace detail

PolicyEvaluation PolicyEngine::evaluate(OperationType type, const ParameterMap& parameters,
                                        const PolicyContext& context) const {
  return detail::evaluate_policies(detail::load_policies_in_force(store_), type, parameters,
                                   context);
}

}  // namespace vnt::policy
