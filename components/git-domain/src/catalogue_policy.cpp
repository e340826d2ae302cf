/*
 * Builds the refusal shown when a local change meets a setting that a policy has locked, naming
 * the setting as group/key.
 */
#include "vantorel/git-domain/catalogue.h"

#include <string>

#include "catalogue_texts.h"

namespace vnt {

VntError policy_locked_setting_error(std::string_view group, std::string_view key,
                                     std::string_view locked_value, std::string_view reason) {
  // The space and parentheses belong to the reason, so an empty one leaves no gap: "on" is
  // followed by the full stop, while reason "audit" gives "on" (audit) and then the stop.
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

}  // namespace vnt
