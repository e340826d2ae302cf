// The local report cache on real repositories: the common Git folder shared by worktrees, the
// file's exact text, the tolerant reading of foreign files next to the errors that are not
// "no report", links planted where the cache keeps its folders, and a save that fails half
// way, which leaves the previous report and no temporary file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/resource.h>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "ai/report_cache.h"
#include "vantorel/json/json.h"
#include "vantorel/testing/helper_process.h"
#include "vantorel/testing/testing.h"

namespace vnt::core::ai {
namespace {

namespace fs = std::filesystem;
using ::vnt::testing::GitRepo;
using ::vnt::testing::read_file;
using ::vnt::testing::TempDir;
using ::vnt::testing::write_file;

git::GitContext context_of(const fs::path& folder) { return git::GitContext{"/usr/bin/git", folder}; }

json::Value explanation(std::string_view model) {
  auto parsed = json::parse(R"({"model":")" + std::string(model) + R"(","result":{"summary":["s"]}})");
  EXPECT_TRUE(parsed);
  return parsed ? *parsed : json::Value();
}

std::string loaded(const git::GitContext& ctx, std::string_view revision) {
  auto report = load_saved_commit_report(ctx, revision);
  if (!report) return report.error().code + ": " + report.error().what_happened;
  return *report ? (*report)->dump() : "absent";
}

// Files left in the reports folder other than reports.
std::vector<std::string> temporaries(const fs::path& folder) {
  std::vector<std::string> left;
  if (!fs::exists(folder)) return left;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() != ".json") left.push_back(entry.path().filename().string());
  return left;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

class ReportCacheTest : public ::testing::Test {
 protected:
  ReportCacheTest() { oid_ = repo_.commit("first", "a.txt", "one\n"); }
  fs::path reports() const { return repo_.root() / ".git" / "vantorel" / "ai-reports"; }
  fs::path report_file() const { return reports() / (oid_ + ".json"); }
  git::GitContext ctx() const { return context_of(repo_.root()); }

