// A history snapshot page as the page reads it: the last page has no "nextOffset".
#include <gtest/gtest.h>

#include "vantorel/app-core/history_snapshots_json.h"

namespace vnt::core {
namespace {

TEST(HistorySnapshotJson, OnlyAPageWithAFollowerNamesItsOffset) {
  HistorySnapshotPage page{"snap-1", 0, 250, 100, {}};
  EXPECT_EQ(json::to_json(page),
            R"({"snapshotId":"snap-1","offset":0,"totalCommits":250,"nextOffset":100,"commits":[]})");
  page.offset = 200;
  page.next_offset.reset();
  EXPECT_EQ(json::to_json(page),
            R"({"snapshotId":"snap-1","offset":200,"totalCommits":250,"commits":[]})");
}

}  // namespace
}  // namespace vnt::core
