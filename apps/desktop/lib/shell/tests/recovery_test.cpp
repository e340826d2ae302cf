// The capsule, checkpoint and flight-recorder entry points over a real core: what each reads,
// its defaults, and the failure each answers.
#include <gmock/gmock.h>

#include <string>

#include "shell_fixture.h"
#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/operation-journal/operation-journal.h"

namespace vnt::shell {
namespace {

using testing::call;
using testing::parsed;
using testing::RecordingEmitter;

// A member of a parsed answer, or null when the object has none.
const json::Value& member(const json::Value& object, std::string_view key) {
  // Static, because the function returns a reference and needs a null that outlives the call. A
  // found member lives inside `object`: when a caller passes a temporary such as
  // `parsed(reply.json)`, the result must be used or copied before that statement ends.
  static const json::Value absent;
  const json::Value* found = object.is_object() ? object.find(key) : nullptr;
  return found ? *found : absent;
}

// Gives each test a repository with one commit that is already in the catalogue, and keeps its
// catalogue id in `id_`. Commands go through the dispatcher with `invoke`, while `flight_events`
// and `journaled` write straight into the core's stores, so a test can set up states that no
// command has to produce first.
class RecoveryDispatchTest : public testing::ShellTest {
 protected:
  void adjust(SetupOptions& options) override { options.git_candidates = {"/usr/bin/git"}; }
  void SetUp() override {
    testing::ShellTest::SetUp();
    // A fatal failure in the base set-up only returns from that function. Without this check the
    // lines below would go on to use a shell that may not have been built.
    if (HasFatalFailure()) return;
    repo_.commit("first", "a.txt", "one\n");
    auto added = shell_.state->core()->repositories().catalogue_add(repo_.root().string());
    ASSERT_OK(added);
    id_ = added->id;
  }

  CommandReply invoke(std::string command, std::string_view arguments) {
    return call(*shell_.dispatcher, std::move(command), parsed(arguments));
  }
  // `rest` is pasted in right after the id, so it has to bring its own leading comma: `,"limit":3`
  // gives `{"repoId":"<id>","limit":3}`. Nothing is escaped here.
  std::string with_repo(std::string_view rest = "") const {
    return R"({"repoId":")" + id_ + "\"" + std::string(rest) + "}";
  }
  // `count` stored events of the repository, one a second.
  void flight_events(int count) {
    for (int i = 1; i <= count; ++i) {
      flight::FlightEvent event;
      // Starting from 1000 keeps the ids at four digits, so they sort the same way as text and as
      // numbers: 230 events run from fe-1001 to fe-1230.
      event.id = "fe-" + std::to_string(1000 + i);
      event.repository_id = id_;
      // Minutes start at 10 and need no padding, seconds are padded by hand. For i = 230, 230 / 60
      // = 3 and 230 % 60 = 50, which gives 10:13:50. The minutes stay in range up to i = 2999.
      event.timestamp = "2024-05-01T10:" + std::to_string(10 + i / 60) + ":" +
                        (i % 60 < 10 ? "0" : "") + std::to_string(i % 60) + "Z";
      event.title = "event " + std::to_string(i);
      auto stored = shell_.state->core()->flight_recorder().insert_event(event);
      // ASSERT_OK leaves only this helper, not the test that called it; the test is marked as
      // failed but carries on.
      ASSERT_OK(stored);
    }
  }

  // A journaled operation of the repository.
  void journaled(const std::string& id, OperationType type, OperationStatus status,
                 const std::string& started_at, std::optional<std::string> repository = {}) {
    OperationRecord record;
    record.id = id;
    // Without an explicit repository the record belongs to the fixture's own. A test names another
    // one to check filtering, and that one need not be in the catalogue.
    record.repository_id = repository.value_or(id_);
    record.type = type;
    record.intent = "intent of " + id;
    record.started_at = started_at;
    record.status = status;
    // Recorded directly in the journal, so no operation runs and the status can be whichever one
    // the test needs, even Executing.
    auto recorded = journal::record_operation(shell_.state->core()->store(), record, std::nullopt);
    ASSERT_OK(recorded);
  }
  std::vector<std::string> ids_of(const CommandReply& reply) {
    std::vector<std::string> ids;
    const json::Value listed = parsed(reply.json);
    // An answer that is not a list becomes a single odd id. The matcher then fails and prints the
    // reply itself, where an empty vector would pass for an empty list.
    if (!listed.is_array()) return {"<not a list: " + reply.json + ">"};
    for (const json::Value& record : listed.as_array()) ids.push_back(member(record, "id").as_string());
    return ids;
  }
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
  // Compared as text: the listing must serialise the capsule exactly as the create command did,
  // with the same keys in the same order.
  EXPECT_EQ(listed.json, "[" + created.json + "]");

