// The sharing engine's view of the sharing service: every document the service answers with,
// as a typed record. A reader takes one parsed JSON value (handed over) and gives the
// complete record or the first fault's message; no partial record is ever returned. Kinds,
// ranges and required members are checked strictly, keys a record does not list are skipped
// unread, and messages name no position (the value is read, not the text). Enumerations are
// closed: a text outside a table fails the whole document. Times, ids, digests and URLs are
// kept as the texts received.
//
// Besides the records: the requests the page sends with their service bodies, the local
// walks of a source tree, the checks a request passes before anything is sent, and the share
// cache in app.db.
//
// The JSON descriptors of these records live in wire_json.h; only readers need them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/base/expected.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-engine/git-engine.h"
#include "vantorel/json/read_error.h"
#include "vantorel/json/value.h"

namespace vnt::share {

// ---------------------------------------------------------------------------------------
// Enumerations of the service's documents, values in wire order. `vnt::ProviderKind` (a
// share's and a review receipt's provider) and `vnt::ShareRuleKind` (a service rule's kind)
// are the domain's own.

enum class ShareArtifactProvider { Github, Gitlab };
enum class ShareMode { ReadOnly, PrBridge, WriteThrough, Staging };
enum class ShareRecipientPushTarget { PullRequest, Direct };
enum class ShareStatus { Creating, Active, Paused, Quarantined, Failed, Deleting, Revoked };
enum class ShareHistoryPolicy { Snapshot };
enum class ShareBranchState { Adding, Active, Removing };
enum class ShareSyncState { Idle, Syncing, Behind, Error, Quarantined };
enum class ShareAuthorizationPropagationState { Current, Pending, Failed };
enum class OpaqueShareSourceAuthorityState { Lost };
enum class OpaqueShareControl { Revoke, RebindAuthority };
enum class ShareGrantRole { Read, Write };
enum class ShareGrantStatus { Invited, Active, Paused, Revoked, Expired };
enum class ShareOperationKind {
  Create,
  Rules,
  Settings,
  Grant,
  Revoke,
  Rebase,
  Sync,
  AuthorizationRetry,
  BranchRetry,
  InviteResend,
  FindingAcknowledge,
  Delete,
  BranchAdd,
  BranchRemove,
};
enum class ShareOperationState { Pending, Running, Succeeded, Failed, Compensating, Compensated };
enum class ShareMutationRisk { Safe, Caution, Destructive };
enum class ShareFindingCategory { KnownSecret, HighEntropy, Unscannable, PolicyControlPath };
enum class ShareFindingState { Open, Acknowledged, Excluded, Resolved, Superseded };
enum class ShareFindingDisposition { Blocking, Advisory };
enum class ShareOrganizationRole { Owner, Admin, Member };
enum class ShareSourceAuthorityState { Pending, Completed, Cancelled, Failed, Expired, Consumed };

// Enumerations of the page's requests and of the local tree walks' answers. A tree entry's
// rule state is the domain's `vnt::SharePathState`.
enum class ShareCreateMode { ReadOnly, PrBridge };  // the modes a request may ask for
enum class ShareGrantAction { Pause, Resume, Revoke };
enum class ShareSettingsAction { Pause, Resume, RebindAuthority };
enum class ShareTreeEntryKind { File, Dir, Symlink, Gitlink };
enum class SharePathEncoding { Utf8, Unprojectable };
enum class SharePathProblem {
  InvalidUtf8,
  ControlCharacter,
  PortableNameCollision,
  WindowsIncompatibleName,
  ProtectedGitAlias,
};
enum class ShareListEntryKind { Full, Opaque };
using ShareRuleState = vnt::SharePathState;

// ---------------------------------------------------------------------------------------
// The readers every record has.

template <class T>
struct WireRecord {
  // An object is read by key, an array by position (records read only from objects refuse
  // arrays); anything else, null included, fails with "invalid type: …, expected struct T".
  static Expected<T, json::ReadError> deserialize_json_value(json::Value value);
  // The elements in order; the first element that fails gives its error unchanged, and no
  // list. An empty array is an empty list.
  static Expected<std::vector<T>, json::ReadError> read_list(json::Value::Array elements);
  // deserialize_json_value, a failure reported as VNT-CLOUD-0510 with "the sharing service
  // answered with something that is not a {document}: {reading error}".
  static Result<T> read_document(json::Value value, std::string_view document);
  // A list member of an answer: an array as read_list; anything else, null included, fails
  // with "invalid type: …, expected a sequence". Failures reported as read_document does.
  static Result<std::vector<T>> read_list_document(json::Value value, std::string_view document);

