// The page's forms of sharing: golden texts of records built in the test, the service's
// answers read and written again member for member, and what each share command answers.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vantorel/share-engine/share_json.h"
#include "wire_fields.h"

namespace vnt::share {
namespace {

using namespace testing;

// ---------------------------------------------------------------------------------------
// Records built as the tests need them: texts short, every optional member none.

Share plain_share() {
  // Members not set here keep the defaults of the struct, and the golden text below spells those
  // out, for example provider github, mode read-only and policyGeneration 0. Changing a default
  // therefore changes the expected text of every test that writes this share.
  Share share;
  share.id = "s1";
  share.org_id = "o1";
  share.slug = "docs";
  share.name = "Docs";
  share.provider_repository_id = "42";
  share.instance_origin = "https://github.com";
  share.source_branch = "main";
  share.status = ShareStatus::Active;
  // The largest u32, so a writer that went through a signed 32-bit number would print something
  // else. The active generation differs from it, so swapping the two would also show.
  share.latest_rules_generation = 4294967295u;
  share.active_rules_generation = 1;
  // Only the time is set. The state "current", both generations 0 and the null errorCode in the
  // golden text come from defaults.
  share.authorization_propagation.updated_at = "t2";
  share.default_branch = "main";
  share.clone_url = "https://s.example/c.git";
  share.created_by = "u1";
  share.created_at = "t0";
  share.updated_at = "t1";
  // 2^64 - 1. A double cannot hold it exactly and a signed 64-bit number cannot hold it at all, so
  // the golden text proves that the writer keeps it an unsigned integer down to the last digit.
  share.counts.files_approx = 18446744073709551615u;
  return share;
}

// Its text without the braces, to stand inside a detail.
const std::string kPlainShareKeys =
    R"("id":"s1","orgId":"o1","slug":"docs","name":"Docs","providerRepositoryId":"42",)"
    R"("instanceOrigin":"https://github.com","provider":"github","sourceBranch":"main",)"
    R"("rootPath":null,"mode":"read-only","recipientPushTarget":"pull-request",)"
    R"("status":"active","statusDetail":null,"historyPolicy":"snapshot",)"
    R"("latestRulesGeneration":4294967295,"activeRulesGeneration":1,"policyGeneration":0,)"
    R"("authorizationGeneration":0,"backendGeneration":0,"sourceAuthorityGeneration":0,)"
    R"("authorizationPropagation":{"state":"current","requiredGeneration":0,)"
    R"("nativeGeneration":0,"updatedAt":"t2","errorCode":null},"defaultBranch":"main",)"
    R"("cloneUrl":"https://s.example/c.git","createdBy":"u1","createdAt":"t0",)"
    R"("updatedAt":"t1","revokedAt":null,"sync":{"state":"idle","lastSyncedAt":null,)"
    R"("behindBy":null,"detail":null,"lastCheckedAt":null,"pausedReason":null},)"
    R"("counts":{"rules":0,"grants":0,"filesApprox":18446744073709551615},"branches":[])";

// The reduced form of a share: its golden text has no name, slug, repository or clone URL. The
// source authority is not set here, so the "lost" state in that text is the default.
OpaqueShare plain_opaque() {
  OpaqueShare opaque;
  opaque.id = "s2";
  opaque.org_id = "o1";
  opaque.status = ShareStatus::Quarantined;
  opaque.mode = ShareMode::Staging;
  // The leading {} default-initializes the aggregate's first element, which leaves no key in the
  // text. The rest is positional and must follow the declaration: state, required generation 3,
  // native generation 2, time. The two generations differ so that a swap shows. Inside an opaque
  // share this object ends at updatedAt, without the errorCode key that a full share writes.
  opaque.authorization_propagation = {{}, ShareAuthorizationPropagationState::Failed, 3, 2, "t3"};
  opaque.available_controls = {OpaqueShareControl::RebindAuthority};
  opaque.created_at = "t0";
  opaque.updated_at = "t1";
  return opaque;
}

// Role and status stay at their defaults, which the golden text shows as read and invited. The
// recipient is known by email alone, so userId and displayName are written as null.
ShareGrant plain_grant() {
  ShareGrant grant;
  grant.id = "g1";
  grant.share_id = "s1";
  grant.recipient.email = "r@example.com";
  grant.created_by = "u1";
  grant.created_at = "t0";
  return grant;
}

// The share, both codes and the completion time are left none. The golden text expects their keys
// with null, not keys left out.
ShareOperation plain_operation() {
  ShareOperation operation;
  operation.id = "op1";
  operation.org_id = "o1";
  operation.kind = ShareOperationKind::FindingAcknowledge;
  operation.state = ShareOperationState::Running;
  operation.created_at = "t0";
  operation.updated_at = "t1";
  return operation;
}

ShareMutationPreview plain_preview() {
  ShareMutationPreview preview;
  preview.id = "p1";
  preview.org_id = "o1";
  preview.action = ShareOperationKind::BranchRemove;
  preview.risk = ShareMutationRisk::Caution;
  preview.request_digest = "rd";
  preview.impact_digest = "id";
  // Set to 0 on purpose: a generation of 0 that is expected must be written as 0, while the other
  // four expected generations stay none and are written as null. A writer that treated 0 as absent
  // would fail here.
  preview.expected_rules_generation = 0;
  preview.issued_at = "t0";
  preview.expires_at = "t1";
  return preview;
}

// Positional values in declaration order. A selectable entry has a path and no problem, so
// selectionDisabledReason is written as null. The unprojectable entry below is the reverse: no
// path, not selectable and a reason given.
ShareTreeEntry selectable_entry() {
  return {"0123456789abcdef0123456789abcdef", "src/a.txt", "a.txt", SharePathEncoding::Utf8,
          true, std::nullopt, ShareTreeEntryKind::File, ShareRuleState::SharedInherited,
          std::nullopt};
}

// The display name holds a backslash followed by x09, six characters in all with the letters
// around it, not a tab. Writing it as JSON doubles the backslash again, which is why the raw
// golden text shows two.
ShareTreeEntry unprojectable_entry() {
  return {"fedcba9876543210fedcba9876543210", std::nullopt, "a\\x09b",
          SharePathEncoding::Unprojectable, false, SharePathProblem::ControlCharacter,
          ShareTreeEntryKind::Symlink, ShareRuleState::NotShared, std::nullopt};
}

// Each list gets a different path, so a list written under another's key would show. The scan
// findings and the truncated flag are left at their defaults and must still appear, as [] and
// false.
ShareManifestPreview plain_manifest() {
  ShareManifestPreview manifest;
  manifest.source_oid = "c1";
  manifest.tree_oid = "t1";
  manifest.canonical_digest = "cd";
  // The largest unsigned 64-bit count, beside a byte total of 0, puts both ends of the range into
  // one record.
  manifest.file_count = 18446744073709551615u;
  manifest.total_bytes_approx = 0;
  manifest.sampled_paths = {"docs/a.md"};
  manifest.included_symlinks = {"docs/link"};
  manifest.excluded_gitlinks = {"docs/sub"};
  manifest.blocking_paths = {{"e1", "docs/con", SharePathProblem::WindowsIncompatibleName}};
  manifest.findings_digest = "fd";
  return manifest;
}

ShareAuditPage plain_audit_page() {
  ShareAuditPage page;
  // The three empty values are the user, the device and the repository alias, in that order. The
  // page's cursor is never set, which makes this a last page.
  page.entries.push_back({{}, "a1", "o1", std::nullopt, std::nullopt, std::nullopt,
                          "share.create", "ok", "t0"});
  return page;
}

ShareSourceReviewReceipt plain_receipt() {
  // Thirteen positional values, where the text "t1" stands twice: first as the expiry, then as the
  // tree's id. In the golden text they appear as expiresAt and treeOid.
  return {{}, "rc1", "o1", ProviderKind::AzureDevops, "https://dev.azure.com", "r9", "t0", "t1",
          "origin", "refs/heads/main", "c1", "t1", "t2"};
}

// State and usable are left at their defaults, written as "pending" and false. The completion time
// stays none and is written as null.
ShareSourceAuthorityAttempt plain_attempt() {
  ShareSourceAuthorityAttempt attempt;
  attempt.attempt_id = "at1";
  attempt.org_id = "o1";
  attempt.provider = ShareArtifactProvider::Gitlab;
  attempt.instance_origin = "https://gitlab.com";
  attempt.provider_repository_id = "7";
  attempt.created_at = "t0";
  attempt.expires_at = "t1";
  return attempt;
}

// Both texts are finished strings by the time a row exists, so one table can mix records of
// different types without templates or callbacks.
struct WrittenGolden {
  std::string name;
  std::string written;
  std::string expected;
};

// EXPECT lets the remaining rows run after a mismatch, and the streamed name tells which row
// failed, as the rows share one source line.
void expect_goldens(const std::vector<WrittenGolden>& goldens) {
  for (const WrittenGolden& g : goldens) EXPECT_EQ(g.written, g.expected) << g.name;
}

// ---------------------------------------------------------------------------------------
// WrittenGolden texts, one table per record family

TEST(ShareFormsShares, GoldenTexts) {
  // Its integration is left none. The golden text expects "integration":null as the first key,
  // ahead of the share's own keys.
  ShareDetail detail;
  detail.share = plain_share();
  // Copied before the integration and the rule are added, so the original stays the case without
  // them.
  ShareDetail with_integration = detail;
  // The contribution holds a grant id and a nested branch, but it is written flat: grantId stands
  // next to branch, state and the other branch keys in one object.
  ShareContribution contribution{{}, "g1", {{}, "topic", "open", "t0", "t1", std::nullopt, "u"}};
  with_integration.integration = ShareOwnerIntegration{{}, {contribution}, true};
  // A stored rule is an id together with a rule, also written flat as id, path, kind, isDir. That
  // is not the key order share_rule_to_value gives further down.
  with_integration.rules = {{{}, "r1", {"docs", vnt::ShareRuleKind::Exclude, true}}};
  Share branched = plain_share();
  branched.root_path = "docs";
  // The activation time is none and the last {} is a default sync status, so the branch carries a
  // whole sync object in state "idle", not null.
  branched.branches = {{{}, "b1", "main-share", "main", true, ShareBranchState::Active,
                        std::nullopt, {}}};
  // Full and opaque shares go in as two separate lists. Iterating the result gives list entries,
  // which a row below copies into a plain vector to check that both types write the same text.
  const ShareList listed({plain_share(), branched}, {plain_opaque()});

  // Expected texts are put together from parts that have a golden row of their own. The branched
  // share reuses the middle of kPlainShareKeys: substr starts at "mode", and its length is the
  // position of "branches" minus that of "mode", so the cut ends just before "branches". This
  // works only while rootPath comes directly before mode and branches comes last; the changed
  // rootPath and branches are then written out by hand on either side.
  expect_goldens({
      {"a share without root path or branches", to_ipc_json(plain_share()),
       "{" + kPlainShareKeys + "}"},
      {"a share with a root path and a branch", to_ipc_json(branched),
       R"({"id":"s1","orgId":"o1","slug":"docs","name":"Docs","providerRepositoryId":"42",)"
       R"("instanceOrigin":"https://github.com","provider":"github","sourceBranch":"main",)"
       R"("rootPath":"docs",)" +
           kPlainShareKeys.substr(kPlainShareKeys.find(R"("mode")"),
                                  kPlainShareKeys.find(R"("branches")") -
                                      kPlainShareKeys.find(R"("mode")")) +
           R"("branches":[{"id":"b1","name":"main-share","sourceBranch":"main","primary":true,)"
           R"("state":"active","activatedAt":null,"sync":{"state":"idle","lastSyncedAt":null,)"
           R"("behindBy":null,"detail":null,"lastCheckedAt":null,"pausedReason":null}}]})"},
      {"a detail without integration", to_ipc_json(detail),
       R"({"integration":null,)" + kPlainShareKeys +
           R"(,"rules":[],"grants":[],"findings":[],"blockedFindings":[]})"},
      {"a detail with integration and a stored rule", to_ipc_json(with_integration),
       R"({"integration":{"branches":[{"grantId":"g1","branch":"topic","state":"open",)"
       R"("pushedAt":"t0","updatedAt":"t1","reasonCode":null,"providerPrUrl":"u"}],)"
       R"("truncated":true},)" +
           kPlainShareKeys +
           R"(,"rules":[{"id":"r1","path":"docs","kind":"exclude","isDir":true}],)"
           R"("grants":[],"findings":[],"blockedFindings":[]})"},
      {"an opaque share", to_ipc_json(plain_opaque()),
       R"({"id":"s2","orgId":"o1","status":"quarantined","mode":"staging",)"
       R"("sourceAuthority":{"state":"lost"},"authorizationPropagation":{"state":"failed",)"
       R"("requiredGeneration":3,"nativeGeneration":2,"updatedAt":"t3"},)"
       R"("availableControls":["rebind-authority"],"createdAt":"t0","updatedAt":"t1",)"
       R"("revokedAt":null})"},
      {"a share list, full before opaque",
       to_ipc_json(std::vector<ShareListEntry>{{plain_share()}, {plain_opaque()}}),
       R"([{"kind":"full","share":{)" + kPlainShareKeys + R"(}},{"kind":"opaque","share":)" +
           to_ipc_json(plain_opaque()) + "}]"},
      {"an empty share list", to_ipc_json(std::vector<ShareListEntry>{}), "[]"},
      // The list a share list command answers, its full shares written once when it was made.
      {"a share list as made", to_ipc_json(listed),
       to_ipc_json(std::vector<ShareListEntry>(listed.begin(), listed.end()))},
      {"a share list made of opaque shares only", to_ipc_json(ShareList({}, {plain_opaque()})),
       R"([{"kind":"opaque","share":)" + to_ipc_json(plain_opaque()) + "}]"},
      {"an empty share list as made", to_ipc_json(ShareList()), "[]"},
  });
}

TEST(ShareFormsGrants, GoldenTexts) {
  ShareGrant grant = plain_grant();
  // A copy, so the plain grant keeps an empty token list and the two rows differ only by the
  // members set below.
  ShareGrant tokened = grant;
  tokened.recipient.user_id = "u2";
  tokened.role = ShareGrantRole::Write;
  tokened.status = ShareGrantStatus::Paused;
  tokened.expires_at = "t9";
  // The two empty values are the last use and the revocation. The token's own expiry t8 differs
  // from the grant's t9, so taking one for the other would show.
  tokened.tokens = {{{}, "k1", "laptop", "t0", std::nullopt, "t8", std::nullopt}};
  // A minted token carries the token's text itself, which the tokens listed in a grant do not. Its
  // id is written as tokenId here but as id inside a grant.
  ShareAccessTokenMinted minted{{}, "k2", "vnt_secret", "ci", "t0", std::nullopt};

  expect_goldens({
      {"a grant without tokens or end", to_ipc_json(grant),
       R"({"id":"g1","shareId":"s1","recipient":{"userId":null,"email":"r@example.com",)"
       R"("displayName":null},"role":"read","status":"invited","expiresAt":null,)"
       R"("createdBy":"u1","createdAt":"t0","revokedAt":null,"lastAccessAt":null,)"
       R"("tokens":[]})"},
      {"a grant with a token", to_ipc_json(tokened),
       R"({"id":"g1","shareId":"s1","recipient":{"userId":"u2","email":"r@example.com",)"
       R"("displayName":null},"role":"write","status":"paused","expiresAt":"t9",)"
       R"("createdBy":"u1","createdAt":"t0","revokedAt":null,"lastAccessAt":null,)"
       R"("tokens":[{"id":"k1","label":"laptop","createdAt":"t0","lastUsedAt":null,)"
       R"("expiresAt":"t8","revokedAt":null}]})"},
      {"a minted token without expiry", to_ipc_json(minted),
       R"({"tokenId":"k2","token":"vnt_secret","label":"ci","createdAt":"t0",)"
       R"("expiresAt":null})"},
  });
}

// The share's status and the grant's status are separate members. Here the share is paused while
// the grant keeps its default, so the text must show "paused" under shareStatus and "invited"
// under grantStatus.
TEST(ShareFormsReceived, GoldenTexts) {
  ReceivedShare received;
  received.share_id = "s1";
  received.grant_id = "g1";
  received.org_id = "o1";
  received.name = "Docs";
  received.slug = "docs";
  received.clone_url = "c";
  received.default_branch = "main";
  received.mode = ShareMode::PrBridge;
  received.recipient_push_target = ShareRecipientPushTarget::Direct;
  received.share_status = ShareStatus::Paused;
  // The writer copies these flags and derives nothing from the rest of the record: serving is true
  // although the share is paused, and expired is true although expiresAt is null.
  received.serving = true;
  received.expired = true;
  received.granted_at = "t0";
  // For a recipient the integration is an object holding branches alone. The owner's form in the
  // share golden adds a truncated flag, and a grantId for each branch.
  received.integration.branches = {{{}, "topic", "merged", "t1", "t2", "ok", std::nullopt}};

  expect_goldens({
      {"a received share", to_ipc_json(std::vector<ReceivedShare>{received}),
       R"([{"shareId":"s1","grantId":"g1","orgId":"o1","name":"Docs","slug":"docs",)"
       R"("cloneUrl":"c","defaultBranch":"main","mode":"pr-bridge",)"
       R"("recipientPushTarget":"direct","shareStatus":"paused","serving":true,"role":"read",)"
       R"("grantStatus":"invited","expiresAt":null,"expired":true,"grantedAt":"t0",)"
       R"("lastAccessAt":null,"tokens":[],"integration":{"branches":[{"branch":"topic",)"
       R"("state":"merged","pushedAt":"t1","updatedAt":"t2","reasonCode":"ok",)"
       R"("providerPrUrl":null}]}}])"},
      {"no received share", to_ipc_json(std::vector<ReceivedShare>{}), "[]"},
  });
}

TEST(ShareFormsFindings, GoldenTexts) {
  // The initializer stops after the observation time. The three optional members behind it, the
  // resolution time, the redaction time and the acknowledgement, stay none and are written as
  // null.
  ShareFinding finding{{}, "f1", "s1", 4294967295u, "c1", std::nullopt,
                       ShareFindingCategory::HighEntropy, "entropy", "sd",
                       ShareFindingDisposition::Advisory, true, ShareFindingState::Open, "t0"};
  // The initializer stops at the path because four optional members lie between it and the
  // creation time. Setting that time by name on the next line avoids spelling out four empty
  // values.
  ShareBlockedFinding blocked{{}, "b1", "inbound", "x1", 2, "binary", "a.bin"};
  blocked.created_at = "t0";
  expect_goldens({
      {"a finding without path", to_ipc_json(finding),
       R"({"id":"f1","shareId":"s1","rulesGeneration":4294967295,"sourceOid":"c1","path":null,)"
       R"("category":"high-entropy","scannerRule":"entropy","subjectDigest":"sd",)"
       R"("disposition":"advisory","acknowledgeable":true,"state":"open","observedAt":"t0",)"
       R"("resolvedAt":null,"pathRedactedAt":null,"acknowledgementId":null})"},
      {"a blocked finding", to_ipc_json(blocked),
       R"({"id":"b1","direction":"inbound","subjectId":"x1","rulesGeneration":2,)"
       R"("kind":"binary","path":"a.bin","sourceOid":null,"virtualOid":null,"rulePath":null,)"
       R"("acknowledgedAt":null,"createdAt":"t0"})"},
  });
}

// An operation's kind and a preview's action have the same enumeration type but are written under
// different keys, "kind" and "action". Enumeration values appear as lower-case words joined by
// hyphens, so FindingAcknowledge becomes finding-acknowledge.
TEST(ShareFormsOperations, GoldenTexts) {
  expect_goldens({
      {"an operation without share, codes or completion", to_ipc_json(plain_operation()),
       R"({"id":"op1","orgId":"o1","shareId":null,"kind":"finding-acknowledge",)"
       R"("state":"running","resultCode":null,"errorCode":null,"createdAt":"t0",)"
       R"("updatedAt":"t1","completedAt":null})"},
      {"a preview without share, expecting generation 0", to_ipc_json(plain_preview()),
       R"({"id":"p1","orgId":"o1","shareId":null,"action":"branch-remove","risk":"caution",)"
       R"("requestDigest":"rd","impactDigest":"id","expectedSourceOid":null,)"
       R"("expectedRulesGeneration":0,"expectedPolicyGeneration":null,)"
       R"("expectedAuthorizationGeneration":null,"expectedBackendGeneration":null,)"
       R"("expectedSourceAuthorityGeneration":null,"subjectDigest":null,"issuedAt":"t0",)"
       R"("expiresAt":"t1"})"},
  });
}

TEST(ShareFormsOrganizations, GoldenTexts) {
  ShareOrganizationSummary summary{{}, "o1", "Acme", "acme", ShareOrganizationRole::Owner};
  // The detail nests the summary, yet the text has the summary's keys at the top level followed by
  // members. The organization's role (owner) and the member's role (member) differ, so one cannot
  // pass for the other.
  ShareOrganizationDetail detail{{}, summary, {{{}, "u1", "a@example.com", std::nullopt,
                                               ShareOrganizationRole::Member}}};
  expect_goldens({
      {"organizations", to_ipc_json(std::vector<ShareOrganizationSummary>{summary}),
       R"([{"id":"o1","name":"Acme","slug":"acme","role":"owner"}])"},
      {"an organization with a member", to_ipc_json(detail),
       R"({"id":"o1","name":"Acme","slug":"acme","role":"owner","members":[{"userId":"u1",)"
       R"("email":"a@example.com","displayName":null,"role":"member"}]})"},
  });
}

TEST(ShareFormsAudit, GoldenTexts) {
  ShareAuditPage last = plain_audit_page();
  // Copied before the cursor and the user are set, so the last page stays without either.
  ShareAuditPage more = last;
  // An empty text is still a cursor: it is written as "" while a cursor that is none is written as
  // null. The writer must test for presence, not for emptiness, or a page with more to come would
  // look like the last one.
  more.next_cursor = "";
  more.entries[0].user_id = "u1";
  expect_goldens({
      {"the last page, an entry without user, device or alias", to_ipc_json(last),
       R"({"entries":[{"id":"a1","orgId":"o1","userId":null,"deviceId":null,"repoAlias":null,)"
       R"("operationType":"share.create","result":"ok","createdAt":"t0"}],"nextCursor":null})"},
      {"an empty cursor is a cursor", to_ipc_json(more),
       R"({"entries":[{"id":"a1","orgId":"o1","userId":"u1","deviceId":null,"repoAlias":null,)"
       R"("operationType":"share.create","result":"ok","createdAt":"t0"}],"nextCursor":""})"},
      {"no entries", to_ipc_json(ShareAuditPage{}), R"({"entries":[],"nextCursor":null})"},
  });
}

TEST(ShareFormsSource, GoldenTexts) {
  // The snapshot's five keys are also the last five of the receipt, in the same order. The receipt
  // puts its id, organization, provider and repository, the time the provider was resolved and the
  // expiry before them.
  expect_goldens({
      {"a receipt", to_ipc_json(plain_receipt()),
       R"({"id":"rc1","orgId":"o1","provider":"azure-devops",)"
       R"("instanceOrigin":"https://dev.azure.com","providerRepositoryId":"r9",)"
       R"("providerResolvedAt":"t0","expiresAt":"t1","remoteName":"origin",)"
       R"("sourceBranch":"refs/heads/main","sourceOid":"c1","treeOid":"t1","fetchedAt":"t2"})"},
      {"an attempt without completion", to_ipc_json(plain_attempt()),
       R"({"attemptId":"at1","orgId":"o1","provider":"gitlab",)"
       R"("instanceOrigin":"https://gitlab.com","providerRepositoryId":"7","state":"pending",)"
       R"("usable":false,"createdAt":"t0","expiresAt":"t1","completedAt":null})"},
      {"a snapshot",
       to_ipc_json(ShareSourceReviewSnapshot{"origin", "refs/heads/main", "c1", "t1", "t2"}),
       R"({"remoteName":"origin","sourceBranch":"refs/heads/main","sourceOid":"c1",)"
       R"("treeOid":"t1","fetchedAt":"t2"})"},
  });
}

TEST(ShareFormsTree, GoldenTexts) {
  // The lists are left untouched, and the golden text expects each of them as [] rather than null
  // or a missing key.
  ShareManifestPreview empty;
  empty.source_oid = "c1";
  empty.tree_oid = "t1";
  empty.canonical_digest = "cd";
  empty.total_bytes_approx = 0;
  empty.findings_digest = "fd";
  // A cursor and a list of entries are independent: one row has no entries but a cursor, so an
  // empty page does not by itself mean the end, while a null cursor does. A search has no cursor;
  // it reports truncated together with its limit, tried at 200 and at the largest u32. Rows for
  // pages and searches insert the written entry itself, since both entries have golden texts of
  // their own in the first two rows.
  expect_goldens({
      {"a selectable entry", to_ipc_json(selectable_entry()),
       R"({"entryId":"0123456789abcdef0123456789abcdef","path":"src/a.txt",)"
       R"("displayName":"a.txt","pathEncoding":"utf8","selectable":true,)"
       R"("selectionDisabledReason":null,"kind":"file","state":"shared-inherited",)"
       R"("childCount":null})"},
      {"an entry that cannot be shared", to_ipc_json(unprojectable_entry()),
       R"({"entryId":"fedcba9876543210fedcba9876543210","path":null,"displayName":"a\\x09b",)"
       R"("pathEncoding":"unprojectable","selectable":false,)"
       R"("selectionDisabledReason":"control-character","kind":"symlink",)"
       R"("state":"not-shared","childCount":null})"},
      {"the last page of a folder",
       to_ipc_json(ShareTreePage{{selectable_entry()}, std::nullopt, "t1"}),
       R"({"entries":[)" + to_ipc_json(selectable_entry()) +
           R"(],"nextCursor":null,"treeOid":"t1"})"},
      {"an empty folder", to_ipc_json(ShareTreePage{{}, std::nullopt, "t1"}),
       R"({"entries":[],"nextCursor":null,"treeOid":"t1"})"},
      {"a page with more to come", to_ipc_json(ShareTreePage{{}, "vrt1ab", "t1"}),
       R"({"entries":[],"nextCursor":"vrt1ab","treeOid":"t1"})"},
      {"a search without hits", to_ipc_json(ShareTreeSearchResult{{}, false, 200, "t1"}),
       R"({"entries":[],"truncated":false,"limit":200,"treeOid":"t1"})"},
      {"a cut search",
       to_ipc_json(ShareTreeSearchResult{{unprojectable_entry()}, true, 4294967295u, "t1"}),
       R"({"entries":[)" + to_ipc_json(unprojectable_entry()) +
           R"(],"truncated":true,"limit":4294967295,"treeOid":"t1"})"},
      {"a manifest with every list", to_ipc_json(plain_manifest()),
       R"({"sourceOid":"c1","treeOid":"t1","canonicalDigest":"cd",)"
       R"("fileCount":18446744073709551615,"totalBytesApprox":0,"sampledPaths":["docs/a.md"],)"
       R"("truncated":false,"includedSymlinks":["docs/link"],"excludedGitlinks":["docs/sub"],)"
       R"("blockingPaths":[{"entryId":"e1","displayName":"docs/con",)"
       R"("reason":"windows-incompatible-name"}],"findingsDigest":"fd","scanFindings":[]})"},
      {"a manifest of nothing", to_ipc_json(empty),
       R"({"sourceOid":"c1","treeOid":"t1","canonicalDigest":"cd","fileCount":0,)"
       R"("totalBytesApprox":0,"sampledPaths":[],"truncated":false,"includedSymlinks":[],)"
       R"("excludedGitlinks":[],"blockingPaths":[],"findingsDigest":"fd","scanFindings":[]})"},
      {"a scan finding",
       to_ipc_json(ShareScanFinding{"a.env", ShareFindingCategory::KnownSecret, "aws", "sd",
                                    ShareFindingDisposition::Blocking, false}),
       R"({"path":"a.env","category":"known-secret","scannerRule":"aws","subjectDigest":"sd",)"
       R"("disposition":"blocking","acknowledgeable":false})"},
  });
}

TEST(ShareFormsRules, ARuleAsAValueHasItsKeysInByteOrder) {
  // Here isDir comes before kind and path, as i, k and p do in byte order. The stored rule in a
  // share's detail writes path, kind, isDir instead, so text from the two writers cannot be
  // compared as strings.
  EXPECT_EQ(share_rule_to_value({"vendor/lib", vnt::ShareRuleKind::Exclude, true}).dump(),
            R"({"isDir":true,"kind":"exclude","path":"vendor/lib"})");
  // A quote inside the path must be escaped in the dumped text, and false must be written out
  // rather than left off.
  EXPECT_EQ(share_rule_to_value({"a \"b\"", vnt::ShareRuleKind::Include, false}).dump(),
            R"({"isDir":false,"kind":"include","path":"a \"b\""})");
}

// ---------------------------------------------------------------------------------------
// A service answer read by the wire reader and written for the page: the same members, in
// the order the array form is read.

template <class T>
std::string rewritten(std::string_view text) {
  // Reads and writes with the same type. For any T the signature is the same, so the address of an
  // instantiation fits the function pointer in the table below.
  auto record = read_text<T>(text);
  // A failed read becomes an ordinary text with a prefix. An unexpected failure then shows the
  // reader's message in the comparison, and a test can also expect the failure as its result.
  if (!record) return "unread: " + record.error().message;
  return to_ipc_json(*record);
}

// The object text built from a fixture must come back byte for byte. That holds only if the
// fixture lists its members in the order they are written, nested records are in object form too,
// and members that are null are written rather than dropped.
TEST(ShareFormsRoundTrip, AServiceAnswerIsWrittenMemberForMember) {
  // The received share's nested branches all in object form, as they are written.
  Fields received = with(received_share_fields(), "integration",
                         "{\"branches\":[" + object_of(received_branch_fields("rb1-")) + "," +
                             object_of(received_branch_fields("rb2-")) + "]}");
  // A detail writes its integration, the share's keys, then its lists.
  Fields own = detail_own_fields();
  // Three pieces in written order: the first of the detail's own fields, which has to be the
  // integration, then the share's fields, then the remaining own fields. Reordering
  // detail_own_fields would break this split.
  Fields detail = joined(joined({own[0]}, share_fields()), Fields(own.begin() + 1, own.end()));
  // The member sits in the list in the form nested_list gives it, and the summary's fields come
  // first because the organization is written flat.
  Fields organization =
      joined(organization_summary_fields(),
             {nested_list("members", {organization_member_fields("m1-")})});

  // The record type lives only in the function pointer, so rows of different types fit in one
  // vector.
  struct Row {
    std::string name;
    std::string (*rewrite)(std::string_view);
    Fields fields;
    bool arrays;  // whether the service may send the record as an array
  };
  // The rows marked false are tried from the object form alone. Among them ShareContribution,
  // ShareDetail and ShareOrganizationDetail hold another record whose keys are written beside
  // their own. A new record needs a row here to have its round trip checked.
  const std::vector<Row> rows = {
      {"Share", &rewritten<Share>, share_fields(), true},
      {"ShareBranch", &rewritten<ShareBranch>, branch_fields(), true},
      {"ShareSyncStatus", &rewritten<ShareSyncStatus>, sync_fields(), true},
      {"ShareCounts", &rewritten<ShareCounts>, counts_fields(), true},
      {"ShareAuthorizationPropagation", &rewritten<ShareAuthorizationPropagation>,
       authorization_propagation_fields(), true},
      {"ShareGrant", &rewritten<ShareGrant>, grant_fields(), true},
      {"ShareAccessTokenMinted", &rewritten<ShareAccessTokenMinted>, minted_fields(), true},
      {"ReceivedShare", &rewritten<ReceivedShare>, received, false},
      {"ShareContribution", &rewritten<ShareContribution>, contribution_fields(), false},
      {"ShareRule", &rewritten<ShareRule>, service_rule_fields(), false},
      {"ShareFinding", &rewritten<ShareFinding>, finding_fields(), true},
      {"ShareBlockedFinding", &rewritten<ShareBlockedFinding>, blocked_finding_fields(), true},
      {"ShareOwnerIntegration", &rewritten<ShareOwnerIntegration>, owner_integration_fields(),
       true},
      {"ShareDetail", &rewritten<ShareDetail>, detail, false},
      {"OpaqueShare", &rewritten<OpaqueShare>, opaque_share_fields(), true},
      {"ShareOperation", &rewritten<ShareOperation>, operation_fields(), true},
      {"ShareMutationPreview", &rewritten<ShareMutationPreview>, preview_fields(), true},
      {"ShareOrganizationSummary", &rewritten<ShareOrganizationSummary>,
       organization_summary_fields(), true},
      {"ShareOrganizationDetail", &rewritten<ShareOrganizationDetail>, organization, false},
      {"ShareSourceAuthorityAttempt", &rewritten<ShareSourceAuthorityAttempt>, attempt_fields(),
       true},
      {"ShareSourceReviewReceipt", &rewritten<ShareSourceReviewReceipt>, receipt_fields(), true},
      {"ShareAuditPage", &rewritten<ShareAuditPage>, audit_page_fields(), true},
  };
  for (const Row& row : rows) {
    // One text serves as both input and expected output, so any key lost, added, renamed or moved
    // along the way makes the comparison fail.
    const std::string expected = object_of(row.fields);
    EXPECT_EQ(row.rewrite(expected), expected) << row.name << " from an object";
    if (row.arrays) {
      // The input is an array but the expected text is still the object: the form in which a
      // record arrived leaves no trace in what is written.
      EXPECT_EQ(row.rewrite(array_of(row.fields)), expected) << row.name;
    }
  }
}

// The service's key tables are the readers' descriptors: extra keys read and dropped, keys
// compared whole and case-sensitively.
TEST(ShareFormsRoundTrip, ServiceKeysAreComparedWholeAndOthersDropped) {
  // The unknown key holds an object with a list inside, so the reader has to skip a whole nested
  // value and still find detail behind it. The absent optional members come back as null.
  EXPECT_EQ(rewritten<ShareSyncStatus>(R"({"state":"error","note":{"any":[1]},"detail":"d"})"),
            R"({"state":"error","lastSyncedAt":null,"behindBy":null,"detail":"d",)"
            R"("lastCheckedAt":null,"pausedReason":null})");
  // With a capital S the key is unknown and is dropped. The state is then missing, and as a
  // required member it makes the read fail.
  EXPECT_EQ(rewritten<ShareSyncStatus>(R"({"State":"error"})"),
            "unread: missing field `state`");
  // The lower-case errorcode is dropped in the same way, but errorCode is optional, so the record
  // reads and the value "x" is gone without an error.
  EXPECT_EQ(rewritten<ShareAuthorizationPropagation>(
                R"({"state":"pending","requiredGeneration":1,"nativeGeneration":0,)"
                R"("updatedAt":"t","errorcode":"x"})"),
            R"({"state":"pending","requiredGeneration":1,"nativeGeneration":0,"updatedAt":"t",)"
            R"("errorCode":null})");
  // The last key ends in a space, which is enough to make it a different key. Its value is a
  // number where a text belongs, and as the key is not matched, that causes no error either.
  EXPECT_EQ(rewritten<ReceivedShareBranch>(
                R"({"branch":"b","state":"s","pushedAt":"p","updatedAt":"u","providerPrUrl ":1})"),
            R"({"branch":"b","state":"s","pushedAt":"p","updatedAt":"u","reasonCode":null,)"
            R"("providerPrUrl":null})");
}

// ---------------------------------------------------------------------------------------
// What each of the 49 share commands answers.

// The keys of an object text at its top level, or of an array's first element, in the
// order written; "[]" for an empty list, the text itself for anything else.
std::string keys_of(std::string_view text) {
  std::string out;
  // For an array the opening bracket is cut off and noted in the result as "[] ", so the scan
  // below starts at the first element as if it stood alone.
  if (text.starts_with("[")) {
    if (text == "[]") return "[]";
    out = "[] ";
    text.remove_prefix(1);
  }
  // Anything that does not start an object is returned as it is, so the answer "null" gives
  // "null".
  if (!text.starts_with("{")) return out + std::string(text);
  int depth = 0;
  // key_next is true while the next string at depth 1 is a key. It is set by the opening brace and
  // by a comma at depth 1, and cleared once a key is taken, so string values are passed over:
  // {"a":"b","c":1} gives a,c.
  bool in_string = false, key_next = false, first = true;
  std::string key;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the character behind a backslash, so an escaped quote does not end the string.
        // Neither of the two is added to the key.
        ++i;
      } else if (c == '"') {
        in_string = false;
        if (key_next) {
          out += (first ? "" : ",") + key;
          // Clears both flags: later keys get a comma in front, and the string after the colon is
          // not taken for a key.
          first = key_next = false;
        }
      } else if (key_next) {
        key += c;
      }
      // Inside a string, braces, brackets and commas are plain text and must not reach the depth
      // counting below.
      continue;
    }
    if (c == '"') {
      in_string = true;
      key.clear();
    } else if (c == '{' || c == '[') {
      // Reads as key_next = (++depth == 1). The outer brace raises the depth to 1 and expects a
      // key; a nested brace or bracket raises it to 2 or more and expects none.
      key_next = ++depth == 1;
    } else if (c == '}' || c == ']') {
      // Back at depth 0 the object is complete. For an array this ends the scan after the first
      // element, so later elements and the closing bracket are never looked at.
      if (--depth == 0) break;
    } else if (c == ',' && depth == 1) {
      // Commas at greater depth separate nested members and are ignored, so after a nested value
      // the next key is expected again only at the top level.
      key_next = true;
    }
  }
  return out;
}

