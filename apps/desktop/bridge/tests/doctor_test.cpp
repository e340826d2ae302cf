// The repository doctor and the media diff through the real bridge program, on real
// repositories that the test catalogues in the program's own app.db: health and scans, repairs
// of a stale lock and of deleted branches, Safe Mode, maintenance, the report export, the
// support bundle and an image diff.
#include <sys/stat.h>
#include <utime.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "answer_members.h"
#include "bridge_session.h"
#include "vantorel/base/text.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::bridge::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

std::string text(const json::Value& object, std::string_view key) {
  const json::Value& found = member(object, key);
  return found.is_string() ? found.as_string() : "<" + found.dump() + ">";
}

// Sets a file's modification time `seconds` into the past.
void age(const fs::path& path, int seconds) {
  struct utimbuf times;
  times.actime = times.modtime = ::time(nullptr) - seconds;
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// A PNG signature and header chunk of the given size, padded.
std::string png(std::uint32_t width, std::uint32_t height) {
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xFF);
  bytes += std::string("\x08\x06\0\0\0", 5);
  bytes.resize(64, '\0');
  return bytes;
}

class DoctorBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bridge_.started()) << bridge_.failure();
    repo_.commit("first", "a.txt", "one\n");
    catalogue(id_, repo_.root(), "hash-doctor");
  }

  // Written beside the running program, as another window of it would.
  void catalogue(const std::string& id, const fs::path& folder, const std::string& hash) {
    auto opened = store::open_app_db(bridge_.database());
    ASSERT_OK(opened);
    discovery::open::OpenedRepository entry;
    entry.repository.id = id;
    entry.repository.display_name = id;
    entry.repository.path_alias = folder.string();
    entry.repository.last_activity_at = "2024-05-01T10:00:00Z";
    entry.canonical_hash = hash;
    auto catalogued = discovery::catalogue::insert_repository(*opened, entry);
    ASSERT_OK(catalogued);
  }

  std::int64_t count(const std::string& sql) {
    auto opened = store::open_app_db(bridge_.database());
    EXPECT_OK(opened);
    if (!opened) return -1;
    auto guard = store::lock_app_db(*opened);
    EXPECT_OK(guard);
    auto statement = guard->connection().prepare(sql);
    EXPECT_TRUE(statement);
    EXPECT_TRUE(statement && *statement->step());
    return statement ? *statement->column_int64(0) : -1;
  }
  std::int64_t scans() { return count("SELECT COUNT(*) FROM doctor_scans"); }

  std::string with_repo(std::string_view rest = "", const std::string& id = "") const {
    return R"({"repoId":")" + (id.empty() ? id_ : id) + "\"" + std::string(rest) + "}";
  }

  // The "repository-changed" events from `since` on, each for this repository and reason.
  std::size_t repository_changes(std::size_t since) {
    std::size_t n = 0;
    for (const LoggedEvent& event : bridge_.events(since)) {
      if (event.event != "repository-changed") continue;
      EXPECT_EQ(text(event.payload, "repositoryId"), id_);
      EXPECT_EQ(text(event.payload, "reason"), "operation-completed");
      ++n;
    }
    return n;
  }

  // The id of the report's group holding a finding of this title.
  static std::string group_with(const json::Value& report, std::string_view title) {
    for (const json::Value& group : member(report, "groups").as_array())
      for (const json::Value& finding : member(group, "findings").as_array())
        if (text(finding, "title") == title) return text(group, "id");
    ADD_FAILURE() << "no finding " << title << " in " << report.dump();
    return {};
  }

  IpcAnswer scanned() {
    IpcAnswer report = bridge_.call("doctor_scan", with_repo(R"(,"deep":false)"));
    EXPECT_TRUE(report.ok) << report.body;
    return report;
  }

  // A scan, then the group holding the finding of this title.
  std::string scanned_group(std::string_view title) { return group_with(scanned().value, title); }

  IpcAnswer repair(const std::string& group, std::string_view recipe) {
    return bridge_.call("repair_run", with_repo(R"(,"findingGroupId":")" + group +
                                                R"(","recipeId":")" + std::string(recipe) + "\""));
  }

  fs::path exports() const { return bridge_.database().parent_path() / "capsules" / id_ / ".exports"; }

  // Its stale-lock repair may run only while no git process is alive on the machine.
  BridgeSession bridge_{BridgeOptions{.own_process_namespace = true}};
  ::vnt::testing::GitRepo repo_;
  std::string id_ = "repo-doctor";
};