  CommandReply pinned =
      invoke("capsule_set_pinned", with_repo(R"(,"capsuleId":")" + capsule_id + R"(","pinned":true)"));
  ASSERT_TRUE(pinned.ok) << pinned.json;
  EXPECT_TRUE(member(parsed(pinned.json), "pinned").as_bool());

  // A standard capsule is no checkpoint; a light one is.
  EXPECT_EQ(invoke("checkpoint_list", with_repo()).json, "[]");
  // The type is given here as an object with one key and a null value, where the first capsule
  // used a plain string. Both spellings have to be accepted.
  CommandReply light = invoke("capsule_create", with_repo(R"(,"type":{"light-checkpoint":null},"label":"l")"));
  ASSERT_TRUE(light.ok) << light.json;
  const json::Value summaries = parsed(invoke("checkpoint_list", with_repo()).json);
  ASSERT_TRUE(summaries.is_array());
  // Two capsules exist by now, so a size of one shows that the standard capsule is filtered out.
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
  // Each row spoils one argument and leaves the others readable, so the text must name that
  // argument: a variant in the wrong case, a missing key, a null, a negative number and a number
  // in place of a string.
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
    EXPECT_EQ(reply.json, testing::argument_refused(c.text).json) << c.command << " " << c.arguments;
  }
  // The two refused `capsule_create` rows must have left nothing behind.
  EXPECT_EQ(invoke("capsule_list", with_repo()).json, "[]");
}

TEST_F(RecoveryDispatchTest, UnknownRepositoriesAreRefusedExceptByTheCheckpointList) {
  // One set of arguments carries the required keys of all the commands below. Reading them
  // therefore succeeds, and the refusal comes from looking up the repository; keys that a command
  // does not use do no harm.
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

  // Here the repository is known and only the capsule is not, so the failure has to name the
  // capsule id.
  CommandReply missing = invoke("capsule_set_pinned", with_repo(R"(,"capsuleId":"cap-1","pinned":true)"));
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(member(parsed(missing.json), "whatHappened").as_string(), "unknown capsule \"cap-1\"");
}

TEST_F(RecoveryDispatchTest, TheFlightListAnswers200WhenNoLimitIsNamed) {
  // More events than the default limit of 200; with fewer, the default could not be told apart
  // from having no limit.
  flight_events(230);
  struct Case {
    std::string rest;
    std::size_t answered;
  };
  // A null limit counts as no limit given. Zero is raised to one event, and 10000 returns just the
  // 230 that are stored.
  for (const Case& c : {Case{"", 200}, Case{R"(,"limit":null)", 200}, Case{R"(,"limit":0)", 1},
                        Case{R"(,"limit":3)", 3}, Case{R"(,"limit":10000)", 230}}) {
    CommandReply reply = invoke("flight_list", with_repo(c.rest));
    ASSERT_TRUE(reply.ok) << reply.json;
    const json::Value events = parsed(reply.json);
    ASSERT_TRUE(events.is_array()) << c.rest;
    EXPECT_EQ(events.as_array().size(), c.answered) << c.rest;
    // The newest event comes first whatever the limit, so a short list drops the oldest ones. The
    // smallest answer has one event, which keeps index 0 valid.
    EXPECT_EQ(member(events.as_array()[0], "id").as_string(), "fe-1230") << c.rest;
  }

  // The repository is watched from the moment it was added.
  CommandReply state = invoke("flight_recorder_state", with_repo());
  ASSERT_TRUE(state.ok) << state.json;
  // The count covers all stored events, not the 200 a plain listing returns. The exact 230 also
  // requires that the watcher adds no event of its own, so the test must not touch the repository
  // after set-up.
  EXPECT_EQ(state.json, R"({"repositoryId":")" + id_ +
                            R"(","recording":true,"watching":true,"watcherStarting":false,)"
                            R"("eventCount":230,"lastEventAt":"2024-05-01T10:13:50Z"})");
}

