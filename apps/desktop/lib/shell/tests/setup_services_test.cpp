// What set-up starts besides the core: the start-up steps in their order on a thread of their
// own, the update service behind the three update commands, and the log files.
#include <gmock/gmock.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "shell_fixture.h"
#include "vantorel/base/text.h"
#include "vantorel/json/json.h"
#include "vantorel/log/file_sink.h"
#include "vantorel/log/log.h"

namespace vnt::shell {
namespace {

using testing::RecordingEmitter;

// A release host that answers every request with one status and body, and counts requests.
class CannedTransport final : public http::HttpTransport {
 public:
  CannedTransport(int status, std::string body) : status_(status), body_(std::move(body)) {}
  // Follows the order of a real response, head first and then the body in one chunk. An error from
  // either handler ends the request and becomes its result. An empty body sends no chunk at all.
  Expected<http::ResponseHead, std::string> get(const http::Request&,
                                                const http::ResponseHandler& handler) override {
    // Counted before the handlers run, so a request that a handler refuses is counted too.
    ++requests;
    http::ResponseHead head{status_, {}};
    if (handler.on_head) {
      if (auto refused = handler.on_head(head); !refused) return std::move(refused).error();
    }
    if (handler.on_chunk && !body_.empty()) {
      if (auto refused = handler.on_chunk(body_); !refused) return std::move(refused).error();
    }
    return head;
  }
  // Atomic, because the request may run on another thread than the test that reads the count.
  std::atomic<int> requests{0};

 private:
  int status_;
  std::string body_;
};

// "vantorel-YYYY-MM-DDTHH-MM-SSZ.jsonl"
bool telemetry_name(const std::string& name) {
  // The length is checked first, which makes reading index 19 valid. "vantorel-" takes 9
  // characters and the date 10, so the `T` stands at 9 + 10 = 19. The digits themselves are not
  // checked.
  return name.size() == std::string("vantorel-2024-05-01T10-20-30Z.jsonl").size() &&
         name.starts_with("vantorel-") && name.ends_with("Z.jsonl") && name[19] == 'T';
}

class SetupServicesTest : public ::testing::Test {
 protected:
  // Sets both folders itself, overriding what the caller put in `options`. A failed set-up is
  // reported but does not stop the test: the caller gets an empty Shell and has to assert on the
  // member it needs before using it.
  Shell build(SetupOptions options) {
    options.app_data_folder = dir_ / "data";
    options.resource_folder = std::optional<std::filesystem::path>();
    auto built = setup_app(emitter_, std::move(options));
    EXPECT_TRUE(built) << (built ? "" : built.error());
    return built ? std::move(built).value() : Shell{};
  }

  // A shell whose update service talks to `transport` and starts no daily check.
  Shell build_with(std::shared_ptr<http::HttpTransport> transport) {
    SetupOptions options;
    // A background check could send requests of its own and upset the exact counts the tests
    // compare.
    options.updates.start_loop = false;
    options.updates.transport = std::move(transport);
    return build(std::move(options));
  }

