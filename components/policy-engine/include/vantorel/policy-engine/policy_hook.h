// The two interfaces through which operation planning and execution reach the policy engine:
// the orchestrator holds them, the application core installs the engine's implementations.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-journal/operation-journal.h"

namespace vnt::policy {

// An operation's parameters as planned: text keys to text values.
using ParameterMap = std::map<std::string, std::string>;

// Facts about the repository that the caller gathers before it asks.
struct PolicyContext {
  std::optional<std::string> branch;        // absent when HEAD is detached
  std::optional<std::string> upstream;      // absent when the branch has none
  std::optional<std::string> author_email;  // "user.email", trimmed; absent when unset or blank
};

// The outcome, variants in rising weight.
struct Allow {};
struct Warn {
  std::vector<PolicyDecision> decisions;
};
struct RequireApproval {
  std::vector<PolicyDecision> decisions;
};
struct Block {
  std::vector<PolicyDecision> decisions;
};
using PolicyEvaluation = std::variant<Allow, Warn, RequireApproval, Block>;

class PolicyHook {
 public:
  virtual ~PolicyHook() = default;
  // Cannot fail: a policy that cannot be read is left out, never a reason to allow all.
  virtual PolicyEvaluation evaluate(OperationType type, const ParameterMap& parameters,
                                    const PolicyContext& context) = 0;
  // One override row per decision, all or none; the error tells the caller the approval was
  // not recorded, so the operation must not run.
  virtual Result<void> record_override(const std::string& operation_id,
                                       const std::vector<PolicyDecision>& decisions,
                                       const std::string& actor, const std::string& reason) = 0;
};

class BranchLeaseSource {
 public:
  virtual ~BranchLeaseSource() = default;
  // Nothing, or the refusal when an open lease of the repository's branch belongs to another
  // agent session.
  virtual Result<void> check_branch_lease(const std::string& repository_id,
                                          const std::string& branch,
                                          const std::optional<std::string>& agent_session_id) = 0;
};

}  // namespace vnt::policy
