// The share command methods of a started core: the emergency stops' two facts (an
// organization named, someone signed in) before any other check and only for the changes
// that do nothing but stop, the source authority's catalogue check, and the tree reads on a
// resolved repository. Against the fake cloud on 127.0.0.1 over HTTPS with a real app.db,
// and real repositories for the walks.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "share_service_fixture.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/app-core/share_commands.h"
#include "vantorel/app-core/sharing.h"
#include "vantorel/repo-discovery/repo-discovery.h"
#include "vantorel/share-engine/share-engine.h"

namespace vnt::core::testing {
namespace {

using fakes::cloud_json;

// Blank in Unicode's sense: a tab, a no-break space and an ideographic space around spaces.
const std::string kBlank = " \t\u00a0 \u3000";
// Outcome texts here have the form code, colon, what happened. This is the one an emergency stop
// gives for a blank organization id, whether or not someone is signed in.
const std::string kStopText =
    "VNT-OPERATION-0002: an emergency stop names the organization that owns the share";
// What the client itself says about kBlank. That string is eight bytes in UTF-8 (1 + 1 + 2 + 1 +
// 3), so it passes a length check of 1 to 128 and fails on its characters. Getting this text
// instead of kStopText shows that the emergency stop check stood aside.
const std::string kOrgCharacters =
    "VNT-OPERATION-0002: the organization id may contain only letters, digits, hyphen, and "
    "underscore";

// The parts of a grant change, action first so that a plain stop is written {kPause}. The end has
// two layers: outer empty leaves it out of the change, outer set with an empty inner removes it,
// and both set gives a new end.
struct GrantChange {
  std::optional<share::ShareGrantAction> action;
  std::optional<share::ShareGrantRole> role;
  std::optional<std::optional<std::string>> expires_at;
};
share::ShareGrantUpdate grant_update(GrantChange change, std::optional<std::string> preview) {
  share::ShareGrantUpdate request;
  request.request_id = "r1";
  request.grant_id = "g1";
  // The request's change takes role, end, action, while GrantChange has the action first. The
  // initialiser is positional, so the reordering has to happen here.
  request.change = {change.role, change.expires_at, change.action};
  request.mutation_preview_id = std::move(preview);
  return request;
}

// The request id is fixed; an empty preview stands for a request that carries no earlier preview.
share::ShareSettingsUpdate settings_update(share::ShareSettingsChange change,
                                           std::optional<std::string> preview) {
  return {"r1", std::move(change), std::move(preview)};
}

constexpr auto kPause = share::ShareGrantAction::Pause;
constexpr auto kRevoke = share::ShareGrantAction::Revoke;
constexpr auto kResume = share::ShareGrantAction::Resume;
constexpr auto kSettingsPause = share::ShareSettingsAction::Pause;

// One call of a share command for an organization id; its outcome as `outcome` writes it.
struct Call {
  std::string name;
  // The organization is a parameter so that one table entry can be run with a blank id, an empty
  // one and a real one.
  std::function<std::string(const AppCore&, std::string_view org)> run;
};

// Every emergency stop, previews carrying an earlier preview and applies none, so that the
// client would refuse each of them if the precondition let it through.
std::vector<Call> emergency_stops() {
  // The lambdas that use this capture it by copy, because they are returned in the vector and run
  // after this local is gone.
  const std::string earlier = "p-earlier";
  return {
      {"share_preview_delete",
       [=](const AppCore& c, std::string_view org) {
         return outcome(c.share_commands().share_preview_delete(org, "s1", {"r1", earlier, false}));
       }},
      {"share_delete",
       [](const AppCore& c, std::string_view org) {
         return outcome(c.share_commands().share_delete(org, "s1", {"r1", std::nullopt, true}));
       }},
      {"share_preview_revoke",
       [=](const AppCore& c, std::string_view org) {
         return outcome(
             c.share_commands().share_preview_revoke(org, "s1", confirmation<share::ShareRevokeRequest>(earlier)));
       }},
      {"share_revoke",
       [](const AppCore& c, std::string_view org) {
         return outcome(
             c.share_commands().share_revoke(org, "s1", confirmation<share::ShareRevokeRequest>(std::nullopt)));
       }},
      {"share_preview_branch_remove",
       [=](const AppCore& c, std::string_view org) {
         return outcome(c.share_commands().share_preview_branch_remove(
             org, "s1", "b/1", confirmation<share::ShareBranchRemoveRequest>(earlier)));
       }},
      {"share_branch_remove",
       [](const AppCore& c, std::string_view org) {
         return outcome(c.share_commands().share_branch_remove(
             org, "s1", "b/1", confirmation<share::ShareBranchRemoveRequest>(std::nullopt)));
       }},
      {"share_preview_grant_update pause",
       [=](const AppCore& c, std::string_view org) {
         // Only the action is set; role and end stay empty. That makes this a change that does
         // nothing but stop, and adding either would take it out of this list.
         return outcome(c.share_commands().share_preview_grant_update(org, "s1", grant_update({kPause}, earlier)));
       }},
      {"share_grant_update revoke",
       [](const AppCore& c, std::string_view org) {
         return outcome(c.share_commands().share_grant_update(org, "s1", grant_update({kRevoke}, std::nullopt)));
       }},
      {"share_preview_settings pause",
       [=](const AppCore& c, std::string_view org) {
         // The designated initialiser leaves the other settings fields at their defaults, so the
         // pause is the whole change.
         return outcome(c.share_commands().share_preview_settings(
             org, "s1", settings_update({.action = kSettingsPause}, earlier)));
       }},
      {"share_update_settings pause",
       [](const AppCore& c, std::string_view org) {
         return outcome(c.share_commands().share_update_settings(
             org, "s1", settings_update({.action = kSettingsPause}, std::nullopt)));
       }},
  };
}

using ShareCommandsTest = ShareServiceTest;

// Runs the ten stops three times: blank organization while signed in, named organization while
// signed out, then blank while signed out. The first and third must give the same text, which
// fixes the order of the two facts: organization first, sign-in second.
TEST_F(ShareCommandsTest, EmergencyStopsNeedAnOrganizationAndASignInBeforeAnyOtherCheck) {
  for (const Call& stop : emergency_stops())
    EXPECT_EQ(stop.run(*core_, kBlank), kStopText) << stop.name;

  // Signs out under the running core by removing the cached profile that the fixture seeded. The
  // session token stays in the secret store, so the missing profile alone is enough for the
  // sign-in refusal.
  exec("DELETE FROM settings WHERE group_id = 'cloud' AND key = 'profile'");
  const std::string signed_out = "VNT-CLOUD-0401: " + cloud_sign_in_required_error().what_happened;
  for (const Call& stop : emergency_stops())
    EXPECT_EQ(stop.run(*core_, "o1"), signed_out) << stop.name;
  // The blank organization is told first, signed in or not.
  for (const Call& stop : emergency_stops())
    EXPECT_EQ(stop.run(*core_, kBlank), kStopText) << stop.name;
  // None of the thirty calls reached the fake cloud; each refusal was made locally.
  EXPECT_TRUE(sent().empty());
}

// Each case either adds something to a stop or is no stop at all. Run with a blank organization,
// each must get the client's own message about the id. Previews carry no preview id and applies
// carry p1, the reverse of the stops above, so the organization id is what is left to refuse.
TEST_F(ShareCommandsTest, AChangeThatDoesMoreThanStopIsLeftToTheClient) {
  const std::string p1 = "p1";
  const std::vector<Call> changes = {
      {"grant resume",
       [](const AppCore& c, std::string_view org) {
         return outcome(c.share_commands().share_preview_grant_update(org, "s1", grant_update({kResume}, {})));
       }},
      {"grant revoke with a role",
       [](const AppCore& c, std::string_view org) {
         // A revoke alone would be an emergency stop; the role beside it is what makes this an
         // ordinary change.
         return outcome(c.share_commands().share_preview_grant_update(
             org, "s1", grant_update({kRevoke, share::ShareGrantRole::Read}, {})));
       }},
      {"grant pause that removes the end",
       [](const AppCore& c, std::string_view org) {
         // The third value is an engaged outer optional holding an empty one, meaning "remove the
         // end". Writing {} there would leave the outer one empty, and the case would turn into a
         // plain pause.
         return outcome(c.share_commands().share_preview_grant_update(
             org, "s1", grant_update({kPause, {}, std::optional<std::string>()}, {})));
       }},
      {"grant pause with a new end, applied",
       [=](const AppCore& c, std::string_view org) {
         // Pausing and setting a new end at once counts as more than a stop on the apply path too,
         // not just for previews.
         return outcome(c.share_commands().share_grant_update(
             org, "s1",
             grant_update({kPause, {}, std::optional<std::string>("2027-01-01T00:00:00Z")}, p1)));
       }},
      {"grant role alone",
       [](const AppCore& c, std::string_view org) {
         // The first {} is an absent action: a change without any action is no stop either.
         return outcome(c.share_commands().share_preview_grant_update(
             org, "s1", grant_update({{}, share::ShareGrantRole::Write}, {})));
       }},
      {"settings pause with a name",
       [](const AppCore& c, std::string_view org) {
         // The new name is what keeps this pause from being treated as an emergency stop.
         return outcome(c.share_commands().share_preview_settings(
             org, "s1", settings_update({.name = "New", .action = kSettingsPause}, {})));
       }},
      {"settings rebind",
       [](const AppCore& c, std::string_view org) {
         return outcome(c.share_commands().share_preview_settings(
             org, "s1",
             settings_update({.action = share::ShareSettingsAction::RebindAuthority,
                              .source_authority_evidence_id = "ev1"},
                             {})));
       }},
      {"settings resume, applied",
       [=](const AppCore& c, std::string_view org) {
         return outcome(c.share_commands().share_update_settings(
             org, "s1", settings_update({.action = share::ShareSettingsAction::Resume}, p1)));
       }},
      {"sync",
       [](const AppCore& c, std::string_view org) {
         // This goes straight to the client with no share command in front, so it shows the
         // wording the other cases are expected to pass through unchanged.
         return outcome(
             c.share_client().preview_sync(org, "s1", confirmation<share::ShareSyncRequest>({})));
       }},
  };
  for (const Call& change : changes)
    EXPECT_EQ(change.run(*core_, kBlank), kOrgCharacters) << change.name;
  // Uses the last entry, the direct client call, so that entry has to stay at the end of the list.
  // An empty id fails on its length, before its characters are looked at; kBlank is long enough to
  // get past that.
  EXPECT_EQ(changes.back().run(*core_, ""),
            "VNT-OPERATION-0002: the organization id must be between 1 and 128 characters");
  EXPECT_TRUE(sent().empty());
}

// Sends the same start request three times with different fields: an unknown repository, an
// unknown repository with a foreign account, and a catalogued repository with the signed-in
// account. Only the last may reach the cloud.
TEST_F(ShareCommandsTest, ASourceAuthorityAttemptStartsOnlyForACataloguedRepository) {
  share::ShareSourceAuthorityStart start{"acct-1",
                                         "o1",
                                         "repo-9",
                                         "pc1",
                                         "12345",
                                         "https://github.com",
                                         std::string(64, 'a'),
                                         share::ShareCreateMode::PrBridge,
                                         "r1"};
  // The fixture catalogues repo-1 alone, so repo-9 is unknown here.
  EXPECT_EQ(outcome(core_->share_commands().share_source_authority_start(start)),
            "VNT-REPO-DISCOVERY-0001: " + repository_not_catalogued_error("repo-9").what_happened);
  // The catalogue comes before the account: a stranger's request for an unknown repository
  // is told the repository.
  start.account_id = "acct-2";
  // The code VNT-REPO-DISCOVERY-0001 is 23 characters long, so this compares the code and leaves
  // the wording to the check above.
  EXPECT_EQ(outcome(core_->share_commands().share_source_authority_start(start)).substr(0, 23),
            "VNT-REPO-DISCOVERY-0001");
  EXPECT_TRUE(sent().empty());

  // One canned answer for one request. It is set up after the refused calls, and the request count
  // below proves that they did not use it.
  server_.serve_once(
      "POST", "/v1/organizations/{orgId}/source-authority-attempts/{provider}",
      cloud_json(200, R"({"attempt":{"attemptId":"at1","orgId":"o1","provider":"github",)"
                      R"("instanceOrigin":"https://github.com","providerRepositoryId":"12345",)"
                      R"("state":"pending","usable":false,"createdAt":"2026-01-01T00:00:00Z",)"
                      R"("expiresAt":"2026-01-01T00:10:00Z","completedAt":null}})"));
  ::vnt::testing::GitRepo repo;
  // The core was started with an empty Git resolution, so the repository is opened with a Git
  // program named here and its record is written straight into the core's store.
  auto opened = discovery::open::open_repository_folder("/usr/bin/git", repo.root());
  ASSERT_OK(opened);
  ASSERT_TRUE(discovery::catalogue::insert_repository(core_->store(), *opened));
  start.account_id = "acct-1";
  // The id comes from opening the repository, so it is known only now; until here the request
  // named repo-9.
  start.repository_id = opened->repository.id;
  auto started = core_->share_commands().share_source_authority_start(start);
  ASSERT_TRUE(started) << outcome(started);
  EXPECT_EQ(started->attempt_id, "at1");
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].target, "/v1/organizations/o1/source-authority-attempts/github");
}

