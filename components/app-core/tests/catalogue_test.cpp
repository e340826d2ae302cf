/*
 * The tests run the repository catalogue inside a started AppCore against real Git repositories,
 * then read the stored entries back to compare what a call answered with what was kept. The core
 * must be started before the helpers are used, because they reach the catalogue and the store
 * through core_. Entries begin with add; learn_about_origin then plants remote state directly in
 * the store, so that a later refresh, listing or recorded operation can be seen to keep, replace
 * or ignore it. The submodule tests build on the same helpers with a parent already in the
 * catalogue.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app_core_fixture.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::vnt::testing::GitRepo;
using testing::AppCoreTest;
using testing::outcome;

class CatalogueTest : public AppCoreTest {
 protected:
  AppCore& start_with_git() { return start(system_git("/usr/bin/git")); }

  // A repository with an "origin" remote, added to the catalogue.
  Repository add(const GitRepo& repo) {
    // A failure is recorded with EXPECT, since GoogleTest's ASSERT macros cannot be used in a
    // function that returns a value; the caller then goes on with an empty Repository.
    auto added = core_->repositories().catalogue_add(repo.root().string());
    EXPECT_EQ(outcome(added), "ok");
    return added ? *added : Repository{};
  }

  // An entry can be absent without an error, so two layers are opened: the outcome, then the
  // optional. An unknown id gives a default Repository and no failure here, which leaves the
  // caller's comparison to expose it.
  Repository stored(const std::string& id) {
    auto entry = discovery::catalogue::get_repository(core_->store(), id);
    EXPECT_EQ(outcome(entry), "ok");
    return entry && *entry ? **entry : Repository{};
  }

  // What a test of origin would have taught the catalogue.
  void learn_about_origin(const std::string& id) {
    RemoteAccessCheck check{"origin", true, RemoteAccessStatus::Ok, "ok", "trunk"};
    ASSERT_EQ(outcome(discovery::catalogue::merge_remotes(
                  core_->store(), id,
                  [&](const std::vector<RemoteInfo>& remotes) {
                    std::vector<RemoteInfo> out = remotes;
                    // The check is applied to a copy of the stored remotes, and at(0) throws if
                    // there are none, so origin must exist in the repository before add is called.
                    out.at(0).apply_access_check(check);
                    return std::optional(out);
                  })),
              "ok");
  }

  OperationRecord remote_operation(OperationType type, OperationStatus status,
                                   std::string remote, std::string stderr_text = "") {
    OperationRecord record;
    record.id = "op-1";
    record.type = type;
    record.status = status;
    record.input_parameters["remote"] = std::move(remote);
    if (!stderr_text.empty()) {
      CommandRecord command;
      command.stderr_summary = std::move(stderr_text);
      record.command_records.push_back(command);
      record.command_records.push_back(CommandRecord{});  // a later blank summary is skipped
    }
    return record;
  }

  GitRepo repo_;
};

TEST_F(CatalogueTest, AddingTwiceNamesTheFirstEntryAndRemovingTwiceSucceeds) {
  start_with_git();
  repo_.git({"remote", "add", "origin", "https://example.invalid/r.git"});
  const Repository first = add(repo_);
  EXPECT_EQ(first.remotes.size(), 1u);

  auto again = core_->repositories().catalogue_add(repo_.root().string());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, "VNT-REPO-DISCOVERY-0002");
  ASSERT_TRUE(again.error().details);
  EXPECT_THAT(*again.error().details, HasSubstr(first.id));

  auto removed = core_->repositories().catalogue_remove(first.id);
  ASSERT_EQ(outcome(removed), "ok");
  // The value tells whether an entry was there to remove: true the first time, false the second,
  // with success both times.
  EXPECT_TRUE(*removed);
  auto twice = core_->repositories().catalogue_remove(first.id);
  ASSERT_EQ(outcome(twice), "ok");
  EXPECT_FALSE(*twice);
}

TEST_F(CatalogueTest, WithoutGitTheListIsAsStoredAndAddingNeedsGit) {
  start();
  auto listed = core_->repositories().catalogue_list();
  ASSERT_EQ(outcome(listed), "ok");
  EXPECT_TRUE(listed->empty());
  EXPECT_EQ(core_->repositories().catalogue_add(repo_.root().string()).error().code, "VNT-GIT-RUNTIME-0001");
}

// A remote keeps what was learned about it while its name and URLs stay; a listing that
// fails (the folder is gone) changes nothing at all.
TEST_F(CatalogueTest, LearnedStateLastsAsLongAsTheRemoteAndSurvivesAFailedListing) {
  start_with_git();
  repo_.git({"remote", "add", "origin", "https://example.invalid/r.git"});
  const std::string id = add(repo_).id;
  learn_about_origin(id);

  // Unchanged: the refresh writes nothing (a write would be refused here).
  exec("CREATE TRIGGER frozen BEFORE UPDATE ON repositories "
       "BEGIN SELECT RAISE(ABORT, 'written'); END;");
  auto same = core_->repositories().refresh_catalogue_remotes(id);
  ASSERT_EQ(outcome(same), "ok");
  // "trunk" does not come from Git's listing. Only learn_about_origin planted it, so finding it
  // here shows that the refresh kept the remote's state and did not rebuild it.
  EXPECT_EQ(same->remotes.at(0).default_branch, "trunk");
  EXPECT_EQ(same->remotes.at(0).auth_state, RemoteAuthState::Ok);
  exec("DROP TRIGGER frozen;");

  // Another push URL is another remote: it starts again from the listing.
  repo_.git({"remote", "set-url", "--push", "origin", "https://example.invalid/push.git"});
  // set-url --push leaves the fetch URL as it was, so one changed URL is enough to drop the
  // branch, the credential state and the last access together.
  auto changed = core_->repositories().refresh_catalogue_remotes(id);
  ASSERT_EQ(outcome(changed), "ok");
  const RemoteInfo& fresh = changed->remotes.at(0);
  EXPECT_EQ(fresh.push_url_redacted, "https://example.invalid/push.git");
  EXPECT_FALSE(fresh.default_branch);
  EXPECT_EQ(fresh.auth_state, RemoteAuthState::Untested);
  EXPECT_FALSE(fresh.last_access);

  // The refresh above cleared the learned state, so it is planted again; otherwise the failed
  // listing would have nothing to lose.
  learn_about_origin(id);
  const Repository before = stored(id);
  fs::remove_all(repo_.root());
  auto listed = core_->repositories().catalogue_list();
  ASSERT_EQ(outcome(listed), "ok");
  ASSERT_EQ(listed->size(), 1u);
  // The catalogue still answers the entry although its folder is gone, and the next line checks
  // that the stored copy did not change either.
  EXPECT_EQ(listed->at(0), before);
  EXPECT_EQ(stored(id), before);
}

TEST_F(CatalogueTest, AnOperationTeachesOnlyWhatItsFailureShows) {
  start_with_git();
  repo_.git({"remote", "add", "origin", "https://example.invalid/r.git"});
  const std::string id = add(repo_).id;
  learn_about_origin(id);  // reachable, auth ok, default branch "trunk"

  // auth and reachable are compared only when writes is true; otherwise the whole entry must equal
  // the one read before.
  struct Case {
    const char* name;
    OperationRecord operation;
    bool writes;
    RemoteAuthState auth;
    bool reachable;
  };
  // The cases share one entry and run in order, each starting from what the previous one left. The
  // credential state goes Ok, Missing, Expired, and the network failure must then still show
  // Expired; placed before the expired token, it would have to show Missing. A rolled back fetch
  // teaches as much as a failed pull.
  const std::vector<Case> cases = {
      {"a succeeded push",
       remote_operation(OperationType::Push, OperationStatus::Succeeded, "origin"), true,
       RemoteAuthState::Ok, true},
      {"credentials required",
       remote_operation(OperationType::Pull, OperationStatus::Failed, "origin",
                        "fatal: could not read Username for 'https://example.invalid'"),
       true, RemoteAuthState::Missing, false},
      {"credentials expired",
       remote_operation(OperationType::Fetch, OperationStatus::RolledBack, "origin",
                        "remote: token expired"),
       true, RemoteAuthState::Expired, false},
      {"a network failure keeps the credential state",
       remote_operation(OperationType::ForcePush, OperationStatus::Failed, "origin",
                        "fatal: unable to access: Could not resolve host: example.invalid"),
       true, RemoteAuthState::Expired, false},
      {"an unknown failure", remote_operation(OperationType::Push, OperationStatus::Failed,
                                              "origin", "error: something else"),
       false, RemoteAuthState::Expired, false},
      {"not a remote operation",
       remote_operation(OperationType::Merge, OperationStatus::Succeeded, "origin"), false,
       RemoteAuthState::Expired, false},
      {"a blank remote", remote_operation(OperationType::Push, OperationStatus::Succeeded, "  "),
       false, RemoteAuthState::Expired, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Repository before = stored(id);
    ASSERT_EQ(outcome(core_->repositories().record_remote_access(id, c.operation)), "ok");
    const Repository after = stored(id);
    if (!c.writes) {
      EXPECT_EQ(after, before);
      continue;
    }
    const RemoteInfo& origin = after.remotes.at(0);
    EXPECT_EQ(origin.auth_state, c.auth);
    EXPECT_EQ(origin.is_reachable, c.reachable);
    EXPECT_EQ(origin.default_branch, "trunk");
    ASSERT_TRUE(origin.last_access);
    if (c.reachable) {
      EXPECT_EQ(origin.last_access->message, "The remote accepted the Git operation.");
    }
  }
}

// Writers of one row each re-read it under the lock: none undoes another's change.
TEST_F(CatalogueTest, ConcurrentWritersOfOneEntryKeepEachOthersChanges) {
  start_with_git();
  repo_.git({"remote", "add", "origin", "https://example.invalid/r.git"});
  const std::string id = add(repo_).id;
  const OperationRecord pushed =
      remote_operation(OperationType::Push, OperationStatus::Succeeded, "origin");

  std::thread lister([&] {
    for (int i = 0; i < 20; ++i) EXPECT_EQ(outcome(core_->repositories().catalogue_list()), "ok");
  });
  std::thread monitor([&] {
    for (int i = 0; i < 20; ++i) {
      // The last pass has i = 19, and 19 % 2 is 1, so monitoring must end enabled whatever the
      // interleaving. A stale row written by another thread could leave it false.
      EXPECT_EQ(outcome(discovery::catalogue::set_monitoring_enabled(core_->store(), id,
                                                                     i % 2 == 1)),
                "ok");
    }
  });
  ASSERT_EQ(outcome(core_->repositories().record_remote_access(id, pushed)), "ok");
  lister.join();
  monitor.join();

  // Read after both joins, when no writer is left. The enabled flag comes from one writer and
  // last_access from another, so losing either one shows that a row was overwritten.
  const Repository after = stored(id);
  EXPECT_TRUE(after.monitoring_enabled);
  ASSERT_TRUE(after.remotes.at(0).last_access);
  EXPECT_EQ(after.remotes.at(0).auth_state, RemoteAuthState::Ok);
}

// SetUp catalogues a parent whose submodule is declared, committed and checked out, which is the
// state open needs to succeed.
class SubmoduleCatalogueTest : public CatalogueTest {
 protected:
  void SetUp() override {
    start_with_git();
    library_.commit("lib", "lib.txt", "lib\n");
    repo_.commit("base", "a.txt", "a\n");
    // Git blocks the file protocol for submodule clones by default, hence the setting, which -c
    // limits to this one command. The library already has a commit, so there is something to check
    // out.
    repo_.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q",
               library_.root().string(), "libs/core"});
    repo_.git({"commit", "-q", "-m", "add submodule"});
    parent_id_ = add(repo_).id;
  }

  Result<Repository> open(std::string_view path) {
    return core_->repositories().catalogue_open_submodule(path, parent_id_);
  }

  GitRepo library_;
  std::string parent_id_;
};

TEST_F(SubmoduleCatalogueTest, PathsAreConfinedAndMustBeDeclaredAndInitialised) {
  // "libs/../../x" goes one step down and two up, so it leaves the parent. "./libs/core" does stay
  // inside, yet it is not spelled like the declared path, so it passes the first check and fails
  // the second.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"../other", "submodule path must stay inside its parent repository"},
      {"C:\\other", "submodule path must stay inside its parent repository"},
      {"\\other", "submodule path must stay inside its parent repository"},
      {"/abs", "submodule path must stay inside its parent repository"},
      {"libs/../../x", "submodule path must stay inside its parent repository"},
      {"./libs/core", "the path is not a declared submodule of this repository"},
  };
  for (const auto& [path, text] : cases) {
    SCOPED_TRACE(path);
    auto opened = open(path);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, "VNT-OPERATION-0002");
    EXPECT_THAT(opened.error().what_happened, HasSubstr(text));
  }
  EXPECT_EQ(core_->repositories().catalogue_open_submodule("libs/core", "nope").error().code,
            "VNT-REPO-DISCOVERY-0001");

  // deinit empties the submodule's folder but leaves it declared in .gitmodules, so the same path
  // now passes the declaration check and stops at a later one.
  repo_.git({"submodule", "deinit", "-q", "-f", "libs/core"});
  auto uninitialised = open("libs/core");
  ASSERT_FALSE(uninitialised);
  EXPECT_THAT(uninitialised.error().what_happened,
              HasSubstr("initialize the submodule before opening it"));
}

TEST_F(SubmoduleCatalogueTest, OpeningAgainRewritesTheSameEntry) {
  auto opened = open("libs/core");
  ASSERT_EQ(outcome(opened), "ok");
  EXPECT_EQ(opened->type, RepositoryType::Submodule);
  EXPECT_EQ(opened->parent_repository_id, parent_id_);
  EXPECT_EQ(opened->parent_submodule_path, "libs/core");

  auto again = open("libs/core");
  ASSERT_EQ(outcome(again), "ok");
  EXPECT_EQ(again->id, opened->id);

  // Removing the parent leaves the submodule's own entry.
  ASSERT_EQ(outcome(core_->repositories().catalogue_remove(parent_id_)), "ok");
  // The kept entry still holds the removed parent's id, so parent_repository_id can refer to an
  // entry that no longer exists.
  EXPECT_EQ(stored(opened->id).parent_repository_id, parent_id_);
}

// Git itself will not treat a linked folder as the submodule: its submodule status fails,
// and that failure is the answer. Nothing from outside the parent's folder enters the
// catalogue.
TEST_F(SubmoduleCatalogueTest, AFolderThatLinksOutsideTheParentIsRefused) {
  const fs::path folder = repo_ / "libs/core";
  // The checkout is moved, not deleted, so the link leads to a folder that exists; its place
  // outside the parent is what makes the difference.
  fs::rename(folder, dir_ / "moved-core");
  fs::create_directory_symlink(dir_ / "moved-core", folder);
  auto opened = open("libs/core");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().code, "VNT-GIT-RUNTIME-0003");
  auto listed = discovery::catalogue::list_repositories(core_->store());
  ASSERT_EQ(outcome(listed), "ok");
  EXPECT_EQ(listed->size(), 1u);
}

}  // namespace
}  // namespace vnt::core
