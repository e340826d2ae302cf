/*
 * Checks the small functions behind provisioning without starting a core: reading git's progress
 * lines, deriving and validating folder names, expanding the home folder, finding the year,
 * building starter files, and limiting and summarising scans. Most tests are tables of input and
 * expected answer, run through one loop that adds the input to the failure message. The last test
 * covers the registry that lets a job be cancelled by its id while its handle is alive.
 */
#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

#include "app_core_fixture.h"
#include "vantorel/app-core/provisioning.h"
#include "vantorel/base/text.h"
#include "vantorel/testing/scoped_env.h"

namespace vnt::core::provisioning {
namespace {

using testing::outcome;

// The label and the percentage are read independently, so a line can have one without the other:
// \"Receiving objects: 150%\" keeps its label but gives no percentage.
TEST(ProvisioningReaders, CloneLinesGiveTheirPhaseAndPercent) {
  struct Case {
    std::string line;
    std::optional<std::string> label;
    std::optional<std::uint32_t> percent;
  };
  // A percentage needs digits right before the first percent sign and a value of at most 100. \"x%
  // then 40%\" therefore gives nothing instead of moving on to 40, and a number too large for the
  // type is dropped, not wrapped. Labels match in any letter case, and some are reworded, such as
  // \"Updating files\" to \"Checking out files\".
  const std::vector<Case> cases = {
      {"Resolving deltas: 100% (200/200), done.", "Resolving deltas", 100},
      {"remote: Compressing objects:  12% (3/25)", "Compressing objects", 12},
      {"Receiving objects:  45% (450/1000), 1.20 MiB, 2.00 MiB/s", "Receiving objects", 45},
      {"Updating files: 100% (5/5), done.", "Checking out files", 100},
      {"Filtering content: 50% (1/2)", "Fetching large files", 50},
      {"Cloning into 'x'...", std::nullopt, std::nullopt},
      {"Receiving objects: 150%", "Receiving objects", std::nullopt},
      {"%5", std::nullopt, std::nullopt},
      {"COUNTING OBJECTS: x% then 40%", "Counting objects", std::nullopt},
      {"Receiving objects: 99999999999%", "Receiving objects", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clone_phase_label(c.line), c.label) << c.line;
    EXPECT_EQ(progress_percent(c.line), c.percent) << c.line;
  }
}

// Unlike the clone reader, this one passes 150 through unchanged. The whole git line is also kept
// as the log line, whether or not a phase was recognised.
TEST(ProvisioningReaders, FetchLinesGiveTheirPhaseAndUnboundedPercent) {
  struct Case {
    std::string line;
    std::string phase;
    std::optional<std::uint32_t> percent;
  };
  // The kind of work wins over the prefix: \"remote: Compressing objects\" is \"counting\", and
  // \"remote\" is left for remote lines that name no known step. Anything else falls back to
  // \"fetch\".
  const std::vector<Case> cases = {
      {"Receiving objects: 150%", "receiving", 150},
      {"remote: Compressing objects: 50%", "counting", 50},
      {"remote: Total 3 (delta 0)", "remote", std::nullopt},
      {"From origin", "fetch", std::nullopt},
      {"Resolving deltas: 7%", "resolving", 7},
  };
  for (const Case& c : cases) {
    const orchestrator::OperationProgress event = fetch_progress("op-1", c.line);
    EXPECT_EQ(event.operation_id, "op-1");
    EXPECT_EQ(event.status, OperationStatus::Executing);
    EXPECT_EQ(event.phase, c.phase) << c.line;
    EXPECT_EQ(event.percent, c.percent) << c.line;
    EXPECT_EQ(event.log_line, c.line);
    EXPECT_FALSE(event.step);
  }
}

TEST(ProvisioningReaders, FolderNamesComeFromTheLastPartOfTheUrl) {
  // Trailing slashes go first, then every \".git\" ending, so \"x.git.git\" becomes \"x\". A colon
  // separates parts as a slash does, for the short SSH form. A last part of just \".git\" leaves
  // nothing, and a name with a leading dot is refused, so the user has to enter one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://example.com/a/b/", "ok: b"},
      {"https://example.com/tool.git/", "ok: tool"},
      {"https://example.com/x.git.git", "ok: x"},
      {"git@example.com:app.git", "ok: app"},
      {"git@example.com:team/app.git", "ok: app"},
      {"https://example.com/a/.git",
       "VNT-OPERATION-0002: a folder name could not be derived from that URL; enter one"},
      {"https://example.com/.hidden", "VNT-OPERATION-0002: a folder name could not be derived "
                                      "from that URL; enter one"},
  };
  for (const auto& [url, expected] : cases) {
    const auto name = folder_name_from_url(url);
    EXPECT_EQ(name ? "ok: " + *name : outcome(name), expected) << url;
  }
}

TEST(ProvisioningReaders, FolderNamesAreCheckedInOrder) {
  // Both kinds of slash are refused on every platform. The error text is compared without its
  // code, and for an accepted name the table records only that it passed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  ", "a folder name is required"},
      {".", "that folder name is not usable"},
      {"..", "that folder name is not usable"},
      {"a/b", "the folder name must be a single name, not a path"},
      {"a\\b", "the folder name must be a single name, not a path"},
      {"-x", "a folder name cannot start with \"-\""},
      {" ok ", "ok"},
  };
  for (const auto& [name, expected] : cases) {
    const auto checked = validate_folder_name(name);
    EXPECT_EQ(checked ? "ok" : checked.error().what_happened, expected) << name;
  }
}

