/*
 * Turns policy outcomes into errors: a locked setting, an operation that needs approval and an
 * operation that is blocked. The last two take the list of decisions and use it twice, as one
 * readable line in the cause and as JSON in the details, so that a reader of the error need not
 * parse the prose. Both state that nothing was executed, so the policy check has to come before
 * the operation.
 */
#include "vantorel/git-domain/area_errors.h"

#include <string>

#include "error_texts.h"
#include "vantorel/git-domain/policy.h"

namespace vnt {
namespace {

constexpr std::string_view kNothingExecuted = "Nothing was executed; the repository is unchanged.";

// Joins the lines with "; ", so "a" and "b" become "a; b". The separator depends on text already
// being there, which keeps it off the front; an empty list gives an empty string.
std::string joined_summary_lines(const std::vector<PolicyDecision>& decisions) {
  std::string out;
  for (const std::string& line : PolicyDecision::summary_lines(decisions)) {
    if (!out.empty()) out += "; ";
    out += line;
  }
  return out;
}

// Takes the error by value and moves it on, so the caller's temporary is passed through with the
// decisions attached. The list should be the one the cause was built from, or text and details
// disagree.
VntError with_decisions(VntError error, const std::vector<PolicyDecision>& decisions) {
  return std::move(error).with_details(PolicyDecision::to_json_value(decisions).dump());
}

}  // namespace

// Group and key are shown as one quoted name, such as group/key. The reason is optional: "audit"
// adds " (audit)" before the full stop, and an empty one adds nothing, which avoids a bare pair of
// brackets.
VntError policy_locked_setting_error(std::string_view group, std::string_view key,
                                     std::string_view locked_value, std::string_view reason) {
  const std::string reason_part = reason.empty() ? std::string() : " (" + std::string(reason) + ")";
  return VntError::from_texts(
      "VNT-POLICY-0001", "This setting is locked by your organization's policy.",
      "The signed policy locks " + detail::quoted(std::string(group) + "/" + std::string(key)) +
          " to " + detail::quoted(locked_value) + reason_part +
          ". Local changes to locked settings are refused. Silently weakening an org policy is "
          "never allowed.",
      "Your settings are unchanged.",
      "Ask an organization admin to change the published policy, then run policy sync.");
}

// Approval is a pause, not a refusal: the action offers a re-run with an actor and a reason.
VntError policy_approval_required_error(const std::vector<PolicyDecision>& decisions) {
  return with_decisions(
      VntError::from_texts(
          "VNT-POLICY-0002", "A policy requires an explicit approval for this operation.",
          "Approval-required rules fired: " + joined_summary_lines(decisions) +
              ". The operation was NOT executed; an override with your name and a reason is "
              "recorded when you proceed (POL-006).",
          std::string(kNothingExecuted),
          "Re-run with a policy override (actor + reason), or ask an admin to adjust the "
          "policy."),
      decisions);
}

// Offers no override, unlike policy_approval_required_error; the only way on is a changed policy.
// Keep the two codes apart so that a blocked operation is not presented as one that can be
// approved.
VntError policy_blocked_error(const std::vector<PolicyDecision>& decisions) {
  return with_decisions(
      VntError::from_texts(
          "VNT-POLICY-0003", "A policy blocks this operation.",
          "Blocking rules fired: " + joined_summary_lines(decisions) +
              ". The operation was NOT executed.",
          std::string(kNothingExecuted),
          "Ask an organization admin to change the policy: local users cannot weaken it "
          "(POL-007)."),
      decisions);
}

}  // namespace vnt
