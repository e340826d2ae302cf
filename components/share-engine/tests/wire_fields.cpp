/*
 * Builds JSON test answers as tables of members, each holding its value already rendered twice,
 * once for the object form and once for the array form. `text` and `raw` store the same JSON in
 * both, while `nested` and `nested_list` render a child table once per form, so the form picked at
 * the outermost call carries down through every level built that way. The editing functions take a
 * table by value and return the changed copy, which lets calls be chained without touching the
 * table they started from. The record tables further down combine these builders, and the order of
 * their entries decides the positions in the array form.
 */
#include "wire_fields.h"

namespace vnt::share::testing {
namespace {

// Returns the first match, or null when the key is absent. The pointer leads into the vector
// itself, so it holds only until a member is added or removed.
Field* find(Fields& fields, std::string_view key) {
  for (Field& field : fields)
    if (field.key == key) return &field;
  return nullptr;
}

}  // namespace

Field text(std::string key, std::string_view prefix) {
  // Has to come before the return, which moves `key` away. For example, `text("id", "rule-")`
  // yields the quoted JSON string "rule-id" in both forms.
  std::string value = json::quote(std::string(prefix) + key);
  return {std::move(key), value, value};
}

// The JSON goes in verbatim and unchecked, so a string value must bring its own quotes: `7` is a
// number, `"7"` a string.
Field raw(std::string key, std::string json) { return {std::move(key), json, json}; }

// Both forms are rendered here and now, so a later change to `record` has no effect on the field.
// To alter an inner member, edit the inner table first and then nest it.
Field nested(std::string key, const Fields& record) {
  return {std::move(key), object_of(record), array_of(record)};
}

// The list itself is a JSON array in both forms; only its elements differ. Two records with the
// single member a, holding 1 and 2, give [{"a":1},{"a":2}] and [[1],[2]]. No records give []
// twice.
Field nested_list(std::string key, const std::vector<Fields>& records) {
  std::string object = "[", array = "[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0) {
      object += ',';
      array += ',';
    }
    object += object_of(records[i]);
    array += array_of(records[i]);
  }
  return {std::move(key), object + "]", array + "]"};
}

namespace {

// `form` selects which rendering of each value is written. Duplicate keys are not merged: a table
// that holds a key twice produces an object that holds it twice.
std::string object_with(const Fields& fields, std::string Field::*form) {
  std::string out = "{";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += json::quote(fields[i].key) + ":" + fields[i].*form;
  }
  return out + "}";
}

}  // namespace

std::string object_of(const Fields& fields) { return object_with(fields, &Field::object); }

// Only the outermost level keeps its keys. In a share, "sync" is still named, but its value is a
// list starting with "behind".
std::string object_of_arrays(const Fields& fields) { return object_with(fields, &Field::array); }

// No keys are written, so a value is known by its position alone. The default `count` exceeds any
// table size and thus takes everything, and 0 gives []. The limit applies to this level only;
// nested records stay whole.
std::string array_of(const Fields& fields, std::size_t count) {
  std::string out = "[";
  for (std::size_t i = 0; i < fields.size() && i < count; ++i) {
    if (i > 0) out += ',';
    out += fields[i].array;
  }
  return out + "]";
}

// A replaced member keeps its position, so the array form stays aligned; a new one goes last.
// Replacing a nested record overwrites both renderings, so an object passed here also appears as
// an object in the array form.
Fields with(Fields fields, std::string_view key, std::string json) {
  if (Field* field = find(fields, key)) {
    field->object = field->array = std::move(json);
    return fields;
  }
  fields.push_back(raw(std::string(key), std::move(json)));
  return fields;
}

// Removes every member with this key and leaves the table as it is when there is none. In the
// array form the later values move up: the recipient table without "email" becomes
// ["recipient-userId","recipient-displayName"], with no gap left.
Fields without(Fields fields, std::string_view key) {
  std::erase_if(fields, [&](const Field& field) { return field.key == key; });
  return fields;
}

Fields without(Fields fields, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) fields = without(std::move(fields), key);
  return fields;
}