// The variable is overridden for this test, so the results do not depend on who runs it.
// Surrounding spaces are trimmed in every case, but \"~other\" and a tilde followed by a backslash
// stay as they are.
TEST(ProvisioningReaders, HomeIsExpandedOnlyForTildeAndTildeSlash) {
  ::vnt::testing::ScopedEnv home("HOME", "/home/someone");
  EXPECT_EQ(expand_home_dir(" ~ "), "/home/someone");
  EXPECT_EQ(expand_home_dir("~/work/x"), "/home/someone/work/x");
  EXPECT_EQ(expand_home_dir("~\\work"), "~\\work");
  EXPECT_EQ(expand_home_dir("~other"), "~other");
  EXPECT_EQ(expand_home_dir("  /srv/a "), "/srv/a");
}

TEST(ProvisioningReaders, UtcYearFollowsTheGregorianRule) {
  // Second -1 lies in 1969, so the division into days has to round down; rounding towards zero
  // would give day 0 and 1970. The last two rows catch a wrong leap day in 2100: with one extra
  // day, 4'133'980'800 would still fall on 31 December 2100 and not in 2101.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "1970"},
      {-1, "1969"},
      {951'782'400, "2000"},     // 2000-02-29, a leap day of a year divisible by 400
      {978'307'199, "2000"},     // 2000-12-31 23:59:59
      {978'307'200, "2001"},
      {4'107'542'399, "2100"},   // 2100-02-28 23:59:59; 2100 has no leap day
      {4'107'542'400, "2100"},   // 2100-03-01
      {4'133'980'799, "2100"},   // 2100-12-31 23:59:59
      {4'133'980'800, "2101"},
  };
  for (const auto& [seconds, year] : cases) EXPECT_EQ(utc_year(seconds), year) << seconds;
}

// The order of the files is fixed: README, .gitignore, LICENSE. The year is handed in as text, so
// no clock is involved.
TEST(ProvisioningReaders, StarterFilesFromTemplates) {
  auto files = starter_files("tool", true, std::string("Node"), std::string("MIT"), "2031",
                             "the authors");
  ASSERT_OK(files);
  ASSERT_EQ(files->size(), 3u);
  EXPECT_EQ((*files)[0], std::make_pair(std::string("README.md"), std::string("# tool\n")));
  EXPECT_EQ((*files)[1].first, ".gitignore");
  EXPECT_TRUE((*files)[1].second.starts_with("node_modules/\ndist/\n"));
  EXPECT_TRUE((*files)[1].second.ends_with(".env.local\n.DS_Store\n"));
  EXPECT_EQ((*files)[2].first, "LICENSE");
  const std::string& license = (*files)[2].second;
  const auto lines = text::split_lines(license);
  // The text ends with a line break, yet 21 lines are expected and the last is \"SOFTWARE.\", so
  // the split adds no empty line at the end. The assertion also protects the indexing below.
  ASSERT_EQ(lines.size(), 21u) << license;
  EXPECT_EQ(lines[0], "MIT License");
  EXPECT_EQ(lines[2], "Copyright (c) 2031 the authors");
  EXPECT_EQ(lines[20], "SOFTWARE.");
  EXPECT_TRUE(license.ends_with("SOFTWARE.\n"));
  for (std::string_view line : lines) EXPECT_LE(line.size(), 78u) << line;

  // \"None\" works like an absent choice for both templates, and without a README the list is
  // empty, which is a success and not an error.
  auto none = starter_files("tool", false, std::string("None"), std::string("None"), "2031", "x");
  ASSERT_OK(none);
  EXPECT_TRUE(none->empty());

  EXPECT_EQ(outcome(starter_files("t", false, std::string("node"), std::nullopt, "2031", "x")),
            "VNT-OPERATION-0002: there is no \"node\" .gitignore template");
  EXPECT_EQ(outcome(starter_files("t", false, std::nullopt, std::string("GPL-3.0"), "2031", "x")),
            "VNT-OPERATION-0002: the full text of the GPL-3.0 licence is not bundled, so it "
            "cannot be written");
}

TEST(ProvisioningReaders, DiscoverySummaryNamesUnreadableFoldersAndEarlyStops) {
  struct Case {
    std::vector<std::filesystem::path> skipped;
    bool stopped_early;
    bool cancelled;
    std::optional<std::string> summary;
  };
  const std::string denied = "Vantorel was not allowed to read ";
  const std::string rest = ", so nothing inside was scanned; grant access to it before scanning "
                           "again.";
  // Only the first unreadable folder is named and the others are counted: two skipped folders give
  // \"1 other folder\", three give \"2 other folders\". Being cancelled silences the early-stop
  // sentence, and when both sentences apply, the folders come first.
  const std::vector<Case> cases = {
      {{}, false, false, std::nullopt},
      {{}, true, true, std::nullopt},
      {{}, true, false, "Stopped early: narrow the folder or depth."},
      {{"/a"}, false, false, denied + "\"/a\"" + rest},
      {{"/a", "/b"}, false, false, denied + "\"/a\" and 1 other folder" + rest},
      {{"/a", "/b", "/c"}, true, false,
       denied + "\"/a\" and 2 other folders" + rest + " Stopped early: narrow the folder or depth."},
  };
  for (const Case& c : cases) {
    discovery::open::ScanOutcome scan;
    scan.skipped_folders = c.skipped;
    scan.stopped_early = c.stopped_early;
    scan.cancelled = c.cancelled;
    EXPECT_EQ(discovery_summary(scan), c.summary);
  }
}

// Missing values become depth 6 and 500 results, and larger requests are cut to 12 and 2000.
// Smaller values pass through, including a result limit of 0, which does not turn into the
// default.
TEST(ProvisioningReaders, DiscoveryLimitsAreCapped) {
  EXPECT_EQ(discovery_limits({"/r", std::nullopt, std::nullopt}).max_depth, 6u);
  EXPECT_EQ(discovery_limits({"/r", std::nullopt, std::nullopt}).max_results, 500u);
  EXPECT_EQ(discovery_limits({"/r", 50, 5000}).max_depth, 12u);
  EXPECT_EQ(discovery_limits({"/r", 50, 5000}).max_results, 2000u);
  EXPECT_EQ(discovery_limits({"/r", 3, 0}).max_depth, 3u);
  EXPECT_EQ(discovery_limits({"/r", 3, 0}).max_results, 0u);
}

TEST(ProvisioningJobs, CancelAnswersTrueOnlyWhileRegistered) {
  auto jobs = std::make_shared<ProvisioningJobs>();
  const std::string id = new_job_id();
  // Four characters for \"job-\" and 36 for the rest, the length of a UUID written with hyphens.
  EXPECT_EQ(id.size(), 4u + 36u);
  EXPECT_TRUE(id.starts_with("job-"));
  EXPECT_FALSE(jobs->cancel(id));
  {
    // The registration lives as long as this handle, which is why the block has its own scope.
    // Cancelling twice answers true both times, because the answer says that the job is registered
    // and not that the flag has just changed.
    ProvisioningJob job = jobs->register_job(id);
    EXPECT_FALSE(job.cancelled());
    EXPECT_TRUE(jobs->cancel(id));
    EXPECT_TRUE(jobs->cancel(id));
    EXPECT_TRUE(job.cancelled());
    // Moving the handle must not end the registration. When the block closes, both the moved-from
    // and the new handle are destroyed, and only then does the id become unknown.
    ProvisioningJob moved = std::move(job);
    EXPECT_TRUE(jobs->cancel(id));
  }
  EXPECT_FALSE(jobs->cancel(id));
}

}  // namespace
}  // namespace vnt::core::provisioning
