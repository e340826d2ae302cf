// The JSON descriptors of the sharing service's records (see share-engine.h for what each
// reading guarantees). One descriptor serves both ways: read from the service, and written,
// every key present and an absent value as null, as the page receives the record. Field order is
// declaration order: the order of the array form, of the checks for missing members and of
// the written keys. Kept out of the facade so that only readers and writers pay for the
// templates.
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/git-domain/records_json.h"
#include "vantorel/git-domain/share_rules_json.h"
#include "vantorel/json/json.h"
#include "vantorel/share-engine/share-engine.h"

namespace vnt::json {

// ---------------------------------------------------------------------------------------
// Enumerations

template <>
struct Enum<share::ShareArtifactProvider> {
  // The strings name no enumerators, so position is the link to the enum: "github" goes with the
  // enumerator of value 0 and "gitlab" with value 1. The tables below work the same way. An
  // enumerator added, dropped or moved in the enum needs the same change at the same place here,
  // or later values take their neighbour's text.
  static constexpr std::string_view texts[] = {"github", "gitlab"};
};
template <>
struct Enum<share::ShareMode> {
  // The hyphenated texts are the service's spelling and cannot be C++ identifiers, so they have to
  // be spelled out here. Value 2, for instance, is "write-through"; swapping two entries would
  // still compile and silently exchange two modes.
  static constexpr std::string_view texts[] = {"read-only", "pr-bridge", "write-through",
                                               "staging"};
};
template <>
struct Enum<share::ShareRecipientPushTarget> {
  // Share and ReceivedShare both carry this under the key "recipientPushTarget", and each has its
  // own rule for when the key may be missing.
  static constexpr std::string_view texts[] = {"pull-request", "direct"};
};
template <>
struct Enum<share::ShareStatus> {
  // Words recur across the status tables at different positions: "revoked" is 6 here but 3 in
  // ShareGrantStatus, and "failed" is 4 here but 3 in ShareOperationState. A value therefore has
  // to go through its own enum's table; a cast from one status enum to another would change its
  // meaning.
  static constexpr std::string_view texts[] = {"creating", "active",   "paused", "quarantined",
                                               "failed",   "deleting", "revoked"};
};
template <>
struct Enum<share::ShareHistoryPolicy> {
  // A single text still takes the array form the other tables have. A second policy would be
  // appended as position 1, leaving "snapshot" at 0.
  static constexpr std::string_view texts[] = {"snapshot"};
};
template <>
struct Enum<share::ShareBranchState> {
  // "adding" is 0, so a zero-initialised branch state is one that is not yet active.
  static constexpr std::string_view texts[] = {"adding", "active", "removing"};
};
template <>
struct Enum<share::ShareSyncState> {
  // This is the state of syncing, kept apart from the share's own status. "quarantined" exists in
  // both tables, as 4 here and 3 in ShareStatus, and neither record's descriptor ties one to the
  // other.
  static constexpr std::string_view texts[] = {"idle", "syncing", "behind", "error",
                                               "quarantined"};
};
template <>
struct Enum<share::ShareAuthorizationPropagationState> {
  // "pending" is 1 here, but 0 in ShareOperationState and ShareSourceAuthorityState, so these
  // three are not interchangeable by number either.
  static constexpr std::string_view texts[] = {"current", "pending", "failed"};
};
template <>
struct Enum<share::OpaqueShareSourceAuthorityState> {
  // The one text means there is no way to express an authority that is still held; a different
  // word from the service has no enumerator to become.
  static constexpr std::string_view texts[] = {"lost"};
};
template <>
struct Enum<share::OpaqueShareControl> {
  static constexpr std::string_view texts[] = {"revoke", "rebind-authority"};
};
template <>
struct Enum<share::ShareGrantRole> {
  static constexpr std::string_view texts[] = {"read", "write"};
};
template <>
struct Enum<share::ShareGrantStatus> {
  // Five texts for values 0 to 4. "active" and "paused" happen to share positions 1 and 2 with
  // ShareStatus, but "revoked" and "expired" do not follow that table.
  static constexpr std::string_view texts[] = {"invited", "active", "paused", "revoked",
                                               "expired"};
};
template <>
struct Enum<share::ShareOperationKind> {
  // Fourteen texts for values 0 to 13, in the enum's order and not grouped by subject:
  // "branch-retry" is 8, while "branch-add" and "branch-remove" are 12 and 13. Moving those two up
  // beside "branch-retry" would shift "invite-resend", "finding-acknowledge" and "delete" to the
  // wrong kinds. The line breaks carry no meaning.
  static constexpr std::string_view texts[] = {
      "create",       "rules",         "settings",           "grant",  "revoke",
      "rebase",       "sync",          "authorization-retry", "branch-retry",
      "invite-resend", "finding-acknowledge", "delete",      "branch-add", "branch-remove"};
};
template <>
struct Enum<share::ShareOperationState> {
  // Compensation has its own two states after "failed": 4 while it runs and 5 once done. Code that
  // tests whether an operation has ended must not treat everything above "running" as finished,
  // since "compensating" is 4.
  static constexpr std::string_view texts[] = {"pending", "running",      "succeeded",
                                               "failed",  "compensating", "compensated"};
};
template <>
struct Enum<share::ShareMutationRisk> {
  static constexpr std::string_view texts[] = {"safe", "caution", "destructive"};
};
template <>
struct Enum<share::ShareFindingCategory> {
  static constexpr std::string_view texts[] = {"known-secret", "high-entropy", "unscannable",
                                               "policy-control-path"};
};
template <>
struct Enum<share::ShareFindingState> {
  // "acknowledged", "excluded", "resolved" and "superseded" are four separate ways to leave
  // "open", so a test for "not resolved" is not the same as a test for "open".
  static constexpr std::string_view texts[] = {"open", "acknowledged", "excluded", "resolved",
                                               "superseded"};
};
template <>
struct Enum<share::ShareFindingDisposition> {
  // "blocking" is 0, so a zero-initialised disposition counts as blocking, not advisory.
  static constexpr std::string_view texts[] = {"blocking", "advisory"};
};
template <>
struct Enum<share::ShareOrganizationRole> {
  static constexpr std::string_view texts[] = {"owner", "admin", "member"};
};
template <>
struct Enum<share::ShareSourceAuthorityState> {
  // "completed" is 1 and "consumed" is 5; they are distinct states, and
  // ShareSourceAuthorityAttempt carries a separate "usable" flag beside them.
  static constexpr std::string_view texts[] = {"pending", "completed", "cancelled",
                                               "failed",  "expired",   "consumed"};
};

// ---------------------------------------------------------------------------------------
// Shares and their status records

template <>
struct Record<share::ShareAuthorizationPropagation> {
  using T = share::ShareAuthorizationPropagation;
  static constexpr std::string_view name = "ShareAuthorizationPropagation";
  // Each entry pairs a wire key with a member pointer, and the entries are of differing types,
  // hence a tuple and not an array. The compiler checks the pointers, so renaming a C++ member
  // breaks the build here; a misspelled key string compiles and shows up only when a record is
  // read or written.
  static constexpr auto fields = std::tuple{
      required("state", &T::state), required("requiredGeneration", &T::required_generation),
      required("nativeGeneration", &T::native_generation),
      required("updatedAt", &T::updated_at), nullable("errorCode", &T::error_code)};
};

// The last three may be left off the array; each is then none, as when absent or null.
template <>
struct Record<share::ShareSyncStatus> {
  using T = share::ShareSyncStatus;
  static constexpr std::string_view name = "ShareSyncStatus";
  // The array form therefore has three to six elements: ["behind", null, null] gives the state and
  // leaves the other five members none. Written back, the same record has all six keys, five of
  // them null. A new field that older senders do not supply has to go at the end as defaulted, or
  // it would shift the positions after it.
  static constexpr auto fields = std::tuple{
      required("state", &T::state), nullable("lastSyncedAt", &T::last_synced_at),
      nullable("behindBy", &T::behind_by), defaulted("detail", &T::detail),
      defaulted("lastCheckedAt", &T::last_checked_at),
      defaulted("pausedReason", &T::paused_reason)};
};

template <>
struct Record<share::ShareCounts> {
  using T = share::ShareCounts;
  static constexpr std::string_view name = "ShareCounts";
  // An approximate file count may be unknown, which null expresses and 0 would not: {"rules": 3,
  // "grants": 2, "filesApprox": null} is three rules, two grants and no estimate.
  static constexpr auto fields =
      std::tuple{required("rules", &T::rules), required("grants", &T::grants),
                 nullable("filesApprox", &T::files_approx)};
};

template <>
struct Record<share::ShareBranch> {
  using T = share::ShareBranch;
  static constexpr std::string_view name = "ShareBranch";
  // "activatedAt" may be null while "state" is required, so a branch without an activation time is
  // still a valid record. "sync" is a nested object with a descriptor of its own; its keys do not
  // mix with the branch's.
  static constexpr auto fields = std::tuple{
      required("id", &T::id),         required("name", &T::name),
      required("sourceBranch", &T::source_branch), required("primary", &T::primary),
      required("state", &T::state),   nullable("activatedAt", &T::activated_at),
      required("sync", &T::sync)};
};

// "recipientPushTarget" has required members after it, so only an object may leave it out.
template <>
struct Record<share::Share> {
  using T = share::Share;
  static constexpr std::string_view name = "Share";
  // Thirty fields, counted from 0. "recipientPushTarget" is at 10 with "status" at 11; were it
  // dropped from an array, "status" would slide into its place and everything after it would be
  // misread. "branches" is at 29, the end, so an array of 29 elements is still complete. Insert a
  // field in the middle only when the array form changes with it.
  static constexpr auto fields = std::tuple{
      required("id", &T::id),
      required("orgId", &T::org_id),
      required("slug", &T::slug),
      required("name", &T::name),
      required("providerRepositoryId", &T::provider_repository_id),
      required("instanceOrigin", &T::instance_origin),
      required("provider", &T::provider),
      required("sourceBranch", &T::source_branch),
      nullable("rootPath", &T::root_path),
      required("mode", &T::mode),
      defaulted_in_object("recipientPushTarget", &T::recipient_push_target),
      required("status", &T::status),
      nullable("statusDetail", &T::status_detail),
      required("historyPolicy", &T::history_policy),
      required("latestRulesGeneration", &T::latest_rules_generation),
      required("activeRulesGeneration", &T::active_rules_generation),
      required("policyGeneration", &T::policy_generation),
      required("authorizationGeneration", &T::authorization_generation),
      required("backendGeneration", &T::backend_generation),
      required("sourceAuthorityGeneration", &T::source_authority_generation),
      required("authorizationPropagation", &T::authorization_propagation),
      required("defaultBranch", &T::default_branch),
      required("cloneUrl", &T::clone_url),
      required("createdBy", &T::created_by),
      required("createdAt", &T::created_at),
      required("updatedAt", &T::updated_at),
      nullable("revokedAt", &T::revoked_at),
      required("sync", &T::sync),
      required("counts", &T::counts),
      defaulted("branches", &T::branches)};
};

// ---------------------------------------------------------------------------------------
// Grants and access tokens

template <>
struct Record<share::ShareGrantRecipient> {
  using T = share::ShareGrantRecipient;
  static constexpr std::string_view name = "ShareGrantRecipient";
  // A recipient is identified by the required email; "userId" may be null. ShareOrganizationMember
  // has the same three keys but requires "userId", so code shared between the two must handle the
  // missing id.
  static constexpr auto fields =
      std::tuple{nullable("userId", &T::user_id), required("email", &T::email),
                 nullable("displayName", &T::display_name)};
};

template <>
struct Record<share::ShareGrantToken> {
  using T = share::ShareGrantToken;
  static constexpr std::string_view name = "ShareGrantToken";
  // This lists a token's label and times but has no key for the token itself; that appears in
  // ShareAccessTokenMinted alone. "lastUsedAt", "expiresAt" and "revokedAt" are each null
  // independently of the others.
  static constexpr auto fields = std::tuple{
      required("id", &T::id),           required("label", &T::label),
      required("createdAt", &T::created_at), nullable("lastUsedAt", &T::last_used_at),
      nullable("expiresAt", &T::expires_at), nullable("revokedAt", &T::revoked_at)};
};

template <>
struct Record<share::ShareGrant> {
  using T = share::ShareGrant;
  static constexpr std::string_view name = "ShareGrant";
  // "tokens" is required even for a grant without tokens, which sends an empty array and not a
  // missing key. "expiresAt" and "revokedAt" are separate from "status", and the descriptor does
  // not check that they agree.
  static constexpr auto fields = std::tuple{
      required("id", &T::id),
      required("shareId", &T::share_id),
      required("recipient", &T::recipient),
      required("role", &T::role),
      required("status", &T::status),
      nullable("expiresAt", &T::expires_at),
      required("createdBy", &T::created_by),
      required("createdAt", &T::created_at),
      nullable("revokedAt", &T::revoked_at),
      nullable("lastAccessAt", &T::last_access_at),
      required("tokens", &T::tokens)};
};

template <>
struct Record<share::ShareAccessTokenMinted> {
  using T = share::ShareAccessTokenMinted;
  static constexpr std::string_view name = "ShareAccessTokenMinted";
  // The flag covers the whole record, so it applies to the label and the other strings as well as
  // to the token. A new record that holds a secret needs its own flag; it is not inherited from
  // the record it is nested in by anything declared here.
  static constexpr bool redact_strings = true;  // it carries the token
  // The identifier's key is "tokenId" here but "id" in ShareGrantToken, so the two descriptors
  // cannot stand in for each other although their members overlap.
  static constexpr auto fields = std::tuple{
      required("tokenId", &T::token_id), required("token", &T::token),
      required("label", &T::label), required("createdAt", &T::created_at),
      nullable("expiresAt", &T::expires_at)};
};

// ---------------------------------------------------------------------------------------
// Received shares and contributions

template <>
struct Record<share::ReceivedShareBranch> {
  using T = share::ReceivedShareBranch;
  static constexpr std::string_view name = "ReceivedShareBranch";
  static constexpr auto fields = std::tuple{
      required("branch", &T::branch),         required("state", &T::state),
      required("pushedAt", &T::pushed_at),    required("updatedAt", &T::updated_at),
      nullable("reasonCode", &T::reason_code), nullable("providerPrUrl", &T::provider_pr_url)};
};

template <>
struct Record<share::ReceivedShareIntegration> {
  using T = share::ReceivedShareIntegration;
  static constexpr std::string_view name = "ReceivedShareIntegration";
  // The branches sit in an object of their own instead of directly under the share.
  // ShareOwnerIntegration has the same shape plus a required "truncated".
  static constexpr auto fields = std::tuple{required("branches", &T::branches)};
};

template <>
struct Record<share::ReceivedShare> {
  using T = share::ReceivedShare;
  static constexpr std::string_view name = "ReceivedShare";
  // Share and grant data are joined in one flat record, so keys are qualified where they would
  // clash: "shareStatus" and "grantStatus" here are both plain "status" in Share and ShareGrant.
  // "expired" and "serving" are read as sent; nothing here derives them from "expiresAt" or the
  // statuses, so a reader that keeps the record for long holds the values of the time it was sent.
  static constexpr auto fields = std::tuple{
      required("shareId", &T::share_id),
      required("grantId", &T::grant_id),
      required("orgId", &T::org_id),
      required("name", &T::name),
      required("slug", &T::slug),
      required("cloneUrl", &T::clone_url),
      required("defaultBranch", &T::default_branch),
      required("mode", &T::mode),
      defaulted("recipientPushTarget", &T::recipient_push_target),
      required("shareStatus", &T::share_status),
      required("serving", &T::serving),
      required("role", &T::role),
      required("grantStatus", &T::grant_status),
      nullable("expiresAt", &T::expires_at),
      required("expired", &T::expired),
      required("grantedAt", &T::granted_at),
      nullable("lastAccessAt", &T::last_access_at),
      required("tokens", &T::tokens),
      required("integration", &T::integration)};
};

template <>
struct Record<share::ShareContribution> {
  using T = share::ShareContribution;
  static constexpr std::string_view name = "ShareContribution";
  static constexpr auto fields = std::tuple{required("grantId", &T::grant_id)};
  // The branch member has no key of its own: its keys sit beside "grantId" in the same object. Its
  // descriptor must therefore not gain a "grantId" key, or one object would hold the name twice.
  static constexpr auto flattened = flatten(&T::branch, 1);
};

// ---------------------------------------------------------------------------------------
// Findings

template <>
struct Record<share::ShareFinding> {
  using T = share::ShareFinding;
  static constexpr std::string_view name = "ShareFinding";
  // "path" may be null, and "pathRedactedAt" is a separate nullable time, so callers must handle a
  // finding without a path. The finding is then still identified by "id" and "subjectDigest", both
  // required.
  static constexpr auto fields = std::tuple{
      required("id", &T::id),
      required("shareId", &T::share_id),
      required("rulesGeneration", &T::rules_generation),
      required("sourceOid", &T::source_oid),
      nullable("path", &T::path),
      required("category", &T::category),
      required("scannerRule", &T::scanner_rule),
      required("subjectDigest", &T::subject_digest),
      required("disposition", &T::disposition),
      required("acknowledgeable", &T::acknowledgeable),
      required("state", &T::state),
      required("observedAt", &T::observed_at),
      nullable("resolvedAt", &T::resolved_at),
      nullable("pathRedactedAt", &T::path_redacted_at),
      nullable("acknowledgementId", &T::acknowledgement_id)};
};

template <>
struct Record<share::ShareBlockedFinding> {
  using T = share::ShareBlockedFinding;
  static constexpr std::string_view name = "ShareBlockedFinding";
  // The nullability is the reverse of ShareFinding's: here "path" is required and "sourceOid" may
  // be null. The classification is under "kind", not "category", so the two finding records need
  // separate handling.
  static constexpr auto fields = std::tuple{
      required("id", &T::id),
      required("direction", &T::direction),
      required("subjectId", &T::subject_id),
      required("rulesGeneration", &T::rules_generation),
      required("kind", &T::kind),
      required("path", &T::path),
      nullable("sourceOid", &T::source_oid),
      nullable("virtualOid", &T::virtual_oid),
      nullable("rulePath", &T::rule_path),
      nullable("acknowledgedAt", &T::acknowledged_at),
      required("createdAt", &T::created_at)};
};

// ---------------------------------------------------------------------------------------
// Share detail

template <>
struct Record<share::ShareRule> {
  using T = share::ShareRule;
  static constexpr std::string_view name = "ShareRule";
  static constexpr auto fields = std::tuple{required("id", &T::id)};
  // The rule's own keys appear next to "id" and not under a "rule" key. As the two share one
  // object, the rule's descriptor must not define "id" itself.
  static constexpr auto flattened = flatten(&T::rule, 1);
};

template <>
struct Record<share::ShareOwnerIntegration> {
  using T = share::ShareOwnerIntegration;
  static constexpr std::string_view name = "ShareOwnerIntegration";
  // "truncated" is required, so a cut-off branch list is always declared and never has to be
  // guessed from the length of "branches".
  static constexpr auto fields =
      std::tuple{required("branches", &T::branches), required("truncated", &T::truncated)};
};

template <>
struct Record<share::ShareDetail> {
  using T = share::ShareDetail;
  static constexpr std::string_view name = "ShareDetail";
  // "integration" may be null here, while ReceivedShare requires its own. "blockedFindings" is
  // last and defaulted, so it can be left off either form; a required field added after it would
  // take that away for the array.
  static constexpr auto fields = std::tuple{
      nullable("integration", &T::integration), required("rules", &T::rules),
      required("grants", &T::grants), required("findings", &T::findings),
      defaulted("blockedFindings", &T::blocked_findings)};
  // A detail is the share's object with more keys, not an object holding a share. Share's 30 keys
  // and the 5 above make 35 when written. None collide: "rules" and "grants" also occur in
  // ShareCounts, but there they are nested under "counts". A new key in Share has to avoid these
  // five names.
  static constexpr auto flattened = flatten(&T::share, 1);
};

// ---------------------------------------------------------------------------------------
// Opaque shares

template <>
struct Record<share::OpaqueShareSourceAuthority> {
  using T = share::OpaqueShareSourceAuthority;
  static constexpr std::string_view name = "OpaqueShareSourceAuthority";
  static constexpr auto fields = std::tuple{required("state", &T::state)};
};

template <>
struct Record<share::OpaqueShareAuthorizationPropagation> {
  using T = share::OpaqueShareAuthorizationPropagation;
  static constexpr std::string_view name = "OpaqueShareAuthorizationPropagation";
  // These are the first four fields of ShareAuthorizationPropagation without "errorCode", so a
  // failed propagation on an opaque share shows its state but no code.
  static constexpr auto fields = std::tuple{
      required("state", &T::state), required("requiredGeneration", &T::required_generation),
      required("nativeGeneration", &T::native_generation),
      required("updatedAt", &T::updated_at)};
};

template <>
struct Record<share::OpaqueShare> {
  using T = share::OpaqueShare;
  static constexpr std::string_view name = "OpaqueShare";
  // Compared with Share, this has no name, slug, repository, branch or clone URL. Code handling
  // both kinds can rely on "id", "orgId", "status", "mode" and the timestamps, and has to take
  // permitted actions from "availableControls".
  static constexpr auto fields = std::tuple{
      required("id", &T::id),
      required("orgId", &T::org_id),
      required("status", &T::status),
      required("mode", &T::mode),
      required("sourceAuthority", &T::source_authority),
      required("authorizationPropagation", &T::authorization_propagation),
      required("availableControls", &T::available_controls),
      required("createdAt", &T::created_at),
      required("updatedAt", &T::updated_at),
      nullable("revokedAt", &T::revoked_at)};
};

// ---------------------------------------------------------------------------------------
// Operations and mutation previews

template <>
struct Record<share::ShareOperation> {
  using T = share::ShareOperation;
  static constexpr std::string_view name = "ShareOperation";
  // "state", "resultCode", "errorCode" and "completedAt" are independent keys; the descriptor sets
  // no rule between them. A caller should decide the outcome by "state" and treat a null code as
  // no detail given.
  static constexpr auto fields = std::tuple{
      required("id", &T::id),           required("orgId", &T::org_id),
      nullable("shareId", &T::share_id), required("kind", &T::kind),
      required("state", &T::state),     nullable("resultCode", &T::result_code),
      nullable("errorCode", &T::error_code), required("createdAt", &T::created_at),
      required("updatedAt", &T::updated_at), nullable("completedAt", &T::completed_at)};
};

template <>
struct Record<share::ShareMutationPreview> {
  using T = share::ShareMutationPreview;
  static constexpr std::string_view name = "ShareMutationPreview";
  // The six "expected..." values may each be null, which differs from 0: a null generation states
  // no expectation, while 0 is a value to compare with. They keep their null when written, so the
  // page can tell the two apart. The two digests "requestDigest" and "impactDigest" are required;
  // "subjectDigest" is not.
  static constexpr auto fields = std::tuple{
      required("id", &T::id),
      required("orgId", &T::org_id),
      nullable("shareId", &T::share_id),
      required("action", &T::action),
      required("risk", &T::risk),
      required("requestDigest", &T::request_digest),
      required("impactDigest", &T::impact_digest),
      nullable("expectedSourceOid", &T::expected_source_oid),
      nullable("expectedRulesGeneration", &T::expected_rules_generation),
      nullable("expectedPolicyGeneration", &T::expected_policy_generation),
      nullable("expectedAuthorizationGeneration", &T::expected_authorization_generation),
      nullable("expectedBackendGeneration", &T::expected_backend_generation),
      nullable("expectedSourceAuthorityGeneration", &T::expected_source_authority_generation),
      nullable("subjectDigest", &T::subject_digest),
      required("issuedAt", &T::issued_at),
      required("expiresAt", &T::expires_at)};
};

// ---------------------------------------------------------------------------------------
// Organizations and members

template <>
struct Record<share::ShareOrganizationSummary> {
  using T = share::ShareOrganizationSummary;
  static constexpr std::string_view name = "ShareOrganizationSummary";
  static constexpr auto fields =
      std::tuple{required("id", &T::id), required("name", &T::name),
                 required("slug", &T::slug), required("role", &T::role)};
};

template <>
struct Record<share::ShareOrganizationMember> {
  using T = share::ShareOrganizationMember;
  static constexpr std::string_view name = "ShareOrganizationMember";
  // "role" comes last here, after a nullable "displayName", so in the array form a missing display
  // name must be sent as null to keep the role in place.
  static constexpr auto fields =
      std::tuple{required("userId", &T::user_id), required("email", &T::email),
                 nullable("displayName", &T::display_name), required("role", &T::role)};
};

template <>
struct Record<share::ShareOrganizationDetail> {
  using T = share::ShareOrganizationDetail;
  static constexpr std::string_view name = "ShareOrganizationDetail";
  static constexpr auto fields = std::tuple{required("members", &T::members)};
  // The summary's "id", "name", "slug" and "role" join "members" in one object of five keys. A
  // member's own "role" lies inside the "members" array, so it does not clash with the summary's.
  static constexpr auto flattened = flatten(&T::summary);
};

// ---------------------------------------------------------------------------------------
// Source authority attempts and review receipts

template <>
struct Record<share::ShareSourceAuthorityAttempt> {
  using T = share::ShareSourceAuthorityAttempt;
  static constexpr std::string_view name = "ShareSourceAuthorityAttempt";
  // The repository is given as provider, origin, then repository id, the reverse of the order in
  // Share. With keys this makes no difference, but in the array form the lines cannot be copied
  // from one descriptor to the other.
  static constexpr auto fields = std::tuple{
      required("attemptId", &T::attempt_id),
      required("orgId", &T::org_id),
      required("provider", &T::provider),
      required("instanceOrigin", &T::instance_origin),
      required("providerRepositoryId", &T::provider_repository_id),
      required("state", &T::state),
      required("usable", &T::usable),
      required("createdAt", &T::created_at),
      required("expiresAt", &T::expires_at),
      nullable("completedAt", &T::completed_at)};
};

template <>
struct Record<share::ShareSourceReviewReceipt> {
  using T = share::ShareSourceReviewReceipt;
  static constexpr std::string_view name = "ShareSourceReviewReceipt";
  // All twelve members are required, so a receipt has no partial form: a null "treeOid" or a
  // missing "fetchedAt" does not fit the descriptor. "sourceOid" and "treeOid" are separate values
  // and must not be swapped, since both are object ids.
  static constexpr auto fields = std::tuple{
      required("id", &T::id),
      required("orgId", &T::org_id),
      required("provider", &T::provider),
      required("instanceOrigin", &T::instance_origin),
      required("providerRepositoryId", &T::provider_repository_id),
      required("providerResolvedAt", &T::provider_resolved_at),
      required("expiresAt", &T::expires_at),
      required("remoteName", &T::remote_name),
      required("sourceBranch", &T::source_branch),
      required("sourceOid", &T::source_oid),
      required("treeOid", &T::tree_oid),
      required("fetchedAt", &T::fetched_at)};
};

// ---------------------------------------------------------------------------------------
// Audit pages

template <>
struct Record<share::ShareAuditEntry> {
  using T = share::ShareAuditEntry;
  static constexpr std::string_view name = "ShareAuditEntry";
  // "userId", "deviceId" and "repoAlias" may each be null, so an entry cannot be assumed to name a
  // person, a device or a repository; "operationType" and "result" are there in every entry.
  static constexpr auto fields = std::tuple{
      required("id", &T::id),
      required("orgId", &T::org_id),
      nullable("userId", &T::user_id),
      nullable("deviceId", &T::device_id),
      nullable("repoAlias", &T::repo_alias),
      required("operationType", &T::operation_type),
      required("result", &T::result),
      required("createdAt", &T::created_at)};
};

template <>
struct Record<share::ShareAuditPage> {
  using T = share::ShareAuditPage;
  static constexpr std::string_view name = "ShareAuditPage";
  // An empty page is {"entries": [], "nextCursor": null}. The list is required even when it has
  // nothing in it, and a cursor that is none is written as null and not left out.
  static constexpr auto fields =
      std::tuple{required("entries", &T::entries), nullable("nextCursor", &T::next_cursor)};
};

}  // namespace vnt::json
