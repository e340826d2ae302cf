// Where the policies in force come from: the organization document cached in the settings
// table, and the rows of local_policies.
#include <cstdint>

#include "evaluation.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-domain/policy_json.h"

namespace vnt::policy {

namespace {

constexpr std::string_view kLoadStep = "cannot load policies";

struct LocalPolicyRow {
  std::string id;
  std::string scope;
  std::string name;
  std::string document_json;
  std::int64_t locked = 0;
  std::string source;
};

// The cached organization policy when it is present, readable and not expired. Every
// failure on the way only means there is none.
std::optional<LocalPolicy> load_organization_policy(const store::AppStore& store) {
  auto guard = store::lock_app_db(store);
  if (!guard) return std::nullopt;
  store::Connection& db = guard->connection();
  // Timestamps of one form order as their texts do.
  std::optional<std::string> expires_at = PolicyEngine::read_cloud_policy_setting(db, "expiresAt");
  if (expires_at && *expires_at <= now_utc_text()) return std::nullopt;
  std::optional<std::string> document = PolicyEngine::read_cloud_policy_setting(db, "doc");
  if (!document) return std::nullopt;
  auto parsed = json::parse(*document);
  if (!parsed) return std::nullopt;
  return LocalPolicy{std::string(ORGANIZATION_POLICY_ID),
                     std::string(ORGANIZATION_POLICY_NAME),
                     std::string(ORGANIZATION_POLICY_ID),
                     std::move(*parsed),
                     true,
                     PolicyScope::Organization};
}

Result<LocalPolicyRow> read_row(const store::Statement& row) {
  LocalPolicyRow out;
  VNT_TRY(out.id, store::with_step(row.column_text(0), kLoadStep));
  VNT_TRY(out.scope, store::with_step(row.column_text(1), kLoadStep));
  VNT_TRY(out.name, store::with_step(row.column_text(2), kLoadStep));
  VNT_TRY(out.document_json, store::with_step(row.column_text(3), kLoadStep));
  VNT_TRY(out.locked, store::with_step(row.column_int64(4), kLoadStep));
  VNT_TRY(out.source, store::with_step(row.column_text(5), kLoadStep));
  return out;
}

// Every row of local_policies by creation time, each read on its own: the outer error says
// the table could not be read at all, an inner one that this row's columns could not.
Result<std::vector<Result<LocalPolicyRow>>> read_local_policy_rows(const store::AppStore& store) {
  VNT_TRY(auto guard, store::lock_app_db(store));
  VNT_TRY(store::Statement query,
          store::with_step(guard->prepare("SELECT id, scope, name, document_json, locked, source "
                                          "FROM local_policies ORDER BY created_at"),
                           kLoadStep));
  std::vector<Result<LocalPolicyRow>> rows;
  for (;;) {
    VNT_TRY(bool has_row, store::with_step(query.step(), kLoadStep));
    if (!has_row) return rows;
    rows.push_back(read_row(query));
  }
}

// The document is checked before the scope.
Result<LocalPolicy> decode(const LocalPolicyRow& row) {
  auto document = json::parse(row.document_json);
  if (!document) return store_error("corrupt policy document: " + document.error().message);
  const auto& names = json::Enum<PolicyScope>::texts;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    if (names[i] != row.scope) continue;
    return LocalPolicy{row.id,          row.name,
                       row.source,      std::move(*document),
                       row.locked != 0, static_cast<PolicyScope>(i)};
  }
  return invalid_request_error("unknown policy scope \"" + row.scope +
                               "\" (organization|team|workspace|repository)");
}

json::Value catalogue_json() {
  json::Value catalogue = json::Value::array();
  for (const PolicyRule& rule : policy_rule_catalogue()) {
    json::Value entry = json::Value::object();
    entry.set("id", rule.id);
    entry.set("defaultEffect",
              json::Enum<PolicyEffect>::texts[static_cast<int>(rule.default_effect)]);
    entry.set("evaluated", rule.evaluated);
    entry.set("description", rule.description);
    entry.set("coverNote", rule.cover_note);
    catalogue.push_back(std::move(entry));
  }
  return catalogue;
}

}  // namespace

std::optional<std::string> PolicyEngine::read_cloud_policy_setting(store::Connection& connection,
                                                                   std::string_view key) {
  auto query =
      connection.prepare("SELECT value FROM settings WHERE group_id = 'cloud-policy' AND key = ?1");
  if (!query || !query->bind(1, key)) return std::nullopt;
  auto has_row = query->step();
  if (!has_row || !*has_row) return std::nullopt;
  auto value = query->column_optional_text(0);
  if (!value) return std::nullopt;
  return *value;
}

Result<std::vector<LocalPolicy>> PolicyEngine::load_policies() const {
  std::vector<LocalPolicy> policies;
  if (auto organization = load_organization_policy(store_)) {
    policies.push_back(std::move(*organization));
  }
  VNT_TRY(auto rows, read_local_policy_rows(store_));
  // Every row is read before any is decoded, so a row that cannot be read is reported first.
  for (const auto& row : rows) {
    if (!row) return row.error();
  }
  for (const auto& row : rows) {
    VNT_TRY(LocalPolicy policy, decode(*row));
    policies.push_back(std::move(policy));
  }
  return policies;
}

Result<json::Value> PolicyEngine::list_policies() const {
  VNT_TRY(std::vector<LocalPolicy> policies, load_policies());
  json::Value stored = json::Value::array();
  for (LocalPolicy& policy : policies) {
    json::Value entry = json::Value::object();
    entry.set("id", policy.id);
    entry.set("name", policy.name);
    entry.set("scope", json::Enum<PolicyScope>::texts[static_cast<int>(policy.scope)]);
    entry.set("locked", policy.locked);
    entry.set("source", policy.source);
    entry.set("document", std::move(policy.document));
    stored.push_back(std::move(entry));
  }
  json::Value listing = json::Value::object();
  listing.set("catalogue", catalogue_json());
  listing.set("stored", std::move(stored));
  return listing;
}

namespace detail {

std::vector<LocalPolicy> load_policies_in_force(const store::AppStore& store) {
  std::vector<LocalPolicy> policies;
  // Loaded on its own: nothing wrong with a local row may take the organization's rules away.
  if (auto organization = load_organization_policy(store)) {
    policies.push_back(std::move(*organization));
  }
  auto rows = read_local_policy_rows(store);
  if (!rows) return policies;
  for (const auto& row : *rows) {
    if (!row) continue;
    auto policy = decode(*row);
    if (policy) policies.push_back(std::move(*policy));
  }
  return policies;
}

}  // namespace detail

}  // namespace vnt::policy