// -- The tree reads ------------------------------------------------------------------------

class ShareCommandsTreeTest : public AppCoreTest {
 protected:
  // Builds a repository with two top-level folders, docs and src, so that a page of one entry
  // leaves exactly one more to fetch.
  void SetUp() override {
    repo_.commit("first", "src/main.c", "int main;\n");
    repo_.commit("second", "docs/a.md", "a\n");
    // Writes the remote-tracking ref by hand, which gives the review snapshot an origin/main to
    // read without any remote or fetch.
    repo_.git({"update-ref", "refs/remotes/origin/main", "HEAD"});
    // Taken after both commits, so the walks see docs/a.md as well as src/main.c.
    commit_ = repo_.head();
    start(system_git("/usr/bin/git"));
    auto added = core_->repositories().catalogue_add(repo_.root().string());
    ASSERT_OK(added);
    id_ = added->id;
  }

  // Asks for one entry a page. Without a cursor the listing starts at docs; with the cursor of
  // that page it goes on to src. The request id is the name a later cancel uses.
  share::ShareTreeRequest page(std::string request_id, std::optional<std::string> cursor = {}) {
    return {commit_, std::nullopt, std::move(cursor), 1, std::move(request_id), {}};
  }

  ::vnt::testing::GitRepo repo_;
  std::string commit_;
  std::string id_;
};

