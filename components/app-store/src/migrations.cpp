// The schema of app.db, one entry per version. An entry, once released, never changes:
// later changes are new entries.
#include "vantorel/app-store/app-store.h"

namespace vnt::store {

// migrate_app_db takes the last entry's version as the newest supported one and runs, in array
// order, each entry above the database's recorded version, so versions must ascend. A database at
// 14 gets 15, 16 and 17; one at 18 is refused. Order also matters between scripts: 16 and 17 alter
// a table that 15 creates. All pending scripts share one open transaction, so a failure in 17
// undoes 15 and 16 too, and a script must not contain its own BEGIN or COMMIT. ADD COLUMN has no
// IF NOT EXISTS form, so only the recorded version keeps 14, 16 and 17 from running twice.
constexpr std::array<Migration, SUPPORTED_SCHEMA_VERSION> APP_DB_MIGRATIONS = {{
    {1, "catalogue repositories", R"sql(
CREATE TABLE IF NOT EXISTS repositories (
  id TEXT PRIMARY KEY,
  canonical_hash TEXT NOT NULL UNIQUE,
  json TEXT NOT NULL,
  last_opened_at TEXT NOT NULL
);
)sql"},

    {2, "operation journal", R"sql(
CREATE TABLE IF NOT EXISTS operations (
  id TEXT PRIMARY KEY,
  repository_id TEXT,
  type TEXT NOT NULL,
  intent TEXT NOT NULL,
  initiator TEXT NOT NULL,
  origin TEXT NOT NULL,
  risk_level TEXT NOT NULL,
  recipe_version TEXT,
  preconditions_json TEXT NOT NULL,
  input_parameters_json TEXT NOT NULL,
  affected_refs_json TEXT NOT NULL,
  affected_paths_json TEXT NOT NULL,
  checkpoint_id TEXT,
  simulation_id TEXT,
  started_at TEXT NOT NULL,
  completed_at TEXT,
  validation_results_json TEXT NOT NULL,
  rollback_plan_json TEXT NOT NULL,
  status TEXT NOT NULL,
  redacted_error TEXT,
  plan_json TEXT
);
CREATE INDEX IF NOT EXISTS idx_operations_repo ON operations (repository_id);
CREATE INDEX IF NOT EXISTS idx_operations_status ON operations (status);
CREATE TABLE IF NOT EXISTS operation_steps (
  operation_id TEXT NOT NULL,
  phase TEXT NOT NULL,
  sequence INTEGER NOT NULL,
  step_type TEXT NOT NULL,
  status TEXT NOT NULL,
  redacted_command TEXT,
  started_at TEXT,
  completed_at TEXT,
  result_summary TEXT,
  cancellation_behavior TEXT NOT NULL,
  PRIMARY KEY (operation_id, phase, sequence)
);
CREATE TABLE IF NOT EXISTS command_records (
  operation_id TEXT NOT NULL,
  sequence INTEGER NOT NULL,
  argv_json TEXT NOT NULL,
  cwd TEXT NOT NULL,
  git_version TEXT NOT NULL,
  backend TEXT NOT NULL,
  exit_code INTEGER,
  duration_ms INTEGER,
  stdout_summary TEXT,
  stderr_summary TEXT,
  PRIMARY KEY (operation_id, sequence)
);
)sql"},

    {3, "capsules + settings", R"sql(
CREATE TABLE IF NOT EXISTS capsules (
  id TEXT PRIMARY KEY,
  repository_id TEXT NOT NULL,
  type TEXT NOT NULL,
  label TEXT NOT NULL,
  created_at TEXT NOT NULL,
  created_by TEXT NOT NULL,
  operation_id TEXT,
  size_bytes INTEGER NOT NULL,
  checksum TEXT NOT NULL,
  domains_json TEXT NOT NULL,
  pinned INTEGER NOT NULL DEFAULT 0,
  retention_expires_at TEXT,
  integrity TEXT NOT NULL,
  head_ref TEXT,
  head_oid TEXT
);
CREATE INDEX IF NOT EXISTS idx_capsules_repo ON capsules (repository_id);
CREATE TABLE IF NOT EXISTS settings (
  group_id TEXT NOT NULL,
  key TEXT NOT NULL,
  value TEXT,
  source TEXT NOT NULL,
  PRIMARY KEY (group_id, key)
);
)sql"},

    {4, "flight recorder timeline", R"sql(
CREATE TABLE IF NOT EXISTS flight_events (
  id TEXT PRIMARY KEY,
  repository_id TEXT NOT NULL,
  timestamp TEXT NOT NULL,
  origin TEXT NOT NULL,
  initiator TEXT NOT NULL,
  attribution_confidence TEXT NOT NULL,
  type TEXT NOT NULL,
  title TEXT NOT NULL,
  detail TEXT,
  operation_id TEXT,
  operation_type TEXT,
  agent_session_id TEXT,
  checkpoint_id TEXT,
  ref_movements_json TEXT NOT NULL,
  before_state_hash TEXT NOT NULL,
  after_state_hash TEXT NOT NULL,
  restorable_domains_json TEXT NOT NULL,
  outcome TEXT,
  attributed_command TEXT,
  pinned INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_flight_repo ON flight_events (repository_id);
CREATE INDEX IF NOT EXISTS idx_flight_ts ON flight_events (timestamp);
)sql"},

    {5, "doctor scans, findings, repair runs", R"sql(
CREATE TABLE IF NOT EXISTS doctor_scans (
  id TEXT PRIMARY KEY,
  repository_id TEXT NOT NULL,
  scanned_at TEXT NOT NULL,
  status TEXT NOT NULL,
  confidence TEXT NOT NULL,
  safe_mode INTEGER NOT NULL DEFAULT 0,
  report_json TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_scans_repo ON doctor_scans (repository_id);
CREATE TABLE IF NOT EXISTS doctor_findings (
  id TEXT PRIMARY KEY,
  repository_id TEXT NOT NULL,
  scan_id TEXT NOT NULL,
  group_id TEXT NOT NULL,
  category TEXT NOT NULL,
  severity TEXT NOT NULL,
  confidence TEXT NOT NULL,
  status TEXT NOT NULL,
  json TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_findings_repo ON doctor_findings (repository_id);
CREATE TABLE IF NOT EXISTS repair_runs (
  id TEXT PRIMARY KEY,
  repository_id TEXT NOT NULL,
  finding_group_id TEXT NOT NULL,
  recipe_id TEXT NOT NULL,
  recipe_version TEXT NOT NULL,
  operation_id TEXT NOT NULL,
  result TEXT NOT NULL,
  started_at TEXT NOT NULL,
  completed_at TEXT,
  remaining_finding_ids_json TEXT NOT NULL,
  pre_scan_id TEXT,
  post_scan_id TEXT
);
CREATE INDEX IF NOT EXISTS idx_repairs_repo ON repair_runs (repository_id);
)sql"},

    {6, "provider accounts, credential metadata, provider cache", R"sql(
CREATE TABLE IF NOT EXISTS credential_entries (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  label TEXT NOT NULL,
  target TEXT NOT NULL,
  state TEXT NOT NULL,
  last_tested_at TEXT
);
CREATE TABLE IF NOT EXISTS provider_accounts (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  login TEXT NOT NULL,
  display_name TEXT NOT NULL,
  avatar_color TEXT,
  base_url TEXT,
  scopes_json TEXT NOT NULL,
  state TEXT NOT NULL,
  organizations_json TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS provider_cache (
  cache_key TEXT PRIMARY KEY,
  etag TEXT,
  payload_json TEXT NOT NULL,
  cached_at TEXT NOT NULL
);
)sql"},

    {7, "commit search index (repo-indexer v1)", R"sql(
CREATE TABLE IF NOT EXISTS indexed_commits (
  repo_id TEXT NOT NULL,
  oid TEXT NOT NULL,
  author_name TEXT NOT NULL,
  author_email TEXT NOT NULL,
  subject TEXT NOT NULL,
  message TEXT NOT NULL,
  date TEXT NOT NULL,
  paths_hash TEXT NOT NULL,
  indexed_at TEXT NOT NULL,
  PRIMARY KEY (repo_id, oid)
);
CREATE INDEX IF NOT EXISTS idx_indexed_repo_date ON indexed_commits (repo_id, date);
CREATE TABLE IF NOT EXISTS indexer_state (
  repo_id TEXT PRIMARY KEY,
  last_indexed_at TEXT NOT NULL,
  last_indexed_oid TEXT
);
)sql"},

    {8, "change sets, branch leases, agent sessions", R"sql(
CREATE TABLE IF NOT EXISTS change_sets (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  owner_json TEXT NOT NULL,
  linked_issue_json TEXT,
  environment TEXT,
  phase TEXT NOT NULL,
  shared_with_team INTEGER NOT NULL DEFAULT 0,
  compensation_plan_json TEXT,
  release_manifest_id TEXT,
  branch_template TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS change_set_repositories (
  change_set_id TEXT NOT NULL,
  repository_id TEXT NOT NULL,
  base_branch TEXT NOT NULL,
  working_branch TEXT NOT NULL,
  worktree_path TEXT,
  depends_on_json TEXT NOT NULL,
  commits_ahead INTEGER NOT NULL DEFAULT 0,
  push_state TEXT NOT NULL,
  pr_number INTEGER,
  pr_url TEXT,
  ci_state TEXT NOT NULL,
  checkpoint_created INTEGER NOT NULL DEFAULT 0,
  position INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (change_set_id, repository_id)
);
CREATE TABLE IF NOT EXISTS release_manifests (
  id TEXT PRIMARY KEY,
  change_set_id TEXT NOT NULL,
  json TEXT NOT NULL,
  generated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_manifests_set ON release_manifests (change_set_id);
CREATE TABLE IF NOT EXISTS branch_leases (
  id TEXT PRIMARY KEY,
  repository_id TEXT NOT NULL,
  branch TEXT NOT NULL,
  owner_session_id TEXT,
  owner_person_json TEXT,
  base_oid TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  allowed_operations_json TEXT NOT NULL,
  scope TEXT NOT NULL,
  released_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_leases_repo_branch ON branch_leases (repository_id, branch);
CREATE TABLE IF NOT EXISTS agent_sessions (
  id TEXT PRIMARY KEY,
  repository_id TEXT NOT NULL,
  adapter TEXT NOT NULL,
  task TEXT NOT NULL,
  status TEXT NOT NULL,
  branch TEXT NOT NULL,
  worktree_id TEXT NOT NULL,
  worktree_path TEXT NOT NULL,
  base_branch TEXT NOT NULL,
  lease_id TEXT,
  capsule_id TEXT,
  started_at TEXT NOT NULL,
  completed_at TEXT,
  commits_count INTEGER NOT NULL DEFAULT 0,
  additions INTEGER NOT NULL DEFAULT 0,
  deletions INTEGER NOT NULL DEFAULT 0,
  files_changed_json TEXT NOT NULL,
  checks_state TEXT NOT NULL,
  overlapping_files_json TEXT NOT NULL,
  policy_violations_json TEXT NOT NULL,
  transcript_available INTEGER NOT NULL DEFAULT 0,
  setup_template TEXT,
  restricted_paths_json TEXT NOT NULL DEFAULT '[]'
);
CREATE INDEX IF NOT EXISTS idx_agent_sessions_repo ON agent_sessions (repository_id);
)sql"},

    {9, "cloud sync: offline audit queue", R"sql(
CREATE TABLE IF NOT EXISTS cloud_audit_queue (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL,
  event_json TEXT NOT NULL,
  integrity TEXT NOT NULL,
  created_at TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  next_retry_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_audit_queue_retry ON cloud_audit_queue (next_retry_at);
)sql"},

    {10, "AI gateway + policy engine", R"sql(
CREATE TABLE IF NOT EXISTS ai_feature_consents (
  feature TEXT PRIMARY KEY,
  data_class TEXT NOT NULL,
  provider TEXT NOT NULL,
  enabled INTEGER NOT NULL DEFAULT 0,
  requires_preview INTEGER NOT NULL DEFAULT 1,
  granted_at TEXT
);
CREATE TABLE IF NOT EXISTS ai_usage_events (
  id TEXT PRIMARY KEY,
  feature TEXT NOT NULL,
  provider TEXT NOT NULL,
  model TEXT NOT NULL,
  data_class TEXT NOT NULL,
  input_tokens INTEGER NOT NULL DEFAULT 0,
  output_tokens INTEGER NOT NULL DEFAULT 0,
  redactions INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_ai_usage_feature ON ai_usage_events (feature, created_at);
CREATE TABLE IF NOT EXISTS local_policies (
  id TEXT PRIMARY KEY,
  scope TEXT NOT NULL,
  scope_target TEXT NOT NULL,
  name TEXT NOT NULL,
  document_json TEXT NOT NULL,
  locked INTEGER NOT NULL DEFAULT 0,
  source TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_local_policies_scope ON local_policies (scope, scope_target);
CREATE TABLE IF NOT EXISTS policy_overrides (
  id TEXT PRIMARY KEY,
  operation_id TEXT,
  policy_id TEXT NOT NULL,
  policy_name TEXT NOT NULL,
  actor TEXT NOT NULL,
  reason TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_policy_overrides_op ON policy_overrides (operation_id);
)sql"},

    {11, "local telemetry queue", R"sql(
CREATE TABLE IF NOT EXISTS telemetry_queue (
  id TEXT PRIMARY KEY,
  event_json TEXT NOT NULL,
  created_at TEXT NOT NULL
);
)sql"},

    // Earlier databases kept a commit's request id only inside its parameters. The CASE
    // keeps json_type away from text that is not JSON; the oldest operation wins a repeated id.
    {12, "durable commit request reservations", R"sql(
CREATE TABLE IF NOT EXISTS commit_request_reservations (
  repository_id TEXT NOT NULL,
  request_id TEXT NOT NULL,
  operation_id TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL,
  PRIMARY KEY (repository_id, request_id),
  FOREIGN KEY (operation_id) REFERENCES operations (id) ON DELETE CASCADE
);
INSERT OR IGNORE INTO commit_request_reservations (repository_id, request_id, operation_id, created_at)
SELECT repository_id, request_id, id, started_at
FROM (
  SELECT id, repository_id, started_at,
         CASE WHEN json_valid(input_parameters_json) THEN
           CASE WHEN json_type(input_parameters_json, '$.requestId') = 'text'
                THEN json_extract(input_parameters_json, '$.requestId') END
         END AS request_id
  FROM operations
  WHERE repository_id IS NOT NULL AND type IN ('commit', 'amend')
)
WHERE request_id IS NOT NULL
  AND length(request_id) BETWEEN 1 AND 128
  AND request_id NOT GLOB '*[^A-Za-z0-9_-]*'
ORDER BY started_at ASC, id ASC;
)sql"},

    {13, "durable operation plan request reservations", R"sql(
CREATE TABLE IF NOT EXISTS operation_plan_request_reservations (
  repository_id TEXT NOT NULL,
  request_id TEXT NOT NULL
    CHECK (length(request_id) BETWEEN 1 AND 128)
    CHECK (request_id NOT GLOB '*[^A-Za-z0-9_-]*'),
  request_payload_json TEXT NOT NULL CHECK (json_valid(request_payload_json)),
  operation_id TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL,
  PRIMARY KEY (repository_id, request_id),
  FOREIGN KEY (operation_id) REFERENCES operations (id) ON DELETE CASCADE
);
)sql"},

    {14, "durable operation cancellation requests", R"sql(
ALTER TABLE operations ADD COLUMN cancellation_requested INTEGER NOT NULL DEFAULT 0
  CHECK (cancellation_requested IN (0, 1));
)sql"},

    // Accounts connected before provider user ids were stored keep working: the login
    // stands in for the user id until the next successful probe replaces it.
    {15, "provider connection identity and repository links", R"sql(
CREATE TABLE IF NOT EXISTS provider_connection_metadata (
  account_id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  origin TEXT NOT NULL,
  provider_user_id TEXT NOT NULL,
  avatar_url TEXT,
  auth_method TEXT NOT NULL,
  credential_location TEXT NOT NULL,
  state TEXT NOT NULL,
  capabilities_json TEXT NOT NULL CHECK (json_valid(capabilities_json)),
  expires_at TEXT,
  refresh_expires_at TEXT,
  last_tested_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  FOREIGN KEY (account_id) REFERENCES provider_accounts (id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_provider_connection_identity
  ON provider_connection_metadata (kind, origin, provider_user_id);
INSERT OR IGNORE INTO provider_connection_metadata (
  account_id, kind, origin, provider_user_id, auth_method, credential_location, state,
  capabilities_json, created_at, updated_at)
SELECT id, kind,
       CASE WHEN base_url IS NOT NULL THEN rtrim(base_url, '/')
            WHEN kind = 'gitlab' THEN 'https://gitlab.com'
            ELSE 'https://github.com' END,
       login, 'browser-oauth', 'local-keychain', state,
       CASE WHEN kind = 'gitlab'
            THEN '{"repositoryDiscovery":true,"pullRequests":false,"mergeRequests":true,"reviews":true,"comments":true,"checks":false,"pipelines":true,"write":false}'
            ELSE '{"repositoryDiscovery":true,"pullRequests":true,"mergeRequests":false,"reviews":true,"comments":true,"checks":true,"pipelines":false,"write":false}'
       END,
       strftime('%Y-%m-%dT%H:%M:%fZ', 'now'),
       strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
FROM provider_accounts;
CREATE TABLE IF NOT EXISTS repository_provider_links (
  repository_id TEXT NOT NULL,
  remote_name TEXT NOT NULL,
  connection_id TEXT NOT NULL,
  provider_repository_id TEXT NOT NULL,
  namespace TEXT NOT NULL,
  name TEXT NOT NULL,
  web_url TEXT,
  linked_at TEXT NOT NULL,
  PRIMARY KEY (repository_id, remote_name),
  FOREIGN KEY (repository_id) REFERENCES repositories (id) ON DELETE CASCADE,
  FOREIGN KEY (connection_id) REFERENCES provider_accounts (id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_repository_provider_links_connection
  ON repository_provider_links (connection_id);
)sql"},

    // Gateway rows written before their owning cloud account was recorded stay, with their
    // links, but inert: no later sign-in takes them over until the gateway reclaims them.
    {16, "scope cached gateway connections to one product account", R"sql(
ALTER TABLE provider_connection_metadata ADD COLUMN product_account_id TEXT;
CREATE INDEX IF NOT EXISTS idx_provider_connection_product_account
  ON provider_connection_metadata (product_account_id, credential_location);
UPDATE provider_connection_metadata SET state = 'reconnect-required'
  WHERE credential_location = 'gateway';
UPDATE provider_accounts SET state = 'expired'
  WHERE id IN (SELECT account_id FROM provider_connection_metadata
               WHERE credential_location = 'gateway');
)sql"},

    {17, "github app installation scope on provider connections", R"sql(
ALTER TABLE provider_connection_metadata ADD COLUMN github_app_repository_selection TEXT
  CHECK (github_app_repository_selection IN ('all', 'selected'));
ALTER TABLE provider_connection_metadata ADD COLUMN github_app_suspended_at TEXT;
)sql"},
}};

}  // namespace vnt::store