TEST_F(DoctorBridgeTest, HealthIsScannedOnceOnFirstUseAndReadAsStoredAfter) {
  IpcAnswer last = bridge_.call("health_last", with_repo());
  ASSERT_TRUE(last.ok) << last.body;
  EXPECT_EQ(last.reply, "null");
  IpcAnswer findings = bridge_.call("doctor_findings", with_repo());
  ASSERT_TRUE(findings.ok) << findings.body;
  EXPECT_EQ(findings.reply, "[]");
  IpcAnswer runs = bridge_.call("repair_runs_list", with_repo());
  ASSERT_TRUE(runs.ok) << runs.body;
  EXPECT_EQ(runs.reply, "[]");
  EXPECT_EQ(scans(), 0);

  IpcAnswer first = bridge_.call("health_get", with_repo());
  ASSERT_TRUE(first.ok) << first.body;
  EXPECT_EQ(text(first.value, "repositoryId"), id_);
  EXPECT_FALSE(member(first.value, "safeMode").as_bool());
  EXPECT_EQ(scans(), 1);

  IpcAnswer second = bridge_.call("health_get", with_repo());
  ASSERT_TRUE(second.ok) << second.body;
  EXPECT_EQ(second.reply, first.reply);
  EXPECT_EQ(scans(), 1);
  IpcAnswer stored = bridge_.call("health_last", with_repo());
  ASSERT_TRUE(stored.ok) << stored.body;
  EXPECT_EQ(stored.reply, first.reply);

  // A scan made later is what both answer from then on.
  IpcAnswer deep = bridge_.call("doctor_scan", with_repo(R"(,"deep":true)"));
  ASSERT_TRUE(deep.ok) << deep.body;
  EXPECT_EQ(scans(), 2);
  EXPECT_EQ(bridge_.call("health_last", with_repo()).reply, deep.reply);
}

TEST_F(DoctorBridgeTest, EveryDoctorCommandRefusesAnUncataloguedRepository) {
  const std::string unknown =
      R"({"repoId":"repo-unknown","deep":false,"recipeId":"stale-lock-quarantine",)"
      R"("findingGroupId":"g","findingId":"maint-commit-graph","kind":"plain",)"
      R"("redactPaths":false,"fileId":"a.txt","staged":false})";
  for (const char* command :
       {"health_get", "health_last", "doctor_scan", "doctor_findings", "repair_recipe",
        "repair_run", "repair_runs_list", "doctor_export", "maintenance_list", "maintenance_run",
        "diff_media"}) {
    IpcAnswer answer = bridge_.call(command, unknown);
    EXPECT_FALSE(answer.ok) << command;
    ASSERT_TRUE(answer.value.is_object()) << command << " " << answer.body;
    EXPECT_EQ(text(answer.value, "code"), "VNT-REPO-DISCOVERY-0001") << command;
  }
  EXPECT_EQ(scans(), 0);
}

