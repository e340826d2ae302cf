// Which flight events become the intent engine's deleted-branch hints: ref changes whose title
// says "deleted", newest first, each from its first movement that knows where the branch
// pointed; an unreadable history gives none and the request still resolves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_core_fixture.h"
#include "vantorel/app-core/assistant.h"
#include "vantorel/app-core/repositories.h"

namespace vnt::core {
namespace {

using ::vnt::testing::GitRepo;

class IntentHintsTest : public testing::AppCoreTest {
 protected:
  void SetUp() override {
    base_ = repo_.commit("first", "a.txt", "one\n");
    wrong_ = repo_.commit("second", "a.txt", "two\n");
    core_ = &start(system_git("/usr/bin/git"));
    auto added = core_->repositories().catalogue_add(repo_.root().string());
    ASSERT_OK(added);
    id_ = added->id;
  }

  void record(std::string timestamp, flight::FlightEventType type, std::string title,
              std::vector<RefMovement> movements) {
    flight::FlightEvent event;
    event.id = flight::new_flight_event_id();
    event.repository_id = id_;
    event.timestamp = std::move(timestamp);
    event.type = type;
    event.title = std::move(title);
    event.ref_movements = std::move(movements);
    auto inserted = core_->flight_recorder().insert_event(event);
    ASSERT_OK(inserted);
  }

  // Where the resolved plan would recreate the deleted branch, as "ref@tip"; "prompt" when
  // the engine still has to ask which branch.
  std::string recreated() {
    auto resolved = core_->assistant().intent_resolve(id_, "recover the branch I deleted");
    EXPECT_OK(resolved);
    if (!resolved || !resolved->has_value()) return "no resolution";
    const intent::IntentResolution& r = **resolved;
    if (!r.missing_parameters.empty()) return "prompt";
    if (r.preview.ref_movements.empty()) return "no movement";
    return r.preview.ref_movements[0].ref + "@" + r.preview.ref_movements[0].after.value_or("");
  }

  GitRepo repo_;
  std::string base_, wrong_, id_;
  AppCore* core_ = nullptr;
};

TEST_F(IntentHintsTest, OnlyRefChangesSayingDeletedGiveHintsFromTheirFirstKnownTip) {
  using Type = flight::FlightEventType;
  // Oldest: a hint that newer ones must win over.
  record("2026-01-01T10:00:00Z", Type::RefChange, "branch deleted: old",
         {{"refs/heads/old", wrong_, std::nullopt}});
  // The newest hint: its first movement has no tip, its second has one.
  record("2026-01-01T11:00:00Z", Type::RefChange, "branch deleted: feature/login",
         {{"refs/heads/gone", std::nullopt, std::nullopt},
          {"refs/heads/feature/login", base_, std::nullopt},
          {"refs/heads/later", wrong_, std::nullopt}});
  // Newer still, and none of them a hint: the capital letter, another type, no tip at all.
  record("2026-01-01T12:00:00Z", Type::RefChange, "Deleted branch capital",
         {{"refs/heads/capital", wrong_, std::nullopt}});
  record("2026-01-01T12:00:01Z", Type::Operation, "operation deleted branch",
         {{"refs/heads/operation", wrong_, std::nullopt}});
  record("2026-01-01T12:00:02Z", Type::RefChange, "tag deleted without a tip",
         {{"refs/tags/v1", std::nullopt, std::nullopt}});
  EXPECT_EQ(recreated(), "refs/heads/feature/login@" + base_);
}

TEST_F(IntentHintsTest, AnUnreadableHistoryGivesNoHintsAndStillResolves) {
  record("2026-01-01T11:00:00Z", flight::FlightEventType::RefChange, "branch deleted: x",
         {{"refs/heads/x", base_, std::nullopt}});
  ASSERT_EQ(recreated(), "refs/heads/x@" + base_);
  exec("UPDATE flight_events SET ref_movements_json = 'not json'");
  ASSERT_FALSE(core_->flight_recorder().list_events(id_, 50));
  EXPECT_EQ(recreated(), "prompt");
}

TEST_F(IntentHintsTest, NothingMatchingIsNoResolutionAndAnUnknownIdFailsFirst) {
  auto none = core_->assistant().intent_resolve(id_, "zq xv");
  ASSERT_OK(none);
  EXPECT_FALSE(none->has_value());
  auto unknown = core_->assistant().intent_resolve("repo-unknown", "undo the last pull");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, "VNT-REPO-DISCOVERY-0001");
}

}  // namespace
}  // namespace vnt::core