  friend bool operator==(const WireRecord&, const WireRecord&) = default;
};

// ---------------------------------------------------------------------------------------
// Shares and their status records.

struct ShareAuthorizationPropagation : WireRecord<ShareAuthorizationPropagation> {
  ShareAuthorizationPropagationState state = ShareAuthorizationPropagationState::Current;
  uint32_t required_generation = 0;
  uint32_t native_generation = 0;
  std::string updated_at;
  std::optional<std::string> error_code;
  friend bool operator==(const ShareAuthorizationPropagation&,
                         const ShareAuthorizationPropagation&) = default;
};

// Its array may stop after the third position.
struct ShareSyncStatus : WireRecord<ShareSyncStatus> {
  ShareSyncState state = ShareSyncState::Idle;
  std::optional<std::string> last_synced_at;
  std::optional<uint32_t> behind_by;
  std::optional<std::string> detail;
  std::optional<std::string> last_checked_at;
  std::optional<std::string> paused_reason;  // any text
  friend bool operator==(const ShareSyncStatus&, const ShareSyncStatus&) = default;
};

struct ShareCounts : WireRecord<ShareCounts> {
  uint32_t rules = 0;
  uint32_t grants = 0;
  std::optional<uint64_t> files_approx;
  friend bool operator==(const ShareCounts&, const ShareCounts&) = default;
};

struct ShareBranch : WireRecord<ShareBranch> {
  std::string id;
  std::string name;
  std::string source_branch;
  bool primary = false;
  ShareBranchState state = ShareBranchState::Adding;
  std::optional<std::string> activated_at;
  ShareSyncStatus sync;
  friend bool operator==(const ShareBranch&, const ShareBranch&) = default;
};

// 30 members. Absent "recipientPushTarget" is "pull-request" and absent "branches" empty;
// the array form takes 29 elements (no branches) or 30.
struct Share : WireRecord<Share> {
  std::string id;
  std::string org_id;
  std::string slug;
  std::string name;
  std::string provider_repository_id;
  std::string instance_origin;
  ProviderKind provider = ProviderKind::Github;
  std::string source_branch;
  std::optional<std::string> root_path;
  ShareMode mode = ShareMode::ReadOnly;
  ShareRecipientPushTarget recipient_push_target = ShareRecipientPushTarget::PullRequest;
  ShareStatus status = ShareStatus::Creating;
  std::optional<std::string> status_detail;
  ShareHistoryPolicy history_policy = ShareHistoryPolicy::Snapshot;
  uint32_t latest_rules_generation = 0;
  uint32_t active_rules_generation = 0;
  uint32_t policy_generation = 0;
  uint32_t authorization_generation = 0;
  uint32_t backend_generation = 0;
  uint32_t source_authority_generation = 0;
  ShareAuthorizationPropagation authorization_propagation;
  std::string default_branch;
  std::string clone_url;
  std::string created_by;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> revoked_at;
  ShareSyncStatus sync;
  ShareCounts counts;
  std::vector<ShareBranch> branches;
  friend bool operator==(const Share&, const Share&) = default;
};

// ---------------------------------------------------------------------------------------
// Grants and access tokens.

struct ShareGrantRecipient : WireRecord<ShareGrantRecipient> {
  std::optional<std::string> user_id;
  std::string email;
  std::optional<std::string> display_name;
  friend bool operator==(const ShareGrantRecipient&, const ShareGrantRecipient&) = default;
};

// A token's description; never its value.
struct ShareGrantToken : WireRecord<ShareGrantToken> {
  std::string id;
  std::string label;
  std::string created_at;
  std::optional<std::string> last_used_at;
  std::optional<std::string> expires_at;
  std::optional<std::string> revoked_at;
  friend bool operator==(const ShareGrantToken&, const ShareGrantToken&) = default;
};

struct ShareGrant : WireRecord<ShareGrant> {
  std::string id;
  std::string share_id;
  ShareGrantRecipient recipient;
  ShareGrantRole role = ShareGrantRole::Read;
  ShareGrantStatus status = ShareGrantStatus::Invited;
  std::optional<std::string> expires_at;
  std::string created_by;
  std::string created_at;
  std::optional<std::string> revoked_at;
  std::optional<std::string> last_access_at;
  std::vector<ShareGrantToken> tokens;
  friend bool operator==(const ShareGrant&, const ShareGrant&) = default;
};

// The answer to minting a recipient token: the one record that carries a token's value. A
// failed reading never quotes a string it found (`string "<redacted>"`), so the secret
// cannot reach a message, a log or the screen.
struct ShareAccessTokenMinted : WireRecord<ShareAccessTokenMinted> {
  std::string token_id;
  std::string token;
  std::string label;
  std::string created_at;
  std::optional<std::string> expires_at;
  friend bool operator==(const ShareAccessTokenMinted&, const ShareAccessTokenMinted&) = default;
};

// ---------------------------------------------------------------------------------------
// Received shares and contributions.

// "state" is free text.
struct ReceivedShareBranch : WireRecord<ReceivedShareBranch> {
  std::string branch;
  std::string state;
  std::string pushed_at;
  std::string updated_at;
  std::optional<std::string> reason_code;
  std::optional<std::string> provider_pr_url;
  friend bool operator==(const ReceivedShareBranch&, const ReceivedShareBranch&) = default;
};

struct ReceivedShareIntegration : WireRecord<ReceivedShareIntegration> {
  std::vector<ReceivedShareBranch> branches;
  friend bool operator==(const ReceivedShareIntegration&,
                         const ReceivedShareIntegration&) = default;
};

// 19 members. Absent "recipientPushTarget" is "pull-request", in an array too: an array of 8
// takes the default and then misses the tenth member ("invalid length 9").
struct ReceivedShare : WireRecord<ReceivedShare> {
  std::string share_id;
  std::string grant_id;
  std::string org_id;
  std::string name;
  std::string slug;
  std::string clone_url;
  std::string default_branch;
  ShareMode mode = ShareMode::ReadOnly;
  ShareRecipientPushTarget recipient_push_target = ShareRecipientPushTarget::PullRequest;
  ShareStatus share_status = ShareStatus::Creating;
  bool serving = false;
  ShareGrantRole role = ShareGrantRole::Read;
  ShareGrantStatus grant_status = ShareGrantStatus::Invited;
  std::optional<std::string> expires_at;
  bool expired = false;
  std::string granted_at;
  std::optional<std::string> last_access_at;
  std::vector<ShareGrantToken> tokens;
  ReceivedShareIntegration integration;
  friend bool operator==(const ReceivedShare&, const ReceivedShare&) = default;
};

// A branch as the share's owner sees it: "grantId" beside the branch's six keys in one
// object (object form only; "grantId" is read and checked before the branch).
struct ShareContribution : WireRecord<ShareContribution> {
  std::string grant_id;
  ReceivedShareBranch branch;
  friend bool operator==(const ShareContribution&, const ShareContribution&) = default;
};

// ---------------------------------------------------------------------------------------
// Findings.

struct ShareFinding : WireRecord<ShareFinding> {
  std::string id;
  std::string share_id;
  uint32_t rules_generation = 0;
  std::string source_oid;
  std::optional<std::string> path;
  ShareFindingCategory category = ShareFindingCategory::KnownSecret;
  std::string scanner_rule;
  std::string subject_digest;
  ShareFindingDisposition disposition = ShareFindingDisposition::Blocking;
  bool acknowledgeable = false;
  ShareFindingState state = ShareFindingState::Open;
  std::string observed_at;
  std::optional<std::string> resolved_at;
  std::optional<std::string> path_redacted_at;
  std::optional<std::string> acknowledgement_id;
  friend bool operator==(const ShareFinding&, const ShareFinding&) = default;
};

// "direction" and "kind" are free texts.
struct ShareBlockedFinding : WireRecord<ShareBlockedFinding> {
  std::string id;
  std::string direction;
  std::string subject_id;
  uint32_t rules_generation = 0;
  std::string kind;
  std::string path;
  std::optional<std::string> source_oid;
  std::optional<std::string> virtual_oid;
  std::optional<std::string> rule_path;
  std::optional<std::string> acknowledged_at;
  std::string created_at;
  friend bool operator==(const ShareBlockedFinding&, const ShareBlockedFinding&) = default;
};

// ---------------------------------------------------------------------------------------
// Share detail.

// A path rule as the service stores it: its id there beside the domain rule's three keys
// (object form only; "id" is read and checked first).
struct ShareRule : WireRecord<ShareRule> {
  std::string id;
  vnt::ShareRule rule;
  friend bool operator==(const ShareRule&, const ShareRule&) = default;
};

struct ShareOwnerIntegration : WireRecord<ShareOwnerIntegration> {
  std::vector<ShareContribution> branches;  // in the service's order, as sent
  bool truncated = false;                   // older contributions were left out
  friend bool operator==(const ShareOwnerIntegration&, const ShareOwnerIntegration&) = default;
};

// One share as its owner opens it: the 30 members of a Share at the top level of the same
// object beside five keys of its own (object form only). The own keys are read and checked
// first ("rules", "grants", "findings" required in that order), then the share.
struct ShareDetail : WireRecord<ShareDetail> {
  std::optional<ShareOwnerIntegration> integration;  // absent or null: none
  Share share;
  std::vector<ShareRule> rules;
  std::vector<ShareGrant> grants;
  std::vector<ShareFinding> findings;
  std::vector<ShareBlockedFinding> blocked_findings;  // absent: empty
  friend bool operator==(const ShareDetail&, const ShareDetail&) = default;
};

// ---------------------------------------------------------------------------------------
// Shares visible without view authority over their source.

struct OpaqueShareSourceAuthority : WireRecord<OpaqueShareSourceAuthority> {
  OpaqueShareSourceAuthorityState state = OpaqueShareSourceAuthorityState::Lost;
  friend bool operator==(const OpaqueShareSourceAuthority&,
                         const OpaqueShareSourceAuthority&) = default;
};

// No error code: an "errorCode" key is skipped like any unknown key.
struct OpaqueShareAuthorizationPropagation : WireRecord<OpaqueShareAuthorizationPropagation> {
  ShareAuthorizationPropagationState state = ShareAuthorizationPropagationState::Current;
  uint32_t required_generation = 0;
  uint32_t native_generation = 0;
  std::string updated_at;
  friend bool operator==(const OpaqueShareAuthorizationPropagation&,
                         const OpaqueShareAuthorizationPropagation&) = default;
};

struct OpaqueShare : WireRecord<OpaqueShare> {
  std::string id;
  std::string org_id;
  ShareStatus status = ShareStatus::Creating;
  ShareMode mode = ShareMode::ReadOnly;
  OpaqueShareSourceAuthority source_authority;
  OpaqueShareAuthorizationPropagation authorization_propagation;
  std::vector<OpaqueShareControl> available_controls;  // in order, repeats kept
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> revoked_at;
  friend bool operator==(const OpaqueShare&, const OpaqueShare&) = default;
};

// ---------------------------------------------------------------------------------------
// Operations and mutation previews.

struct ShareOperation : WireRecord<ShareOperation> {
  std::string id;
  std::string org_id;
  std::optional<std::string> share_id;
  ShareOperationKind kind = ShareOperationKind::Create;
  ShareOperationState state = ShareOperationState::Pending;
  std::optional<std::string> result_code;
  std::optional<std::string> error_code;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> completed_at;
  friend bool operator==(const ShareOperation&, const ShareOperation&) = default;

