// The error envelope in both forms, the event payloads, and delivery through the sink.
#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "vantorel/log/log.h"

namespace vnt::shell {
namespace {

using testing::Emitted;
using testing::RecordingEmitter;

// The quote and the newline need escaping, "é" must pass through as UTF-8, and the empty
// recommended action must still be written as a key.
VntError sample_error(std::optional<std::string> details) {
  VntError error = VntError::new_static("VNT-TEST-0001", "It \"broke\"\nhere", "é happened",
                                        "safe", "");
  // No details and details of "null" are different inputs: the first leaves the error without any,
  // the second attaches a JSON null.
  if (details) error = std::move(error).with_details(*details);
  return error;
}

// The same error is written in two key orders. The document form goes through a JSON value and
// comes out in byte order; the streamed form keeps a fixed order with details last.
TEST(ErrorEnvelope, DocumentAndStreamedForms) {
  struct Case {
    const char* name;
    std::optional<std::string> details;
    std::string document;
    std::string streamed;
  };
  // In byte order "details" falls between "code" and "recommendedAction", so this tail starts
  // after that slot and each case supplies the beginning itself.
  const std::string texts_sorted =
      R"("recommendedAction":"","summary":"It \"broke\"\nhere","whatHappened":"é happened","whatRemainsSafe":"safe"})";
  // The closing brace is left off, because details, when present, still have to follow.
  const std::string texts_in_order =
      R"({"code":"VNT-TEST-0001","summary":"It \"broke\"\nhere","whatHappened":"é happened","whatRemainsSafe":"safe","recommendedAction":"")";
  // Absent details give no key, and a null gives "details":null. The object is passed with
  // lifecyclePhase first yet comes out with authorizationCreated first in both forms, so nested
  // keys are sorted even when the outer ones are not.
  const Case cases[] = {
      {"no details", std::nullopt, R"({"code":"VNT-TEST-0001",)" + texts_sorted,
       texts_in_order + "}"},
      {"null details", "null", R"({"code":"VNT-TEST-0001","details":null,)" + texts_sorted,
       texts_in_order + R"(,"details":null})"},
      {"object details", R"({"lifecyclePhase":"planning","authorizationCreated":false})",
       R"({"code":"VNT-TEST-0001","details":{"authorizationCreated":false,"lifecyclePhase":"planning"},)" +
           texts_sorted,
       texts_in_order + R"(,"details":{"authorizationCreated":false,"lifecyclePhase":"planning"}})"},
  };
  for (const Case& c : cases) {
    VntError error = sample_error(c.details);
    EXPECT_EQ(CommandErrorEnvelope::to_value(error).dump(), c.document) << c.name;
    // A new writer for each case keeps one envelope's text out of the next.
    json::Writer writer;
    CommandErrorEnvelope::write(error, writer);
    EXPECT_EQ(writer.take(), c.streamed) << c.name;
  }
}

using core::ProvisioningKind;
using core::ProvisioningState;

// Only the three required fields are set; the optional ones stay empty, and a test adds those it
// needs.
ProvisioningProgress progress(std::string job, ProvisioningKind kind, ProvisioningState state) {
  ProvisioningProgress out;
  out.job_id = std::move(job);
  out.kind = kind;
  out.state = state;
  return out;
}

TEST(EventPayloads, ProvisioningProgressWritesOnlyWhatIsPresent) {
  ProvisioningProgress bare = progress("j1", ProvisioningKind::Clone, ProvisioningState::Running);
  EXPECT_EQ(provisioning_progress_json(bare), R"({"jobId":"j1","kind":"clone","state":"running"})");

  ProvisioningProgress some = bare;
  // This is the largest unsigned 32-bit value. It would turn negative in a signed 32-bit
  // conversion, and it shows that the writer does not cap the percentage at 100.
  some.percent = 4294967295u;
  some.message = "tab\there \x01";
  EXPECT_EQ(provisioning_progress_json(some),
            R"({"jobId":"j1","kind":"clone","state":"running","percent":4294967295,"message":"tab\there \u0001"})");

  // A failed job can still carry the repositories it found; both keys are written, the list before
  // the error.
  ProvisioningProgress failed = progress("j2", ProvisioningKind::Discover, ProvisioningState::Failed);
  failed.found = std::vector<DiscoveredRepository>{{"/r/a", "a", true, false}, {"/r/b", "b", true, true}};
  failed.error = VntError::new_static("VNT-TEST-0002", "s", "w", "r", "a");
  // with_details is called on the moved-out error and its result is stored back. The nested keys
  // come out sorted, "a" before "b", although they were given the other way round.
  failed.error = std::move(*failed.error).with_details(R"({"b":1,"a":2})");
  EXPECT_EQ(provisioning_progress_json(failed),
            R"({"jobId":"j2","kind":"discover","state":"failed","found":[{"path":"/r/a","name":"a","isBare":true,"alreadyAdded":false},{"path":"/r/b","name":"b","isBare":true,"alreadyAdded":true}],)"
            R"("error":{"code":"VNT-TEST-0002","summary":"s","whatHappened":"w","whatRemainsSafe":"r","recommendedAction":"a","details":{"a":2,"b":1}}})");
}

