// The doctor methods' own steps on a real app.db: what needs no Git, which check comes first,
// one scan of a repository at a time, and the path redaction set of an export.
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "app_core_fixture.h"
#include "vantorel/app-core/doctor.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/repo-discovery/repo-discovery.h"
#include "vantorel/testing/scoped_env.h"

namespace vnt::core {
namespace {

using testing::AppCoreTest;
using testing::outcome;

using ::vnt::testing::GitRepo;
using ::vnt::testing::ScopedEnv;
using ::vnt::testing::TempDir;
using ::vnt::testing::write_file;
namespace fs = std::filesystem;

class DoctorCommandsTest : public AppCoreTest {
 protected:
  // Catalogues a folder without asking Git, as an earlier run would have left it.
  void catalogue(const std::string& id, const std::string& folder, const std::string& opened_at) {
    discovery::open::OpenedRepository entry;
    entry.repository.id = id;
    entry.repository.display_name = id;
    entry.repository.path_alias = folder;
    entry.repository.last_activity_at = opened_at;
    entry.canonical_hash = "hash-" + id;
    auto inserted = discovery::catalogue::insert_repository(core_->store(), entry);
    ASSERT_OK(inserted);
  }
};

TEST_F(DoctorCommandsTest, WithoutGitTheStoredRowsAndTheCatalogueRecipesStillAnswer) {
  start();  // no Git runtime at all
  catalogue("repo-1", "/nowhere/repo-1", "2024-05-01T10:00:00Z");

  auto last = core_->doctor().health_last("repo-1");
  ASSERT_OK(last);
  EXPECT_FALSE(*last);
  EXPECT_EQ(outcome(core_->doctor().doctor_findings("repo-1")), "ok");
  EXPECT_EQ(outcome(core_->doctor().repair_runs_list("repo-1")), "ok");
  // Never scanned: the first health needs a scan, and so Git.
  EXPECT_THAT(outcome(core_->doctor().health_get("repo-1")), ::testing::StartsWith("VNT-GIT-RUNTIME-"));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM doctor_scans"), (std::vector<std::string>{"0"}));

  // The catalogue is checked first, whatever else is missing.
  for (const auto& answer :
       {outcome(core_->doctor().health_get("repo-x")), outcome(core_->doctor().health_last("repo-x")),
        outcome(core_->doctor().doctor_findings("repo-x")), outcome(core_->doctor().repair_runs_list("repo-x")),
        outcome(core_->doctor().doctor_scan("repo-x", false)), outcome(core_->doctor().maintenance_list("repo-x")),
        outcome(core_->doctor().maintenance_run("repo-x", "maint-commit-graph")),
        outcome(core_->doctor().repair_run("repo-x", "g", "stale-lock-quarantine")),
        outcome(core_->doctor().doctor_export("repo-x", "plain", true)),
        outcome(core_->doctor().repair_recipe(std::string("repo-x"), "stale-lock-quarantine"))})
    EXPECT_THAT(answer, ::testing::StartsWith("VNT-REPO-DISCOVERY-0001: ")) << answer;

  auto recipe = core_->doctor().repair_recipe(std::nullopt, "stale-lock-quarantine");
  ASSERT_OK(recipe);
  auto catalogued = repair_engine::recipe_by_id("stale-lock-quarantine");
  ASSERT_TRUE(catalogued);
  ASSERT_EQ(recipe->preconditions.size(), catalogued->preconditions.size());
  for (std::size_t i = 0; i < recipe->preconditions.size(); ++i) {
    EXPECT_EQ(recipe->preconditions[i].description,
              catalogued->preconditions[i] + " (not evaluated: no repository context)");
    EXPECT_FALSE(recipe->preconditions[i].satisfied);
  }
  EXPECT_EQ(recipe->steps.size(), catalogued->steps.size());
  EXPECT_EQ(outcome(core_->doctor().repair_recipe(std::nullopt, "Stale-lock-quarantine")),
            "VNT-OPERATION-0002: unknown repair recipe \"Stale-lock-quarantine\"");
  EXPECT_TRUE(sink_->events().empty());
}

// A read that finds no report while a deep scan runs waits for it and answers its report: a
// quick scan of its own, stored after the deep one in the same second, stood as the newest
// report without the deep checks.
TEST_F(DoctorCommandsTest, AReadDuringAScanWaitsForItAndAnswersItsReport) {
  // Git itself, except that a deep scan's fsck waits until the test lets it go on.
  TempDir bin;
  const fs::path wrapper = bin / "git";
  const std::string started = (bin / "started").string(), go = (bin / "go").string();
  write_file(wrapper, "#!/bin/sh\nfor a in \"$@\"; do if [ \"$a\" = fsck ]; then : > '" + started +
                          "'; i=0; while [ ! -e '" + go + "' ] && [ $i -lt 1200 ]; do sleep 0.05; "
                          "i=$((i+1)); done; fi; done\nexec /usr/bin/git \"$@\"\n");
  fs::permissions(wrapper, fs::perms::owner_all);
  GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  start(system_git("/usr/bin/git"));
  auto added = core_->repositories().catalogue_add(repo.root().string());
  ASSERT_EQ(outcome(added), "ok");
  start(system_git(wrapper));
  const std::string id = added->id;

  auto deep = std::async(std::launch::async, [&] { return core_->doctor().doctor_scan(id, true); });
  for (int i = 0; i < 1200 && !fs::exists(started); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(started)) << "the deep scan never reached its fsck";
  auto read = std::async(std::launch::async, [&] { return core_->doctor().health_get(id); });
  // Time for the read to find no report; it answers, or waits for the scan, either way.
  (void)read.wait_for(std::chrono::seconds(1));
  write_file(go, "");

  auto scanned = deep.get();
  auto answered = read.get();
  ASSERT_EQ(outcome(scanned), "ok");
  ASSERT_EQ(outcome(answered), "ok");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM doctor_scans"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(repair_engine::health_report_json(*answered),
            repair_engine::health_report_json(*scanned));
}

TEST_F(DoctorCommandsTest, TheRedactionSetListsTheCatalogueAndAUsableHome) {
  start();
  catalogue("repo-old", "/work/outer", "2024-05-01T10:00:00Z");
  catalogue("repo-new", "/work/outer/vendor/inner", "2024-06-01T10:00:00Z");
  struct Case {
    const char* name;
    std::optional<std::string> home;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"a home", "/home/ann", "/home/ann"},
      {"no home", std::nullopt, std::nullopt},
      {"a home that is not text", std::string("/home/\xff\xfe"), std::nullopt},
  };
  for (const Case& c : cases) {
    const ScopedEnv home("HOME", c.home ? c.home->c_str() : nullptr);
    auto set = core_->doctor().export_redaction_set(true);
    ASSERT_OK(set);
    ASSERT_TRUE(*set) << c.name;
    EXPECT_THAT((*set)->paths,
                ::testing::UnorderedElementsAre("/work/outer/vendor/inner", "/work/outer"))
        << c.name;
    EXPECT_EQ((*set)->home, c.expected) << c.name;
  }
  // The nested folder is masked whole before its parent could take part of it.
  const ScopedEnv home("HOME", "/work");
  auto set = core_->doctor().export_redaction_set(true);
  ASSERT_OK(set);
  EXPECT_EQ(redact_known_paths(**set, "/work/outer/vendor/inner/a /work/outer/b /work/c"),
            "<repo>/a <repo>/b ~/c");

  // Without redaction the catalogue is not read: a catalogue that cannot be read does not matter.
  exec("ALTER TABLE repositories RENAME TO repositories_gone");
  auto none = core_->doctor().export_redaction_set(false);
  ASSERT_OK(none);
  EXPECT_FALSE(*none);
  EXPECT_THAT(outcome(core_->doctor().export_redaction_set(true)), ::testing::StartsWith("VNT-STORE-"));
}

}  // namespace
}  // namespace vnt::core