// Three tables work together: commands gives each command the name of its answer, answers makes a
// sample text for that name, and keys lists the top-level keys expected in it. No command is run
// here; the test ties a command's name to the form of its record.
TEST(ShareFormsCommands, EachCommandAnswersItsRecord) {
  ShareDetail detail;
  detail.share = plain_share();
  // The answers are functions, so a text is built when a command asks for it. The lists are given
  // one element, by default or from a builder, because an empty list would yield "[]" and show no
  // keys. Values do not matter here, so many records are left at their defaults.
  const std::map<std::string, std::function<std::string()>> answers = {
      {"organizations",
       [] { return to_ipc_json(std::vector<ShareOrganizationSummary>{{}}); }},
      {"organization", [] { return to_ipc_json(ShareOrganizationSummary{}); }},
      {"organization detail", [] { return to_ipc_json(ShareOrganizationDetail{}); }},
      {"share list", [] { return to_ipc_json(ShareList({}, {plain_opaque()})); }},
      {"detail", [detail] { return to_ipc_json(detail); }},
      {"operation", [] { return to_ipc_json(plain_operation()); }},
      {"preview", [] { return to_ipc_json(plain_preview()); }},
      {"received shares", [] { return to_ipc_json(std::vector<ReceivedShare>{{}}); }},
      {"audit page", [] { return to_ipc_json(plain_audit_page()); }},
      {"tree page", [] { return to_ipc_json(ShareTreePage{}); }},
      {"tree search", [] { return to_ipc_json(ShareTreeSearchResult{}); }},
      {"null", [] { return std::string("null"); }},
      {"manifest", [] { return to_ipc_json(plain_manifest()); }},
      {"snapshot", [] { return to_ipc_json(ShareSourceReviewSnapshot{}); }},
      {"receipt", [] { return to_ipc_json(plain_receipt()); }},
      {"attempt", [] { return to_ipc_json(plain_attempt()); }},
      {"minted token", [] { return to_ipc_json(ShareAccessTokenMinted{}); }},
  };
  // Needs an entry for every name in answers that a command uses, since at() throws on a missing
  // one. The detail's keys are partly computed: kPlainShareKeys gets its braces back and goes
  // through keys_of, so a new share key is added in one place only.
  const std::map<std::string, std::string> keys = {
      {"organizations", "[] id,name,slug,role"},
      {"organization", "id,name,slug,role"},
      {"organization detail", "id,name,slug,role,members"},
      {"share list", "[] kind,share"},
      {"detail", "integration," + keys_of("{" + kPlainShareKeys + "}") +
                     ",rules,grants,findings,blockedFindings"},
      {"operation",
       "id,orgId,shareId,kind,state,resultCode,errorCode,createdAt,updatedAt,completedAt"},
      {"preview",
       "id,orgId,shareId,action,risk,requestDigest,impactDigest,expectedSourceOid,"
       "expectedRulesGeneration,expectedPolicyGeneration,expectedAuthorizationGeneration,"
       "expectedBackendGeneration,expectedSourceAuthorityGeneration,subjectDigest,issuedAt,"
       "expiresAt"},
      {"received shares",
       "[] shareId,grantId,orgId,name,slug,cloneUrl,defaultBranch,mode,recipientPushTarget,"
       "shareStatus,serving,role,grantStatus,expiresAt,expired,grantedAt,lastAccessAt,tokens,"
       "integration"},
      {"audit page", "entries,nextCursor"},
      {"tree page", "entries,nextCursor,treeOid"},
      {"tree search", "entries,truncated,limit,treeOid"},
      {"null", "null"},
      {"manifest",
       "sourceOid,treeOid,canonicalDigest,fileCount,totalBytesApprox,sampledPaths,truncated,"
       "includedSymlinks,excludedGitlinks,blockingPaths,findingsDigest,scanFindings"},
      {"snapshot", "remoteName,sourceBranch,sourceOid,treeOid,fetchedAt"},
      {"receipt",
       "id,orgId,provider,instanceOrigin,providerRepositoryId,providerResolvedAt,expiresAt,"
       "remoteName,sourceBranch,sourceOid,treeOid,fetchedAt"},
      {"attempt",
       "attemptId,orgId,provider,instanceOrigin,providerRepositoryId,state,usable,createdAt,"
       "expiresAt,completedAt"},
      {"minted token", "tokenId,token,label,createdAt,expiresAt"},
  };
  // A vector of pairs keeps a command that is listed twice, where a map would silently keep one. A
  // new command needs a line here and a new count below, and a preview also needs its applying
  // command.
  const std::vector<std::pair<std::string, std::string>> commands = {
      {"share_organizations", "organizations"},
      {"share_organization_create", "organization"},
      {"share_organization_get", "organization detail"},
      {"share_list", "share list"},
      {"share_get", "detail"},
      {"share_get_operation", "operation"},
      {"share_received_list", "received shares"},
      {"share_audit_page", "audit page"},
      {"share_tree_children", "tree page"},
      {"share_tree_search", "tree search"},
      {"share_tree_cancel", "null"},
      {"share_preview_manifest", "manifest"},
      {"share_source_review_snapshot", "snapshot"},
      {"share_source_review", "receipt"},
      {"share_source_authority_start", "attempt"},
      {"share_source_authority_status", "attempt"},
      {"share_source_authority_cancel", "attempt"},
      {"share_received_token_mint", "minted token"},
      {"share_create", "operation"},
      {"share_update_rules", "operation"},
      {"share_update_settings", "operation"},
      {"share_grant_add", "operation"},
      {"share_grant_update", "operation"},
      {"share_revoke", "operation"},
      {"share_delete", "operation"},
      {"share_sync_now", "operation"},
      {"share_delivery_retry", "operation"},
      {"share_branch_add", "operation"},
      {"share_branch_remove", "operation"},
      {"share_invite_resend", "operation"},
      {"share_finding_acknowledge", "operation"},
      {"share_invitation_accept", "operation"},
      {"share_received_token_revoke", "operation"},
      {"share_preview_create", "preview"},
      {"share_preview_rules", "preview"},
      {"share_preview_settings", "preview"},
      {"share_preview_grant_add", "preview"},
      {"share_preview_grant_update", "preview"},
      {"share_preview_revoke", "preview"},
      {"share_preview_delete", "preview"},
      {"share_preview_sync", "preview"},
      {"share_preview_delivery_retry", "preview"},
      {"share_preview_branch_add", "preview"},
      {"share_preview_branch_remove", "preview"},
      {"share_preview_invite_resend", "preview"},
      {"share_preview_finding_acknowledge", "preview"},
      {"share_preview_invitation_accept", "preview"},
      {"share_preview_received_token_mint", "preview"},
      {"share_preview_received_token_revoke", "preview"},
  };
  std::set<std::string> names;
  for (const auto& [command, answer] : commands) {
    names.insert(command);
    // Stops with the command's name before at() could throw on an answer name that has no sample.
    ASSERT_TRUE(answers.contains(answer)) << command;
    EXPECT_EQ(keys_of(answers.at(answer)()), keys.at(answer)) << command;
  }
  // The set holds each name once, so a command repeated in place of another leaves 48 and fails,
  // although the list still has 49 lines.
  EXPECT_EQ(names.size(), 49u);

  // Every preview has its applying twin, which answers an operation, or the new token.
  const std::map<std::string, std::string> twins = {
      {"share_preview_rules", "share_update_rules"},
      {"share_preview_settings", "share_update_settings"},
      {"share_preview_sync", "share_sync_now"}};
  // The same pairs as a map, for looking up the answer of a twin by the twin's name.
  std::map<std::string, std::string> answer_of(commands.begin(), commands.end());
  for (const auto& [command, answer] : commands) {
    // share_preview_manifest has the prefix but answers a manifest, not a preview to be applied,
    // so it has no twin.
    if (!command.starts_with("share_preview_") || command == "share_preview_manifest") continue;
    // Normally the twin is the name without "preview_": share_preview_grant_add gives
    // share_grant_add. The three previews in the table break that pattern; share_preview_rules
    // would give share_rules, which is not in the list, so it is mapped to share_update_rules.
    std::string twin = twins.contains(command)
                           ? twins.at(command)
                           : "share_" + command.substr(std::string("share_preview_").size());
    // Checked first because operator[] on the next line would insert an empty answer for an
    // unknown name, and the failure would then hide that the command itself is missing.
    ASSERT_TRUE(answer_of.contains(twin)) << command;
    // Applying a preview answers an operation, except for share_preview_received_token_mint, whose
    // twin hands back the new token.
    EXPECT_EQ(answer_of[twin],
              twin == "share_received_token_mint" ? "minted token" : "operation")
        << twin;
  }
}

}  // namespace
}  // namespace vnt::share