  ::vnt::testing::TempDir dir_;
  std::shared_ptr<RecordingEmitter> emitter_ = std::make_shared<RecordingEmitter>();
};

TEST_F(SetupServicesTest, StartupStepsArePreparedFirstAndRunInOrderOnTheirOwnThread) {
  std::mutex mutex;
  std::vector<std::string> ran;
  std::vector<std::thread::id> threads;
  // The step keeps references to the mutex and both vectors, so these must outlive its run; the
  // name and the flag are copied because they are gone once this lambda returns.
  auto step = [&](std::string name, bool throws = false) {
    return StartupStep{name, [&, name, throws](const std::shared_ptr<core::AppCore>& core) {
                         std::lock_guard lock(mutex);
                         // A null core changes the recorded name, so the comparison of names
                         // further down also proves that each step was handed a core.
                         ran.push_back(name + (core ? "" : " without core"));
                         threads.push_back(std::this_thread::get_id());
                         if (throws) throw std::runtime_error("disk gone");
                       }};
  };
  // Installed before the build, since the steps may already log while the build is returning.
  log::CapturingSink logs;
  SetupOptions options;
  options.updates.start_loop = false;
  StartupStep launch = step("launch pass");
  std::thread::id prepared_on;
  launch.prepare = [&](const std::shared_ptr<core::AppCore>&) {
    std::lock_guard lock(mutex);
    ran.push_back("launch pass prepared");
    prepared_on = std::this_thread::get_id();
  };
  // The step that throws goes first, so the launch pass running at all shows that one failure does
  // not stop the steps after it.
  options.startup_steps = {step("sweep", true), launch};
  Shell shell = build(std::move(options));
  ASSERT_TRUE(shell.maintenance);
  // The vectors are read below without the lock, which is only sound once the steps have finished.
  shell.maintenance->wait();

  // Prepared before the build returned, so before any request could be served.
  EXPECT_THAT(ran, ::testing::ElementsAre("launch pass prepared", "sweep", "launch pass"));
  EXPECT_EQ(prepared_on, std::this_thread::get_id());
  for (auto id : threads) EXPECT_NE(id, std::this_thread::get_id());
  bool warned = false;
  for (const auto& event : logs.events("vantorel_desktop_lib"))
    warned |= event.text.starts_with("start-up step sweep failed: disk gone");
  EXPECT_TRUE(warned);
}

TEST_F(SetupServicesTest, UpdateCommandsUseTheRegisteredService) {
  // Status 204 with no body is the host's way of saying that there is no newer release.
  auto transport = std::make_shared<CannedTransport>(204, "");
  Shell shell = build_with(transport);
  ASSERT_TRUE(shell.dispatcher);

  EXPECT_EQ(testing::call(*shell.dispatcher, "update_status"), CommandReply::success("null"));
  EXPECT_EQ(transport->requests, 0) << "the status never asks the host";
  // The answer is compared whole, so the version in it has to change along with the one the
  // service reports.
  EXPECT_EQ(testing::call(*shell.dispatcher, "update_check"),
            CommandReply::success(
                R"({"currentVersion":"0.1.18","updateAvailable":false,"update":null})"));
  EXPECT_EQ(transport->requests, 1);
  // Nothing was stored, so nothing is cleared and the page hears nothing.
  for (const auto& event : emitter_->seen()) EXPECT_FALSE(event.event.starts_with("update-"));
}

TEST_F(SetupServicesTest, UpdateFailuresAreThePlainText) {
  // The host's status and its body "down" must not reach the page: checking and installing both
  // answer the same fixed sentence, as plain text and not as an envelope.
  Shell shell = build_with(std::make_shared<CannedTransport>(500, "down"));
  ASSERT_TRUE(shell.dispatcher);
  EXPECT_EQ(testing::call(*shell.dispatcher, "update_check"),
            CommandReply::failure_text("Could not fetch a valid release JSON from the remote"));
  EXPECT_EQ(testing::call(*shell.dispatcher, "update_install"),
            CommandReply::failure_text("Could not fetch a valid release JSON from the remote"));
}

TEST_F(SetupServicesTest, EventsGoToTheLogFileBesideTheDatabaseWhileTheShellLives) {
  const std::filesystem::path logs = dir_ / "data/vantorel/logs";
  ::vnt::testing::write_file(logs / "vantorel-2024-01-01T00-00-00Z.jsonl", "{}\n");
  std::filesystem::path file;
  {
    SetupOptions options;
    options.updates.start_loop = false;
    options.startup_steps = {};
    Shell shell = build(std::move(options));
    ASSERT_TRUE(shell.log_file);
    file = shell.log_file->current_file();
    EXPECT_EQ(file.parent_path(), logs);
    EXPECT_TRUE(telemetry_name(file.filename().string())) << file;
    // The fields of an event become keys beside `message` and `level` in its JSON line, which is
    // why `repo` is looked up at the top level below.
    log::warn("app_core", "catalogue refresh failed", {{"repo", "repo-1"}});
  }
  // The shell is gone by now, so this event must not reach the file. Checking the last line covers
  // both halves: had this one been written, it would stand there in place of "catalogue refresh
  // failed".
  log::warn("app_core", "after the shell");
  const std::string text = ::vnt::testing::read_file(file);
  const auto lines = text::split_lines(text);
  ASSERT_FALSE(lines.empty());
  auto last = json::parse(lines.back());
  ASSERT_TRUE(last) << lines.back();
  EXPECT_EQ(last->find("message")->as_string(), "catalogue refresh failed");
  EXPECT_EQ(last->find("repo")->as_string(), "repo-1");
  EXPECT_EQ(last->find("level")->as_string(), "WARN");
  EXPECT_TRUE(std::filesystem::exists(logs / "vantorel-2024-01-01T00-00-00Z.jsonl")) << "an older file is kept";

  // A file where the folder should be: the shell starts all the same, without log files.
  std::filesystem::remove_all(dir_ / "data");
  ::vnt::testing::write_file(logs, "");
  // The warning is raised during set-up, so the sink has to be in place before the build.
  log::CapturingSink captured;
  SetupOptions options;
  options.updates.start_loop = false;
  options.startup_steps = {};
  Shell shell = build(std::move(options));
  ASSERT_TRUE(shell.dispatcher);
  EXPECT_FALSE(shell.log_file);
  bool warned = false;
  for (const auto& event : captured.events("vantorel_desktop_lib"))
    warned |= event.text.starts_with("no log files are written: cannot create log dir: ");
  EXPECT_TRUE(warned);
}

// The state is made by hand and no update service is ever registered in it. The commands must then
// answer a plain text that names the command, without reaching for a service that is not there.
TEST(UpdateCommandsWithoutService, AnswerTheStateFailure) {
  auto state = std::make_shared<ShellState>();
  Dispatcher dispatcher(state, std::make_shared<tasks::TaskPool>());
  EXPECT_EQ(testing::call(dispatcher, "update_status"),
            CommandReply::failure_text(state_not_managed("state", "update_status")));
  EXPECT_EQ(testing::call(dispatcher, "update_check"),
            CommandReply::failure_text(state_not_managed("state", "update_check")));
}

}  // namespace
}  // namespace vnt::shell
