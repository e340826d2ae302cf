// The capsule, checkpoint and flight-recorder entry points over a real core: what each reads,
// its defaults, and the failure each answers.
#include <gmock/gmock.h>

#include <string>

#include "shell_fixture.h"
#include "vantorel/app-core/app-core.h"

namespace vnt::shell {
namespace {

using testing::call;
using testing::parsed;
using testing::RecordingEmitter;

// A member of a parsed answer, or null when the object has none.
const json::Value& member(const json::Value& object, std::string_view key) {
  static const json::Value absent;
  const json::Value* found = object.is_object() ? object.find(key) : nullptr;
  return found ? *found : absent;
}

class RecoveryDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetupOptions options;
    options.app_data_folder = dir_ / "data";
    options.resource_folder = std::optional<std::filesystem::path>();
    options.git_candidates = {"/usr/bin/git"};
    auto built = setup_app(emitter_, options);
    ASSERT_TRUE(built) << built.error();
    shell_ = std::move(built).value();
    repo_.commit("first", "a.txt", "one\n");
    auto added = shell_.state->core()->catalogue_add(repo_.root().string());
    ASSERT_OK(added);
    id_ = added->id;
  }

  CommandReply invoke(std::string command, std::string_view arguments) {
    return call(*shell_.dispatcher, std::move(command), parsed(arguments));
  }
  std::string with_repo(std::string_view rest = "") const {
    return R"({"repoId":")" + id_ + "\"" + std::string(rest) + "}";
  }
  // `count` stored events of the repository, one a second.
  void flight_events(int count) {
    for (int i = 1; i <= count; ++i) {
      flight::FlightEvent event;
      event.id = "fe-" + std::to_string(1000 + i);
      event.repository_id = id_;
      event.timestamp = "2024-05-01T10:" + std::to_string(10 + i / 60) + ":" +
                        (i % 60 < 10 ? "0" : "") + std::to_string(i % 60) + "Z";
      event.title = "event " + std::to_string(i);
      auto stored = shell_.state->core()->flight_recorder.insert_event(event);
      ASSERT_OK(stored);
    }
  }

  ::vnt::testing::TempDir dir_;
  std::shared_ptr<RecordingEmitter> emitter_ = std::make_shared<RecordingEmitter>();
  Shell shell_;
  ::vnt::testing::GitRepo repo_;
  std::string id_;
};

TEST_F(RecoveryDispatchTest, ACapsuleIsCreatedListedAndPinned) {
  CommandReply created = invoke("capsule_create", with_repo(R"(,"type":"standard","label":"keep")"));
  ASSERT_TRUE(created.ok) << created.json;
  const json::Value capsule = parsed(created.json);
  ASSERT_TRUE(capsule.is_object()) << created.json;
  const std::string capsule_id = member(capsule, "id").as_string();
  EXPECT_EQ(member(capsule, "type").as_string(), "standard");
  EXPECT_EQ(member(capsule, "createdBy").as_string(), "user");
  EXPECT_TRUE(member(capsule, "operationId").is_null());
  EXPECT_TRUE(member(capsule, "retentionExpiresAt").is_string());

  CommandReply listed = invoke("capsule_list", with_repo());
  ASSERT_TRUE(listed.ok) << listed.json;
  EXPECT_EQ(listed.json, "[" + created.json + "]");

  CommandReply pinned =
      invoke("capsule_set_pinned", with_repo(R"(,"capsuleId":")" + capsule_id + R"(","pinned":true)"));
  ASSERT_TRUE(pinned.ok) << pinned.json;
  EXPECT_TRUE(member(parsed(pinned.json), "pinned").as_bool());

  // A standard capsule is no checkpoint; a light one is.
  EXPECT_EQ(invoke("checkpoint_list", with_repo()).json, "[]");
  CommandReply light = invoke("capsule_create", with_repo(R"(,"type":{"light-checkpoint":null},"label":"l")"));
  ASSERT_TRUE(light.ok) << light.json;
  const json::Value summaries = parsed(invoke("checkpoint_list", with_repo()).json);
  ASSERT_TRUE(summaries.is_array());
  ASSERT_EQ(summaries.as_array().size(), 1u);
  EXPECT_EQ(member(summaries.as_array()[0], "id").as_string(), member(parsed(light.json), "id").as_string());
  EXPECT_TRUE(member(summaries.as_array()[0], "capsuleId").is_null());
}

