// The support bundle command on a real app.db and real repositories: where the bundle goes
// and what goes into it, without a log folder or Git, with path redaction with and without
// HOME, and with a stored report that no longer reads.
#include <gmock/gmock.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app_core_fixture.h"
#include "vantorel/app-core/doctor.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/json/json.h"
#include "vantorel/log/file_sink.h"
#include "vantorel/log/log.h"
#include "vantorel/telemetry/telemetry.h"
#include "vantorel/testing/scoped_env.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::AppCoreTest;
using vnt::testing::read_file;
using vnt::testing::write_file;

json::Value parsed_file(const fs::path& file) {
  auto value = json::parse(read_file(file));
  EXPECT_TRUE(value) << file;
  return value ? std::move(*value) : json::Value();
}

class SupportBundleTest : public AppCoreTest {
 protected:
  fs::path data() const { return db_path().parent_path(); }

  // A repository in `folder`, catalogued and scanned.
  std::string scanned(const fs::path& folder) {
    fs::create_directories(folder);
    vnt::testing::GitRepo repo = vnt::testing::GitRepo::adopt(folder);
    repo.git({"init", "-q", "-b", "main"});
    repo.commit("first", "a.txt", "one\n");
    auto added = core_->repositories().catalogue_add(folder.string());
    EXPECT_OK(added);
    if (!added) return {};
    auto report = core_->doctor().doctor_scan(added->id, false);
    EXPECT_OK(report);
    return added->id;
  }
};

TEST_F(SupportBundleTest, WithoutLogsOrGitTheBundleHoldsTheDocumentsAndSaysUnknown) {
  start();  // no Git at all
  auto written = core_->doctor().support_bundle_generate(false);
  ASSERT_OK(written);
  const fs::path folder = written->path;
  EXPECT_EQ(folder.parent_path(), data() / "exports");
  EXPECT_THAT(folder.filename().string(), ::testing::StartsWith("support-bundle-"));
  EXPECT_THAT(written->files, ElementsAre("doctor-report.json", "environment.json", "manifest.json"));
  EXPECT_FALSE(fs::exists(folder / "logs"));
  EXPECT_EQ(read_file(folder / "doctor-report.json"), "[]");
  const json::Value manifest = parsed_file(folder / "manifest.json");
  EXPECT_EQ(manifest.find("gitVersion")->as_string(), "unknown");
  EXPECT_EQ(manifest.find("appVersion")->as_string(), "0.1.18");
  EXPECT_FALSE(manifest.find("pathsRedacted")->as_bool());
  const json::Value environment = parsed_file(folder / "environment.json");
  EXPECT_EQ(environment.find("selectedGitRuntime"), nullptr) << environment.dump();
}

TEST_F(SupportBundleTest, ReportsAndNewestLogsGoInWithEveryKnownFolderMasked) {
  const vnt::testing::ScopedHome home(dir_ / "home");
  start(system_git("/usr/bin/git"));
  const fs::path outer = dir_ / "home/src/outer";
  const std::string outer_id = scanned(outer);
  const std::string inner_id = scanned(outer / "vendor/inner");
  // Four log files: the three last by name go in, newest first.
  for (const char* name : {"vantorel-2024-05-01T10-00-00Z.jsonl", "vantorel-2024-05-02T10-00-00Z.jsonl",
                           "vantorel-2024-05-03T10-00-00Z.jsonl"})
    write_file(data() / "logs" / name, "{}\n");
  write_file(data() / "logs/vantorel-2024-05-04T10-00-00Z.jsonl",
             R"({"message":"opened )" + (outer / "vendor/inner").string() + " and " + outer.string() +
                 R"( with ghp_0123456789abcdefghijklmnopqrstuvwxyzAB","target":"app_core"})" "\n");

  auto written = core_->doctor().support_bundle_generate(true);
  ASSERT_OK(written);
  const fs::path folder = written->path;
  EXPECT_THAT(written->files,
              ElementsAre("doctor-report.json", "environment.json",
                          "logs/vantorel-2024-05-04T10-00-00Z.jsonl",
                          "logs/vantorel-2024-05-03T10-00-00Z.jsonl",
                          "logs/vantorel-2024-05-02T10-00-00Z.jsonl", "manifest.json"));
  EXPECT_EQ(written->redactions, 1u);
  EXPECT_EQ(read_file(folder / "logs/vantorel-2024-05-04T10-00-00Z.jsonl"),
            R"({"message":"opened <repo> and <repo> with [REDACTED:github-token]","target":"app_core"})" "\n");

  // One report per repository, in the catalogue's order.
  auto listed = core_->repositories().catalogue_list();
  ASSERT_OK(listed);
  const json::Value reports = parsed_file(folder / "doctor-report.json");
  ASSERT_EQ(reports.size(), 2u) << reports.dump();
  EXPECT_EQ(reports.as_array()[0].find("repositoryId")->as_string(), listed->at(0).id);
  EXPECT_EQ(reports.as_array()[1].find("repositoryId")->as_string(), listed->at(1).id);
  EXPECT_EQ((std::set<std::string>{listed->at(0).id, listed->at(1).id}),
            (std::set<std::string>{outer_id, inner_id}));
  // Sorted keys: the value form, not the page's declaration order.
  EXPECT_THAT(read_file(folder / "doctor-report.json"), ::testing::StartsWith("[\n  {\n    \"atRiskWork\": "));

  for (const std::string& name : written->files) {
    const std::string text = read_file(folder / name);
    EXPECT_THAT(text, Not(HasSubstr(outer.string()))) << name;
    EXPECT_THAT(text, Not(HasSubstr((dir_ / "home").string()))) << name;
  }
  const json::Value manifest = parsed_file(folder / "manifest.json");
  EXPECT_EQ(manifest.find("gitVersion")->as_string(), "2.45.1");
  EXPECT_TRUE(manifest.find("pathsRedacted")->as_bool());
  EXPECT_EQ(manifest.find("redactions")->as_unsigned(), 1u);
}