TEST_F(DoctorBridgeTest, RecipesAreReadWithAndWithoutARepository) {
  struct Case {
    const char* name;
    std::string arguments;
    bool evaluated;
  };
  const Case cases[] = {
      {"no repository", R"({"recipeId":"stale-lock-quarantine"})", false},
      {"a null repository", R"({"repoId":null,"recipeId":"stale-lock-quarantine"})", false},
      {"a repository", with_repo(R"(,"recipeId":"stale-lock-quarantine")"), true},
  };
  for (const Case& c : cases) {
    IpcAnswer recipe = bridge_.call("repair_recipe", c.arguments);
    ASSERT_TRUE(recipe.ok) << c.name << ": " << recipe.body;
    EXPECT_EQ(text(recipe.value, "id"), "stale-lock-quarantine") << c.name;
    const auto& preconditions = member(recipe.value, "preconditions").as_array();
    ASSERT_FALSE(preconditions.empty()) << c.name;
    for (const json::Value& p : preconditions) {
      const bool unevaluated =
          text(p, "description").ends_with(" (not evaluated: no repository context)");
      EXPECT_EQ(unevaluated, !c.evaluated) << c.name << ": " << p.dump();
      if (!c.evaluated) {
        EXPECT_FALSE(member(p, "satisfied").as_bool()) << c.name;
      }
    }
  }
  for (const std::string& arguments :
       {std::string(R"({"recipeId":"nope"})"), with_repo(R"(,"recipeId":"nope")")}) {
    IpcAnswer unknown = bridge_.call("repair_recipe", arguments);
    ASSERT_FALSE(unknown.ok) << arguments;
    EXPECT_EQ(text(unknown.value, "code"), "VNT-OPERATION-0002") << arguments;
    EXPECT_EQ(text(unknown.value, "whatHappened"), "unknown repair recipe \"nope\"") << arguments;
  }
}

// Whether an answer of the stale-lock repair, or the scan before it, rests only on a git
// process that something else on this machine was running at that moment.
bool another_git_was_running(const std::string& body) {
  return body.find("git process is ALIVE") != std::string::npos ||
         body.find("No git process is alive on this machine") != std::string::npos ||
         body.find("a git process is running") != std::string::npos;
}

TEST_F(DoctorBridgeTest, AStaleIndexLockIsQuarantinedAndTheRunListed) {
  const fs::path lock = repo_ / ".git/index.lock";
  ::vnt::testing::write_file(lock, "");
  age(lock, 120);
  // The lock may be moved only while no git process runs anywhere on the machine, which other
  // work on a shared machine can briefly break: a bounded number of fresh attempts, each
  // failing only for that reason.
  IpcAnswer ran;
  std::string group;
  std::int64_t scans_before = 0;
  std::size_t seen = 0;
  for (int attempt = 0; attempt < 50; ++attempt) {
    IpcAnswer report = scanned();
    if (report.body.find("Stale lock file: index.lock") == std::string::npos) {
      ASSERT_TRUE(another_git_was_running(report.body)) << report.body;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      continue;
    }
    group = group_with(report.value, "Stale lock file: index.lock");
    scans_before = scans();
    seen = bridge_.events().size();
    ran = repair(group, "stale-lock-quarantine");
    if (ran.ok && text(ran.value, "result") == "verified-healthy") break;
    const std::string operation =
        ran.ok ? bridge_.call("operation_get", R"({"operationId":")" + text(ran.value, "operationId") + "\"}").body
               : ran.body;
    ASSERT_TRUE(another_git_was_running(operation)) << ran.body << "\n" << operation;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(ran.ok) << ran.body;
  EXPECT_EQ(text(ran.value, "result"), "verified-healthy");
  EXPECT_EQ(text(ran.value, "findingGroupId"), group);
  EXPECT_EQ(member(ran.value, "remainingFindingIds").dump(), "[]");
  EXPECT_FALSE(fs::exists(lock));
  EXPECT_EQ(repository_changes(seen), 1u);
  EXPECT_EQ(scans(), scans_before) << "a repair takes no scan of its own";

  IpcAnswer listed = bridge_.call("repair_runs_list", with_repo());
  ASSERT_TRUE(listed.ok) << listed.body;
  ASSERT_FALSE(listed.value.as_array().empty()) << listed.body;
  EXPECT_EQ(listed.value.as_array()[0].dump(), ran.value.dump()) << "newest first";
  IpcAnswer findings = bridge_.call("doctor_findings", with_repo());
  ASSERT_TRUE(findings.ok) << findings.body;
  ASSERT_EQ(findings.value.as_array().size(), 1u) << findings.body;
  EXPECT_EQ(text(findings.value.as_array()[0], "status"), "resolved");

  // The same group again: the lock is gone, so the recipe's preconditions refuse it and no
  // event is sent.
  const std::size_t later = bridge_.events().size();
  IpcAnswer again = repair(group, "stale-lock-quarantine");
  EXPECT_FALSE(again.ok) << again.body;
  EXPECT_EQ(repository_changes(later), 0u);
}