TEST_F(RecoveryDispatchTest, TheJournalListsNewestFirstWithTheOffsetDefaultedToNone) {
  journaled("op-1", OperationType::Commit, OperationStatus::Succeeded, "2024-05-01T10:00:01Z");
  journaled("op-2", OperationType::Fetch, OperationStatus::Failed, "2024-05-01T10:00:02Z");
  // Filed under another repository: it shows up in the unfiltered listings and must vanish once
  // `repoId` is given.
  journaled("op-3", OperationType::Push, OperationStatus::Succeeded, "2024-05-01T10:00:03Z",
            "repo-elsewhere");
  using ::testing::ElementsAre;
  EXPECT_THAT(ids_of(invoke("operation_list", "{}")), ElementsAre("op-3", "op-2", "op-1"));
  EXPECT_THAT(ids_of(invoke("operation_list", R"({"offset":null,"limit":null,"repoId":null})")),
              ElementsAre("op-3", "op-2", "op-1"));
  // The offset is applied before the limit: skipping op-3 and taking one leaves op-2. A limit of 0
  // on the next line gives an empty list, unlike `flight_list`, where it still answers one event.
  EXPECT_THAT(ids_of(invoke("operation_list", R"({"offset":1,"limit":1})")), ElementsAre("op-2"));
  EXPECT_THAT(ids_of(invoke("operation_list", R"({"limit":0})")), ElementsAre());
  EXPECT_THAT(ids_of(invoke("operation_list", with_repo())), ElementsAre("op-2", "op-1"));
  CommandReply refused = invoke("operation_list", R"({"offset":1.5})");
  EXPECT_FALSE(refused.ok);
  EXPECT_THAT(testing::refused_argument_text(refused.json),
              ::testing::StartsWith("invalid args `offset` for command `operation_list`: "));

  CommandReply one = invoke("operation_get", R"({"operationId":"op-2"})");
  ASSERT_TRUE(one.ok) << one.json;
  EXPECT_EQ(member(parsed(one.json), "type").as_string(), "fetch");
  EXPECT_EQ(member(parsed(one.json), "status").as_string(), "failed");
  // An unknown id is no failure here: the command succeeds with null.
  EXPECT_EQ(invoke("operation_get", R"({"operationId":"op-unknown"})"),
            CommandReply::success("null"));
}

TEST_F(RecoveryDispatchTest, CancellingAnswersByTheStatusFound) {
  journaled("op-failed", OperationType::Commit, OperationStatus::Failed, "2024-05-01T10:00:02Z");
  journaled("op-lfs", OperationType::LfsFetch, OperationStatus::Executing, "2024-05-01T10:00:03Z");

  struct Case {
    const char* id;
    const char* code;
    std::string what_happened;
  };
  // One case for an id the journal does not hold, one for a finished operation and one for a
  // transfer that is already executing. The last two share a code, so only the text tells them
  // apart.
  for (const Case& c :
       {Case{"op-unknown", "VNT-OPERATION-0404",
             "No planned operation awaits confirmation with id \"op-unknown\"."},
        Case{"op-failed", "VNT-OPERATION-0002",
             "operation op-failed already finished; there is nothing to cancel"},
        Case{"op-lfs", "VNT-OPERATION-0002",
             "Git LFS transfer has already started and cannot be cancelled by this desktop "
             "runtime"}}) {
    // The explicit std::string is needed because `c.id` is a pointer, and a literal plus a pointer
    // does not compile.
    CommandReply reply = invoke("operation_cancel", std::string(R"({"operationId":")") + c.id + "\"}");
    EXPECT_FALSE(reply.ok) << c.id;
    EXPECT_EQ(member(parsed(reply.json), "code").as_string(), c.code) << c.id;
    EXPECT_EQ(member(parsed(reply.json), "whatHappened").as_string(), c.what_happened) << c.id;
  }
}

