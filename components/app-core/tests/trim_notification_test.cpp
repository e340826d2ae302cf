#include "capsules/trim_notification.h"

#include <gtest/gtest.h>

#include "vantorel/git-domain/git-domain.h"

namespace vnt::core {
namespace {

TEST(FlightTrimNotification, NamesTheTotalAndTheRepositoryWithAFreshId) {
  const Notification first = flight_trim_notification(37, "Widgets");
  EXPECT_EQ(first.kind, NotificationKind::RecoveryRetentionExpiring);
  EXPECT_EQ(first.title, "Flight history trimmed by retention");
  EXPECT_EQ(first.body,
            "37 older flight event(s) expired for Widgets. Pinned checkpoints and events linked "
            "to unfinished operations are never removed.");
  EXPECT_FALSE(first.read);
  EXPECT_FALSE(first.repository_id);
  EXPECT_FALSE(first.action);
  EXPECT_TRUE(parse_utc_timestamp(first.created_at));
  ASSERT_EQ(first.id.size(), 4u + 36u);
  EXPECT_EQ(first.id.substr(0, 4), "ntf-");
  EXPECT_EQ(first.id[4 + 14], '4');  // version 4
  EXPECT_NE(flight_trim_notification(37, "Widgets").id, first.id);
}

}  // namespace
}  // namespace vnt::core
