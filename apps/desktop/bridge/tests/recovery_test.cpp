// The capsule, checkpoint and flight-recorder commands through the real bridge program, on a
// real repository that the test catalogues in the program's own app.db.
#include <gmock/gmock.h>

#include <string>

#include "answer_members.h"
#include "bridge_session.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::bridge::testing {
namespace {

// Drives capsules, checkpoints, flight events and journalled operations by sending JSON commands
// to a running bridge and reading the parsed answers. SetUp commits once and inserts a catalogue
// row for the repository; the tests then name that repository by the fixed id the row was given.
// Later calls reuse ids taken from earlier answers, so the order of calls inside a test matters. A
// fresh fixture per test is what lets the tests expect exact list sizes.
class RecoveryBridgeTest : public ::testing::Test {
 protected:
  // A fatal assertion here keeps the test body from running, so the tests may take a started
  // bridge and a catalogued repository for granted.
  void SetUp() override {
    ASSERT_TRUE(bridge_.started()) << bridge_.failure();
    // Gives the repository a HEAD; the restore test reads it before making its capsule.
    repo_.commit("first", "a.txt", "one\n");
    // Written beside the running program, as another window of it would.
    auto opened = store::open_app_db(bridge_.database());
    ASSERT_OK(opened);
    discovery::open::OpenedRepository entry;
    // The same id that with_repo() sends. Were the two to differ, commands would be refused as
    // naming an uncatalogued repository.
    entry.repository.id = id_;
    entry.repository.display_name = "fixture";
    entry.repository.path_alias = repo_.root().string();
    entry.repository.last_activity_at = "2024-05-01T10:00:00Z";
    entry.canonical_hash = "hash-recovery";
    auto catalogued = discovery::catalogue::insert_repository(*opened, entry);
    ASSERT_OK(catalogued);
  }

  // Builds the argument object by pasting text, so `rest` must be empty or begin with a comma and
  // hold finished JSON members. For example `,"pinned":true` gives
  // {"repoId":"repo-recovery","pinned":true}.
  std::string with_repo(std::string_view rest = "") const {
    return R"({"repoId":")" + id_ + "\"" + std::string(rest) + "}";
  }

  BridgeSession bridge_;
  ::vnt::testing::GitRepo repo_;
  std::string id_ = "repo-recovery";
};

TEST_F(RecoveryBridgeTest, CapsulesAreMadeListedPinnedAndRecordedOnTheTimeline) {
  IpcAnswer created =
      bridge_.call("capsule_create", with_repo(R"(,"type":"light-checkpoint","label":"keep")"));
  ASSERT_TRUE(created.ok) << created.body;
  const std::string capsule_id = member(created.value, "id").as_string();
  // Either prefix is accepted, so the test does not fix which one a light checkpoint receives.
  EXPECT_TRUE(capsule_id.starts_with("chk-") || capsule_id.starts_with("cap-")) << capsule_id;
  EXPECT_EQ(member(created.value, "createdBy").as_string(), "user");

  IpcAnswer listed = bridge_.call("capsule_list", with_repo());
  ASSERT_TRUE(listed.ok) << listed.body;
  // The list must hold exactly the object that creation answered, member for member, which also
  // shows that nothing was catalogued beforehand.
  EXPECT_EQ(listed.value.dump(), "[" + created.value.dump() + "]");

  IpcAnswer pinned = bridge_.call(
      "capsule_set_pinned", with_repo(R"(,"capsuleId":")" + capsule_id + R"(","pinned":true)"));
  ASSERT_TRUE(pinned.ok) << pinned.body;
  EXPECT_TRUE(member(pinned.value, "pinned").as_bool());

  // Asked after pinning, so the entry shows that a light checkpoint is listed here too and that
  // the pin was stored, not merely echoed.
  IpcAnswer checkpoints = bridge_.call("checkpoint_list", with_repo());
  ASSERT_TRUE(checkpoints.ok) << checkpoints.body;
  ASSERT_EQ(checkpoints.value.as_array().size(), 1u) << checkpoints.body;
  EXPECT_EQ(member(checkpoints.value.as_array()[0], "id").as_string(), capsule_id);
  EXPECT_TRUE(member(checkpoints.value.as_array()[0], "pinned").as_bool());

  IpcAnswer events = bridge_.call("flight_list", with_repo());
  ASSERT_TRUE(events.ok) << events.body;
  // Two changes have been made by now, creation and pinning, yet one event is expected: pinning
  // leaves no entry on the timeline.
  ASSERT_EQ(events.value.as_array().size(), 1u) << events.body;
  EXPECT_EQ(member(events.value.as_array()[0], "type").as_string(), "checkpoint-created");
  EXPECT_EQ(member(events.value.as_array()[0], "checkpointId").as_string(), capsule_id);

  IpcAnswer state = bridge_.call("flight_recorder_state", with_repo());
  ASSERT_TRUE(state.ok) << state.body;
  EXPECT_TRUE(member(state.value, "recording").as_bool());
  EXPECT_EQ(member(state.value, "eventCount").as_double(), 1.0);
  // With a single event on record, the recorder's last time must be that event's own timestamp.
  EXPECT_EQ(member(state.value, "lastEventAt").as_string(),
            member(events.value.as_array()[0], "timestamp").as_string());
}