TEST_F(RecoveryDispatchTest, CancellingBeforeExecutionAnswersAndReportsItOnce) {
  journaled("op-waiting", OperationType::Commit, OperationStatus::AwaitingConfirmation,
            "2024-05-01T10:00:04Z");
  CommandReply cancelled = invoke("operation_cancel", R"({"operationId":"op-waiting"})");
  ASSERT_TRUE(cancelled.ok) << cancelled.json;
  EXPECT_EQ(cancelled.json, "null");
  CommandReply after = invoke("operation_get", R"({"operationId":"op-waiting"})");
  EXPECT_EQ(member(parsed(after.json), "status").as_string(), "cancelled");
  int progress = 0;
  // The emitter has recorded events since set-up, so others are skipped by name. The payload check
  // inside the loop would pass if nothing had been sent; the count after it rules out both a
  // missing and a repeated report.
  for (const auto& seen : emitter_->seen())
    if (seen.event == "operation-progress") {
      ++progress;
      EXPECT_EQ(seen.payload, R"({"operationId":"op-waiting","status":"cancelled",)"
                              R"("phase":"Cancelled before execution"})");
    }
  EXPECT_EQ(progress, 1);
}

TEST_F(RecoveryDispatchTest, RestoresComeFromACapsuleOrFromTheRefsOfAFlightEvent) {
  const std::string first = repo_.head();
  // Taken while HEAD is still at `first`. The commit that follows moves HEAD away, so finding
  // `first` again later can only come from the restore.
  CommandReply created = invoke("capsule_create", with_repo(R"(,"type":"standard","label":"before")"));
  ASSERT_TRUE(created.ok) << created.json;
  const std::string capsule_id = member(parsed(created.json), "id").as_string();
  repo_.commit("second", "a.txt", "two\n");

  CommandReply restored = invoke(
      "operation_restore", R"({"request":{"repositoryId":")" + id_ + R"(","capsuleId":")" +
                               capsule_id + R"(","domains":["refs"]}})");
  ASSERT_TRUE(restored.ok) << restored.json;
  const json::Value record = parsed(restored.json);
  EXPECT_EQ(member(record, "type").as_string(), "capsule-restore");
  EXPECT_EQ(repo_.head(), first);
  // A restore is journaled as an operation too, under the id it answered with.
  EXPECT_THAT(ids_of(invoke("operation_list", with_repo())),
              ::testing::Contains(member(record, "id").as_string()));

  // A branch deleted outside the program comes back from the event that saw it go; the
  // files on disk stay as they are.
  repo_.git({"branch", "feature", first});
  repo_.git({"branch", "-D", "feature"});
  repo_.write("a.txt", "edited\n");
  flight::FlightEvent gone;
  gone.id = "fe-branch-deleted";
  gone.repository_id = id_;
  gone.timestamp = "2024-05-01T10:00:00Z";
  gone.type = flight::FlightEventType::RefChange;
  gone.title = "Branch deleted: feature";
  // The movement goes from `first` to nothing, which is how a deletion is expressed. The old value
  // is what the restore has to put back.
  gone.ref_movements = {RefMovement{"refs/heads/feature", first, std::nullopt}};
  auto stored = shell_.state->core()->flight_recorder().insert_event(gone);
  ASSERT_OK(stored);
  // The list of domains is empty, yet the ref named by the event is restored. The uncommitted
  // "edited" text in a.txt would be lost if the restore also touched the working tree.
  CommandReply back = invoke("flight_restore", R"({"request":{"repositoryId":")" + id_ +
                                                    R"(","flightEventId":"fe-branch-deleted","domains":[]}})");
  ASSERT_TRUE(back.ok) << back.json;
  EXPECT_EQ(repo_.git({"rev-parse", "refs/heads/feature"}), first + "\n");
  EXPECT_EQ(::vnt::testing::read_file(repo_ / "a.txt"), "edited\n");

  // These arguments can be read, since both sources are optional, so the refusal comes later as an
  // envelope with `whatHappened`.
  CommandReply no_source = invoke(
      "operation_restore", R"({"request":{"repositoryId":")" + id_ + R"(","domains":["refs"]}})");
  EXPECT_FALSE(no_source.ok);
  EXPECT_EQ(member(parsed(no_source.json), "whatHappened").as_string(),
            "checkpointId or capsuleId is required");
  // This request lacks `flightEventId` as well, but the refusal names `domains`, and it is raised
  // while the arguments are being read.
  CommandReply unread = invoke("flight_restore", R"({"request":{"repositoryId":"r"}})");
  EXPECT_EQ(unread.json, testing::argument_refused(
                             "invalid args `request` for command `flight_restore`: missing field "
                             "`domains`").json);
}

}  // namespace
}  // namespace vnt::shell