  GitRepo repo_;
  std::string oid_;
};

TEST_F(ReportCacheTest, AReportSavedInOneWorktreeIsFoundFromAnotherUnderAnyNameOfTheCommit) {
  TempDir elsewhere;
  const fs::path linked = elsewhere / "linked";
  repo_.git({"worktree", "add", "-b", "side", linked.string()});
  {
    auto done = save_commit_report(context_of(linked), oid_, explanation("m1"));
    ASSERT_OK(done);
  }

  // In the main repository's Git folder, not the linked worktree's own.
  EXPECT_EQ(read_file(report_file()),
            R"({"version":1,"oid":")" + oid_ + R"(","explanation":{"model":"m1","result":{"summary":["s"]}}})");
  for (std::string revision : {oid_, oid_.substr(0, 7), std::string("main"), std::string("side")})
    EXPECT_EQ(loaded(ctx(), revision), explanation("m1").dump()) << revision;
  EXPECT_TRUE(temporaries(reports()).empty());

  // A second save replaces the first in one step.
  {
    auto done = save_commit_report(ctx(), oid_, explanation("m2"));
    ASSERT_OK(done);
  }
  EXPECT_EQ(loaded(context_of(linked), "HEAD"), explanation("m2").dump());
}

TEST(ReportCacheSha256, AReportIsFiledUnderAllSixtyFourDigits) {
  GitRepo repo({"--object-format=sha256"});
  const std::string oid = repo.commit("first", "a.txt", "one\n");
  ASSERT_EQ(oid.size(), 64u);
  auto resolved = resolve_report_commit(context_of(repo.root()), "HEAD");
  ASSERT_OK(resolved);
  EXPECT_EQ(*resolved, oid);
  auto path = commit_report_path(context_of(repo.root()), oid);
  ASSERT_OK(path);
  EXPECT_EQ(path->filename().string(), oid + ".json");
  {
    auto done = save_commit_report(context_of(repo.root()), oid, explanation("m"));
    ASSERT_OK(done);
  }
  EXPECT_EQ(loaded(context_of(repo.root()), oid.substr(0, 12)), explanation("m").dump());
}

TEST_F(ReportCacheTest, RevisionsAndIdsThatNameNoReportAreRefusedBeforeTheCacheIsTouched) {
  TempDir outside;
  const fs::path planted = outside / "x";
  struct Case {
    const char* revision;
    const char* code;
  };
  for (const Case& c : {Case{"--output=" , "VNT-OPERATION-0002"}, Case{"", "VNT-OPERATION-0002"},
                        Case{"no-such-branch", "VNT-OPERATION-0002"},
                        Case{"HEAD:a.txt", "VNT-OPERATION-0002"}}) {
    const std::string revision = std::string(c.revision) + (c.revision[0] == '-' ? planted.string() : "");
    auto resolved = resolve_report_commit(ctx(), revision);
    ASSERT_FALSE(resolved) << revision;
    EXPECT_EQ(resolved.error().code, c.code) << revision;
  }
  EXPECT_FALSE(fs::exists(planted));
  // A path of the cache takes only a whole id.
  for (std::string id : {oid_.substr(0, 39), oid_ + "0", std::string("../../") + oid_.substr(6),
                         std::string(40, 'g')}) {
    auto path = commit_report_path(ctx(), id);
    ASSERT_FALSE(path) << id;
    EXPECT_EQ(path.error().what_happened,
              "A locally saved AI report must be addressed by a complete commit object id.");
  }
  EXPECT_FALSE(fs::exists(repo_.root() / ".git" / "vantorel"));
}

TEST_F(ReportCacheTest, ForeignFilesReadAsNoReportWhileUnreadableOnesAreErrors) {
  const std::string other = repo_.commit("second", "b.txt", "two\n");
  const std::string body = R"("explanation":{"a":1})";
  const std::string read_error =
      "VNT-AI-0008: The report could not be read in this repository's local Git metadata: ";
  struct Case {
    const char* name;
    std::string content;
    std::string outcome;
  };
  const Case cases[] = {
      {"version 1", R"({"version":1,"oid":")" + oid_ + "\"," + body + "}", R"({"a":1})"},
      {"extra member", R"({"extra":[1],"version":1,"oid":")" + oid_ + "\"," + body + "} \n", R"({"a":1})"},
      {"version 2", R"({"version":2,"oid":")" + oid_ + "\"," + body + "}", "absent"},
      {"another commit", R"({"version":1,"oid":")" + other + "\"," + body + "}", "absent"},
      {"oid in capitals", R"({"version":1,"oid":")" + upper(oid_) + "\"," + body + "}", "absent"},
      {"version 256", R"({"version":256,"oid":")" + oid_ + "\"," + body + "}", "absent"},
      {"repeated oid", R"({"version":1,"oid":")" + oid_ + R"(","oid":")" + oid_ + "\"," + body + "}", "absent"},
      {"no explanation", R"({"version":1,"oid":")" + oid_ + "\"}", "absent"},
      {"array form", R"([1,")" + oid_ + R"(",{"a":1}])", "absent"},
      {"cut short", R"({"version":1,"oid":")" + oid_ + "\",", "absent"},
      {"trailing text", R"({"version":1,"oid":")" + oid_ + "\"," + body + "}x", "absent"},
      {"empty", "", "absent"},
      {"not UTF-8", R"({"version":1,"oid":")" + oid_ + R"(","explanation":")" + "\xff\xfe" + "\"}",
       read_error + "the file is not valid UTF-8 text"},
  };
  fs::create_directories(reports());
  for (const Case& c : cases) {
    write_file(report_file(), c.content);
    EXPECT_EQ(loaded(ctx(), "HEAD~1"), c.outcome) << c.name;
  }
  fs::remove(report_file());
  EXPECT_EQ(loaded(ctx(), oid_), "absent");
  fs::remove_all(repo_.root() / ".git" / "vantorel");
  EXPECT_EQ(loaded(ctx(), oid_), "absent");
}

