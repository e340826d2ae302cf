// The JSON descriptors of the page's side of sharing: the enumerations only requests and
// local answers carry, and the answers the service does not send (the service's own records
// are described, for both directions, in wire_json.h). Field order is declaration order,
// which is the order of the written keys.
#pragma once

#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>

#include "vantorel/json/json.h"
#include "vantorel/share-engine/share-engine.h"
#include "vantorel/share-engine/wire_json.h"

namespace vnt::json {

// ---------------------------------------------------------------------------------------
// Enumerations

template <>
struct Enum<share::ShareCreateMode> {
  // The texts stand alone, with no enumerator named beside them, so only a text's place in the
  // list can tie it to its value. Reordering the enum or inserting into it needs the same change
  // here, or values take on each other's texts.
  static constexpr std::string_view texts[] = {"read-only", "pr-bridge"};
};
// It shares "pause" and "resume" with ShareSettingsAction, but the third place differs: "revoke"
// here, "rebind-authority" there. The two lists are kept apart so that a grant's action cannot
// name something only the settings know, and the other way round.
template <>
struct Enum<share::ShareGrantAction> {
  static constexpr std::string_view texts[] = {"pause", "resume", "revoke"};
};
template <>
struct Enum<share::ShareSettingsAction> {
  static constexpr std::string_view texts[] = {"pause", "resume", "rebind-authority"};
};
template <>
struct Enum<share::ShareTreeEntryKind> {
  static constexpr std::string_view texts[] = {"file", "dir", "symlink", "gitlink"};
};
template <>
struct Enum<share::SharePathEncoding> {
  static constexpr std::string_view texts[] = {"utf8", "unprojectable"};
};
template <>
struct Enum<share::SharePathProblem> {
  // The five texts run over three lines, so mind the commas when adding one: C++ joins
  // neighbouring string literals, and a lost comma would silently turn two texts into one and move
  // the later ones up a place.
  static constexpr std::string_view texts[] = {"invalid-utf8", "control-character",
                                               "portable-name-collision",
                                               "windows-incompatible-name", "protected-git-alias"};
};
// These are the texts the two codecs at the end write under "kind". The size estimate in the share
// list's codec counts the four letters of "full", so a longer text there calls for a new count.
template <>
struct Enum<share::ShareListEntryKind> {
  static constexpr std::string_view texts[] = {"full", "opaque"};
};

// ---------------------------------------------------------------------------------------
// Answers of the local tree walks

template <>
struct Record<share::ShareTreeEntry> {
  using T = share::ShareTreeEntry;
  static constexpr std::string_view name = "ShareTreeEntry";
  // The members have different types, so their descriptors sit in a tuple and not in an array. It
  // holds member pointers and keys only, with no object behind them, which lets the whole
  // description be a compile-time constant.
  static constexpr auto fields = std::tuple{
      required("entryId", &T::entry_id),
      nullable("path", &T::path),
      required("displayName", &T::display_name),
      required("pathEncoding", &T::path_encoding),
      required("selectable", &T::selectable),
      nullable("selectionDisabledReason", &T::selection_disabled_reason),
      required("kind", &T::kind),
      required("state", &T::state),
      nullable("childCount", &T::child_count)};
};

// One page of entries. nextCursor is nullable while the other two are required, so a reader has to
// expect a page with no cursor to go on from; the matching way in is the optional cursor of
// ShareTreeRequest.
template <>
struct Record<share::ShareTreePage> {
  using T = share::ShareTreePage;
  static constexpr std::string_view name = "ShareTreePage";
  static constexpr auto fields =
      std::tuple{required("entries", &T::entries), nullable("nextCursor", &T::next_cursor),
                 required("treeOid", &T::tree_oid)};
};

// Unlike a page, a search result has no cursor. A cut-off result is told by truncated, with limit
// beside it, and both are required, so they are present even when nothing was cut.
template <>
struct Record<share::ShareTreeSearchResult> {
  using T = share::ShareTreeSearchResult;
  static constexpr std::string_view name = "ShareTreeSearchResult";
  static constexpr auto fields =
      std::tuple{required("entries", &T::entries), required("truncated", &T::truncated),
                 required("limit", &T::limit), required("treeOid", &T::tree_oid)};
};

template <>
struct Record<share::ShareBlockingPath> {
  using T = share::ShareBlockingPath;
  static constexpr std::string_view name = "ShareBlockingPath";
  static constexpr auto fields =
      std::tuple{required("entryId", &T::entry_id), required("displayName", &T::display_name),
                 required("reason", &T::reason)};
};

// The last member, acknowledgeable, is separate from disposition, so a reader need not work out
// one from the other. subjectDigest is required as well, so each finding can be referred to by
// digest and not only by its path.
template <>
struct Record<share::ShareScanFinding> {
  using T = share::ShareScanFinding;
  static constexpr std::string_view name = "ShareScanFinding";
  static constexpr auto fields = std::tuple{
      required("path", &T::path),
      required("category", &T::category),
      required("scannerRule", &T::scanner_rule),
      required("subjectDigest", &T::subject_digest),
      required("disposition", &T::disposition),
      required("acknowledgeable", &T::acknowledgeable)};
};

template <>
struct Record<share::ShareManifestPreview> {
  using T = share::ShareManifestPreview;
  static constexpr std::string_view name = "ShareManifestPreview";
  // totalBytesApprox is the one nullable member, so a reader must cope with a preview that has a
  // file count but no size. The paths are a sample, so fileCount and not the length of
  // sampledPaths is the number to show.
  static constexpr auto fields = std::tuple{
      required("sourceOid", &T::source_oid),
      required("treeOid", &T::tree_oid),
      required("canonicalDigest", &T::canonical_digest),
      required("fileCount", &T::file_count),
      nullable("totalBytesApprox", &T::total_bytes_approx),
      required("sampledPaths", &T::sampled_paths),
      required("truncated", &T::truncated),
      required("includedSymlinks", &T::included_symlinks),
      required("excludedGitlinks", &T::excluded_gitlinks),
      required("blockingPaths", &T::blocking_paths),
      required("findingsDigest", &T::findings_digest),
      required("scanFindings", &T::scan_findings)};
};

template <>
struct Record<share::ShareSourceReviewSnapshot> {
  using T = share::ShareSourceReviewSnapshot;
  static constexpr std::string_view name = "ShareSourceReviewSnapshot";
  // These five keys come back, in the same order, as the last five of ShareSourceReviewRequest.
  // They are listed in both places and not shared, so a renamed key has to be changed in each.
  static constexpr auto fields = std::tuple{
      required("remoteName", &T::remote_name), required("sourceBranch", &T::source_branch),
      required("sourceOid", &T::source_oid), required("treeOid", &T::tree_oid),
      required("fetchedAt", &T::fetched_at)};
};

// ---------------------------------------------------------------------------------------
// Requests of the page. `defaulted` marks what may be left out of the end of an array (and,
// for a std::optional, is none when absent, as `optional` is); `optional` needs its element
// in an array, null serving. Rules are the domain's own descriptor (share_rules_json.h).

template <>
struct Record<share::ShareCreateRecipient> {
  using T = share::ShareCreateRecipient;
  static constexpr std::string_view name = "ShareCreateRecipient";
  // The two defaulted members come before the required role, so they can be left out of an object
  // but not of an array, where all four places are needed. Nothing here ties userId to email: an
  // object with either, both or neither fits the description, so code using a recipient cannot
  // take one of them for granted.
  static constexpr auto fields =
      std::tuple{defaulted("userId", &T::user_id), defaulted("email", &T::email),
                 required("role", &T::role), optional("expiresAt", &T::expires_at)};
};

template <>
struct Record<share::ShareCreateRequest> {
  using T = share::ShareCreateRequest;
  static constexpr std::string_view name = "ShareCreateRequest";
  // Since a request may also come as an array, this order is the order of its elements, and a new
  // field in the middle would shift the later ones. Of the 25 fields only the last two can be
  // dropped from an array, which therefore has 23 to 25 elements. mutationPreviewId is defaulted
  // too, but in ninth place, with required fields after it, so only an object can omit it.
  static constexpr auto fields = std::tuple{
      required("accountId", &T::account_id),
      required("orgId", &T::org_id),
      required("repositoryId", &T::repository_id),
      required("requestId", &T::request_id),
      required("name", &T::name),
      required("slug", &T::slug),
      required("sourceAuthorityEvidenceId", &T::source_authority_evidence_id),
      required("sourceReviewReceiptId", &T::source_review_receipt_id),
      defaulted("mutationPreviewId", &T::mutation_preview_id),
      required("providerRepositoryId", &T::provider_repository_id),
      required("instanceOrigin", &T::instance_origin),
      required("sourceBranch", &T::source_branch),
      required("observedSourceOid", &T::observed_source_oid),
      required("reviewedTreeOid", &T::reviewed_tree_oid),
      required("reviewManifestDigest", &T::review_manifest_digest),
      required("rules", &T::rules),
      required("reviewedFindingsDigest", &T::reviewed_findings_digest),
      required("acknowledgedFindingDigests", &T::acknowledged_finding_digests),
      required("recipients", &T::recipients),
      required("mode", &T::mode),
      optional("rootPath", &T::root_path),
      required("transportConsentId", &T::transport_consent_id),
      optional("ciConsentId", &T::ci_consent_id),
      defaulted("recipientPushTarget", &T::recipient_push_target),
      defaulted("snapshotMessage", &T::snapshot_message)};
};

// The part of a settings update that says what to change. All six members are optional, so an
// object naming none of them still fits and describes a change of nothing; a member that is absent
// is none, not an empty value.
template <>
struct Record<share::ShareSettingsChange> {
  using T = share::ShareSettingsChange;
  static constexpr std::string_view name = "ShareSettingsChange";
  static constexpr auto fields = std::tuple{
      optional("name", &T::name),
      optional("mode", &T::mode),
      optional("action", &T::action),
      optional("sourceAuthorityEvidenceId", &T::source_authority_evidence_id),
      optional("ciConsentId", &T::ci_consent_id),
      optional("recipientPushTarget", &T::recipient_push_target)};
};

template <>
struct Record<share::ShareSettingsUpdate> {
  using T = share::ShareSettingsUpdate;
  static constexpr std::string_view name = "ShareSettingsUpdate";
  // mutationPreviewId is optional here, where most requests have it defaulted. In an object that
  // makes no difference, but in an array its element must be there, with null for none.
  static constexpr auto fields = std::tuple{
      required("requestId", &T::request_id), optional("mutationPreviewId", &T::mutation_preview_id)};
  // The members of the change are not repeated in fields; they are reached through this one member
  // pointer. Its keys must stay distinct from requestId and mutationPreviewId. The number equals
  // the place of mutationPreviewId in fields, as the 2 does in ShareGrantUpdate, so look at it
  // again when a field is added or moved.
  static constexpr auto flattened = flatten(&T::change, 1);
};

// expectedLatestGeneration is required, so new rules cannot be sent without naming the generation
// they were meant to follow. Only mutationPreviewId can be dropped, which leaves arrays of three
// or four elements.
template <>
struct Record<share::ShareRulesUpdate> {
  using T = share::ShareRulesUpdate;
  static constexpr std::string_view name = "ShareRulesUpdate";
  static constexpr auto fields = std::tuple{
      required("requestId", &T::request_id), required("rules", &T::rules),
      required("expectedLatestGeneration", &T::expected_latest_generation),
      defaulted("mutationPreviewId", &T::mutation_preview_id)};
};

template <>
struct Record<share::ShareGrantAdd> {
  using T = share::ShareGrantAdd;
  static constexpr std::string_view name = "ShareGrantAdd";
  // userId and email are optional here but defaulted in ShareCreateRecipient. The shortest array
  // thus has five elements, for example a request id, null, an email, a role and null; the sixth,
  // mutationPreviewId, may be left out.
  static constexpr auto fields = std::tuple{
      required("requestId", &T::request_id), optional("userId", &T::user_id),
      optional("email", &T::email),          required("role", &T::role),
      optional("expiresAt", &T::expires_at), defaulted("mutationPreviewId", &T::mutation_preview_id)};
};

// Like ShareSettingsChange, a set of members that may each be absent, so the description by itself
// does not demand that a grant update changes something.
template <>
struct Record<share::ShareGrantChange> {
  using T = share::ShareGrantChange;
  static constexpr std::string_view name = "ShareGrantChange";
  static constexpr auto fields =
      std::tuple{optional("role", &T::role), optional("expiresAt", &T::expires_at),
                 optional("action", &T::action)};
};

template <>
struct Record<share::ShareGrantUpdate> {
  using T = share::ShareGrantUpdate;
  static constexpr std::string_view name = "ShareGrantUpdate";
  static constexpr auto fields =
      std::tuple{required("requestId", &T::request_id), required("grantId", &T::grant_id),
                 optional("mutationPreviewId", &T::mutation_preview_id)};
  // The change is taken in here as in ShareSettingsUpdate. The number is 2 because grantId stands
  // beside requestId ahead of mutationPreviewId.
  static constexpr auto flattened = flatten(&T::change, 2);
};

template <>
struct Record<share::FindingAcknowledgement> {
  using T = share::FindingAcknowledgement;
  static constexpr std::string_view name = "FindingAcknowledgement";
  // Besides the finding's id, two digests are required, so an acknowledgement always states which
  // subject and which risk preview it was given for, and cannot be sent with the id alone.
  static constexpr auto fields = std::tuple{
      required("requestId", &T::request_id), required("findingId", &T::finding_id),
      required("expectedSubjectDigest", &T::expected_subject_digest),
      required("riskPreviewDigest", &T::risk_preview_digest),
      defaulted("mutationPreviewId", &T::mutation_preview_id)};
};

// The five confirmations: one set of fields, each record its own name.
namespace share_detail {
// This is a template and not one shared tuple because a pointer to a member belongs to its class:
// each request type needs its own &T::request_id. A type used with it must have both members under
// these names, or it does not compile. A field added here appears in all five records at once.
template <class T>
constexpr auto confirmation_fields =
    std::tuple{required("requestId", &T::request_id),
               defaulted("mutationPreviewId", &T::mutation_preview_id)};
}  // namespace share_detail
// No alias T is needed in this record or the next four, since the template above forms the member
// pointers. A confirmation that needs a field of its own has to leave the template and list its
// fields itself, as ShareDeleteRequest does.
template <>
struct Record<share::ShareRevokeRequest> {
  static constexpr std::string_view name = "ShareRevokeRequest";
  static constexpr auto fields = share_detail::confirmation_fields<share::ShareRevokeRequest>;
};
template <>
struct Record<share::ShareSyncRequest> {
  static constexpr std::string_view name = "ShareSyncRequest";
  static constexpr auto fields = share_detail::confirmation_fields<share::ShareSyncRequest>;
};
template <>
struct Record<share::ShareBranchRemoveRequest> {
  static constexpr std::string_view name = "ShareBranchRemoveRequest";
  static constexpr auto fields =
      share_detail::confirmation_fields<share::ShareBranchRemoveRequest>;
};
template <>
struct Record<share::ShareInvitationResendRequest> {
  static constexpr std::string_view name = "ShareInvitationResendRequest";
  static constexpr auto fields =
      share_detail::confirmation_fields<share::ShareInvitationResendRequest>;
};
template <>
struct Record<share::ShareAccessTokenRevokeRequest> {
  static constexpr std::string_view name = "ShareAccessTokenRevokeRequest";
  static constexpr auto fields =
      share_detail::confirmation_fields<share::ShareAccessTokenRevokeRequest>;
};

// The two fields of the confirmations plus removeRetired. Both of the last two are defaulted, so
// an array may have one to three elements, but giving removeRetired in an array means filling the
// place of mutationPreviewId before it.
template <>
struct Record<share::ShareDeleteRequest> {
  using T = share::ShareDeleteRequest;
  static constexpr std::string_view name = "ShareDeleteRequest";
  static constexpr auto fields =
      std::tuple{required("requestId", &T::request_id),
                 defaulted("mutationPreviewId", &T::mutation_preview_id),
                 defaulted("removeRetired", &T::remove_retired)};
};

// branch is placed before mutationPreviewId so that the field that may be left out stays at the
// end. The other way round, an array could no longer omit it.
template <>
struct Record<share::ShareDeliveryRetryRequest> {
  using T = share::ShareDeliveryRetryRequest;
  static constexpr std::string_view name = "ShareDeliveryRetryRequest";
  static constexpr auto fields =
      std::tuple{required("requestId", &T::request_id), required("branch", &T::branch),
                 defaulted("mutationPreviewId", &T::mutation_preview_id)};
};

template <>
struct Record<share::ShareBranchAddRequest> {
  using T = share::ShareBranchAddRequest;
  static constexpr std::string_view name = "ShareBranchAddRequest";
  // The first nine fields are required and the last two defaulted, so an array has 9 to 11
  // elements. A snapshotMessage in an array needs the tenth element, mutationPreviewId, to be
  // there as well.
  static constexpr auto fields = std::tuple{
      required("requestId", &T::request_id),
      required("sourceBranch", &T::source_branch),
      required("observedSourceOid", &T::observed_source_oid),
      required("reviewedTreeOid", &T::reviewed_tree_oid),
      required("reviewManifestDigest", &T::review_manifest_digest),
      required("reviewedFindingsDigest", &T::reviewed_findings_digest),
      required("acknowledgedFindingDigests", &T::acknowledged_finding_digests),
      required("sourceReviewReceiptId", &T::source_review_receipt_id),
      required("sourceAuthorityEvidenceId", &T::source_authority_evidence_id),
      defaulted("mutationPreviewId", &T::mutation_preview_id),
      defaulted("snapshotMessage", &T::snapshot_message)};
};

template <>
struct Record<share::ShareTreeRequest> {
  using T = share::ShareTreeRequest;
  static constexpr std::string_view name = "ShareTreeRequest";
  // requestId comes fifth, after three optional fields, so an array asking for the first page
  // without a limit still spells them out: the source oid, null, null, null, the request id. Only
  // rules, at the end, may be left off.
  static constexpr auto fields = std::tuple{
      required("sourceOid", &T::source_oid), optional("dir", &T::dir),
      optional("cursor", &T::cursor),        optional("limit", &T::limit),
      required("requestId", &T::request_id), defaulted("rules", &T::rules)};
};

template <>
struct Record<share::ShareTreeSearchRequest> {
  using T = share::ShareTreeSearchRequest;
  static constexpr std::string_view name = "ShareTreeSearchRequest";
  // No requestId is asked for here, unlike in ShareTreeRequest. The shortest array is the source
  // oid, the query and null for limit, as limit is optional and not defaulted.
  static constexpr auto fields =
      std::tuple{required("sourceOid", &T::source_oid), required("query", &T::query),
                 optional("limit", &T::limit), defaulted("rules", &T::rules)};
};

template <>
struct Record<share::ShareManifestRequest> {
  using T = share::ShareManifestRequest;
  static constexpr std::string_view name = "ShareManifestRequest";
  // rules is required, while the two tree requests may leave it out. sampleLimit is optional, so
  // an array keeps its third element even when no limit is wanted, with null in its place.
  static constexpr auto fields =
      std::tuple{required("sourceOid", &T::source_oid), required("rules", &T::rules),
                 optional("sampleLimit", &T::sample_limit)};
};

template <>
struct Record<share::ShareSourceReviewRequest> {
  using T = share::ShareSourceReviewRequest;
  static constexpr std::string_view name = "ShareSourceReviewRequest";
  // All fourteen fields are required, so a request lacking any of them does not fit, whether it
  // comes as an object or as an array. The last five repeat ShareSourceReviewSnapshot key for key.
  static constexpr auto fields = std::tuple{
      required("requestId", &T::request_id),
      required("sourceAuthorityEvidenceId", &T::source_authority_evidence_id),
      required("providerRepositoryId", &T::provider_repository_id),
      required("instanceOrigin", &T::instance_origin),
      required("mode", &T::mode),
      required("draftNonce", &T::draft_nonce),
      required("localFetchOperationId", &T::local_fetch_operation_id),
      required("fetchStartedAt", &T::fetch_started_at),
      required("fetchCompletedAt", &T::fetch_completed_at),
      required("remoteName", &T::remote_name),
      required("sourceBranch", &T::source_branch),
      required("sourceOid", &T::source_oid),
      required("treeOid", &T::tree_oid),
      required("fetchedAt", &T::fetched_at)};
};

template <>
struct Record<share::ShareOrganizationCreate> {
  using T = share::ShareOrganizationCreate;
  static constexpr std::string_view name = "ShareOrganizationCreate";
  static constexpr auto fields =
      std::tuple{required("requestId", &T::request_id), required("name", &T::name)};
};

template <>
struct Record<share::ShareInvitationAcceptRequest> {
  using T = share::ShareInvitationAcceptRequest;
  static constexpr std::string_view name = "ShareInvitationAcceptRequest";
  // The flag belongs to the record as a whole and not to the token field, so it stays needed for
  // as long as any field here holds a secret. No other record in this header sets it.
  static constexpr bool redact_strings = true;  // it carries the invitation token
  static constexpr auto fields =
      std::tuple{required("requestId", &T::request_id), required("token", &T::token),
                 defaulted("mutationPreviewId", &T::mutation_preview_id)};
};

template <>
struct Record<share::ShareAccessTokenMintRequest> {
  using T = share::ShareAccessTokenMintRequest;
  static constexpr std::string_view name = "ShareAccessTokenMintRequest";
  // expiresAt is optional, so a token may be asked for without an expiry. In an array that is said
  // with null in third place, and only the preview id after it can be dropped.
  static constexpr auto fields =
      std::tuple{required("requestId", &T::request_id), required("label", &T::label),
                 optional("expiresAt", &T::expires_at),
                 defaulted("mutationPreviewId", &T::mutation_preview_id)};
};

template <>
struct Record<share::ShareSourceAuthorityStart> {
  using T = share::ShareSourceAuthorityStart;
  static constexpr std::string_view name = "ShareSourceAuthorityStart";
  // requestId is the last of nine required fields here, not the first as in most requests. Code
  // that builds or reads the array form cannot assume a common place for it.
  static constexpr auto fields = std::tuple{
      required("accountId", &T::account_id),
      required("orgId", &T::org_id),
      required("repositoryId", &T::repository_id),
      required("providerConnectionId", &T::provider_connection_id),
      required("providerRepositoryId", &T::provider_repository_id),
      required("instanceOrigin", &T::instance_origin),
      required("repositoryLinkEvidenceDigest", &T::repository_link_evidence_digest),
      required("mode", &T::mode),
      required("requestId", &T::request_id)};
};

template <>
struct Record<share::ShareSourceAuthorityCancel> {
  using T = share::ShareSourceAuthorityCancel;
  static constexpr std::string_view name = "ShareSourceAuthorityCancel";
  // Even a single field is wrapped in a tuple, so that fields has the same shape in this record as
  // in the others.
  static constexpr auto fields = std::tuple{required("requestId", &T::request_id)};
};

// ---------------------------------------------------------------------------------------
// Share list entries: {"kind":…,"share":…}, the kind naming which record follows. Written
// only; a share list is read from the service as its two lists.

template <>
struct Codec<share::ShareListEntry> {
  // There is no read beside this write, so code that tries to read an entry through this codec
  // fails to compile. The specialization must also stay above the share list's codec, which uses
  // it; C++ does not allow specializing a template after a use that would have instantiated it.
  static void write(Writer& w, const share::ShareListEntry& entry) {
    w.put('{');
    w.key("kind");
    // The kind comes from entry.kind() and the body from the variant below, by two separate
    // routes. A reader chooses the record by the kind, so kind() has to agree with the alternative
    // that is held.
    Codec<share::ShareListEntryKind>::write(w, entry.kind());
    w.put(',');
    w.key("share");
    // The visitor takes any alternative, so a new one needs only a codec of its own. Inside it
    // decltype(share) is a const reference, and the codecs are specialized for the plain type,
    // hence the remove_cvref_t. The keys and commas around the call are written by hand, while
    // key() supplies the colon.
    std::visit(
        [&w](const auto& share) { Codec<std::remove_cvref_t<decltype(share)>>::write(w, share); },
        entry.share);
    w.put('}');
  }
};

// A share list in the form of its entries; each full share's text, written when the list was
// made, goes in as it is.
template <>
struct Codec<share::ShareList> {
  static void write(Writer& w, const share::ShareList& list) {
    // The forms belong to the list, and the span only looks at them, so the list must stay alive
    // and unchanged while it is written.
    const std::span<const std::string> forms = list.full_forms();
    // The brackets, then each entry's frame ({"kind":"full","share":…}, with its comma).
    std::size_t size = 2 + list.size() * 26;
    // Two forms of 100 and 50 characters give 2 + 2 * 26 + 150 = 204. The text itself takes 2 + 2
    // * 24 + 1 + 150 = 201, as a frame is 24 characters and there is one comma. The bodies of
    // entries without a form are not counted, so this is an estimate and no upper bound.
    for (const std::string& form : forms) size += form.size();
    // reserve takes the whole capacity and not the extra amount, so the length already written is
    // added. Without it, a list inside a longer text would reserve too little.
    w.text().reserve(w.text().size() + size);
    w.put('[');
    for (std::size_t i = 0; i < list.size(); ++i) {
      // The comma goes before every entry but the first, whichever way the entry is then written,
      // so none is left at the end and an empty list becomes [].
      if (i) w.put(',');
      // Form i belongs to entry i, so the entries that have forms must come first and in the same
      // order. With three entries and two forms, entries 0 and 1 are pasted in and entry 2 goes
      // through its codec; with no forms at all, every entry does.
      if (i >= forms.size()) {
        Codec<share::ShareListEntry>::write(w, list[i]);
        continue;
      }
      // This repeats by hand the frame that the entry codec writes. The two must stay alike in
      // keys and order, or entries of one array would differ in form depending on whether they had
      // a ready text.
      w.put('{');
      w.key("kind");
      Codec<share::ShareListEntryKind>::write(w, share::ShareListEntryKind::Full);
      w.put(',');
      w.key("share");
      // The text goes in unescaped and unchecked, so each form has to be one complete JSON value
      // already. Writing it as a string would quote it and turn the object into text.
      w.raw(forms[i]);
      w.put('}');
    }
    w.put(']');
  }
};

}  // namespace vnt::json
