// The engine's pieces below its facade: parameter readers, rule checks, the evaluation of a
// loaded policy list, and the lenient load that evaluation uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/policy-engine/policy-engine.h"

namespace vnt::policy::detail {

// The value with Unicode white space trimmed; absent when missing or blank. Read the same way
// as the step builder reads the parameter, so the rules judge what Git will be given.
std::optional<std::string> param_optional(const ParameterMap& parameters, std::string_view key);
// True only for exactly "1", "yes" or "true", as the step builder reads a flag.
bool param_flag(const ParameterMap& parameters, std::string_view key);

// The finding text of one evaluated rule's check, or none when the operation passes it.
// `configuration` is the rule's entry: an empty object or the entry object of the document.
std::optional<std::string> check_rule(std::string_view rule_id, const json::Value& configuration,
                                      OperationType type, const ParameterMap& parameters,
                                      const PolicyContext& context);

// The outcome of a list of policies in load order.
PolicyEvaluation evaluate_policies(const std::vector<LocalPolicy>& policies, OperationType type,
                                   const ParameterMap& parameters, const PolicyContext& context);

// The policies for evaluation: the organization policy when it loads, then every local row
// that can be read and decoded. Never fails.
std::vector<LocalPolicy> load_policies_in_force(const store::AppStore& store);

}  // namespace vnt::policy::detail
