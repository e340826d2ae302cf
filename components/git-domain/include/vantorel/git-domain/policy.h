// The verdict of a policy on a planned operation, and the display options of the diff
// commands with the check the diff operations run before they start Git.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vantorel/git-domain/error.h"
#include "vantorel/json/value.h"

namespace vnt {

// The level at which the policy that fired is defined.
enum class PolicyScope { Organization, Team, Workspace, Repository };
// Effects rise in weight in declaration order.
enum class PolicyEffect { Advisory, Warning, ApprovalRequired, Blocking };

// One rule that applies to an operation.
struct PolicyDecision {
  std::string policy_id;
  std::string policy_name;
  std::string rule_id;
  PolicyEffect effect = PolicyEffect::Advisory;
  std::string description;
  std::string source;
  PolicyScope scope = PolicyScope::Repository;
  std::optional<std::string> precedence_note;

  // "{rule id} ({policy name}, {description})", the three texts put in unchanged.
  std::string summary_line() const;
  // One line per decision, in order; the policy errors join them with "; ".
  static std::vector<std::string> summary_lines(const std::vector<PolicyDecision>& decisions);
  // The details form of a list: an array of decision objects, keys in byte order, an
  // absent precedence note left out.
  static json::Value to_json_value(const std::vector<PolicyDecision>& decisions);

  friend bool operator==(const PolicyDecision&, const PolicyDecision&) = default;
};

enum class DiffWhitespaceMode { Show, IgnoreSpaceChange, IgnoreAll };

// The "displayOptions" argument of the diff commands.
struct DiffDisplayOptions {
  DiffWhitespaceMode whitespace = DiffWhitespaceMode::Show;
  // None: the diff operation uses its own default.
  std::optional<uint8_t> context_lines;

  // The options unchanged when the context count is absent or 3, 10 or 20; otherwise
  // VNT-OPERATION-0002 "diff context must be 3, 10, or 20 lines". Run before any Git.
  static Result<DiffDisplayOptions> validate(DiffDisplayOptions options);

  friend bool operator==(const DiffDisplayOptions&, const DiffDisplayOptions&) = default;
};

}  // namespace vnt