// The user names the folder a linked worktree was moved to; the repair registers it there.
TEST_F(DoctorBridgeTest, AMovedWorktreeIsRegisteredInTheFolderTheUserChose) {
  const ::vnt::testing::TempDir outside;
  const fs::path before = outside.path() / "feature";
  const fs::path after = outside.path() / "feature-moved";
  repo_.git({"worktree", "add", "-q", "-b", "feature", before.string()});
  fs::rename(before, after);
  const std::string group = scanned_group("Worktree moved or deleted: " + before.string());
  const auto with_folder = [&](std::string_view recipe, const std::string& folder) {
    return bridge_.call("repair_run", with_repo(R"(,"findingGroupId":")" + group + R"(","recipeId":")" +
                                                std::string(recipe) + R"(","worktreeFolder":)" + folder));
  };

  struct Refusal {
    const char* name;
    const char* recipe;
    std::string folder;
    const char* says;
  };
  const Refusal refusals[] = {
      {"another recipe", "stale-lock-quarantine", json::Value(after.string()).dump(),
       "a new worktree folder is chosen only for the moved-worktree repair"},
      {"a folder that is no worktree", "moved-worktree-repair",
       json::Value(outside.path().string()).dump(), "holds no .git file of a linked worktree"},
      {"a relative folder", "moved-worktree-repair", R"("feature-moved")", "is not an absolute path"},
      {"no text", "moved-worktree-repair", "7", "worktreeFolder"},
  };
  for (const Refusal& r : refusals) {
    IpcAnswer refused = with_folder(r.recipe, r.folder);
    EXPECT_FALSE(refused.ok) << r.name;
    EXPECT_THAT(refused.body, HasSubstr(r.says)) << r.name;
  }
  EXPECT_FALSE(fs::exists(outside.path() / ".git"));

  IpcAnswer ran = with_folder("moved-worktree-repair", json::Value(after.string()).dump());
  ASSERT_TRUE(ran.ok) << ran.body;
  EXPECT_EQ(text(ran.value, "result"), "verified-healthy") << ran.body;
  EXPECT_THAT(repo_.git({"worktree", "list", "--porcelain"}), HasSubstr("worktree " + after.string() + "\n"));
  EXPECT_EQ(::vnt::testing::GitRepo::adopt(after).git({"rev-parse", "--abbrev-ref", "HEAD"}), "feature\n");
}

TEST_F(DoctorBridgeTest, OneOfTwoDeletedBranchesBackIsAPartialRepair) {
  const std::string first = repo_.head();
  const std::string second = repo_.commit("two", "b.txt", "b\n");
  {
    auto opened = store::open_app_db(bridge_.database());
    ASSERT_OK(opened);
    const flight::FlightRecorder recorder(*opened);
    const std::pair<const char*, const std::string*> deleted[] = {{"older", &first},
                                                                  {"newer", &second}};
    int n = 0;
    for (const auto& [name, tip] : deleted) {
      flight::FlightEvent event;
      event.id = "fe-" + std::to_string(++n);
      event.repository_id = id_;
      event.timestamp = "2026-01-01T00:0" + std::to_string(n) + ":00Z";
      event.type = flight::FlightEventType::RefChange;
      event.title = std::string("Branch deleted: ") + name;
      event.ref_movements = {{std::string("refs/heads/") + name, *tip, std::nullopt}};
      auto inserted = recorder.insert_event(event);
      ASSERT_OK(inserted);
    }
  }
  const std::string group = scanned_group("Branch deleted: newer");
  const std::int64_t scans_before = scans();
  const std::size_t seen = bridge_.events().size();

  IpcAnswer ran = repair(group, "deleted-branch-recovery");
  ASSERT_TRUE(ran.ok) << ran.body;
  EXPECT_EQ(text(ran.value, "result"), "partial");
  EXPECT_EQ(member(ran.value, "remainingFindingIds").as_array().size(), 2u) << ran.body;
  EXPECT_EQ(repo_.git({"rev-parse", "refs/heads/newer"}), second + "\n");
  EXPECT_EQ(scans(), scans_before);
  EXPECT_EQ(repository_changes(seen), 1u);
}