  // The whole answer of an apply request or of the operation lookup ("share operation").
  static Result<ShareOperation> from_service_answer(json::Value answer);
};

// The five expected generations are independent: 0 is a present value, absent and null none.
struct ShareMutationPreview : WireRecord<ShareMutationPreview> {
  std::string id;
  std::string org_id;
  std::optional<std::string> share_id;
  ShareOperationKind action = ShareOperationKind::Create;
  ShareMutationRisk risk = ShareMutationRisk::Safe;
  std::string request_digest;
  std::string impact_digest;
  std::optional<std::string> expected_source_oid;
  std::optional<uint32_t> expected_rules_generation;
  std::optional<uint32_t> expected_policy_generation;
  std::optional<uint32_t> expected_authorization_generation;
  std::optional<uint32_t> expected_backend_generation;
  std::optional<uint32_t> expected_source_authority_generation;
  std::optional<std::string> subject_digest;
  std::string issued_at;
  std::string expires_at;
  friend bool operator==(const ShareMutationPreview&, const ShareMutationPreview&) = default;

  // The "preview" member of a preview answer ("share mutation preview").
  static Result<ShareMutationPreview> from_service_answer(json::Value preview);
};

// ---------------------------------------------------------------------------------------
// Organizations and members.

struct ShareOrganizationSummary : WireRecord<ShareOrganizationSummary> {
  std::string id;
  std::string name;
  std::string slug;
  ShareOrganizationRole role = ShareOrganizationRole::Member;
  friend bool operator==(const ShareOrganizationSummary&,
                         const ShareOrganizationSummary&) = default;
};

struct ShareOrganizationMember : WireRecord<ShareOrganizationMember> {
  std::string user_id;
  std::string email;
  std::optional<std::string> display_name;
  ShareOrganizationRole role = ShareOrganizationRole::Member;
  friend bool operator==(const ShareOrganizationMember&, const ShareOrganizationMember&) = default;
};

// The summary's four keys beside "members" (object form only; "members" is read, and its
// absence reported, before any summary key).
struct ShareOrganizationDetail : WireRecord<ShareOrganizationDetail> {
  ShareOrganizationSummary summary;
  std::vector<ShareOrganizationMember> members;
  friend bool operator==(const ShareOrganizationDetail&, const ShareOrganizationDetail&) = default;
};

// ---------------------------------------------------------------------------------------
// Source authority attempts and review receipts.

struct ShareSourceAuthorityAttempt : WireRecord<ShareSourceAuthorityAttempt> {
  std::string attempt_id;
  std::string org_id;
  ShareArtifactProvider provider = ShareArtifactProvider::Github;
  std::string instance_origin;
  std::string provider_repository_id;
  ShareSourceAuthorityState state = ShareSourceAuthorityState::Pending;
  bool usable = false;
  std::string created_at;
  std::string expires_at;
  std::optional<std::string> completed_at;  // the array's tenth element may be null
  friend bool operator==(const ShareSourceAuthorityAttempt&,
                         const ShareSourceAuthorityAttempt&) = default;