TEST_F(RecoveryDispatchTest, ArgumentsThatCannotBeReadNeverReachTheCore) {
  struct Case {
    const char* command;
    std::string arguments;
    std::string text;
  };
  const Case cases[] = {
      {"capsule_create", with_repo(R"(,"type":"Standard","label":"x")"),
       "invalid args `type` for command `capsule_create`: unknown variant `Standard`, expected "
       "one of `light-checkpoint`, `standard`, `full`, `repair-evidence`, `team-support`"},
      {"capsule_create", with_repo(R"(,"type":"standard")"),
       "invalid args `label` for command `capsule_create`: command capsule_create missing "
       "required key label"},
      {"capsule_list", "{}", "invalid args `repoId` for command `capsule_list`: command capsule_list missing "
       "required key repoId"},
      {"capsule_set_pinned", with_repo(R"(,"capsuleId":"cap-1","pinned":null)"),
       "invalid args `pinned` for command `capsule_set_pinned`: invalid type: null, expected a "
       "boolean"},
      {"flight_list", with_repo(R"(,"limit":-1)"),
       "invalid args `limit` for command `flight_list`: invalid value: integer `-1`, expected u32"},
      {"flight_recorder_state", R"({"repoId":7})",
       "invalid args `repoId` for command `flight_recorder_state`: invalid type: integer `7`, "
       "expected a string"},
  };
  for (const Case& c : cases) {
    CommandReply reply = invoke(c.command, c.arguments);
    EXPECT_FALSE(reply.ok) << c.command;
    EXPECT_EQ(reply.json, CommandReply::failure_text(c.text).json) << c.command << " " << c.arguments;
  }
  EXPECT_EQ(invoke("capsule_list", with_repo()).json, "[]");
}

TEST_F(RecoveryDispatchTest, UnknownRepositoriesAreRefusedExceptByTheCheckpointList) {
  const std::string unknown = R"({"repoId":"repo-unknown","capsuleId":"cap-1","pinned":true,)"
                              R"("type":"standard","label":"x"})";
  for (const char* command : {"capsule_create", "capsule_list", "capsule_set_pinned",
                              "flight_list", "flight_recorder_state"}) {
    CommandReply reply = invoke(command, unknown);
    EXPECT_FALSE(reply.ok) << command;
    EXPECT_EQ(member(parsed(reply.json), "code").as_string(), "VNT-REPO-DISCOVERY-0001") << command;
  }
  CommandReply checkpoints = invoke("checkpoint_list", unknown);
  EXPECT_TRUE(checkpoints.ok);
  EXPECT_EQ(checkpoints.json, "[]");

  CommandReply missing = invoke("capsule_set_pinned", with_repo(R"(,"capsuleId":"cap-1","pinned":true)"));
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(member(parsed(missing.json), "whatHappened").as_string(), "unknown capsule \"cap-1\"");
}

TEST_F(RecoveryDispatchTest, TheFlightListAnswers200WhenNoLimitIsNamed) {
  flight_events(230);
  struct Case {
    std::string rest;
    std::size_t answered;
  };
  for (const Case& c : {Case{"", 200}, Case{R"(,"limit":null)", 200}, Case{R"(,"limit":0)", 1},
                        Case{R"(,"limit":3)", 3}, Case{R"(,"limit":10000)", 230}}) {
    CommandReply reply = invoke("flight_list", with_repo(c.rest));
    ASSERT_TRUE(reply.ok) << reply.json;
    const json::Value events = parsed(reply.json);
    ASSERT_TRUE(events.is_array()) << c.rest;
    EXPECT_EQ(events.as_array().size(), c.answered) << c.rest;
    EXPECT_EQ(member(events.as_array()[0], "id").as_string(), "fe-1230") << c.rest;
  }

  CommandReply state = invoke("flight_recorder_state", with_repo());
  ASSERT_TRUE(state.ok) << state.json;
  EXPECT_EQ(state.json, R"({"repositoryId":")" + id_ +
                            R"(","recording":true,"watching":false,"watcherStarting":false,)"
                            R"("eventCount":230,"lastEventAt":"2024-05-01T10:13:50Z"})");
}

}  // namespace
}  // namespace vnt::shell