TEST_F(DoctorBridgeTest, ATruncatedIndexShowsSafeModeAndMaintenanceIsRefused) {
  const std::string index = ::vnt::testing::read_file(repo_ / ".git/index");
  ::vnt::testing::write_file(repo_ / ".git/index", index.substr(0, index.size() / 2));
  IpcAnswer health = bridge_.call("health_get", with_repo());
  ASSERT_TRUE(health.ok) << health.body;
  EXPECT_TRUE(member(health.value, "safeMode").as_bool()) << health.body;
  EXPECT_THAT(text(health.value, "safeModeReason"), ::testing::StartsWith("Opened in Safe Mode"));

  const std::int64_t capsules = count("SELECT COUNT(*) FROM capsules");
  const std::int64_t operations = count("SELECT COUNT(*) FROM operations");
  const std::size_t seen = bridge_.events().size();
  IpcAnswer refused = bridge_.call("maintenance_run", with_repo(R"(,"findingId":"maint-commit-graph")"));
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(text(refused.value, "code"), "VNT-OPERATION-0001") << refused.body;
  EXPECT_EQ(text(refused.value, "whatHappened"),
            "This repository is open in Safe Mode, so maintenance tasks are not run: repair the "
            "index or HEAD damage first, then rescan.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM capsules"), capsules);
  EXPECT_EQ(count("SELECT COUNT(*) FROM operations"), operations);
  EXPECT_EQ(repository_changes(seen), 0u);
}

TEST_F(DoctorBridgeTest, MaintenanceIsListedAndRunAsAJournaledOperation) {
  IpcAnswer listed = bridge_.call("maintenance_list", with_repo());
  ASSERT_TRUE(listed.ok) << listed.body;
  std::vector<std::string> ids;
  for (const json::Value& task : listed.value.as_array()) ids.push_back(text(task, "id"));
  EXPECT_THAT(ids, ::testing::Contains("maint-commit-graph")) << listed.body;
  EXPECT_EQ(scans(), 0) << "listing reads only";

  // No stored scan yet: the run is refused as for an unhealthy repository.
  IpcAnswer unscanned = bridge_.call("maintenance_run", with_repo(R"(,"findingId":"maint-commit-graph")"));
  ASSERT_FALSE(unscanned.ok);
  EXPECT_THAT(text(unscanned.value, "whatHappened"), HasSubstr("MAINT-003")) << unscanned.body;

  scanned();
  const std::size_t seen = bridge_.events().size();
  IpcAnswer guidance = bridge_.call("maintenance_run", with_repo(R"(,"findingId":"maint-untracked-cache")"));
  ASSERT_FALSE(guidance.ok);
  EXPECT_EQ(text(guidance.value, "whatHappened"),
            "\"maint-untracked-cache\" has no runnable maintenance task (manual guidance only)");
  EXPECT_EQ(repository_changes(seen), 0u);

  IpcAnswer ran = bridge_.call("maintenance_run", with_repo(R"(,"findingId":"maint-commit-graph")"));
  ASSERT_TRUE(ran.ok) << ran.body;
  EXPECT_EQ(text(ran.value, "type"), "maintenance");
  EXPECT_EQ(text(ran.value, "status"), "succeeded") << ran.body;
  EXPECT_TRUE(fs::exists(repo_ / ".git/objects/info/commit-graph") ||
              fs::exists(repo_ / ".git/objects/info/commit-graphs"));
  EXPECT_EQ(repository_changes(seen), 1u);
}

