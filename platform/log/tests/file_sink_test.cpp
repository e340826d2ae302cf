// The log file sink on a real folder: one JSON object per event and line, the cap that starts
// the next file, how many files are kept, its level, and writers on many threads.
#include "vantorel/log/file_sink.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "vantorel/base/text.h"
#include "vantorel/json/json.h"
#include "vantorel/testing/testing.h"

namespace vnt::log {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using vnt::testing::read_file;
using vnt::testing::TempDir;

// Zero-padded, so that the names sort in time order.
std::string name_at(std::int64_t seconds) {
  std::string digits = std::to_string(seconds);
  return "app-" + std::string(6 - digits.size(), '0') + digits + ".jsonl";
}
bool is_own(std::string_view name) { return name.starts_with("app-") && name.ends_with(".jsonl"); }

FileSinkOptions options_in(const fs::path& folder) {
  FileSinkOptions options;
  options.folder = folder;
  options.name_at = name_at;
  options.is_own_file = is_own;
  options.started = 1000;
  options.clock = [] { return std::int64_t{1000}; };
  return options;
}

std::vector<json::Value> lines_of(const fs::path& file) {
  std::vector<json::Value> lines;
  const std::string text = read_file(file);
  EXPECT_TRUE(text.empty() || text.back() == '\n') << file;
  for (std::string_view line : text::split_lines(text)) {
    auto value = json::parse(line);
    EXPECT_TRUE(value) << line;
    if (value) lines.push_back(std::move(*value));
  }
  return lines;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileSinkTest, EachEventIsOneJsonLineWithItsFields) {
  TempDir dir;
  auto sink = FileSink::install(options_in(dir.path()));
  ASSERT_TRUE(sink) << sink.error();
  EXPECT_EQ((*sink)->current_file(), dir / "app-001000.jsonl");
  warn("app_core", "push refused\n by the remote", {{"repo", "repo-1"}, {"count", 3}});
  info("app_core", std::string("caf\xe9", 4), {{"message", "kept apart"}, {"repo", "a"}, {"repo", "b"}});
  debug("app_core", "below the sink's level");
  sink->reset();
  info("app_core", "after removal");

  const std::vector<json::Value> lines = lines_of(dir / "app-001000.jsonl");
  ASSERT_EQ(lines.size(), 2u);
  const std::string time = lines[0].find("time")->as_string();
  EXPECT_EQ(time.size(), std::string("2024-05-01T10:20:30.123456Z").size()) << time;
  EXPECT_TRUE(time.ends_with("Z") && time[10] == 'T' && time[19] == '.') << time;
  json::Value expected = json::Value::object();
  expected.set("count", "3");
  expected.set("level", "WARN");
  expected.set("message", "push refused\n by the remote");
  expected.set("repo", "repo-1");
  expected.set("target", "app_core");
  expected.set("time", time);
  EXPECT_EQ(lines[0], expected);
  // Ill-formed bytes are replaced, a field named like a member of the event keeps its own
  // name apart, and a repeated field is written once.
  EXPECT_EQ(lines[1].find("message")->as_string(), "caf\xef\xbf\xbd");
  EXPECT_EQ(lines[1].find("field.message")->as_string(), "kept apart");
  EXPECT_EQ(lines[1].find("repo")->as_string(), "a");
}

// The line as bytes, keys in byte order among the event's own members, whether its texts can
// be copied as they are or must be escaped.
TEST(FileSinkTest, ALineHoldsItsMembersInByteOrder) {
  TempDir dir;
  auto sink = FileSink::install(options_in(dir.path()));
  ASSERT_TRUE(sink) << sink.error();
  const struct {
    const char* name;
    const char* text;
    const char* written;
  } cases[] = {
      {"plain", "status read", "status read"},
      {"escaped", "a \"quoted\" path\\", "a \\\"quoted\\\" path\\\\"},
  };
  for (const auto& c : cases)
    info("app_core", c.text, {{"repo", "r"}, {"elapsed_ms", 41}, {"level", "x"}, {"repo", "again"}, {"zeta", "z"}});
  sink->reset();

  const std::string text = read_file(dir / "app-001000.jsonl");
  const std::vector<std::string_view> lines = text::split_lines(text);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::size_t time = line.find(R"("time":")");
    ASSERT_NE(time, std::string_view::npos) << line;
    const std::string expected = std::string(R"({"elapsed_ms":"41","field.level":"x","level":"INFO","message":")") +
                                 cases[i].written + R"(","repo":"r","target":"app_core",)" +
                                 std::string(line.substr(time, 36)) + R"(,"zeta":"z"})";
    EXPECT_EQ(line, expected) << cases[i].name;
  }
}

