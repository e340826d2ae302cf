// The bundle writer on real folders: what it writes and in which order, the manifest's two
// notes, log files it cannot or must not copy whole, every failure of its steps (a file where
// a folder should be, then a file system that runs out of entries one step later each time),
// two bundles of one second, and a log that grows while it is copied.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vantorel/base/text.h"
#include "vantorel/json/json.h"
#include "vantorel/telemetry/telemetry.h"
#include "vantorel/testing/testing.h"

namespace vnt::telemetry {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using vnt::testing::read_file;
using vnt::testing::TempDir;
using vnt::testing::write_file;

constexpr std::string_view kToken = "ghp_0123456789abcdefghijklmnopqrstuvwxyzAB";

json::Value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? std::move(*value) : json::Value();
}

// Every regular file below `folder`, by its name relative to it.
std::set<std::string> files_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), folder).string());
  return names;
}

std::set<std::string> manifest_files(const fs::path& folder) {
  const json::Value manifest = parsed(read_file(folder / "manifest.json"));
  std::set<std::string> names{"manifest.json"};
  for (const json::Value& name : manifest.find("files")->as_array()) names.insert(name.as_string());
  return names;
}

SupportBundleRequest request_at(std::string stamp) {
  SupportBundleRequest request;
  request.app_version = "0.1.18";
  request.git_version = "git version 2.39.5";
  request.environment = parsed(R"({"sshAgentRunning":false,"gitRuntimes":[],"editors":[]})");
  request.clock = [stamp] { return stamp; };
  return request;
}

class BundleWriterTest : public ::testing::Test {
 protected:
  fs::path exports() const { return dir_ / "exports"; }
  TempDir dir_;
};