// The value and the position stay, so the array form does not change, and a `text` value still
// ends in the old key. An absent key leaves the table untouched.
Fields renamed(Fields fields, std::string_view key, std::string new_key) {
  if (Field* field = find(fields, key)) field->key = std::move(new_key);
  return fields;
}

// The members of `a` come first, which fixes the positions in the array form. A key present in
// both tables is kept twice.
Fields joined(Fields a, const Fields& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Fields authorization_propagation_fields() {
  return {raw("state", R"("pending")"), raw("requiredGeneration", "7"),
          raw("nativeGeneration", "6"), text("updatedAt", "ap-"), text("errorCode", "ap-")};
}

Fields sync_fields(std::string_view prefix) {
  return {raw("state", R"("behind")"), text("lastSyncedAt", prefix), raw("behindBy", "3"),
          text("detail", prefix),      text("lastCheckedAt", prefix),
          text("pausedReason", prefix)};
}

// The last value is 2^64 - 1, the largest an unsigned 64-bit integer holds. A reader that went
// through a double would round it up by one.
Fields counts_fields() {
  return {raw("rules", "12"), raw("grants", "4"), raw("filesApprox", "18446744073709551615")};
}

// The prefix is passed on to the nested record, so "b1-" gives sync texts such as "b1-sync-detail"
// and two branches in one list share no text.
Fields branch_fields(std::string_view prefix) {
  return {text("id", prefix),           text("name", prefix),
          text("sourceBranch", prefix), raw("primary", "true"),
          raw("state", R"("removing")"), text("activatedAt", prefix),
          nested("sync", sync_fields(std::string(prefix) + "sync-"))};
}

// The generation numbers all differ, so two swapped ones show; the largest is 2^32 - 1, the top of
// the unsigned 32-bit range. Records nest two levels deep here, through "branches" to each
// branch's "sync".
Fields share_fields() {
  return {text("id"),
          text("orgId"),
          text("slug"),
          text("name"),
          text("providerRepositoryId"),
          text("instanceOrigin"),
          raw("provider", R"("bitbucket")"),
          text("sourceBranch"),
          text("rootPath"),
          raw("mode", R"("pr-bridge")"),
          raw("recipientPushTarget", R"("direct")"),
          raw("status", R"("paused")"),
          text("statusDetail"),
          raw("historyPolicy", R"("snapshot")"),
          raw("latestRulesGeneration", "1"),
          raw("activeRulesGeneration", "2"),
          raw("policyGeneration", "3"),
          raw("authorizationGeneration", "4"),
          raw("backendGeneration", "5"),
          raw("sourceAuthorityGeneration", "4294967295"),
          nested("authorizationPropagation", authorization_propagation_fields()),
          text("defaultBranch"),
          text("cloneUrl"),
          text("createdBy"),
          text("createdAt"),
          text("updatedAt"),
          text("revokedAt"),
          nested("sync", sync_fields()),
          nested("counts", counts_fields()),
          nested_list("branches", {branch_fields("b1-"), branch_fields("b2-")})};
}

Fields grant_token_fields(std::string_view prefix) {
  return {text("id", prefix),         text("label", prefix),     text("createdAt", prefix),
          text("lastUsedAt", prefix), text("expiresAt", prefix), text("revokedAt", prefix)};
}

Fields grant_recipient_fields() {
  return {text("userId", "recipient-"), text("email", "recipient-"),
          text("displayName", "recipient-")};
}

Fields grant_fields() {
  return {text("id", "grant-"),
          text("shareId", "grant-"),
          nested("recipient", grant_recipient_fields()),
          raw("role", R"("write")"),
          raw("status", R"("expired")"),
          text("expiresAt", "grant-"),
          text("createdBy", "grant-"),
          text("createdAt", "grant-"),
          text("revokedAt", "grant-"),
          text("lastAccessAt", "grant-"),
          nested_list("tokens", {grant_token_fields("t1-"), grant_token_fields("t2-")})};
}

Fields minted_fields() {
  return {text("tokenId", "mint-"), raw("token", R"("vnt_secret_token_value")"),
          text("label", "mint-"), text("createdAt", "mint-"), text("expiresAt", "mint-")};
}

Fields received_branch_fields(std::string_view prefix) {
  return {text("branch", prefix),   raw("state", R"("any text the service chose")"),
          text("pushedAt", prefix), text("updatedAt", prefix),
          text("reasonCode", prefix), text("providerPrUrl", prefix)};
}

// "integration" is put together by hand: its list holds one branch as an object and the next as an
// array, so a single answer exercises both. Being `raw`, it stays the same keyed object even when
// the share around it is rendered as an array.
Fields received_share_fields() {
  return {text("shareId", "rs-"),
          text("grantId", "rs-"),
          text("orgId", "rs-"),
          text("name", "rs-"),
          text("slug", "rs-"),
          text("cloneUrl", "rs-"),
          text("defaultBranch", "rs-"),
          raw("mode", R"("staging")"),
          raw("recipientPushTarget", R"("direct")"),
          raw("shareStatus", R"("deleting")"),
          raw("serving", "true"),
          raw("role", R"("read")"),
          raw("grantStatus", R"("invited")"),
          text("expiresAt", "rs-"),
          raw("expired", "false"),
          text("grantedAt", "rs-"),
          text("lastAccessAt", "rs-"),
          nested_list("tokens", {grant_token_fields("rt-")}),
          raw("integration",
              "{\"branches\":[" + object_of(received_branch_fields("rb1-")) + "," +
                  array_of(received_branch_fields("rb2-")) + "]}")};
}

// The six branch members follow "grantId" on the same level, so the array form has seven values in
// a row and no inner list.
Fields contribution_fields() {
  return joined({text("grantId", "contribution-")}, received_branch_fields("contribution-"));
}

Fields service_rule_fields() {
  return {text("id", "rule-"), raw("path", R"("src/lib")"), raw("kind", R"("exclude")"),
          raw("isDir", "true")};
}

Fields finding_fields(std::string_view prefix) {
  return {text("id", prefix),
          text("shareId", prefix),
          raw("rulesGeneration", "0"),
          text("sourceOid", prefix),
          text("path", prefix),
          raw("category", R"("policy-control-path")"),
          text("scannerRule", prefix),
          text("subjectDigest", prefix),
          raw("disposition", R"("advisory")"),
          raw("acknowledgeable", "false"),
          raw("state", R"("superseded")"),
          text("observedAt", prefix),
          text("resolvedAt", prefix),
          text("pathRedactedAt", prefix),
          text("acknowledgementId", prefix)};
}

Fields blocked_finding_fields() {
  return {text("id", "blocked-"),
          raw("direction", R"("a direction no enumeration knows")"),
          text("subjectId", "blocked-"),
          raw("rulesGeneration", "4294967295"),
          raw("kind", R"("unreadable-archive")"),
          text("path", "blocked-"),
          text("sourceOid", "blocked-"),
          text("virtualOid", "blocked-"),
          text("rulePath", "blocked-"),
          text("acknowledgedAt", "blocked-"),
          text("createdAt", "blocked-")};
}

Fields owner_integration_fields() {
  // Replaced in place, so the two contributions differ in this one value and in nothing else.
  Fields second = with(contribution_fields(), "grantId", R"("contribution-2")");
  std::string branches =
      "[" + object_of(contribution_fields()) + "," + object_of(second) + "]";
  return {raw("branches", branches), raw("truncated", "true")};
}

// "rules" holds objects in both forms, as do the branches inside "integration"; the other lists
// follow the form of the answer. None of these keys occurs at the top level of `share_fields`, so
// the two tables can be joined without duplicates.
Fields detail_own_fields() {
  return {nested("integration", owner_integration_fields()),
          raw("rules", "[" + object_of(service_rule_fields()) + "]"),
          nested_list("grants", {grant_fields()}),
          nested_list("findings", {finding_fields("f1-"), finding_fields("f2-")}),
          nested_list("blockedFindings", {blocked_finding_fields()})};
}

// "errorCode" is the last member of its record, so leaving it out shortens the nested array from
// five values to four without shifting the rest. "revoke" appears twice in the controls, so a
// reader that dropped repeats would return two entries instead of three.
Fields opaque_share_fields() {
  return {text("id", "opaque-"),
          text("orgId", "opaque-"),
          raw("status", R"("revoked")"),
          raw("mode", R"("write-through")"),
          nested("sourceAuthority", {raw("state", R"("lost")")}),
          nested("authorizationPropagation",
                 without(authorization_propagation_fields(), "errorCode")),
          raw("availableControls", R"(["rebind-authority","revoke","revoke"])"),
          text("createdAt", "opaque-"),
          text("updatedAt", "opaque-"),
          text("revokedAt", "opaque-")};
}

Fields operation_fields() {
  return {text("id", "op-"),         text("orgId", "op-"),      text("shareId", "op-"),
          raw("kind", R"("authorization-retry")"), raw("state", R"("compensated")"),
          text("resultCode", "op-"), text("errorCode", "op-"),  text("createdAt", "op-"),
          text("updatedAt", "op-"),  text("completedAt", "op-")};
}

// The five expected generations are all different and include 0 and 2^32 - 1, so a mix-up between
// neighbours shows and both ends of the unsigned 32-bit range are covered.
Fields preview_fields() {
  return {text("id", "preview-"),
          text("orgId", "preview-"),
          text("shareId", "preview-"),
          raw("action", R"("revoke")"),
          raw("risk", R"("destructive")"),
          text("requestDigest", "preview-"),
          text("impactDigest", "preview-"),
          text("expectedSourceOid", "preview-"),
          raw("expectedRulesGeneration", "0"),
          raw("expectedPolicyGeneration", "11"),
          raw("expectedAuthorizationGeneration", "12"),
          raw("expectedBackendGeneration", "13"),
          raw("expectedSourceAuthorityGeneration", "4294967295"),
          text("subjectDigest", "preview-"),
          text("issuedAt", "preview-"),
          text("expiresAt", "preview-")};
}

Fields organization_summary_fields() {
  return {text("id", "org-"), text("name", "org-"), text("slug", "org-"),
          raw("role", R"("admin")")};
}

// Only the texts follow the prefix; the role is the same for every member built here.
Fields organization_member_fields(std::string_view prefix) {
  return {text("userId", prefix), text("email", prefix), text("displayName", prefix),
          raw("role", R"("owner")")};
}

Fields attempt_fields() {
  return {text("attemptId", "attempt-"),
          text("orgId", "attempt-"),
          raw("provider", R"("gitlab")"),
          text("instanceOrigin", "attempt-"),
          text("providerRepositoryId", "attempt-"),
          raw("state", R"("consumed")"),
          raw("usable", "true"),
          text("createdAt", "attempt-"),
          text("expiresAt", "attempt-"),
          text("completedAt", "attempt-")};
}

Fields receipt_fields() {
  return {text("id", "receipt-"),
          text("orgId", "receipt-"),
          raw("provider", R"("azure-devops")"),
          text("instanceOrigin", "receipt-"),
          text("providerRepositoryId", "receipt-"),
          text("providerResolvedAt", "receipt-"),
          text("expiresAt", "receipt-"),
          text("remoteName", "receipt-"),
          text("sourceBranch", "receipt-"),
          text("sourceOid", "receipt-"),
          text("treeOid", "receipt-"),
          text("fetchedAt", "receipt-")};
}

Fields audit_entry_fields(std::string_view prefix) {
  return {text("id", prefix),          text("orgId", prefix),
          text("userId", prefix),      text("deviceId", prefix),
          text("repoAlias", prefix),   raw("operationType", R"("share.some-new-kind")"),
          raw("result", R"("partly")"), text("createdAt", prefix)};
}

// In the array form the entries are the first value and the cursor the second, with each entry an
// array of its own: [[["e1-id",...],["e2-id",...]],...].
Fields audit_page_fields() {
  return {nested_list("entries", {audit_entry_fields("e1-"), audit_entry_fields("e2-")}),
          raw("nextCursor", R"("")")};
}

}  // namespace vnt::share::testing