TEST(FileSinkTest, AFullFileIsFollowedByTheNextAndOnlyTheNewestAreKept) {
  TempDir dir;
  // Another program's file and older files of the sink's own.
  vnt::testing::write_file(dir / "notes.txt", "");
  for (int i = 990; i < 997; ++i) vnt::testing::write_file(dir / name_at(i), "{}\n");
  FileSinkOptions options = options_in(dir.path());
  options.max_file_bytes = 500;
  options.keep_files = 3;
  std::int64_t now = 1000;
  options.clock = [&now] { return now; };
  auto sink = FileSink::install(options);
  ASSERT_TRUE(sink) << sink.error();
  EXPECT_THAT(names_in(dir.path()),
              ElementsAre("app-000995.jsonl", "app-000996.jsonl", "app-001000.jsonl", "notes.txt"));

  const std::string text(150, 'x');
  for (int i = 0; i < 4; ++i) info("t", text);  // two to a file
  // The clock has not moved: the next file takes the following second.
  EXPECT_EQ((*sink)->current_file(), dir / "app-001001.jsonl");
  now = 1005;
  for (int i = 0; i < 2; ++i) info("t", text);
  EXPECT_EQ((*sink)->current_file(), dir / "app-001005.jsonl");
  info("t", std::string(600, 'y'));  // longer than a whole file: left out
  info("t", std::string(480, 'z'));  // shorter as text, longer as its line: left out too
  sink->reset();

  EXPECT_THAT(names_in(dir.path()),
              ElementsAre("app-001000.jsonl", "app-001001.jsonl", "app-001005.jsonl", "notes.txt"));
  for (const char* name : {"app-001000.jsonl", "app-001001.jsonl", "app-001005.jsonl"}) {
    EXPECT_EQ(lines_of(dir / name).size(), 2u) << name;
    EXPECT_LE(fs::file_size(dir / name), 500u) << name;
  }
}

TEST(FileSinkTest, ManyThreadsWriteWholeLinesAndAnOpenFailureIsTold) {
  TempDir dir;
  auto sink = FileSink::install(options_in(dir.path()));
  ASSERT_TRUE(sink) << sink.error();
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < 500; ++i) info("t", "event", {{"thread", t}, {"i", i}});
    });
  }
  for (std::thread& writer : writers) writer.join();
  sink->reset();
  EXPECT_EQ(lines_of(dir / "app-001000.jsonl").size(), 2000u);

  FileSinkOptions missing = options_in(dir / "gone");
  auto refused = FileSink::install(missing);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), ::testing::StartsWith("cannot open log file " + (dir / "gone/app-001000.jsonl").string() + ": "));
}

TEST(FileSinkTest, AFloodOfEventsIsWrittenWholeAndFlushWaitsForIt) {
  TempDir dir;
  FileSinkOptions options = options_in(dir.path());
  options.max_file_bytes = 1u << 30;
  auto sink = FileSink::install(options);
  ASSERT_TRUE(sink) << sink.error();
  info("t", "first");
  (*sink)->flush();
  EXPECT_THAT(read_file(dir / "app-001000.jsonl"), ::testing::HasSubstr("\"message\":\"first\""));

  // Far more than the writer holds queued at once: loggers are held back, nothing is lost.
  // Standard error is spared them.
  set_stderr_level(Level::error);
  const std::string text(300, 'z');
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([t, &text] {
      for (int i = 0; i < 6000; ++i) info("t", text, {{"thread", t}, {"i", i}});
    });
  }
  for (std::thread& writer : writers) writer.join();
  set_stderr_level(Level::info);
  (*sink)->flush();
  const std::vector<json::Value> lines = lines_of(dir / "app-001000.jsonl");
  ASSERT_EQ(lines.size(), 24001u);
  std::vector<int> next(4, 0);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const int t = std::stoi(lines[i].find("thread")->as_string());
    // Each thread's events keep their order.
    EXPECT_EQ(std::stoi(lines[i].find("i")->as_string()), next[t]++) << i;
  }
}

TEST(FileSinkTest, EventsLoggedWhileTheSinkGoesAreWrittenWhole) {
  TempDir dir;
  auto sink = FileSink::install(options_in(dir.path()));
  ASSERT_TRUE(sink) << sink.error();
  std::atomic<bool> go{true};
  std::atomic<int> logged{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&] {
      while (go) {
        info("t", "event");
        ++logged;
      }
    });
  }
  while (logged < 2000) std::this_thread::yield();
  const int before = logged;
  sink->reset();
  go = false;
  for (std::thread& writer : writers) writer.join();
  // Every event logged before the sink went is in the file, and no line is cut.
  EXPECT_GE(lines_of(dir / "app-001000.jsonl").size(), static_cast<std::size_t>(before));
}

}  // namespace
}  // namespace vnt::log
