/*
 * Pins the exact wording of the errors that git-domain's constructor functions return, so a
 * changed code, sentence or detail fails here. A table pairs constructor calls with the code and
 * four texts expected of them, and two helpers build the records for the rows whose errors also
 * carry JSON details. Further tests check that JSON, the full stop after a quoted cause, and how
 * Git's standard error for a refused repository becomes an error. The tests share no mutable
 * state, since the helpers build a new value on each call, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-domain/policy.h"
#include "vantorel/git-domain/records.h"

namespace vnt {
namespace {

// Texts that on this platform speak of file permissions rather than another system's
// privacy settings.
constexpr const char* kFolderUnreadableAction =
    "Check the folder's permissions: your user needs read and execute access to it and to "
    "every folder above it (ls -ld shows them, and the owner can grant them with chmod or "
    "setfacl). Then retry.";
// Expected from folder_access_refused_error, while the text above belongs to
// folder_unreadable_error. Both errors carry the code VNT-REPO-DISCOVERY-0006, so comparing codes
// cannot tell the two constructors apart; the summary, the cause and these two actions do.
constexpr const char* kFolderRefusedAction =
    "Ask the folder's owner to give your user read access (file permissions or an ACL), or "
    "choose a folder you own.";

// The id, name and path reappear word for word in the "already catalogued" row ("web" at
// ~/src/web, "repo-7"), and the id and name also in the JSON prefix checked further down, so a
// change here has to be made in those places too. Fields not set here keep the defaults of
// Repository, which that prefix also shows.
Repository sample_repository() {
  Repository repo;
  repo.id = "repo-7";
  repo.display_name = "web";
  repo.path_alias = "~/src/web";
  repo.workspace_id = "default";
  // A fixed instant instead of the clock keeps the record identical from one call to the next.
  repo.last_activity_at = "2024-03-01T12:00:00Z";
  return repo;
}

// The two decisions differ in effect, scope and precedence note, so one list covers both spellings
// of each in the JSON. Both policy errors get the whole list and both print "R1 (P1, D1); R2 (P2,
// D2)": neither constructor filters by effect, so a caller must pass just the decisions it wants
// named.
std::vector<PolicyDecision> two_decisions() {
  // The values are positional: policy id, policy name, rule id, effect, description, source,
  // scope, precedence note. Most are strings, so two swapped neighbours would still compile and
  // show up as a failed comparison. The trailing {} leaves the first decision without a note.
  return {{"p1", "P1", "R1", PolicyEffect::Blocking, "D1", "org", PolicyScope::Organization, {}},
          {"p2", "P2", "R2", PolicyEffect::ApprovalRequired, "D2", "local",
           PolicyScope::Repository, "overrides P1"}};
}

// One row of the table. The name takes no part in the checks; it is printed on failure, because
// the comparisons sit in a loop and the line number alone would not tell which row failed.
struct CatalogueCase {
  const char* name;
  // Held by value and built while the array is initialised, so the constructors of the whole table
  // have run before the first comparison. One that threw would end the test with no row compared.
  VntError error;
  // Five strings of one type, filled by position in this order. A swapped pair compiles and fails
  // only when compared, and a row that stops early leaves the rest as empty strings, which then
  // fail against the real text.
  std::string code, summary, what_happened, what_remains_safe, recommended_action;
};

// Some constructors have two rows because an argument selects the sentence.
// remote_ahead_error("main", 3) reports "3 commit(s) behind", while a count of 0 says that the
// remote rejected the push and gives no number. An empty last argument to
// policy_locked_setting_error drops the parenthesis that "audit" produces. The flag of
// app_db_unreadable_error chooses between "is empty" and "is not a SQLite database", and its list
// of backups between copying one back and restoring from a backup of your own. A new branch in a
// constructor needs a row of its own.
TEST(ErrorCatalogue, EveryConstructorHasItsTexts) {
  // Neighbouring literals join with nothing between them, so each piece has to carry its own space
  // at the break. Characters outside ASCII are spelled as UTF-8 bytes, and where a digit follows,
  // the literal is split, as in "\xC2\xA7" "13.8": a hex escape takes in as many hex digits as
  // follow it, so without the split the 1 and the 3 would become part of the escape. In the first
  // row the tab in "docs/a\tb" is expected back as the four visible characters \x09, which keeps
  // control characters out of the message.
  const CatalogueCase cases[] = {
      {"share path", share_path_rejected_error("docs/a\tb", "the name contains a control character"),
       "VNT-SHARE-0001",
       "This path cannot be shared.",
       "\"docs/a\\x09b\" was rejected: the name contains a control character.",
       "Nothing was saved; the rules already in effect and the source repository are "
       "unchanged.",
       "Pick a different path, or rename the file or folder in the source repository "
       "first."},
      {"share conflict", share_rule_conflict_error("src"),
       "VNT-SHARE-0002",
       "Two rules disagree about the same path.",
       "\"src\" is named twice with a different include or exclude choice, or as both a "
       "file and a folder. There is no later rule that wins.",
       "Nothing was saved; the rules already in effect are unchanged.",
       "Remove one of the two rules so the path is named once, then save again."},
      {"share too many", share_too_many_rules_error(),
       "VNT-SHARE-0003",
       "This share has too many rules.",
       "The rule set holds more than the 2000 rules a share may hold.",
       "Nothing was saved; the rules already in effect are unchanged.",
       "Select whole folders and exclude what should stay private, rather than picking "
       "files one at a time. Vantorel will not make that swap for you: a folder rule also "
       "shares files added to that folder later, which is a decision only you can make."},
      {"share too large", share_rules_too_large_error(),
       "VNT-SHARE-0004",
       "This rule set is too large to save.",
       "The rules serialize to more than the 262144 bytes a share's rules may total.",
       "Nothing was saved; the rules already in effect are unchanged.",
       "Replace deep individual selections with a folder rule plus exclusions, then save "
       "again."},
      {"share empty", share_empty_error(),
       "VNT-SHARE-0005",
       "A share must include at least one file or folder.",
       "Every rule was removed, so this share would contain nothing.",
       "Nothing was saved; the rules already in effect are unchanged.",
       "Include at least one file or folder, or revoke the share if it is no longer "
       "needed."},
      {"cloud sign in", cloud_sign_in_required_error(),
       "VNT-CLOUD-0401",
       "Sign in to use this cloud feature.",
       "No Vantorel cloud session is stored on this device, or it expired.",
       "Local repositories and offline state are untouched.",
       "Use the cloud Sign in control in the title bar (device flow), then retry."},
      {"cloud not found", cloud_not_found_error("Device not found.", "Refresh the list."),
       "VNT-CLOUD-0404",
       "Device not found.",
       "Device not found.",
       "Local repositories and credentials are unchanged.",
       "Refresh the list."},
      {"cloud unavailable", cloud_unavailable_error("timed out"),
       "VNT-CLOUD-0503",
       "The Vantorel cloud is unavailable.",
       "The request to the cloud service could not be completed: timed out.",
       "Every local Git feature keeps working, and cached cloud state such as policy stays "
       "in effect with its freshness marked.",
       "Retry later; nothing needs fixing locally."},
      {"cloud sync", cloud_sync_error("queue full"),
       "VNT-CLOUD-0510",
       "The cloud sync could not complete.",
       "queue full",
       "Local data is untouched; the sync retries on the next run.",
       "Review the cause and retry the sync."},
      {"not catalogued", repository_not_catalogued_error("repo-1"),
       "VNT-REPO-DISCOVERY-0001",
       "This repository is not in the catalogue.",
       "No catalogue entry exists for repository id \"repo-1\".",
       "No repository data was touched.",
       "Add the repository again from its folder, then retry."},
      {"not a repository", not_a_repository_error("/home/u/x"),
       "VNT-REPO-DISCOVERY-0003",
       "This folder is not a Git repository.",
       "No git directory was found at or above \"/home/u/x\".",
       "The folder on disk is unchanged.",
       "Pick a folder that contains a repository, or initialize one first."},
      {"folder refused", folder_refused_error("/etc", "it is a system folder"),
       "VNT-REPO-DISCOVERY-0004",
       "This folder cannot be added as a repository.",
       "\"/etc\" was rejected: it is a system folder.",
       "Nothing on disk was touched.",
       "Choose a project folder inside your user directories."},
      {"missing on disk", repository_missing_on_disk_error("/home/u/gone"),
       "VNT-REPO-DISCOVERY-0005",
       "This repository is no longer available on disk.",
       "\"/home/u/gone\" is missing or is not a repository anymore.",
       "The catalogue entry is unchanged.",
       "Remove the entry and add the repository again from its new location."},
      {"folder unreadable", folder_unreadable_error("/srv/r", "Git could not enter it"),
       "VNT-REPO-DISCOVERY-0006",
       "This folder cannot be read.",
       "\"/srv/r\" could not be read: Git could not enter it.",
       "Nothing on disk was touched, and no repository data was read.",
       kFolderUnreadableAction},
      {"folder access refused", folder_access_refused_error("/srv/r"),
       "VNT-REPO-DISCOVERY-0006",
       "macOS has not given Vantorel access to that folder.",
       "The system refused to let Vantorel read \"/srv/r\", so whether it holds a "
       "repository is not knowable from here.",
       "Nothing on disk was touched, and nothing about that folder was recorded.",
       kFolderRefusedAction},
      {"already catalogued", repository_already_catalogued_error(sample_repository()),
       "VNT-REPO-DISCOVERY-0002",
       "This repository is already in the catalogue.",
       "\"web\" at ~/src/web is already catalogued as \"repo-7\".",
       "The existing catalogue entry is unchanged.",
       "Open the existing entry instead of adding a new one."},
      {"approval required", policy_approval_required_error(two_decisions()),
       "VNT-POLICY-0002",
       "A policy requires an explicit approval for this operation.",
       "Approval-required rules fired: R1 (P1, D1); R2 (P2, D2). The operation was NOT "
       "executed; an override with your name and a reason is recorded when you proceed "
       "(POL-006).",
       "Nothing was executed; the repository is unchanged.",
       "Re-run with a policy override (actor + reason), or ask an admin to adjust the "
       "policy."},
      {"blocked", policy_blocked_error(two_decisions()),
       "VNT-POLICY-0003",
       "A policy blocks this operation.",
       "Blocking rules fired: R1 (P1, D1); R2 (P2, D2). The operation was NOT executed.",
       "Nothing was executed; the repository is unchanged.",
       "Ask an organization admin to change the policy: local users cannot weaken it "
       "(POL-007)."},
      {"blocked without decisions", policy_blocked_error({}),
       "VNT-POLICY-0003",
       "A policy blocks this operation.",
       "Blocking rules fired: . The operation was NOT executed.",
       "Nothing was executed; the repository is unchanged.",
       "Ask an organization admin to change the policy: local users cannot weaken it "
       "(POL-007)."},
      {"locked setting", policy_locked_setting_error("appearance", "uiScale", "1", ""),
       "VNT-POLICY-0001",
       "This setting is locked by your organization's policy.",
       "The signed policy locks \"appearance/uiScale\" to \"1\". Local changes to locked "
       "settings are refused. Silently weakening an org policy is never allowed.",
       "Your settings are unchanged.",
       "Ask an organization admin to change the published policy, then run policy sync."},
      {"locked setting with reason", policy_locked_setting_error("appearance", "uiScale", "1", "audit"),
       "VNT-POLICY-0001",
       "This setting is locked by your organization's policy.",
       "The signed policy locks \"appearance/uiScale\" to \"1\" (audit). Local changes to "
       "locked settings are refused. Silently weakening an org policy is never allowed.",
       "Your settings are unchanged.",
       "Ask an organization admin to change the published policy, then run policy sync."},
      {"provider unreachable", provider_unreachable_error("connection refused"),
       "VNT-PROVIDER-0001",
       "The provider is unreachable.",
       "The API could not be reached: connection refused.",
       "Nothing changed locally; every core git feature keeps working offline.",
       "Check your network, then retry. Cached provider data remains visible with its "
       "freshness date."},
      {"provider auth", provider_auth_failed_error("token revoked"),
       "VNT-PROVIDER-0002",
       "Provider authentication failed.",
       "token revoked",
       "The token was NOT used for anything else and stays in the OS credential store "
       "until you remove it. Local repositories are untouched.",
       "Re-connect the account from Settings \xE2\x86\x92 Provider connections. Your local "
       "work is safe."},
      {"provider rate limited", provider_rate_limited_error(uint64_t{90}),
       "VNT-PROVIDER-0003",
       "The provider rate limit was hit.",
       "The API asked us to wait 90s before the next request.",
       "Nothing changed locally; cached data remains visible.",
       "Wait a moment and retry. Polling is rate-limit aware and will back off "
       "automatically."},
      {"provider not found", provider_not_found_error("no such pull request"),
       "VNT-PROVIDER-0004",
       "The provider resource was not found.",
       "no such pull request",
       "Nothing changed locally.",
       "Check the repository, branch, or pull request reference and retry."},
      {"remote ahead", remote_ahead_error("main", 3),
       "VNT-REMOTE-0411",
       "The remote has commits you do not have locally.",
       "\"main\" is 3 commit(s) behind its upstream; a plain push would be rejected as "
       "non-fast-forward.",
       "Nothing was pushed; the remote is unchanged.",
       "Safe alternatives: 1) Fetch, then rebase your branch onto the upstream and push "
       "again. 2) If you intentionally rewrote history, use Force push with lease from the "
       "preview: it aborts if the remote moved since your last fetch."},
      {"remote ahead rejected", remote_ahead_error("main", 0),
       "VNT-REMOTE-0411",
       "The remote has commits you do not have locally.",
       "The remote rejected the push of \"main\" as non-fast-forward; it has commits you "
       "do not have locally.",
       "Nothing was pushed; the remote is unchanged.",
       "Safe alternatives: 1) Fetch, then rebase your branch onto the upstream and push "
       "again. 2) If you intentionally rewrote history, use Force push with lease from the "
       "preview: it aborts if the remote moved since your last fetch."},
      {"remote moved", remote_moved_error("main"),
       "VNT-REMOTE-0412",
       "The remote moved since this push was planned.",
       "The live tip of \"main\" no longer matches the lease basis recorded when the "
       "operation was simulated.",
       "Nothing was pushed; the remote is unchanged.",
       "Fetch, re-run the preview (it re-verifies the lease against fresh remote state), "
       "then execute the new plan."},
      {"history missing", history_session_missing_error(),
       "VNT-HISTORY-0001",
       "This history session is no longer available.",
       "The requested immutable history snapshot was disposed or is not known to this app "
       "session.",
       "No repository data was changed.",
       "Refresh history to create a new snapshot, then continue from its first page."},
      {"history expired", history_session_expired_error(),
       "VNT-HISTORY-0002",
       "This history session expired.",
       "The immutable history snapshot reached its lifetime or was released to keep local "
       "memory bounded.",
       "No repository data was changed.",
       "Refresh history to create a new snapshot."},
      {"history changed", history_changed_error(),
       "VNT-HISTORY-0003",
       "Repository history changed while this page was loading.",
       "A branch, remote-tracking branch, tag, replacement ref, or HEAD changed after this "
       "immutable history snapshot was created.",
       "No repository data was changed; the previous page remains an accurate view of its "
       "earlier snapshot.",
       "Refresh history before continuing so every page comes from one graph."},
      {"history too large", history_too_large_error(50000),
       "VNT-HISTORY-0004",
       "This repository history is too large for one local graph session.",
       "The all-ref history contains more than the 50000-commit safety bound for an "
       "immutable graph snapshot.",
       "No repository data was changed.",
       "Use a narrower history view, or refresh after reducing the visible ref scope."},
      {"history offset", history_offset_out_of_range_error(400, 250),
       "VNT-HISTORY-0005",
       "That history page is outside this snapshot.",
       "Offset 400 is past the 250 commits captured in this immutable history snapshot.",
       "No repository data was changed.",
       "Use the nextOffset returned by the previous page, or refresh history."},
      {"ai unavailable", ai_unavailable_error(),
       "VNT-AI-0001",
       "Vantorel AI is not available right now.",
       "The Vantorel AI service is not configured for this build or account.",
       "Every deterministic feature keeps working; no repository data was sent.",
       "Sign in and enable Vantorel AI, retry later, or continue with AI disabled."},
      {"ai disabled", ai_disabled_error(),
       "VNT-AI-0002",
       "AI features are disabled on this device.",
       "The administrator setting ai.enabled is off; no AI request is made while it is "
       "off.",
       "All manual Git functionality is unaffected.",
       "Contact your administrator, or keep working. AI is optional everywhere."},
      {"ai prohibited", ai_content_prohibited_error("explain"),
       "VNT-AI-0003",
       "This content class can never be sent to a remote AI provider.",
       "The feature \"explain\" was invoked with class-3 data (untracked files, "
       "configuration, environment files, potential secrets, or credential material). "
       "Class-3 content is prohibited from remote AI in v1. No request was made and "
       "nothing left the device.",
       "The content stayed on this device; zero network calls were made.",
       "Use a class \xE2\x89\xA4" "2 form of the same question (metadata only), or "
       "continue with AI disabled."},
      {"ai provider", ai_provider_not_configured_error("byok-anthropic"),
       "VNT-AI-0004",
       "This AI provider is not configured.",
       "No credentials or endpoint are stored for provider \"byok-anthropic\".",
       "Nothing was sent.",
       "Sign in and enable Vantorel AI in Settings \xE2\x86\x92 AI, or choose None. There "
       "is no silent fallback (\xC2\xA7" "13.8)."},
      {"ai consent", ai_consent_required_error("compose"),
       "VNT-AI-0006",
       "This AI feature needs your consent before sending code-derived content.",
       "\"compose\" would send class-2 data (diffs, snippets, or commit bodies). "
       "Per-feature consent with a data-scope preview is required first (\xC2\xA7" "13.3). "
       "Nothing was sent.",
       "Nothing left the device.",
       "Review the data-scope preview and opt in for this feature, then retry."},
      {"ai feature off", ai_feature_off_error("intents"),
       "VNT-AI-0007",
       "This AI feature is turned off.",
       "\"intents\" sends class-1 repository metadata (branch names, commit subjects, "
       "paths). Its feature setting is off. Nothing was sent.",
       "Nothing left the device.",
       "Enable the feature in Settings \xE2\x86\x92 AI, then retry."},
      {"store", store_error("open app.db: disk I/O error"),
       "VNT-STORE-0001",
       "The local app database failed.",
       "open app.db: disk I/O error",
       "Repositories on disk are unaffected; only app bookkeeping is involved.",
       "Restart the app; if it persists, report the message above."},
      {"data folder in use", data_folder_in_use_error("/d/vantorel", "/d/vantorel/app.db.lock"),
       "VNT-STORE-0002",
       "Vantorel is already running on this data folder.",
       "Another Vantorel back end holds the lock \"/d/vantorel/app.db.lock\" of the data folder "
       "\"/d/vantorel\"; a second one would take the operations the first is running for "
       "interrupted ones and run its own on the same repositories.",
       "Nothing was opened or changed: the running app, its operations and your repositories "
       "are untouched.",
       "Switch to the Vantorel window that is already open, or quit it and start again."},
      {"data folder full", data_folder_full_error("/d/vantorel", "cannot enable WAL: disk I/O error"),
       "VNT-STORE-0003",
       "The disk that holds the app's data is full.",
       "The app could not write to its data folder \"/d/vantorel\": cannot enable WAL: disk I/O "
       "error",
       "Your repositories are untouched, and app.db keeps what it held before this start.",
       "Free some space on the disk that holds \"/d/vantorel\", then start the app again."},
      {"app.db unreadable", app_db_unreadable_error("/d/app.db", true, {"/d/app.backup-v17", "/d/app.backup-v0"}),
       "VNT-STORE-0004",
       "The local app database cannot be read.",
       "\"/d/app.db\" is empty, while its folder still holds the app's data (capsules or "
       "backups); starting with a new, empty database would lose the catalogue, the journal and "
       "every checkpoint without a word.",
       "Nothing was changed: \"/d/app.db\", its backups and the capsule folders stay as they are, "
       "and your repositories are untouched.",
       "Quit the app and copy the newest backup, \"/d/app.backup-v17\", over \"/d/app.db\"; it "
       "holds the app's state before its last migration. Backups kept: \"/d/app.backup-v17\", "
       "\"/d/app.backup-v0\"."},
      {"app.db unreadable without a backup", app_db_unreadable_error("/d/app.db", false, {}),
       "VNT-STORE-0004",
       "The local app database cannot be read.",
       "\"/d/app.db\" is not a SQLite database, while its folder still holds the app's data "
       "(capsules or backups); starting with a new, empty database would lose the catalogue, the "
       "journal and every checkpoint without a word.",
       "Nothing was changed: \"/d/app.db\", its backups and the capsule folders stay as they are, "
       "and your repositories are untouched.",
       "No backup of app.db is kept beside it: restore \"/d/app.db\" from a backup of your own, or "
       "move it aside to start with an empty database (the capsule folders stay on disk but are "
       "no longer listed)."},
  };
  // Arguments reach the texts in different ways, which matters when a row is added.
  // cloud_not_found_error uses its first argument as both summary and cause. cloud_sync_error,
  // provider_auth_failed_error, provider_not_found_error and store_error pass the cause on
  // unchanged, so "queue full" stays without a full stop. cloud_unavailable_error puts the cause
  // after a sentence of its own and closes it, so "timed out" ends as "could not be completed:
  // timed out."
  for (const CatalogueCase& c : cases) {
    // These checks use EXPECT, not ASSERT, so one run reports each wrong text of a row and still
    // goes on to the rows after it.
    EXPECT_EQ(c.error.code, c.code) << c.name;
    // Texts are compared whole, so rewording a message in git-domain means changing its row here
    // in the same step.
    EXPECT_EQ(c.error.summary, c.summary) << c.name;
    EXPECT_EQ(c.error.what_happened, c.what_happened) << c.name;
    EXPECT_EQ(c.error.what_remains_safe, c.what_remains_safe) << c.name;
    // In the "app.db unreadable" row the backups are passed as v17 and then v0. The action calls
    // the first one the newest and then lists both in that same order.
    EXPECT_EQ(c.error.recommended_action, c.recommended_action) << c.name;
    // The three codes whose errors carry a record: the repository already in the catalogue, or the
    // policy decisions that fired. The expected code is tested instead of the returned one, so an
    // error with a wrong code cannot change what is expected of its details.
    const bool carries_records = c.code == "VNT-REPO-DISCOVERY-0002" ||
                                 c.code == "VNT-POLICY-0002" || c.code == "VNT-POLICY-0003";
    // Comparing the two booleans checks both directions: details missing from these three codes
    // fail, and so do details turning up on another error. "blocked without decisions" counts as
    // carrying details, since an empty list is still a value.
    EXPECT_EQ(c.error.details.has_value(), carries_records) << c.name;
  }
}

// Details are held as JSON text, so key order and spacing count in these comparisons.
TEST(ErrorCatalogue, RecordsTravelAsDetails) {
  const Repository repo = sample_repository();
  // Compares with the record's own serialization, so a field added to Repository's JSON needs no
  // change on this line.
  EXPECT_EQ(repository_already_catalogued_error(repo).details, repo.to_json_value().dump());
  // Pins real text as well, because the line above would still pass if the serialization itself
  // went wrong. Keys come out in alphabetical order, and "archived" and "defaultBackend" show
  // defaults that sample_repository does not set. The prefix stops after "id", so a new key that
  // sorts later does not matter, while one that sorts earlier breaks it.
  EXPECT_TRUE(repository_already_catalogued_error(repo).details->starts_with(
      R"({"archived":false,"defaultBackend":"native","displayName":"web","id":"repo-7",)"));

  // Inside each object the keys are alphabetical, while the array keeps the order of the decisions
  // passed in. Enum values appear as lower-case words, with a hyphen in "approval-required". The
  // first object has no "precedenceNote" at all, because a decision without a note leaves the key
  // out instead of writing null.
  const std::string decisions =
      R"([{"description":"D1","effect":"blocking","policyId":"p1","policyName":"P1",)"
      R"("ruleId":"R1","scope":"organization","source":"org"},)"
      R"({"description":"D2","effect":"approval-required","policyId":"p2","policyName":"P2",)"
      R"("precedenceNote":"overrides P1","ruleId":"R2","scope":"repository","source":"local"}])";
  // The same string is expected of both errors, so the details do not depend on which constructor
  // was called; a reader tells the decisions apart by their "effect".
  EXPECT_EQ(policy_blocked_error(two_decisions()).details, decisions);
  EXPECT_EQ(policy_approval_required_error(two_decisions()).details, decisions);
  // An empty list becomes an empty array, not absent details, so code that reads this error's
  // details can parse them without a special case.
  EXPECT_EQ(policy_blocked_error({}).details, "[]");
}

// A cause that already ends its sentence gets no second full stop.
TEST(ErrorCatalogue, CausesEndInOneFullStop) {
  // Only the what-happened text is compared, since that is where the cause ends up; the table
  // above already covers the other texts of these constructors.
  struct Case {
    const char* name;
    VntError error;
    std::string what_happened;
  } cases[] = {
      {"cloud", cloud_unavailable_error("the service is unavailable."),
       "The request to the cloud service could not be completed: the service is unavailable."},
      {"provider", provider_unreachable_error("Is the host up?"),
       "The API could not be reached: Is the host up?"},
      {"folder", folder_refused_error("/x", "it is the root folder."),
       "\"/x\" was rejected: it is the root folder."},
      {"unreadable", folder_unreadable_error("/x", "cut short\u2026"),
       "\"/x\" could not be read: cut short\u2026"},
      {"share", share_path_rejected_error("a.txt", "the name is reserved."),
       "\"a.txt\" was rejected: the name is reserved."},
  };
  // A question mark and an ellipsis close a sentence just as a full stop does: "Is the host up?"
  // and "cut short…" get nothing added. The opposite case is in the table above, where "connection
  // refused" gains its full stop.
  for (const Case& c : cases) EXPECT_EQ(c.error.what_happened, c.what_happened) << c.name;
}

}  // namespace
}  // namespace vnt

namespace vnt {
namespace {

// Git's own words for a repository it refuses, as its standard error gives them, and the
// error each becomes: the cause in the what-happened text, the fix that cause calls for.
TEST(RefusedRepository, GitsReasonsBecomeTheirOwnErrors) {
  // The text fields hold fragments to search for, not whole messages, so the wording around them
  // may change without touching the rows.
  struct Case {
    const char* name;
    std::string git_text;
    // No value means that the text is not about a refused repository and no error may come back.
    // The two fragments of such a row are left empty and are not looked at.
    std::optional<std::string> code;
    std::string in_what_happened;
    std::string in_action;
  };
  // Three causes share the code VNT-REPO-DISCOVERY-0007 and differ in the fix: a Git that knows
  // the extension, the core.repositoryformatversion setting, or a newer Git. Git lists extension
  // names one to a line after a tab, and the message joins them, so foo and bar become "foo, bar".
  // The fourth row puts words of our own before "fatal:", so the phrase has to be recognised in
  // the middle of a line as well as at its start.
  const Case cases[] = {
      {"unknown extension", "fatal: unknown repository extension found:\n\tfoo\n\tbar\n",
       "VNT-REPO-DISCOVERY-0007", "the repository extension foo, bar, which this Git does not know",
       "a Git that knows this format"},
      {"v1-only extension at version 0",
       "fatal: repo version is 0, but v1-only extension found:\n\tobjectformat\n",
       "VNT-REPO-DISCOVERY-0007", "extension objectformat", "core.repositoryformatversion"},
      {"newer format version", "fatal: Expected git repo version <= 1, found 2\n",
       "VNT-REPO-DISCOVERY-0007", "Expected git repo version <= 1, found 2", "newer Git"},
      {"after a text of ours", "git config -z --list failed with exit code 128: fatal: unknown "
                               "repository extension found:\n\tfoo",
       "VNT-REPO-DISCOVERY-0007", "extension foo", "a Git that knows this format"},
      {"dubious ownership",
       "fatal: detected dubious ownership in repository at '/srv/r'\nTo add an exception for "
       "this directory, call:\n\n\tgit config --global --add safe.directory /srv/r\n",
       "VNT-REPO-DISCOVERY-0008", "\"/srv/r\" is owned by another user",
       "then retry: git config --global --add safe.directory /srv/r"},
      {"any other failure", "fatal: not a git repository (or any of the parent directories)",
       std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    // The first argument is the command to name in the message; it does not decide which error is
    // chosen.
    const auto error = repository_refused_error("git status", c.git_text);
    // ASSERT here, because the checks below dereference both the error and the expected code, and
    // one of them would be empty on a mismatch. A failure therefore ends the test and skips the
    // remaining rows.
    ASSERT_EQ(error.has_value(), c.code.has_value()) << c.name;
    // The row with an ordinary failure is finished once no error came back.
    if (!error) continue;
    EXPECT_EQ(error->code, *c.code) << c.name;
    // The predicate has to accept both codes, 0007 and 0008; a new kind of refusal needs adding
    // there too.
    EXPECT_TRUE(is_repository_refused_error(*error)) << c.name;
    EXPECT_NE(error->what_happened.find("`git status`"), std::string::npos) << c.name;
    // The full message is printed on failure, since a missing fragment alone would not show what
    // was written in its place.
    EXPECT_NE(error->what_happened.find(c.in_what_happened), std::string::npos)
        << c.name << ": " << error->what_happened;
    // For dubious ownership the fragment is the complete safe.directory command with the path, so
    // the user can copy it from the action as it stands.
    EXPECT_NE(error->recommended_action.find(c.in_action), std::string::npos)
        << c.name << ": " << error->recommended_action;
    // A failed Git run that says so becomes the same error.
    EXPECT_EQ(git_command_failed_error("git status", 128, c.git_text), *error) << c.name;
  }
}

}  // namespace
}  // namespace vnt