TEST(EventPayloads, ProvisioningProgressStatesAndRepository) {
  ProvisioningProgress cancelled =
      progress("j3", ProvisioningKind::Clone, ProvisioningState::Cancelled);
  EXPECT_EQ(provisioning_progress_json(cancelled),
            R"({"jobId":"j3","kind":"clone","state":"cancelled"})");
  ProvisioningProgress done = progress("j4", ProvisioningKind::Clone, ProvisioningState::Succeeded);
  done.percent = 100;
  done.phase = "Done";
  // A list that is present but empty is written as "found":[], whereas the cancelled job above,
  // with no list at all, has no such key.
  done.found = std::vector<DiscoveredRepository>{};
  done.repository = Repository{};
  done.repository->id = "r-1";
  const std::string text = provisioning_progress_json(done);
  // Only the beginning is compared, since the repository object goes on after its id. Here "phase"
  // comes before "percent"; operation progress writes these two the other way round.
  EXPECT_TRUE(text.starts_with(
      R"({"jobId":"j4","kind":"clone","state":"succeeded","phase":"Done","percent":100,"found":[],"repository":{"id":"r-1",)"))
      << text;
}

TEST(EventPayloads, OperationProgressOmitsWhatIsAbsent) {
  orchestrator::OperationProgress bare{"op-1", OperationStatus::Executing, std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(operation_progress_json(bare), R"({"operationId":"op-1","status":"executing"})");
  orchestrator::OperationProgress line = bare;
  line.log_line = "Receiving objects: 5%";
  EXPECT_EQ(operation_progress_json(line),
            R"({"operationId":"op-1","status":"executing","logLine":"Receiving objects: 5%"})");
  // The copy keeps the log line set before, and "logLine" still comes last: the writer's order
  // decides, not the order in which fields were set.
  orchestrator::OperationProgress full = line;
  full.percent = 5;
  full.phase = "receiving";
  full.step = orchestrator::ProgressStep{2, 3, "Fetch"};
  EXPECT_EQ(operation_progress_json(full),
            R"({"operationId":"op-1","status":"executing","percent":5,"phase":"receiving",)"
            R"("step":{"sequence":2,"total":3,"label":"Fetch"},"logLine":"Receiving objects: 5%"})");
}

TEST(EventPayloads, EveryNotificationKindByItsWireName) {
  // The names are spelled out because they are what the receiver of the payload sees; renaming one
  // changes the wire format even if the enum stays as it is.
  const std::pair<core::NotificationKind, std::string_view> kinds[] = {
      {core::NotificationKind::OperationInProgress, "operation-in-progress"},
      {core::NotificationKind::OperationFailed, "operation-failed"},
      {core::NotificationKind::ConflictRequiresInput, "conflict-requires-input"},
      {core::NotificationKind::AgentRequiresInput, "agent-requires-input"},
      {core::NotificationKind::ProviderAuthExpired, "provider-auth-expired"},
      {core::NotificationKind::PrCiStateChanged, "pr-ci-state-changed"},
      {core::NotificationKind::RepoHealthChanged, "repo-health-changed"},
      {core::NotificationKind::UpdateAvailable, "update-available"},
      {core::NotificationKind::RecoveryRetentionExpiring, "recovery-retention-expiring"},
  };
  for (const auto& [kind, name] : kinds) {
    // Both trailing optionals are empty, so the object ends after "read" with no key for either.
    // The flag is true here and false in the next test, which covers both values.
    core::Notification note{"ntf-1", kind, "T", "B", "2024-01-01T00:00:00Z", true, std::nullopt, std::nullopt};
    EXPECT_EQ(notification_json(note), R"({"id":"ntf-1","kind":")" + std::string(name) +
                                           R"(","title":"T","body":"B","createdAt":"2024-01-01T00:00:00Z","read":true})");
  }
}