// The organization is passed but not checked by these reads: an empty one, which the client
// refuses elsewhere, works here. What counts is whether the repository id is in the catalogue.
TEST_F(ShareCommandsTreeTest, TheWalksReadTheResolvedRepositoryWhateverTheOrganization) {
  auto first = core_->share_commands().share_tree_children("", id_, page("q1"));
  ASSERT_OK(first);
  auto again = core_->share_commands().share_tree_children("o1", id_, page("q2"));
  ASSERT_OK(again);
  EXPECT_EQ(first->entries, again->entries);
  ASSERT_EQ(first->entries.size(), 1u);
  EXPECT_EQ(first->entries[0].path, "docs");
  // The folder src is still to come, so a full page of one must hand out a cursor.
  ASSERT_TRUE(first->next_cursor);

  // The capitals are deliberate: MAIN has to find src/main.c, so the search ignores case.
  const share::ShareTreeSearchRequest search{commit_, "MAIN", std::nullopt, {}};
  auto found = core_->share_commands().share_tree_search("", id_, search);
  ASSERT_OK(found);
  ASSERT_EQ(found->entries.size(), 1u);
  EXPECT_EQ(found->entries[0].path, "src/main.c");
  const share::ShareManifestRequest manifest{commit_, {{"src", ShareRuleKind::Include, true}}, {}};
  auto previewed = core_->share_commands().share_preview_manifest("o1", id_, manifest);
  ASSERT_OK(previewed);
  // The one rule includes src, so docs/a.md must not appear among the sampled paths.
  EXPECT_EQ(previewed->sampled_paths, (std::vector<std::string>{"src/main.c"}));
  auto snapshot = core_->share_commands().share_source_review_snapshot("", id_, "origin", "main");
  ASSERT_OK(snapshot);
  // The snapshot is read through the remote-tracking ref made in SetUp but names the branch as it
  // is called on the remote, under refs/heads.
  EXPECT_EQ(snapshot->source_branch, "refs/heads/main");
  EXPECT_EQ(snapshot->source_oid, commit_);

  const std::string unknown =
      "VNT-REPO-DISCOVERY-0001: " + repository_not_catalogued_error("repo-9").what_happened;
  // All four reads refuse an uncatalogued repository with the same text, even though the rest of
  // each request is valid.
  EXPECT_EQ(outcome(core_->share_commands().share_tree_children("o1", "repo-9", page("q3"))), unknown);
  EXPECT_EQ(outcome(core_->share_commands().share_tree_search("o1", "repo-9", search)), unknown);
  EXPECT_EQ(outcome(core_->share_commands().share_preview_manifest("o1", "repo-9", manifest)), unknown);
  EXPECT_EQ(outcome(core_->share_commands().share_source_review_snapshot("o1", "repo-9", "origin", "main")), unknown);
}

