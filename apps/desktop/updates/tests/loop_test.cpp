/*
 * Tests the repeating update check with a scripted transport and a sleep that only records, so no
 * real time passes and no network is used. Each test runs a fixed number of rounds, then compares
 * the waits, requests, events and stored state with what the script should cause.
 */
#include <gtest/gtest.h>

#include <deque>

#include "recording.h"
#include "vantorel/updates/updates.h"

namespace vnt::updates {
namespace {

using testing::RecordingSink;

// Answers each GET with the next scripted manifest body, or fails when the script says so.
class ScriptedTransport final : public http::HttpTransport {
 public:
  std::deque<std::optional<std::string>> script;
  int requests = 0;

  Expected<http::ResponseHead, std::string> get(const http::Request&,
                                               const http::ResponseHandler& handler) override {
    ++requests;
    EXPECT_FALSE(script.empty());
    auto next = std::move(script.front());
    script.pop_front();
    if (!next) return std::string("Connection refused");
    http::ResponseHead head{200, {}};
    if (handler.on_head) {
      EXPECT_TRUE(handler.on_head(head));
    }
    if (handler.on_chunk) {
      EXPECT_TRUE(handler.on_chunk(*next));
    }
    return head;
  }
};

std::string release(const std::string& version) {
  return R"({"version":")" + version + R"(","url":"https://h/p","signature":"s"})";
}

TEST(UpdateLoop, WaitsFiveSecondsThenADayOrFiveMinutesAfterAFailure) {
  ScriptedTransport transport;
  // One entry per round: a refused connection, a newer release, then a release that is not newer
  // than the running version.
  transport.script = {std::nullopt, release("0.2.0"), release("0.1.18")};
  Updater updater(transport, {});
  UpdateState state;
  RecordingSink events;
  std::vector<std::chrono::seconds> waits;
  UpdateLoop loop(updater, state, events,
                  {.auto_check_enabled = [] { return true; },
                   .sleep = [&](std::chrono::seconds s) { waits.push_back(s); }});
  loop.run(3);
  using std::chrono::seconds;
  // Three rounds give four waits: 5 s before the first check, 300 s after the failure and 86400 s
  // after each of the two successes, the last round included.
  EXPECT_EQ(waits, (std::vector<seconds>{seconds(5), seconds(300), seconds(86400), seconds(86400)}));
  // The failed round emits nothing, the second announces 0.2.0 and the third withdraws it, which
  // also empties the state.
  EXPECT_EQ(events.names(), (std::vector<std::string>{"update-available", "update-cleared"}));
  EXPECT_FALSE(state.get());
}

TEST(UpdateLoop, ReadsTheSettingBeforeEveryCheck) {
  ScriptedTransport transport;
  // One reply is enough, since a round with the setting off must not send a request.
  transport.script = {release("0.2.0")};
  Updater updater(transport, {});
  UpdateState state;
  RecordingSink events;
  // Two rounds with checks off, then one with them on; at() throws if the loop reads the setting
  // more than three times.
  std::vector<bool> setting{false, false, true};
  std::size_t reads = 0;
  std::vector<std::chrono::seconds> waits;
  UpdateLoop loop(updater, state, events,
                  {.auto_check_enabled = [&] { return setting.at(reads++); },
                   .sleep = [&](std::chrono::seconds s) { waits.push_back(s); }});
  loop.run(3);
  EXPECT_EQ(reads, 3u);
  EXPECT_EQ(transport.requests, 1);
  EXPECT_EQ(waits.size(), 4u);
  // Index 0 is the start delay. A skipped round waits a full day, just like a successful check.
  for (std::size_t i = 1; i < waits.size(); ++i) EXPECT_EQ(waits[i], std::chrono::seconds(86400));
  EXPECT_TRUE(state.get());
}

}  // namespace
}  // namespace vnt::updates