TEST_F(DoctorBridgeTest, ReportsAreExportedInEitherKindWithPathsMaskedWhenAsked) {
  IpcAnswer unscanned = bridge_.call("doctor_export", with_repo(R"(,"kind":"Plain","redactPaths":true)"));
  ASSERT_FALSE(unscanned.ok);
  EXPECT_EQ(text(unscanned.value, "whatHappened"), "no scan yet: run doctor_scan first");
  scanned();
  IpcAnswer capital = bridge_.call("doctor_export", with_repo(R"(,"kind":"Plain","redactPaths":false)"));
  ASSERT_FALSE(capital.ok);
  EXPECT_EQ(text(capital.value, "whatHappened"), "kind must be \"plain\" or \"technical\"");
  EXPECT_FALSE(fs::exists(exports()));

  const std::string folder = repo_.root().string();
  struct Case {
    const char* kind;
    bool redact;
  };
  for (const Case c : {Case{"plain", true}, Case{"technical", false}}) {
    IpcAnswer exported = bridge_.call(
        "doctor_export", with_repo(std::string(R"(,"kind":")") + c.kind + R"(","redactPaths":)" +
                                   (c.redact ? "true" : "false")));
    ASSERT_TRUE(exported.ok) << c.kind << ": " << exported.body;
    const fs::path path = text(exported.value, "path");
    EXPECT_EQ(path.parent_path(), exports()) << c.kind;
    const std::string name = path.filename().string();
    EXPECT_TRUE(name.starts_with(std::string("doctor-") + c.kind + "-") && name.ends_with("Z.txt"))
        << name;
    EXPECT_EQ(name.find(':'), std::string::npos) << name;
    const std::string written = ::vnt::testing::read_file(path);
    const std::string preview = text(exported.value, "preview");
    EXPECT_TRUE(written.starts_with(preview)) << c.kind;
    EXPECT_EQ(preview.size(), written.size()) << c.kind << ": a short report is previewed whole";
    if (c.redact) {
      EXPECT_THAT(written, Not(HasSubstr(folder)));
      EXPECT_THAT(written, HasSubstr("<repo>"));
    } else {
      EXPECT_THAT(written, HasSubstr(folder));
    }
  }
}

TEST_F(DoctorBridgeTest, ANestedRepositoryIsMaskedByItsOwnLongerPath) {
  const fs::path inner = repo_ / "vendor/inner";
  fs::create_directories(inner);
  ::vnt::testing::GitRepo nested = ::vnt::testing::GitRepo::adopt(inner);
  nested.git({"init", "-q", "-b", "main"});
  nested.commit("inner", "i.txt", "i\n");
  catalogue("repo-inner", inner, "hash-inner");

  ASSERT_TRUE(bridge_.call("doctor_scan", with_repo(R"(,"deep":false)", "repo-inner")).ok);
  IpcAnswer exported = bridge_.call(
      "doctor_export", with_repo(R"(,"kind":"technical","redactPaths":true)", "repo-inner"));
  ASSERT_TRUE(exported.ok) << exported.body;
  const std::string written = ::vnt::testing::read_file(text(exported.value, "path"));
  EXPECT_THAT(written, HasSubstr("<repo>"));
  EXPECT_THAT(written, Not(HasSubstr("<repo>/vendor")));
  EXPECT_THAT(written, Not(HasSubstr(repo_.root().string())));
}

TEST_F(DoctorBridgeTest, AChangedImageIsReadAsMedia) {
  repo_.commit("image", "art/logo.png", png(2, 3));
  ::vnt::testing::write_file(repo_ / "art/logo.png", png(4, 5));
  IpcAnswer media =
      bridge_.call("diff_media", with_repo(R"(,"fileId":"art/logo.png","staged":false)"));
  ASSERT_TRUE(media.ok) << media.body;
  EXPECT_TRUE(member(media.value, "isImage").as_bool()) << media.body;
  EXPECT_EQ(text(media.value, "mediaType"), "image/png");
  EXPECT_FALSE(text(media.value, "oldBytesBase64").empty());
  EXPECT_NE(text(media.value, "oldBytesBase64"), text(media.value, "newBytesBase64"));

  IpcAnswer missing = bridge_.call("diff_media", with_repo(R"(,"fileId":"art/logo.png")"));
  ASSERT_FALSE(missing.ok);
  EXPECT_EQ(refused_argument_text(missing), "invalid args `staged` for command `diff_media`: "
                                       "command diff_media missing required key staged");
  IpcAnswer outside = bridge_.call("diff_media", with_repo(R"(,"fileId":"../x.png","staged":true)"));
  ASSERT_FALSE(outside.ok);
  EXPECT_EQ(text(outside.value, "code"), "VNT-OPERATION-0002") << outside.body;
}

TEST_F(DoctorBridgeTest, ScriptsIpcReachesTheDoctor) {
  BridgeOptions options;
  options.through_scripts = true;
  BridgeSession scripted(options);
  ASSERT_TRUE(scripted.started()) << scripted.failure();
  const std::map<std::string, std::optional<std::string>> caller = {
      {"XDG_RUNTIME_DIR", scripted.environment().at("XDG_RUNTIME_DIR")},
      {"VANTOREL_BRIDGE_FILE", std::nullopt}};
  auto answered = ::vnt::testing::run_process(
      {"bash", source_script("ipc").string(), "repair_recipe", R"({"recipeId":"nope"})"}, {}, caller);
  EXPECT_EQ(answered.exit_code, 1) << answered.err;
  EXPECT_THAT(answered.out, HasSubstr(R"("code":"VNT-OPERATION-0002")"));
  EXPECT_THAT(answered.out, HasSubstr(R"(unknown repair recipe \"nope\")"));
}

// Every regular file below `folder`, by its name relative to it.
std::set<std::string> files_below(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), folder).string());
  return names;
}