// Opens two listings that differ only in their request id, cancels one and continues both. The
// cancelled one must refuse its cursor while the other serves its second page.
TEST_F(ShareCommandsTreeTest, ACancelEndsTheListingsOfItsRequestIdAndNothingElse) {
  auto kept = core_->share_commands().share_tree_children("o1", id_, page("keep"));
  auto dropped = core_->share_commands().share_tree_children("o1", id_, page("drop"));
  ASSERT_OK(kept);
  ASSERT_OK(dropped);
  // An id without a listing, and below a second cancel of the same id, must do nothing: no
  // failure, and no effect on the listing called keep.
  core_->share_commands().share_tree_cancel("nobody");
  core_->share_commands().share_tree_cancel("drop");
  core_->share_commands().share_tree_cancel("drop");
  EXPECT_EQ(outcome(core_->share_commands().share_tree_children("o1", id_, page("drop", dropped->next_cursor))),
            "VNT-OPERATION-0002: this folder listing has moved on or expired; reopen the folder "
            "to list it again");
  auto next = core_->share_commands().share_tree_children("o1", id_, page("keep", kept->next_cursor));
  ASSERT_OK(next);
  ASSERT_EQ(next->entries.size(), 1u);
  // The first page held docs, so the surviving cursor continues exactly where that page stopped.
  EXPECT_EQ(next->entries[0].path, "src");
}

}  // namespace
}  // namespace vnt::core::testing