TEST_F(ReportCacheTest, LinksPlantedInTheCacheAreNeverFollowed) {
  TempDir outside;
  write_file(outside / "report.json", R"({"version":1,"oid":")" + oid_ + R"(","explanation":{"a":1}})");
  // The report itself a link: reading fails rather than showing what it names.
  fs::create_directories(reports());
  fs::create_symlink(outside / "report.json", report_file());
  auto through_link = load_saved_commit_report(ctx(), oid_);
  ASSERT_FALSE(through_link);
  EXPECT_EQ(through_link.error().code, "VNT-AI-0008");
  EXPECT_TRUE(through_link.error().what_happened.starts_with("The report could not be read"));

  // The cache folder a link: neither a read nor a save goes through it.
  fs::remove_all(repo_.root() / ".git" / "vantorel");
  fs::create_directories(outside / "elsewhere" / "ai-reports");
  fs::create_symlink(outside / "elsewhere", repo_.root() / ".git" / "vantorel");
  auto saved = save_commit_report(ctx(), oid_, explanation("m"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code, "VNT-AI-0008");
  EXPECT_TRUE(saved.error().what_happened.starts_with(
      "The report could not be created in this repository's local Git metadata: "))
      << saved.error().what_happened;
  EXPECT_TRUE(fs::is_empty(outside / "elsewhere" / "ai-reports"));
  auto read = load_saved_commit_report(ctx(), oid_);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, "VNT-AI-0008");

  // A plain file where the folder belongs is the same refusal.
  fs::remove(repo_.root() / ".git" / "vantorel");
  write_file(repo_.root() / ".git" / "vantorel", "");
  auto blocked = save_commit_report(ctx(), oid_, explanation("m"));
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().code, "VNT-AI-0008");
}

// A FIFO in the report's place is refused as no report file at once, never waited on; the
// next save puts a report in its place.
TEST_F(ReportCacheTest, AFifoInTheReportsPlaceIsRefusedWithoutWaiting) {
  fs::create_directories(reports());
  ASSERT_EQ(::mkfifo(report_file().c_str(), 0600), 0);
  auto read = load_saved_commit_report(ctx(), oid_);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, "VNT-AI-0008");
  EXPECT_TRUE(read.error().what_happened.starts_with("The report could not be read"))
      << read.error().what_happened;
  auto saved = save_commit_report(ctx(), oid_, explanation("m"));
  ASSERT_OK(saved);
  EXPECT_EQ(loaded(ctx(), oid_), explanation("m").dump());
}

// Root writes into read-only folders, so the failing write is a file-size limit: the
// temporary file cannot take the whole report, in a helper process so the limit stays there.
TEST_F(ReportCacheTest, ASaveThatCannotBeWrittenLeavesThePreviousReportAndNoTemporaryFile) {
  {
    auto done = save_commit_report(ctx(), oid_, explanation("old"));
    ASSERT_OK(done);
  }
  const std::string before = read_file(report_file());
  TempDir folder;
  write_file(folder / "save", repo_.root().string() + "\n" + oid_ + "\n");
  ::vnt::testing::HelperProcess helper("ReportCacheHelper.SavesUnderAFileSizeLimit", "save", folder.path());
  const auto ending = helper.wait();
  ASSERT_TRUE(ending.code);
  EXPECT_EQ(*ending.code, 0) << "2: the save succeeded, 3: another error";
  EXPECT_EQ(read_file(report_file()), before);
  EXPECT_TRUE(temporaries(reports()).empty());
}

// The helper of the test above: a process of its own, started afresh (never a fork of the
// threaded test program). Its folder's "save" names the repository and the commit, one a
// line; it exits 0 when the save failed with the cache's own error.
TEST(ReportCacheHelper, SavesUnderAFileSizeLimit) {
  const auto helper = ::vnt::testing::helper_role();
  if (!helper) GTEST_SKIP() << "only a helper process runs this";
  std::ifstream in(helper->second / "save");
  std::string root, oid;
  if (!std::getline(in, root) || !std::getline(in, oid)) ::vnt::testing::end_helper(4);
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{4096, 4096};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  auto saved = save_commit_report(context_of(root), oid, explanation(std::string(8192, 'm')));
  if (saved) ::vnt::testing::end_helper(2);
  const bool texts = saved.error().code == "VNT-AI-0008" &&
                     saved.error().what_happened.starts_with(
                         "The report could not be saved in this repository's local Git metadata: ");
  ::vnt::testing::end_helper(texts ? 0 : 3);
}

TEST(StoredCommitReportText, WritesItsThreeMembersInOrderAndReadsThemBack) {
  StoredCommitReport report{1, "abc", explanation("m")};
  const std::string text = write_stored_report(report);
  EXPECT_EQ(text, R"({"version":1,"oid":"abc","explanation":{"model":"m","result":{"summary":["s"]}}})");
  auto read = read_stored_report(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->oid, "abc");
  EXPECT_EQ(read->explanation, report.explanation);
}

}  // namespace
}  // namespace vnt::core::ai