TEST(SupportBundleBridgeTest, ABundleFromScriptsIpcHoldsItsManifestsFilesWithSecretsAndFoldersMasked) {
  BridgeOptions options;
  options.through_scripts = true;
  BridgeSession bridge(options);
  ASSERT_TRUE(bridge.started()) << bridge.failure();
  // Two repositories, one in HOME and one outside it, catalogued and scanned.
  ::vnt::testing::GitRepo outside;
  outside.commit("first", "a.txt", "one\n");
  const fs::path inside = bridge.home() / "src/app";
  fs::create_directories(inside);
  ::vnt::testing::GitRepo in_home = ::vnt::testing::GitRepo::adopt(inside);
  in_home.git({"init", "-q", "-b", "main"});
  in_home.commit("first", "b.txt", "two\n");
  for (const fs::path& folder : {outside.root(), inside}) {
    IpcAnswer added = bridge.call("catalogue_add", R"({"path":)" + json::quote(folder.string()) + "}");
    ASSERT_TRUE(added.ok) << added.body;
    IpcAnswer report = bridge.call("doctor_scan", R"({"repoId":")" + text(added.value, "id") + R"(","deep":false})");
    ASSERT_TRUE(report.ok) << report.body;
  }
  // A log an earlier run left, with a token and both folders in it.
  const fs::path logs = bridge.database().parent_path() / "logs";
  const std::string token = "ghp_0123456789abcdefghijklmnopqrstuvwxyzAB";
  ::vnt::testing::write_file(logs / "vantorel-2024-01-01T00-00-00Z.jsonl",
                             R"({"message":"fetched )" + outside.root().string() + " and " + inside.string() +
                                 " with " + token + R"(","target":"app_core"})" "\n");

  const std::map<std::string, std::optional<std::string>> caller = {
      {"XDG_RUNTIME_DIR", bridge.environment().at("XDG_RUNTIME_DIR")},
      {"VANTOREL_BRIDGE_FILE", std::nullopt}};
  // Without the flag, or with null, nothing is written.
  IpcAnswer missing = bridge.call("support_bundle_generate", "{}");
  ASSERT_FALSE(missing.ok);
  EXPECT_EQ(refused_argument_text(missing), "invalid args `redactPaths` for command `support_bundle_generate`: "
                                       "command support_bundle_generate missing required key redactPaths");
  IpcAnswer null = bridge.call("support_bundle_generate", R"({"redactPaths":null})");
  ASSERT_FALSE(null.ok);
  EXPECT_THAT(refused_argument_text(null),
              ::testing::StartsWith("invalid args `redactPaths` for command `support_bundle_generate`: "));
  EXPECT_FALSE(fs::exists(bridge.database().parent_path() / "exports"));
  for (const bool redact : {false, true}) {
    auto answered = ::vnt::testing::run_process(
        {"bash", source_script("ipc").string(), "support_bundle_generate",
         std::string(R"({"redactPaths":)") + (redact ? "true" : "false") + "}"},
        {}, caller);
    ASSERT_EQ(answered.exit_code, 0) << answered.out << answered.err;
    auto reply = json::parse(answered.out);
    ASSERT_TRUE(reply) << answered.out;
    const json::Value& bundle = member(*reply, "value");
    const fs::path folder = text(bundle, "path");
    EXPECT_EQ(folder.parent_path(), bridge.database().parent_path() / "exports");

    // Exactly the files the answer and the manifest name, the program's own log among them.
    std::set<std::string> named;
    for (const json::Value& name : member(bundle, "files").as_array()) named.insert(name.as_string());
    EXPECT_EQ(files_below(folder), named) << answered.out;
    std::set<std::string> listed{"manifest.json"};
    const auto manifest = json::parse(::vnt::testing::read_file(folder / "manifest.json"));
    ASSERT_TRUE(manifest);
    for (const json::Value& name : member(*manifest, "files").as_array()) listed.insert(name.as_string());
    EXPECT_EQ(listed, named);
    EXPECT_TRUE(named.count("logs/vantorel-2024-01-01T00-00-00Z.jsonl")) << answered.out;
    EXPECT_EQ(std::count_if(named.begin(), named.end(),
                            [](const std::string& name) { return name.starts_with("logs/vantorel-"); }),
              2) << "the program's own log file beside the earlier one";
    EXPECT_GE(member(bundle, "redactions").as_unsigned(), 1u);
    EXPECT_EQ(member(*manifest, "redactions").as_unsigned(), member(bundle, "redactions").as_unsigned());
    EXPECT_EQ(member(*manifest, "pathsRedacted").as_bool(), redact);
    const auto reports = json::parse(::vnt::testing::read_file(folder / "doctor-report.json"));
    ASSERT_TRUE(reports);
    EXPECT_EQ(reports->size(), 2u);

    for (const std::string& name : named) {
      const std::string written = ::vnt::testing::read_file(folder / name);
      EXPECT_THAT(written, Not(HasSubstr(token))) << name;
      if (name.starts_with("logs/")) {
        for (std::string_view line : text::split_lines(written))
          EXPECT_TRUE(json::parse(line)) << name << ": " << line;
      }
      if (!redact) continue;
      EXPECT_THAT(written, Not(HasSubstr(outside.root().string()))) << name;
      EXPECT_THAT(written, Not(HasSubstr(inside.string()))) << name;
      EXPECT_THAT(written, Not(HasSubstr(bridge.home().string()))) << name;
    }
  }
}

}  // namespace
}  // namespace vnt::bridge::testing