TEST(EventPayloads, NotificationAndRepositoryChanged) {
  core::Notification note{"ntf-1", core::NotificationKind::RecoveryRetentionExpiring, "T", "B",
                          "2024-01-01T00:00:00Z", false, std::nullopt, std::nullopt};
  EXPECT_EQ(notification_json(note),
            R"({"id":"ntf-1","kind":"recovery-retention-expiring","title":"T","body":"B","createdAt":"2024-01-01T00:00:00Z","read":false})");
  // The action is added as a nested object after "read", so the earlier keys keep their places.
  note.action = core::NotificationAction{"Open", "nav:work:"};
  EXPECT_TRUE(notification_json(note).ends_with(
      R"("read":false,"action":{"label":"Open","command":"nav:work:"}})"));
  // Bytes that are not UTF-8 (a Latin-1 subject) reach the page as U+FFFD.
  note.title = "caf\xe9";
  // In UTF-8 the byte 0xE9 opens a three-byte sequence that never follows here. That one byte
  // becomes one U+FFFD (EF BF BD), and the closing quote after it is kept.
  EXPECT_NE(notification_json(note).find("\"title\":\"caf\xef\xbf\xbd\""), std::string::npos);

  // An operation's change names it; an outside change has no "operationId" key at all.
  EXPECT_EQ(repository_changed_json(
                {"r1", core::RepositoryChangeReason::OperationCompleted, "op-1"}),
            R"({"repositoryId":"r1","reason":"operation-completed","operationId":"op-1"})");
  // The operation id is left out of the initializer and stays empty, so its key is not written.
  EXPECT_EQ(repository_changed_json({"r1", core::RepositoryChangeReason::ExternalChange}),
            R"({"repositoryId":"r1","reason":"external-change"})");
}

// Progress carries only what it has, in declaration order, and goes out at once as
// "operation-progress" (it is not held back like early notifications).
TEST(EventPayloads, OperationProgressWritesOnlyWhatIsPresent) {
  // Only the id and the status are set, and the two later values are copies that add fields, so
  // each expected text grows from the one before.
  orchestrator::OperationProgress bare;
  bare.operation_id = "op-1";
  bare.status = OperationStatus::Executing;
  EXPECT_EQ(operation_progress_json(bare), R"({"operationId":"op-1","status":"executing"})");

  orchestrator::OperationProgress line = bare;
  line.log_line = "Receiving objects";
  EXPECT_EQ(operation_progress_json(line),
            R"({"operationId":"op-1","status":"executing","logLine":"Receiving objects"})");

  orchestrator::OperationProgress full = line;
  full.percent = 40;
  full.phase = "fetch";
  full.step = orchestrator::ProgressStep{2, 5, "Fetch"};
  EXPECT_EQ(operation_progress_json(full),
            R"({"operationId":"op-1","status":"executing","percent":40,"phase":"fetch",)"
            R"("step":{"sequence":2,"total":5,"label":"Fetch"},"logLine":"Receiving objects"})");

  auto emitter = std::make_shared<RecordingEmitter>();
  ShellEventSink sink(emitter);
  // release_early_notifications is not called on this sink, so the event arriving at all proves
  // that progress passes the hold.
  sink.emit(core::CoreEvent{bare});
  ASSERT_EQ(emitter->seen().size(), 1u);
  EXPECT_EQ(emitter->seen()[0].event, "operation-progress");
  // The payload must equal the writer's own text, so the sink adds no wrapper around it.
  EXPECT_EQ(emitter->seen()[0].payload, operation_progress_json(bare));
}

// The number in the id makes each payload unique, so a test can tell which notifications survived
// and in what order.
core::Notification numbered(int i) {
  core::Notification note;
  note.id = "ntf-" + std::to_string(i);
  note.kind = core::NotificationKind::OperationFailed;
  return note;
}

// The sink keeps at most 64 early notifications and drops the oldest. Of the 70 sent, numbers 0 to
// 5 are lost and 6 to 69 wait for the release; number 70 comes after it and goes straight out.
TEST(ShellEventSink, HoldsEarlyNotificationsUntilReleased) {
  auto emitter = std::make_shared<RecordingEmitter>();
  ShellEventSink sink(emitter);
  // The capture has to exist before the first emit, or a warning logged while notifications are
  // held would be missed.
  log::CapturingSink logs;
  for (int i = 0; i < 70; ++i) sink.emit(numbered(i));
  // Other events are not queued behind the held notifications, so this one overtakes them and
  // takes index 0.
  sink.emit(core::RepositoryChanged{"r1", core::RepositoryChangeReason::Watcher});
  ASSERT_EQ(emitter->seen().size(), 1u) << "only the notifications wait";

  sink.release_early_notifications();
  // A second release must neither send the held notifications again nor repeat the warning; the
  // exact counts below would show either.
  sink.release_early_notifications();
  sink.emit(numbered(70));
  auto seen = emitter->seen();
  // One repository change, 64 held notifications and one sent after the release make 66.
  ASSERT_EQ(seen.size(), 1u + 64u + 1u);
  // Index 0 is the repository change, so the loop starts at 1. Index 1 must be number 6, index 64
  // number 69 and index 65 number 70, hence the offset of 5.
  for (std::size_t i = 1; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].event, "notification");
    EXPECT_EQ(seen[i].target, "");
    EXPECT_EQ(seen[i].payload, notification_json(numbered(static_cast<int>(i) + 5)));
  }
  auto warnings = logs.events("vantorel_desktop_lib");
  // The six drops are summed up in a single warning instead of one for each.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].text, "6 early notifications were dropped");
}