  // The "attempt" member of a source-authority answer ("source authority attempt").
  static Result<ShareSourceAuthorityAttempt> from_service_answer(json::Value attempt);
};

// Every member required, none null.
struct ShareSourceReviewReceipt : WireRecord<ShareSourceReviewReceipt> {
  std::string id;
  std::string org_id;
  ProviderKind provider = ProviderKind::Github;
  std::string instance_origin;
  std::string provider_repository_id;
  std::string provider_resolved_at;
  std::string expires_at;
  std::string remote_name;
  std::string source_branch;
  std::string source_oid;
  std::string tree_oid;
  std::string fetched_at;
  friend bool operator==(const ShareSourceReviewReceipt&,
                         const ShareSourceReviewReceipt&) = default;
};

// ---------------------------------------------------------------------------------------
// Audit pages.

struct ShareAuditEntry : WireRecord<ShareAuditEntry> {
  std::string id;
  std::string org_id;
  std::optional<std::string> user_id;
  std::optional<std::string> device_id;
  std::optional<std::string> repo_alias;
  std::string operation_type;  // free text
  std::string result;          // free text
  std::string created_at;
  friend bool operator==(const ShareAuditEntry&, const ShareAuditEntry&) = default;
};

// An empty "nextCursor" is a cursor; absent or null marks the last page.
struct ShareAuditPage : WireRecord<ShareAuditPage> {
  std::vector<ShareAuditEntry> entries;
  std::optional<std::string> next_cursor;
  friend bool operator==(const ShareAuditPage&, const ShareAuditPage&) = default;
};

// The list readers of the share listing's "opaqueShares" and of a detail's "rules".
Expected<std::vector<OpaqueShare>, json::ReadError> opaque_share_list_from_json_array(
    json::Value::Array elements);
Expected<std::vector<ShareRule>, json::ReadError> service_rule_list_from_json_array(
    json::Value::Array elements);

// ---------------------------------------------------------------------------------------
// Answers the page receives that the service does not send.

// One element of a share list: a share the user can read ("full") or one seen only as
// opaque.
struct ShareListEntry {
  std::variant<Share, OpaqueShare> share;
  ShareListEntryKind kind() const { return static_cast<ShareListEntryKind>(share.index()); }
  friend bool operator==(const ShareListEntry&, const ShareListEntry&) = default;
};

// A share list as the page gets it: the full shares in the service's order, then the opaque
// ones. Each full share is written once, when the list is made, in the compact form that both
// the share cache's payload and the page's answer carry; its page form (`to_ipc_json`) is the
// same text as that of its entries.
class ShareList {
 public:
  ShareList() = default;
  ShareList(std::vector<Share> full, std::vector<OpaqueShare> opaque);