TEST_F(SupportBundleTest, WithoutHomeOnlyTheRepositoriesAreMasked) {
  start(system_git("/usr/bin/git"));
  const fs::path repository = dir_ / "work/app";
  scanned(repository);
  write_file(data() / "logs/vantorel-2024-05-01T10-00-00Z.jsonl",
             "{\"message\":\"" + repository.string() + " under " + dir_.path().string() + "\"}\n");
  const vnt::testing::ScopedEnv no_home("HOME", nullptr);
  auto written = core_->doctor().support_bundle_generate(true);
  ASSERT_OK(written);
  EXPECT_EQ(read_file(fs::path(written->path) / "logs/vantorel-2024-05-01T10-00-00Z.jsonl"),
            "{\"message\":\"<repo> under " + dir_.path().string() + "\"}\n");
}

// A stored report that no longer reads has an entry of its own with the error, apart from a
// repository never scanned (no entry); the log copy already holds the warning logged about
// it, the file sink's thread notwithstanding.
TEST_F(SupportBundleTest, AReportThatNoLongerReadsIsNamedWithItsErrorInTheReportsAndTheLog) {
  start(system_git("/usr/bin/git"));
  const std::string broken = scanned(dir_ / "work/broken");
  const std::string sound = scanned(dir_ / "work/sound");
  fs::create_directories(dir_ / "work/never");
  vnt::testing::GitRepo never = vnt::testing::GitRepo::adopt(dir_ / "work/never");
  never.git({"init", "-q", "-b", "main"});
  auto never_added = core_->repositories().catalogue_add((dir_ / "work/never").string());
  ASSERT_OK(never_added);
  exec("UPDATE doctor_scans SET report_json = '{' WHERE repository_id = '" + broken + "'");
  auto folder = telemetry::LogDirectory::open(data() / "logs");
  ASSERT_OK(folder);
  auto sink = log::FileSink::install(folder->file_sink_options());
  ASSERT_TRUE(sink) << sink.error();
  log::CapturingSink capture;
  auto written = core_->doctor().support_bundle_generate(false);
  ASSERT_OK(written);
  const json::Value reports = parsed_file(fs::path(written->path) / "doctor-report.json");
  ASSERT_EQ(reports.size(), 2u) << reports.dump();
  std::set<std::string> entries;
  for (const json::Value& entry : reports.as_array()) {
    const std::string id = entry.find("repositoryId")->as_string();
    entries.insert(id);
    const json::Value* unread = entry.find("unreadableReport");
    EXPECT_EQ(unread != nullptr, id == broken) << entry.dump();
    if (!unread) continue;
    EXPECT_EQ(unread->find("code")->as_string(), "VNT-STORE-0001");
    EXPECT_THAT(unread->find("whatHappened")->as_string(), HasSubstr("corrupt scan row"));
  }
  EXPECT_EQ(entries, (std::set<std::string>{broken, sound}));
  const auto warnings = capture.events("app_core");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0].text, HasSubstr("repo=" + broken));
  const std::string copied = read_file(fs::path(written->path) / "logs" / folder->current_file().filename());
  EXPECT_THAT(copied, HasSubstr("support bundle left out a doctor report that could not be read"));
  EXPECT_THAT(copied, HasSubstr(broken));
  sink->reset();

  // A catalogue that cannot be read stops it.
  exec("ALTER TABLE repositories RENAME TO repositories_gone");
  EXPECT_THAT(testing::outcome(core_->doctor().support_bundle_generate(false)), ::testing::StartsWith("VNT-STORE-0001"));
}

}  // namespace
}  // namespace vnt::core