TEST(ShellEventSink, OperationProgressGoesOutAtOnceInItsPayloadForm) {
  auto emitter = std::make_shared<RecordingEmitter>();
  ShellEventSink sink(emitter);
  // Inside this test the local variable hides the helper function of the same name.
  orchestrator::OperationProgress progress;
  progress.operation_id = "op-1";
  progress.status = OperationStatus::Executing;
  sink.emit(progress);
  // The same object is changed and sent again; the first recorded payload stays as it was, because
  // it was turned into text when it was emitted.
  progress.percent = 50;
  progress.phase = "commit";
  progress.step = orchestrator::ProgressStep{1, 2, "Write the commit"};
  progress.log_line = "done";
  sink.emit(progress);
  const auto seen = emitter->seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].event, "operation-progress");
  EXPECT_EQ(seen[0].payload, R"({"operationId":"op-1","status":"executing"})");
  EXPECT_EQ(seen[1].payload,
            R"({"operationId":"op-1","status":"executing","percent":50,"phase":"commit",)"
            R"("step":{"sequence":1,"total":2,"label":"Write the commit"},"logLine":"done"})");
}

TEST(ShellEventSink, AFailedDeliveryIsOneWarning) {
  auto emitter = std::make_shared<RecordingEmitter>();
  ShellEventSink sink(emitter);
  // Without the release the notification below would be held and never reach the failing emitter,
  // leaving three warnings instead of four.
  sink.release_early_notifications();
  emitter->fail_with("no window");
  log::CapturingSink logs;
  sink.emit(core::RepositoryChanged{"r1", core::RepositoryChangeReason::Watcher});
  sink.emit(numbered(1));
  sink.emit(progress("j", ProvisioningKind::Clone, ProvisioningState::Running));
  sink.emit(orchestrator::OperationProgress{"op-1", OperationStatus::Executing, std::nullopt,
                                            std::nullopt, std::nullopt, std::nullopt});
  auto warnings = logs.events("vantorel_desktop_lib");
  // Each of the four emits gives one warning, in the order sent, so a failed delivery neither
  // stops the next one nor is logged twice.
  ASSERT_EQ(warnings.size(), 4u);
  EXPECT_TRUE(warnings[0].text.starts_with("failed to emit repository-changed: no window"));
  EXPECT_TRUE(warnings[1].text.starts_with("failed to emit notification: no window"));
  EXPECT_TRUE(warnings[2].text.starts_with("failed to emit provisioning-progress: no window"));
  EXPECT_TRUE(warnings[3].text.starts_with("failed to emit operation-progress: no window"));
}

TEST(DeviceLabel, FollowsTheNamingRules) {
  struct Case {
    std::optional<std::string> raw;
    std::string label;
  };
  const std::string seventy(70, 'x');
  std::string umlauts;
  // Each "ä" takes two bytes, so 64 of them are 128 bytes. With the added "b" the name has 65
  // characters and loses just that last one; a limit of 64 bytes would have kept only 32.
  for (int i = 0; i < 64; ++i) umlauts += "\xc3\xa4";
  // Surrounding white space goes, including the em space U+2003, and so does a lower-case ".local"
  // ending; "studio.LOCAL" keeps its own. If nothing is left, the name is unset or its bytes are
  // not UTF-8, the default label is used.
  const Case cases[] = {
      {"  DESKTOP-7Q2 \t", "DESKTOP-7Q2"},
      {"studio.local", "studio"},
      {"studio.LOCAL", "studio.LOCAL"},
      {".local", "Vantorel desktop"},
      {" \xe2\x80\x83 ", "Vantorel desktop"},
      {std::nullopt, "Vantorel desktop"},
      {"bad\xff", "Vantorel desktop"},
      {seventy, std::string(64, 'x')},
      {umlauts + "b", umlauts},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(device_label_from(c.raw), c.label) << c.raw.value_or("<unset>");
  }
  // An attempt id may have 128 characters but not 129, and a slash is refused at any length.
  EXPECT_TRUE(check_provider_attempt_id(std::string(128, 'a')).has_value());
  EXPECT_FALSE(check_provider_attempt_id(std::string(129, 'a')).has_value());
  EXPECT_FALSE(check_provider_attempt_id("a/b").has_value());
}

}  // namespace
}  // namespace vnt::shell