  const std::vector<ShareListEntry>& entries() const { return entries_; }
  // The page form of each full share, which are the first `full_forms().size()` entries.
  std::span<const std::string> full_forms() const { return full_forms_; }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const ShareListEntry& operator[](std::size_t i) const { return entries_[i]; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<ShareListEntry> entries_;
  std::vector<std::string> full_forms_;
};

// One entry of a source tree as the share wizard shows it. A path that cannot be carried
// into a shared repository has no path, "unprojectable", is not selectable, names its
// problem and is "not-shared"; every other entry is "utf8", selectable, with no reason.
struct ShareTreeEntry {
  std::string entry_id;
  std::optional<std::string> path;
  std::string display_name;
  SharePathEncoding path_encoding = SharePathEncoding::Utf8;
  bool selectable = true;
  std::optional<SharePathProblem> selection_disabled_reason;
  ShareTreeEntryKind kind = ShareTreeEntryKind::File;
  ShareRuleState state = ShareRuleState::NotShared;
  std::optional<uint64_t> child_count;
  friend bool operator==(const ShareTreeEntry&, const ShareTreeEntry&) = default;
};

// One page of one folder of the pinned tree; no cursor on the last page.
struct ShareTreePage {
  std::vector<ShareTreeEntry> entries;
  std::optional<std::string> next_cursor;
  std::string tree_oid;
  friend bool operator==(const ShareTreePage&, const ShareTreePage&) = default;
};

struct ShareTreeSearchResult {
  std::vector<ShareTreeEntry> entries;
  bool truncated = false;  // more paths matched than are listed
  uint32_t limit = 0;      // the limit in force
  std::string tree_oid;
  friend bool operator==(const ShareTreeSearchResult&, const ShareTreeSearchResult&) = default;
};

// A path that keeps the share from being created.
struct ShareBlockingPath {
  std::string entry_id;
  std::string display_name;
  SharePathProblem reason = SharePathProblem::InvalidUtf8;
  friend bool operator==(const ShareBlockingPath&, const ShareBlockingPath&) = default;
};

struct ShareScanFinding {
  std::string path;
  ShareFindingCategory category = ShareFindingCategory::KnownSecret;
  std::string scanner_rule;
  std::string subject_digest;
  ShareFindingDisposition disposition = ShareFindingDisposition::Blocking;
  bool acknowledgeable = false;
  friend bool operator==(const ShareScanFinding&, const ShareScanFinding&) = default;
};

// What a proposed rule set would publish from one commit.
struct ShareManifestPreview {
  std::string source_oid;
  std::string tree_oid;
  std::string canonical_digest;  // of the compiled rule set; sent later as the manifest digest
  uint64_t file_count = 0;
  std::optional<uint64_t> total_bytes_approx;
  std::vector<std::string> sampled_paths;
  bool truncated = false;  // one of the lists was cut at its cap
  std::vector<std::string> included_symlinks;
  std::vector<std::string> excluded_gitlinks;
  std::vector<ShareBlockingPath> blocking_paths;
  std::string findings_digest;
  std::vector<ShareScanFinding> scan_findings;
  friend bool operator==(const ShareManifestPreview&, const ShareManifestPreview&) = default;
};

// The local snapshot a source review is pinned to; the branch as "refs/heads/…".
struct ShareSourceReviewSnapshot {
  std::string remote_name;
  std::string source_branch;
  std::string source_oid;
  std::string tree_oid;
  std::string fetched_at;
  friend bool operator==(const ShareSourceReviewSnapshot&,
                         const ShareSourceReviewSnapshot&) = default;
};

// ---------------------------------------------------------------------------------------
// Requests the page sends. Each is read from a command's "request" argument, an object by
// key or an array by position, and checked for JSON shape only: ids, combinations and
// paths are judged after reading. "Optional" texts take null as none; members marked "may
// be left out" may also be missing from the end of the array form.

struct ShareCreateRecipient {
  std::optional<std::string> user_id;  // may be left out
  std::optional<std::string> email;    // may be left out
  ShareGrantRole role = ShareGrantRole::Read;
  std::optional<std::string> expires_at;
  friend bool operator==(const ShareCreateRecipient&, const ShareCreateRecipient&) = default;
};

struct ShareCreateRequest {
  std::string account_id;
  std::string org_id;
  std::string repository_id;
  std::string request_id;
  std::string name;
  std::string slug;
  std::string source_authority_evidence_id;
  std::string source_review_receipt_id;
  std::optional<std::string> mutation_preview_id;  // may be left out
  std::string provider_repository_id;
  std::string instance_origin;
  std::string source_branch;
  std::string observed_source_oid;
  std::string reviewed_tree_oid;
  std::string review_manifest_digest;
  std::vector<vnt::ShareRule> rules;  // in the user's order
  std::string reviewed_findings_digest;
  std::vector<std::string> acknowledged_finding_digests;
  std::vector<ShareCreateRecipient> recipients;
  ShareCreateMode mode = ShareCreateMode::ReadOnly;
  std::optional<std::string> root_path;
  std::string transport_consent_id;
  std::optional<std::string> ci_consent_id;
  std::optional<ShareRecipientPushTarget> recipient_push_target;  // may be left out
  std::optional<std::string> snapshot_message;                    // may be left out
  friend bool operator==(const ShareCreateRequest&, const ShareCreateRequest&) = default;
};

// What a settings change changes; every member none when the request leaves it alone.
struct ShareSettingsChange {
  std::optional<std::string> name;
  std::optional<ShareCreateMode> mode;
  std::optional<ShareSettingsAction> action;
  std::optional<std::string> source_authority_evidence_id;
  std::optional<std::string> ci_consent_id;
  std::optional<ShareRecipientPushTarget> recipient_push_target;
  friend bool operator==(const ShareSettingsChange&, const ShareSettingsChange&) = default;
};

// Object form only. "requestId" and "mutationPreviewId" are read, and a missing "requestId"
// reported, before any member of the change.
struct ShareSettingsUpdate {
  std::string request_id;
  ShareSettingsChange change;
  std::optional<std::string> mutation_preview_id;
  friend bool operator==(const ShareSettingsUpdate&, const ShareSettingsUpdate&) = default;
};

struct ShareRulesUpdate {
  std::string request_id;
  std::vector<vnt::ShareRule> rules;
  uint32_t expected_latest_generation = 0;
  std::optional<std::string> mutation_preview_id;  // may be left out
  friend bool operator==(const ShareRulesUpdate&, const ShareRulesUpdate&) = default;
};

struct ShareGrantAdd {
  std::string request_id;
  std::optional<std::string> user_id;
  std::optional<std::string> email;
  ShareGrantRole role = ShareGrantRole::Read;
  std::optional<std::string> expires_at;
  std::optional<std::string> mutation_preview_id;  // may be left out
  friend bool operator==(const ShareGrantAdd&, const ShareGrantAdd&) = default;
};

struct ShareGrantChange {
  std::optional<ShareGrantRole> role;
  // Absent: the end stays; null (an inner none): the end is removed; a text: the new end.
  std::optional<std::optional<std::string>> expires_at;
  std::optional<ShareGrantAction> action;
  friend bool operator==(const ShareGrantChange&, const ShareGrantChange&) = default;
};

// Object form only; as a settings change, "grantId" read and reported after "requestId".
struct ShareGrantUpdate {
  std::string request_id;
  std::string grant_id;  // names the grant in the path, never in the body
  ShareGrantChange change;
  std::optional<std::string> mutation_preview_id;
  friend bool operator==(const ShareGrantUpdate&, const ShareGrantUpdate&) = default;
};

// The apply of a recipient access change: a new grant or a change to one.
using ShareGrantApplyRequest = std::variant<ShareGrantAdd, ShareGrantUpdate>;

struct FindingAcknowledgement {
  std::string request_id;
  std::string finding_id;
  std::string expected_subject_digest;
  std::string risk_preview_digest;
  std::optional<std::string> mutation_preview_id;  // may be left out
  friend bool operator==(const FindingAcknowledgement&, const FindingAcknowledgement&) = default;
};

// The changes that need nothing but a confirmation: five records of one shape, each naming
// itself in its failures.
struct ShareMutationConfirmation {
  std::string request_id;
  std::optional<std::string> mutation_preview_id;  // may be left out
  friend bool operator==(const ShareMutationConfirmation&,
                         const ShareMutationConfirmation&) = default;
};
struct ShareRevokeRequest : ShareMutationConfirmation {};
struct ShareSyncRequest : ShareMutationConfirmation {};
struct ShareBranchRemoveRequest : ShareMutationConfirmation {};
struct ShareInvitationResendRequest : ShareMutationConfirmation {};
struct ShareAccessTokenRevokeRequest : ShareMutationConfirmation {};

struct ShareDeleteRequest {
  std::string request_id;
  std::optional<std::string> mutation_preview_id;  // may be left out
  bool remove_retired = false;                     // may be left out; null is refused
  friend bool operator==(const ShareDeleteRequest&, const ShareDeleteRequest&) = default;
};

struct ShareDeliveryRetryRequest {
  std::string request_id;
  std::string branch;
  std::optional<std::string> mutation_preview_id;  // may be left out
  friend bool operator==(const ShareDeliveryRetryRequest&,
                         const ShareDeliveryRetryRequest&) = default;
};

struct ShareBranchAddRequest {
  std::string request_id;
  std::string source_branch;
  std::string observed_source_oid;
  std::string reviewed_tree_oid;
  std::string review_manifest_digest;
  std::string reviewed_findings_digest;
  std::vector<std::string> acknowledged_finding_digests;
  std::string source_review_receipt_id;
  std::string source_authority_evidence_id;
  std::optional<std::string> mutation_preview_id;  // may be left out
  std::optional<std::string> snapshot_message;     // may be left out
  friend bool operator==(const ShareBranchAddRequest&, const ShareBranchAddRequest&) = default;
};

// One page of one folder of the pinned tree; "rules" may be left out (an empty list), null
// is refused.
struct ShareTreeRequest {
  std::string source_oid;
  std::optional<std::string> dir;     // none: the root
  std::optional<std::string> cursor;  // none: the first page
  std::optional<uint32_t> limit;
  std::string request_id;  // the listing's key for cancelling; no idempotency key
  std::vector<vnt::ShareRule> rules;
  friend bool operator==(const ShareTreeRequest&, const ShareTreeRequest&) = default;
};

struct ShareTreeSearchRequest {
  std::string source_oid;
  std::string query;
  std::optional<uint32_t> limit;
  std::vector<vnt::ShareRule> rules;  // may be left out
  friend bool operator==(const ShareTreeSearchRequest&, const ShareTreeSearchRequest&) = default;
};

struct ShareManifestRequest {
  std::string source_oid;
  std::vector<vnt::ShareRule> rules;
  std::optional<uint32_t> sample_limit;
  friend bool operator==(const ShareManifestRequest&, const ShareManifestRequest&) = default;
};

// Sent on to the service under the same keys.
struct ShareSourceReviewRequest {
  std::string request_id;
  std::string source_authority_evidence_id;
  std::string provider_repository_id;
  std::string instance_origin;
  ShareCreateMode mode = ShareCreateMode::ReadOnly;
  std::string draft_nonce;
  std::string local_fetch_operation_id;
  std::string fetch_started_at;
  std::string fetch_completed_at;
  std::string remote_name;
  std::string source_branch;
  std::string source_oid;
  std::string tree_oid;
  std::string fetched_at;
  friend bool operator==(const ShareSourceReviewRequest&,
                         const ShareSourceReviewRequest&) = default;
};

struct ShareOrganizationCreate {
  std::string request_id;
  std::string name;
  friend bool operator==(const ShareOrganizationCreate&, const ShareOrganizationCreate&) = default;
};

// Carries the invitation's secret: a failed reading never quotes a string it found.
struct ShareInvitationAcceptRequest {
  std::string request_id;
  std::string token;
  std::optional<std::string> mutation_preview_id;  // may be left out
  friend bool operator==(const ShareInvitationAcceptRequest&,
                         const ShareInvitationAcceptRequest&) = default;
};

struct ShareAccessTokenMintRequest {
  std::string request_id;
  std::string label;
  std::optional<std::string> expires_at;
  std::optional<std::string> mutation_preview_id;  // may be left out
  friend bool operator==(const ShareAccessTokenMintRequest&,
                         const ShareAccessTokenMintRequest&) = default;
};

struct ShareSourceAuthorityStart {
  std::string account_id;
  std::string org_id;
  std::string repository_id;
  std::string provider_connection_id;
  std::string provider_repository_id;
  std::string instance_origin;
  std::string repository_link_evidence_digest;
  ShareCreateMode mode = ShareCreateMode::ReadOnly;
  std::string request_id;
  friend bool operator==(const ShareSourceAuthorityStart&,
                         const ShareSourceAuthorityStart&) = default;
};

struct ShareSourceAuthorityCancel {
  std::string request_id;
  friend bool operator==(const ShareSourceAuthorityCancel&,
                         const ShareSourceAuthorityCancel&) = default;
};

// The reading of one of the records above from a command's "request" value; the failure's
// message is the reading error the command reports. Instantiated for every request record.
template <class T>
Expected<T, json::ReadError> read_share_request(const json::Value& value);

// The lists and enumerations requests carry, read alone: a value that is not an array is
// "a sequence", an element neither object nor array "struct ShareRule" or
// "struct ShareCreateRecipient".
Expected<std::vector<vnt::ShareRule>, json::ReadError> share_rule_list_from_value(
    const json::Value& value);
Expected<std::vector<ShareCreateRecipient>, json::ReadError>
share_create_recipient_list_from_value(const json::Value& value);
Expected<ShareCreateMode, json::ReadError> share_create_mode_from_value(const json::Value& value);
Expected<vnt::ShareRuleKind, json::ReadError> share_rule_kind_from_value(
    const json::Value& value);

// The body the sharing service receives for a request: an object whose members go out in
// byte order of their keys (json::Value::dump), "requestId" always at its top level,
// "mutationPreviewId" only when the request names a preview.
json::Value request_body(const ShareCreateRequest& request);
json::Value request_body(const ShareSettingsUpdate& request);
json::Value request_body(const ShareRulesUpdate& request);
json::Value request_body(const ShareGrantAdd& request);
json::Value request_body(const ShareGrantUpdate& request);  // no "grantId": it is in the path
json::Value request_body(const FindingAcknowledgement& request);
json::Value request_body(const ShareMutationConfirmation& request);
json::Value request_body(const ShareDeleteRequest& request);
json::Value request_body(const ShareDeliveryRetryRequest& request);
json::Value request_body(const ShareBranchAddRequest& request);
json::Value request_body(const ShareSourceReviewRequest& request);
json::Value request_body(const ShareOrganizationCreate& request);
json::Value request_body(const ShareInvitationAcceptRequest& request);
json::Value request_body(const ShareAccessTokenMintRequest& request);
json::Value request_body(const ShareSourceAuthorityStart& request);
json::Value request_body(const ShareSourceAuthorityCancel& request);

// ---------------------------------------------------------------------------------------
// The source tree as it would be published, read locally from the user's clone and pinned
// to one object id; nothing here talks to the sharing service. The tree a source id resolves
// to is asked of Git once per repository and then remembered (an id names the same object
// for good); a refused or unknown id is asked again each time.

// 32 lower-case hex digits over the tag "share-tree-entry", the tree id as given and the
// path's bytes as Git lists them: the same in a page, a search hit and a blocking path.
std::string share_tree_entry_id(std::string_view tree_id, std::string_view path);
// Printable text for any bytes: control characters and ill-formed bytes as "\xHH".
std::string share_display_name(std::string_view bytes);
// The path as text, or why it cannot be carried into a shared repository.
Expected<std::string, SharePathProblem> share_path_problem(std::string_view path);
// An entry of `path` (display text from `display`), classified against `rules` (already
// compiled) when there are any; a path with a problem is never selectable and "not-shared".
ShareTreeEntry share_tree_entry(std::string_view tree_id, std::string_view path,
                                std::string_view display, ShareTreeEntryKind kind,
                                std::span<const vnt::ShareRule> rules);
// SHA-256 over "vantorel.share-findings.v1", a zero byte, the count and each finding's path,
// scanner rule and subject digest, each behind its length (integers 32-bit big-endian).
std::string share_findings_digest(std::span<const ShareScanFinding> findings);

// One page of one folder, each entry judged against the request's rules (none: no check,
// every entry "not-shared"). The listing stays open in `registry` under the request id, for
// `owner_key` (the signed-in account, or empty); its cursor continues it only under the same
// source id, and a continued page starts no Git.
Result<ShareTreePage> list_share_tree_children(const engine::GitRepoContext& ctx,
                                               engine::tree::TreeSessionRegistry& registry,
                                               std::string_view owner_key,
                                               const ShareTreeRequest& request);
// Paths of the whole tree holding the query, ASCII letters folded on both sides.
Result<ShareTreeSearchResult> search_share_tree(const engine::GitRepoContext& ctx,
                                                const engine::tree::TreeSessionRegistry& registry,
                                                const ShareTreeSearchRequest& request);
// Everything the rules include, counted and sampled, with the paths that keep the share from
// being created. An empty rule list is refused (VNT-SHARE-0005).
Result<ShareManifestPreview> preview_share_manifest(
    const engine::GitRepoContext& ctx, const engine::tree::TreeSessionRegistry& registry,
    const ShareManifestRequest& request);
// The commit and tree the remote-tracking branch names, for a review to be pinned to.
Result<ShareSourceReviewSnapshot> share_source_review_snapshot(const engine::GitRepoContext& ctx,
                                                               std::string_view remote_name,
                                                               std::string_view source_branch);

// ---------------------------------------------------------------------------------------
// Writing for the page.

// The compact JSON text the page receives for a share record or command answer: keys in
// declaration order, every key written, an absent value as null, a list as an array. Defined
// for every record of this header and for the lists the share commands answer (organizations,
// share list entries, received shares).
template <class T>
std::string to_ipc_json(const T& answer);

// A share rule as an in-memory JSON object ("isDir", "kind", "path"), for request bodies
// built as values.
json::Value share_rule_to_value(const vnt::ShareRule& rule);

// ---------------------------------------------------------------------------------------
// Checks made before anything is sent to the sharing service. Every refusal is
// VNT-OPERATION-0002 with a fixed sentence as its what-happened text; a check stops at its
// first failure. Nothing here touches the database or the network.

// An id that goes into a service path or serves as a request id: 1 to 128 bytes, each an
// ASCII letter, digit, '-' or '_'. Fails with "the {label} must be between 1 and 128
// characters" (the length is judged first), else "the {label} may contain only letters,
// digits, hyphen, and underscore".
Result<void> check_share_identifier(std::string_view value, std::string_view label);
// The audit trail's next-page cursor in the shape the service issues: 1 to 512 bytes ("the
// audit cursor must be between 1 and 512 characters"), two non-empty parts of identifier
// bytes joined by one '.', the second of exactly 43 bytes ("the audit cursor is not in the
// shape this service issues; request the first page again"). Such a cursor needs no escaping.
Result<void> check_share_audit_cursor(std::string_view cursor);

// "/organizations/{orgId}/shares/{shareId}" and
// "/organizations/{orgId}/source-authority-attempts/{attemptId}": the ids joined unescaped
// once they pass the identifier rule, the organization ("organization id") first, then the
// share ("share id") or the attempt ("source authority attempt id").
Result<std::string> share_path(std::string_view org_id, std::string_view share_id);
Result<std::string> source_authority_attempt_path(std::string_view org_id,
                                                  std::string_view attempt_id);
// The collections, for an organization id the caller has already checked.
std::string share_collection_path(std::string_view org_id);
std::string source_authority_attempts_path(std::string_view org_id);

// A value for a query string: ASCII letters, digits, '-', '.', '_' and '~' kept, every other
// byte as '%' and two upper-case hex digits.
std::string percent_encode_query_value(std::string_view value);

// "direct" pushes need a mode that lets recipients push.
Result<void> check_share_creation(const ShareCreateRequest& request);
// In order: something besides ids must change, a given name must not be blank, and the
// evidence id is required exactly for "rebind-authority" or the mode "pr-bridge" (then
// checked as "source authority evidence id") and refused everywhere else.
Result<void> check_share_settings_change(const ShareSettingsChange& change);
// The name without surrounding Unicode white space, 1 to 120 scalar values.
Result<std::string> check_organization_name(std::string_view name);
// An apply names the preview it applies ("{label} requires a server-issued mutation
// preview"; the id checked as "mutation preview id"); a preview names none ("a {label}
// preview request cannot carry an earlier preview", whatever the id looks like).
Result<void> require_mutation_preview_id(const std::optional<std::string>& mutation_preview_id,
                                         std::string_view label);
Result<void> forbid_mutation_preview_id(const std::optional<std::string>& mutation_preview_id,
                                        std::string_view label);

// The repository as the sharing service knows it; keys a share listing.
struct ShareSourceIdentity {
  std::string provider;                // "github" or "gitlab"
  std::string instance_origin;         // "https://host", ":port" only when not 443
  std::string provider_repository_id;  // passes the identifier rule
  friend bool operator==(const ShareSourceIdentity&, const ShareSourceIdentity&) = default;
};
// Refuses another provider text, a provider repository id the identifier rule refuses, and
// an origin that `check_share_instance_origin` refuses.
Result<ShareSourceIdentity> share_source_identity(std::string_view provider,
                                                  std::string_view instance_origin,
                                                  std::string_view provider_repository_id);
// A provider instance's origin in the one spelling the service compares: byte for byte the
// display form of an https origin the provider URL policy admits ("the source instance
// origin must be a canonical https origin"; the policy's own refusals unchanged).
Result<void> check_share_instance_origin(std::string_view instance_origin);

// ---------------------------------------------------------------------------------------
// The share cache: in app.db's table share_cache, the last list of full shares the service
// gave each context, written whole after every successful listing and never read back.

// One context; each part keeps its own spelling.
struct ShareCacheKey {
  std::string account_id;
  std::string org_id;
  std::string repository_id;  // the catalogue's id
  friend bool operator==(const ShareCacheKey&, const ShareCacheKey&) = default;
};
// Refuses a part that is empty once Unicode white space is trimmed: "a cached share list is
// keyed by an explicit {account|organization|repository}; an empty one would match rows
// belonging to another context". The parts are kept untrimmed.
Result<ShareCacheKey> share_cache_key(std::string_view account_id, std::string_view org_id,
                                      std::string_view repository_id);

class ShareCache {
 public:
  // Creates the table and its index when missing (VNT-STORE-0001 "cannot prepare share
  // cache: {}"), under the store's lock.
  static Result<ShareCache> open(store::AppStore store);

  // Replaces the context's rows with one per full share of the list (its page form as
  // payload, in list order; the opaque ones are not cached) in one immediate transaction under
  // the store's lock; any failure rolls back, so the context keeps its earlier rows, and is
  // VNT-STORE-0001 naming the step ("cannot start the share cache write", "cannot clear the
  // share cache", "cannot cache a share", "cannot commit the share cache write"). Two shares
  // of one id, or a repository the catalogue no longer holds, fail an insert. Callable from
  // any thread.
  Result<void> replace_list(const ShareCacheKey& key, const ShareList& shares,
                            std::string_view fetched_at) const;

  const store::AppStore& store() const { return store_; }

  // Deletes every row of `account_id` on the caller's locked connection, inside its
  // transaction (the account signed out); a missing table holds none. "cannot clear the
  // share cache: {}".
  static Result<void> clear_account(store::Connection& db, std::string_view account_id);

 private:
  explicit ShareCache(store::AppStore store) : store_(std::move(store)) {}
  store::AppStore store_;
};

}  // namespace vnt::share