TEST_F(BundleWriterTest, WritesTheDocumentsThenTheLogsThenTheManifestInItsIndentedForm) {
  write_file(dir_ / "logs/vantorel-2024-05-01T10-00-00Z.jsonl",
             R"({"message":"pushed with Authorization: Bearer abcdefghij.klmnopqrst.uvwxyz","target":"t"})" "\n");
  write_file(dir_ / "logs/vantorel-2024-04-30T09-00-00Z.jsonl", "{}\n");
  SupportBundleRequest request = request_at("2024-05-01T10:20:30Z");
  request.doctor = parsed(std::string(R"([{"status":"healthy","note":"token )") + std::string(kToken) + R"("}])");
  request.log_files = {dir_ / "logs/vantorel-2024-05-01T10-00-00Z.jsonl",
                       dir_ / "logs/vantorel-2024-04-30T09-00-00Z.jsonl"};

  auto written = write_support_bundle(exports(), request);
  ASSERT_OK(written);
  EXPECT_EQ(written->path, exports() / "support-bundle-2024-05-01T10-20-30Z");
  EXPECT_THAT(written->files,
              ElementsAre("doctor-report.json", "environment.json",
                          "logs/vantorel-2024-05-01T10-00-00Z.jsonl",
                          "logs/vantorel-2024-04-30T09-00-00Z.jsonl", "manifest.json"));
  EXPECT_EQ(written->redactions, 2u);
  EXPECT_EQ(files_in(written->path),
            std::set<std::string>(written->files.begin(), written->files.end()));

  EXPECT_EQ(read_file(written->path / "doctor-report.json"),
            "[\n  {\n    \"note\": \"token [REDACTED:github-token]\",\n    \"status\": \"healthy\"\n  }\n]");
  EXPECT_EQ(read_file(written->path / "environment.json"),
            "{\n  \"editors\": [],\n  \"gitRuntimes\": [],\n  \"sshAgentRunning\": false\n}");
  EXPECT_EQ(read_file(written->path / "logs/vantorel-2024-05-01T10-00-00Z.jsonl"),
            R"({"message":"pushed with Authorization: [REDACTED:bearer]","target":"t"})" "\n");
  EXPECT_EQ(read_file(written->path / "logs/vantorel-2024-04-30T09-00-00Z.jsonl"), "{}\n");
  EXPECT_EQ(read_file(written->path / "manifest.json"),
            "{\n"
            "  \"appVersion\": \"0.1.18\",\n"
            "  \"createdAt\": \"2024-05-01T10:20:30Z\",\n"
            "  \"files\": [\n"
            "    \"doctor-report.json\",\n"
            "    \"environment.json\",\n"
            "    \"logs/vantorel-2024-05-01T10-00-00Z.jsonl\",\n"
            "    \"logs/vantorel-2024-04-30T09-00-00Z.jsonl\"\n"
            "  ],\n"
            "  \"formatVersion\": 1,\n"
            "  \"gitVersion\": \"git version 2.39.5\",\n"
            "  \"note\": " + json::quote(kNoteWithoutPathRedaction) + ",\n"
            "  \"pathsRedacted\": false,\n"
            "  \"redactions\": 2\n"
            "}");
}

TEST_F(BundleWriterTest, WithoutADoctorDocumentOrLogsOnlyTheEnvironmentAndTheManifestAreWritten) {
  // The clock is read again for the manifest, which may name a later second than the folder.
  int reads = 0;
  SupportBundleRequest request = request_at("");
  request.clock = [&reads] { return ++reads == 1 ? "2024-05-01T10:20:30Z" : "2024-05-01T10:20:31Z"; };
  auto written = write_support_bundle(exports(), request);
  ASSERT_OK(written);
  EXPECT_THAT(written->files, ElementsAre("environment.json", "manifest.json"));
  EXPECT_FALSE(fs::exists(written->path / "logs"));
  EXPECT_EQ(written->redactions, 0u);
  const json::Value manifest = parsed(read_file(written->path / "manifest.json"));
  EXPECT_EQ(manifest.find("createdAt")->as_string(), "2024-05-01T10:20:31Z");
  EXPECT_EQ(written->path.filename(), "support-bundle-2024-05-01T10-20-30Z");
}

TEST_F(BundleWriterTest, PathRedactionMasksEveryPartAndChangesTheNote) {
  EXPECT_EQ(kNoteWithoutPathRedaction.size(), 414u);
  EXPECT_EQ(kNoteWithPathRedaction.size(), 441u);

  const std::string home = (dir_ / "home").string();
  const std::string repo = home + "/src/app";
  write_file(dir_ / "app.log", "opened " + repo + "/.git and " + home + "/.gitconfig\n");
  SupportBundleRequest request = request_at("2024-05-01T10:20:30Z");
  request.environment = parsed(R"({"gitRuntimes":[{"path":")" + home + R"(/bin/git"}]})");
  request.doctor = parsed(R"([{"worktree":")" + repo + R"(-wt","repo":")" + repo + R"("}])");
  request.log_files = {dir_ / "app.log"};
  request.path_redaction = KnownPaths{{repo}, home, std::nullopt};

  auto written = write_support_bundle(exports(), request);
  ASSERT_OK(written);
  for (const std::string& name : written->files) {
    const std::string text = read_file(written->path / name);
    EXPECT_THAT(text, Not(HasSubstr(home))) << name;
  }
  EXPECT_EQ(read_file(written->path / "logs/app.log"), "opened <repo>/.git and ~/.gitconfig\n");
  EXPECT_THAT(read_file(written->path / "doctor-report.json"), HasSubstr("\"<repo>-wt\""));
  const json::Value manifest = parsed(read_file(written->path / "manifest.json"));
  EXPECT_EQ(manifest.find("note")->as_string(), kNoteWithPathRedaction);
  EXPECT_TRUE(manifest.find("pathsRedacted")->as_bool());
}

TEST_F(BundleWriterTest, ALogItCannotReadWholeIsCopiedEmptyUnderItsOwnName) {
  write_file(dir_ / "logs/latin1.log", std::string("caf\xe9\n", 5));
  write_file(dir_ / "logs/no-break.log", "a line still being written");
  write_file(dir_ / "logs/torn.log", "{\"a\":1}\n{\"b\":");
  write_file(dir_ / "elsewhere.log", "not in the logs folder\n");
  // Longer than the reader takes at once: every line checked, also one far from the start,
  // and a character cut at the end of an unfinished line is no fault.
  std::string long_text;
  while (long_text.size() < (1u << 20)) long_text += "{\"m\":\"caf\xc3\xa9 \xe2\x82\xac\"}\n";
  write_file(dir_ / "logs/long.log", long_text);
  write_file(dir_ / "logs/long-latin1.log", long_text + "caf\xe9\n");
  write_file(dir_ / "logs/long-torn.log", long_text + "{\"m\":\"caf\xc3");
  fs::create_symlink(dir_ / "elsewhere.log", dir_ / "logs/link.log");
  fs::create_directories(dir_ / "logs/folder.log");
  ASSERT_EQ(::mkfifo((dir_ / "logs/fifo.log").c_str(), 0600), 0) << std::strerror(errno);
  SupportBundleRequest request = request_at("2024-05-01T10:20:30Z");
  struct Case {
    const char* source;
    const char* copy;
    std::string text;
  };
  const Case cases[] = {
      {"logs/missing.log", "logs/missing.log", ""},
      {"logs/latin1.log", "logs/latin1.log", ""},
      {"logs/no-break.log", "logs/no-break.log", ""},
      {"logs/torn.log", "logs/torn.log", "{\"a\":1}\n"},
      {"logs/long.log", "logs/long.log", long_text},
      {"logs/long-latin1.log", "logs/long-latin1.log", ""},
      {"logs/long-torn.log", "logs/long-torn.log", long_text},
      {"logs/link.log", "logs/link.log", ""},
      {"logs/folder.log", "logs/folder.log", ""},
      {"logs/fifo.log", "logs/fifo.log", ""},
      {"logs/", "logs/log.jsonl", ""},
  };
  for (const Case& c : cases) request.log_files.push_back(dir_ / c.source);

  auto written = write_support_bundle(exports(), request);
  ASSERT_OK(written);
  for (const Case& c : cases) {
    EXPECT_THAT(written->files, ::testing::Contains(c.copy)) << c.source;
    EXPECT_EQ(read_file(written->path / c.copy), c.text) << c.source;
  }
  EXPECT_EQ(written->files.back(), "manifest.json");
}

// A tmpfs that holds at most `entries` files and folders, its root among them: the next
// creation fails with ENOSPC, as a full disk would fail it. Mounting needs root.
class EntryLimitedDisk {
 public:
  explicit EntryLimitedDisk(int entries) {
    const std::string options = "size=4m,mode=0700,nr_inodes=" + std::to_string(entries);
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
      mounted_ = true;
    else
      why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  }
  ~EntryLimitedDisk() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const fs::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

TEST_F(BundleWriterTest, EachStepThatFailsEndsTheWriterWithItsOwnText) {
  // The parent cannot be made: a file stands where its folder should be.
  write_file(exports(), "");
  auto refused = write_support_bundle(exports(), request_at("2024-05-01T10:20:30Z"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-STORE-0001");
  EXPECT_THAT(refused.error().what_happened, ::testing::StartsWith("cannot create bundle dir: "));

  write_file(dir_ / "app.log", "line\n");
  SupportBundleRequest request = request_at("2024-05-01T10:20:30Z");
  request.doctor = json::Value::array();
  request.log_files = {dir_ / "app.log"};
  // Each entry the writer makes is one more than the disk allows, in order: the folder, the
  // two documents, the logs folder, the log copy, the manifest.
  const char* expected[] = {"cannot create bundle dir: No space left on device",
                            "cannot write doctor-report.json: No space left on device",
                            "cannot write environment.json: No space left on device",
                            "cannot create logs dir: No space left on device",
                            "cannot write log copy: No space left on device",
                            "cannot write manifest: No space left on device"};
  for (int made = 0; made <= 6; ++made) {
    EntryLimitedDisk disk(made + 1);
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    auto written = write_support_bundle(disk.path(), request);
    if (made == 6) {
      ASSERT_OK(written);
      EXPECT_EQ(written->files.size(), 4u);
      continue;
    }
    ASSERT_FALSE(written) << "with room for " << made << " entries";
    EXPECT_EQ(written.error().code, "VNT-STORE-0001");
    EXPECT_EQ(written.error().what_happened, expected[made]);
    // What was written before the failure stays; nothing half-written is left beside it.
    const std::size_t files_before[] = {0, 0, 1, 2, 2, 3};
    if (made > 0) {
      EXPECT_EQ(files_in(disk.path() / "support-bundle-2024-05-01T10-20-30Z").size(),
                files_before[made])
          << "with room for " << made << " entries";
    }
  }
}

TEST_F(BundleWriterTest, ALogCopyTheDiskCannotHoldIsNotLeftHalfWritten) {
  // The disk holds 4 MiB; the log is larger, so its copy fails part-way through.
  std::string line = R"({"level":"INFO","message":"status read"})";
  line += '\n';
  std::string big;
  while (big.size() < (5u << 20)) big += line;
  write_file(dir_ / "big.log", big);
  SupportBundleRequest request = request_at("2024-05-01T10:20:30Z");
  request.log_files = {dir_ / "big.log"};
  EntryLimitedDisk disk(100);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  auto written = write_support_bundle(disk.path(), request);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().what_happened, "cannot write log copy: No space left on device");
  const fs::path folder = disk.path() / "support-bundle-2024-05-01T10-20-30Z";
  EXPECT_EQ(files_in(folder), std::set<std::string>{"environment.json"});
  EXPECT_TRUE(fs::is_empty(folder / "logs"));
}

TEST_F(BundleWriterTest, TwoBundlesOfOneSecondEachGetAFolderOfTheirOwn) {
  const std::string home = (dir_ / "home").string();
  write_file(dir_ / "a.log", "at " + home + "/work\n");
  SupportBundleRequest plain = request_at("2024-05-01T10:20:30Z");
  plain.doctor = parsed(R"(["at )" + home + R"("])");
  plain.log_files = {dir_ / "a.log"};
  SupportBundleRequest masked = request_at("2024-05-01T10:20:30Z");
  masked.log_files = {};
  masked.path_redaction = KnownPaths{{}, home, std::nullopt};

  auto first = write_support_bundle(exports(), plain);
  ASSERT_OK(first);
  auto second = write_support_bundle(exports(), masked);
  ASSERT_OK(second);
  EXPECT_EQ(first->path.filename(), "support-bundle-2024-05-01T10-20-30Z");
  EXPECT_EQ(second->path.filename(), "support-bundle-2024-05-01T10-20-30Z-2");
  for (const auto* outcome : {&*first, &*second}) {
    EXPECT_EQ(files_in(outcome->path), manifest_files(outcome->path)) << outcome->path;
  }
  for (const std::string& name : second->files)
    EXPECT_THAT(read_file(second->path / name), Not(HasSubstr(home))) << name;

  // Made at once, they still never share one.
  std::vector<fs::path> made(8);
  std::vector<std::thread> writers;
  for (std::size_t i = 0; i < made.size(); ++i) {
    writers.emplace_back([&, i] {
      auto written = write_support_bundle(dir_ / "together", i % 2 ? masked : plain);
      if (written) made[i] = written->path;
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(std::set<fs::path>(made.begin(), made.end()).size(), made.size());
  for (const fs::path& folder : made) {
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(files_in(folder), manifest_files(folder)) << folder;
  }
}

TEST_F(BundleWriterTest, ALogGrowingDuringTheCopyIsCopiedUpToItsLastWholeLine) {
  const fs::path log = dir_ / "vantorel-2024-05-01T10-00-00Z.jsonl";
  write_file(log, "");
  std::atomic<bool> stop{false};
  // Each line goes out in two writes, its secret split between them, as a line of a busy
  // writer can be caught half on disk; paced, so that the file stays small.
  std::thread writer([&] {
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string head = std::string(R"({"message":"token )") + std::string(kToken.substr(0, 12));
    const std::string tail = std::string(kToken.substr(12)) + R"(","target":"t"})" "\n";
    while (!stop) {
      ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      ASSERT_EQ(::write(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ::close(fd);
  });
  SupportBundleRequest request = request_at("2024-05-01T10:20:30Z");
  request.log_files = {log};
  std::size_t lines = 0;
  for (int round = 0; round < 40; ++round) {
    auto written = write_support_bundle(dir_ / "exports", request);
    ASSERT_OK(written);
    const std::string copy = read_file(written->path / "logs" / log.filename());
    EXPECT_THAT(copy, Not(HasSubstr(kToken.substr(0, 12))));
    for (std::string_view line : text::split_lines(copy)) {
      ++lines;
      EXPECT_TRUE(json::parse(line)) << "round " << round << ": " << line;
    }
  }
  stop = true;
  writer.join();
  EXPECT_GT(lines, 0u);
}

}  // namespace
}  // namespace vnt::telemetry
