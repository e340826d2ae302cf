// The policy engine: judges planned operations against the built-in rule catalogue as the
// organization policy and the local policies switch it on, keeps the audit trail of approval
// overrides, and reads the branch leases of agent sessions. It reads app.db afresh on every
// call and keeps no state between calls, so one engine may serve several tasks at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/value.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/policy-engine/policy_hook.h"

namespace vnt::policy {

// One entry of the built-in rule catalogue. A rule whose `evaluated` flag is clear is only
// listed: no policy can make this engine check it.
struct PolicyRule {
  std::string_view id;
  std::string_view description;
  std::string_view cover_note;  // empty when none
  PolicyEffect default_effect;
  bool evaluated;
};

// The 15 catalogue rules in catalogue order.
std::span<const PolicyRule> policy_rule_catalogue();

// One policy in force, as loaded from the cached organization document or a local row.
struct LocalPolicy {
  std::string id;
  std::string name;
  std::string source;
  json::Value document;
  bool locked = false;
  PolicyScope scope = PolicyScope::Repository;
};

// The organization policy's identity when it is loaded.
inline constexpr std::string_view ORGANIZATION_POLICY_ID = "org-signed";
inline constexpr std::string_view ORGANIZATION_POLICY_NAME = "Organization policy (signed)";

// One recorded approval of an operation that a policy held for approval.
struct PolicyOverride {
  std::string id;  // "pov-" and a random UUID
  std::optional<std::string> operation_id;
  std::string policy_id;
  std::string policy_name;
  std::string actor;
  std::string reason;
  std::string created_at;

  friend bool operator==(const PolicyOverride&, const PolicyOverride&) = default;
};

enum class LeaseScope { LocalAdvisory, TeamEnforced };

// One branch of a repository held as the line of work of an agent session until it expires.
struct BranchLease {
  std::string id;
  std::string repository_id;
  std::string branch;
  std::optional<std::string> owner_session_id;
  std::string base_oid;
  std::string expires_at;
  std::vector<std::string> allowed_operations;
  LeaseScope scope = LeaseScope::LocalAdvisory;

  friend bool operator==(const BranchLease&, const BranchLease&) = default;
};

class PolicyEngine {
 public:
  // The engine holds its own copy of the handle; copies of an engine share the connection.
  explicit PolicyEngine(store::AppStore store) : store_(std::move(store)) {}

  // Judges an operation against every policy in force. Never fails: the organization policy
  // is read on its own and a local policy that cannot be read is left out, so an unreadable
  // local row can never switch off the organization's rules. With nothing loaded, `Allow`.
  PolicyEvaluation evaluate(OperationType type, const ParameterMap& parameters,
                            const PolicyContext& context) const;

  // The organization policy (when cached, readable and not expired) followed by the local
  // policies by creation time. Fails with VNT-STORE-0001 "cannot load policies: {}" or
  // "corrupt policy document: {}", or VNT-OPERATION-0002 for an unknown scope text.
  Result<std::vector<LocalPolicy>> load_policies() const;

  // {"catalogue": [...], "stored": [...]} for the policy list; a load error is returned.
  Result<json::Value> list_policies() const;

  // One override row per decision, all in one immediate transaction: either every row is
  // written or none is (VNT-STORE-0001 "cannot record override: {}").
  Result<void> record_override(const std::string& operation_id,
                               const std::vector<PolicyDecision>& decisions,
                               const std::string& actor, const std::string& reason) const;

  // The overrides of one operation, or the 200 newest of all, newest first.
  // VNT-STORE-0001 "cannot read overrides: {}".
  Result<std::vector<PolicyOverride>> list_overrides(
      const std::optional<std::string>& operation_id) const;

  // The repository's open leases in database order. VNT-STORE-0001 "cannot list branch
  // leases: {}", "corrupt lease ops: {}" or "corrupt lease scope: {}"; one bad row fails all.
  Result<std::vector<BranchLease>> list_branch_leases(const std::string& repository_id) const;

  // The first open lease of exactly that branch whose expiry lies after the current second;
  // an expiry that does not parse counts as not in force.
  Result<std::optional<BranchLease>> find_active_lease(const std::string& repository_id,
                                                       const std::string& branch) const;

  // One "cloud-policy" setting on a connection the caller holds locked; absent for no row,
  // a NULL value or any database failure.
  static std::optional<std::string> read_cloud_policy_setting(store::Connection& connection,
                                                              std::string_view key);

 private:
  store::AppStore store_;
};

// The hook the application core installs into the orchestrator, around its own engine.
class EnginePolicyHook final : public PolicyHook {
 public:
  explicit EnginePolicyHook(PolicyEngine engine) : engine_(std::move(engine)) {}

  PolicyEvaluation evaluate(OperationType type, const ParameterMap& parameters,
                            const PolicyContext& context) override;
  // Returns the engine's error, so the caller can refuse an operation whose approval was
  // not recorded.
  Result<void> record_override(const std::string& operation_id,
                               const std::vector<PolicyDecision>& decisions,
                               const std::string& actor, const std::string& reason) override;

 private:
  PolicyEngine engine_;
};

// The lease check the application core installs into the orchestrator.
class EngineBranchLeaseSource final : public BranchLeaseSource {
 public:
  explicit EngineBranchLeaseSource(PolicyEngine engine) : engine_(std::move(engine)) {}

  // Passes when no lease is in force on the branch, or when the lease's owner is exactly the
  // given session. Otherwise VNT-OPERATION-0004, whose text names the lease and its expiry
  // but never the owner's session id (that id is what lets an operation through). A lease
  // that cannot be read refuses with its store error.
  Result<void> check_branch_lease(const std::string& repository_id, const std::string& branch,
                                  const std::optional<std::string>& agent_session_id) override;

 private:
  PolicyEngine engine_;
};

// Where agent sessions coordinate: the "agents" folder beside app.db and handles of app.db of
// its own. The application core builds it at start-up and holds it for the life of the
// process; no command reads it yet. Building it touches nothing: the folder is not created.
class AgentCoordination {
 public:
  // Keeps `store` and a second handle of its own on the same connection.
  AgentCoordination(std::filesystem::path agents_folder, store::AppStore store)
      : agents_folder_(std::move(agents_folder)), store_(store), own_store_(std::move(store)) {}

  const std::filesystem::path& agents_folder() const { return agents_folder_; }
  const store::AppStore& store() const { return store_; }
  const store::AppStore& own_store() const { return own_store_; }

 private:
  std::filesystem::path agents_folder_;
  store::AppStore store_;
  store::AppStore own_store_;
};

// The local policies whole, by id, for the workspace document; the caller holds the lock.
Result<std::vector<store::DbRow>> export_local_policy_rows(store::Connection& db);
// INSERT OR REPLACE of each row's portable columns inside the caller's transaction; answers
// the rows written. Choosing which rows travel is the caller's.
Result<std::int64_t> import_local_policy_rows(store::Connection& db,
                                              std::span<const store::DbRow> rows);

}  // namespace vnt::policy
