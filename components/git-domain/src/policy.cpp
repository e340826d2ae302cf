/*
 * Presents policy decisions as text lines or JSON, and checks the diff display options a caller
 * asks for.
 */
#include "vantorel/git-domain/policy.h"
#include "vantorel/git-domain/policy_json.h"

#include "vantorel/git-domain/git_errors.h"

namespace vnt {

std::string PolicyDecision::summary_line() const {
  // Rule R1 of policy org with description "no force push" reads "R1 (org, no force push)".
  return rule_id + " (" + policy_name + ", " + description + ")";
}

std::vector<std::string> PolicyDecision::summary_lines(
    const std::vector<PolicyDecision>& decisions) {
  std::vector<std::string> lines;
  lines.reserve(decisions.size());
  for (const PolicyDecision& decision : decisions) lines.push_back(decision.summary_line());
  return lines;
}

json::Value PolicyDecision::to_json_value(const std::vector<PolicyDecision>& decisions) {
  return json::to_value(decisions);
}

Result<DiffDisplayOptions> DiffDisplayOptions::validate(DiffDisplayOptions options) {
  // An unset count is valid and stays unset; a set one must be a listed size, so 5 is refused.
  if (!options.context_lines) return options;
  switch (*options.context_lines) {
    case 3:
    case 10:
    case 20: return options;
    default: return invalid_request_error("diff context must be 3, 10, or 20 lines");
  }
}

}  // namespace vnt