TEST_F(RecoveryBridgeTest, RefusalsReachThePageAsEnvelopesOrArgumentTexts) {
  // Carries the arguments of all five commands in the loop at once, so that each gets past reading
  // its arguments and fails on the repository id instead.
  const std::string unknown = R"({"repoId":"repo-unknown","capsuleId":"cap-1","pinned":false,)"
                              R"("type":"standard","label":"x","limit":5})";
  for (const char* command : {"capsule_create", "capsule_list", "capsule_set_pinned",
                              "flight_list", "flight_recorder_state"}) {
    IpcAnswer answer = bridge_.call(command, unknown);
    EXPECT_FALSE(answer.ok) << command;
    // Fatal, because the code is read from an object; an argument refusal has to be read through
    // refused_argument_text() instead.
    ASSERT_TRUE(answer.value.is_object()) << command << " " << answer.body;
    EXPECT_EQ(member(answer.value, "code").as_string(), "VNT-REPO-DISCOVERY-0001") << command;
  }
  // The exception among the listing commands: an unknown repository gives a successful empty list
  // here, not an error.
  IpcAnswer no_checkpoints = bridge_.call("checkpoint_list", unknown);
  EXPECT_TRUE(no_checkpoints.ok);
  EXPECT_EQ(no_checkpoints.value.dump(), "[]");

  // Here the repository is known and the capsule is not, so the refusal carries a different code
  // and quotes the capsule id.
  IpcAnswer missing =
      bridge_.call("capsule_set_pinned", with_repo(R"(,"capsuleId":"cap-none","pinned":true)"));
  ASSERT_FALSE(missing.ok);
  EXPECT_EQ(member(missing.value, "code").as_string(), "VNT-OPERATION-0002");
  EXPECT_EQ(member(missing.value, "whatHappened").as_string(), "unknown capsule \"cap-none\"");

  // Variant names are case-sensitive: `standard` is accepted in the restore test, `Standard` is
  // not. The comparison covers the start of the message and leaves its remainder open.
  IpcAnswer capital = bridge_.call("capsule_create", with_repo(R"(,"type":"Standard","label":"x")"));
  ASSERT_FALSE(capital.ok);
  ASSERT_FALSE(refused_argument_text(capital).empty()) << capital.body;
  EXPECT_THAT(refused_argument_text(capital),
              ::testing::StartsWith("invalid args `type` for command `capsule_create`: "
                                    "unknown variant `Standard`"));
}

TEST_F(RecoveryBridgeTest, TheJournalAndRestoresAnswerThroughTheProgram) {
  const std::string first = repo_.head();
  IpcAnswer created =
      bridge_.call("capsule_create", with_repo(R"(,"type":"standard","label":"before")"));
  ASSERT_TRUE(created.ok) << created.body;
  // Moves HEAD away from the capsule's commit; without this the later comparison with `first`
  // would hold even if the restore did nothing.
  repo_.commit("second", "a.txt", "two\n");

  // The restore commands nest their arguments under `request` and call the id `repositoryId`, so
  // with_repo() does not fit them.
  IpcAnswer restored = bridge_.call(
      "operation_restore", R"({"request":{"repositoryId":")" + id_ + R"(","capsuleId":")" +
                               member(created.value, "id").as_string() + R"(","domains":["refs"]}})");
  ASSERT_TRUE(restored.ok) << restored.body;
  EXPECT_EQ(member(restored.value, "type").as_string(), "capsule-restore");
  EXPECT_EQ(repo_.head(), first);
  const std::string operation_id = member(restored.value, "id").as_string();

  IpcAnswer listed = bridge_.call("operation_list", "{}");
  ASSERT_TRUE(listed.ok) << listed.body;
  ASSERT_FALSE(listed.value.as_array().empty()) << listed.body;
  // The restore must come first in the list, although creating the capsule went before it.
  EXPECT_EQ(member(listed.value.as_array()[0], "id").as_string(), operation_id);
  IpcAnswer one = bridge_.call("operation_get", R"({"operationId":")" + operation_id + "\"}");
  ASSERT_TRUE(one.ok) << one.body;
  EXPECT_EQ(member(one.value, "id").as_string(), operation_id);
  // Looking up an unknown operation succeeds with null, whereas cancelling one, further down, is
  // an error.
  IpcAnswer none = bridge_.call("operation_get", R"({"operationId":"op-unknown"})");
  ASSERT_TRUE(none.ok) << none.body;
  EXPECT_TRUE(none.value.is_null());

  // Cancelling distinguishes two failures: an operation that exists but has already finished gives
  // 0002, an id that was never recorded gives 0404.
  IpcAnswer finished = bridge_.call("operation_cancel", R"({"operationId":")" + operation_id + "\"}");
  EXPECT_FALSE(finished.ok);
  EXPECT_EQ(member(finished.value, "code").as_string(), "VNT-OPERATION-0002") << finished.body;
  IpcAnswer unknown = bridge_.call("operation_cancel", R"({"operationId":"op-unknown"})");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(member(unknown.value, "code").as_string(), "VNT-OPERATION-0404") << unknown.body;

  IpcAnswer no_event = bridge_.call(
      "flight_restore", R"({"request":{"repositoryId":")" + id_ +
                            R"(","flightEventId":"fe-none","domains":[]}})");
  EXPECT_FALSE(no_event.ok);
  EXPECT_EQ(member(no_event.value, "whatHappened").as_string(), "unknown flight event \"fe-none\"");
  // Names a capsule in place of an event, and the unknown repository is what gets reported.
  IpcAnswer uncatalogued = bridge_.call(
      "flight_restore", R"({"request":{"repositoryId":"repo-unknown","capsuleId":"cap-1","domains":[]}})");
  EXPECT_FALSE(uncatalogued.ok);
  EXPECT_EQ(member(uncatalogued.value, "code").as_string(), "VNT-REPO-DISCOVERY-0001");
}

}  // namespace
}  // namespace vnt::bridge::testing
