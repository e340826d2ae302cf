// The fixed bounds of a scan (40 HEAD reflog entries, 100 flight events, 200 fsck commit
// lines) and worktree heads when the repository's own HEAD does not resolve.
#include <gtest/gtest.h>

#include "lost_work_fixture.h"

namespace vnt::lost_work {
namespace {

using testing::trimmed;

class BoundsTest : public testing::LostWorkTest {
 protected:
  void SetUp() override {
    LostWorkTest::SetUp();
    base_ = repo_.commit("base", "a.txt", "one\n");
  }
  std::set<std::string> scanned(bool deep) const {
    std::set<std::string> oids;
    for (const auto& c : run_scan(deep)) oids.insert(c.oid);
    return oids;
  }
  std::string base_;
};

TEST_F(BoundsTest, OnlyTheNewestReflogEntriesAndFlightEventsAreRead) {
  const std::string early = repo_.commit("reset away early", "a.txt", "two\n");
  repo_.git({"reset", "-q", "--hard", "HEAD~1"});
  const std::string late = repo_.commit("reset away late", "a.txt", "three\n");
  // 38 checkouts follow: the late commit's entry is the 40th newest, the early one's the 42nd.
  repo_.git({"reset", "-q", "--hard", "HEAD~1"});
  for (int i = 0; i < 19; ++i) {
    repo_.git({"checkout", "-q", "--detach", "main"});
    repo_.git({"checkout", "-q", "main"});
  }
  const auto reflog = repo_.git({"reflog", "--format=%H"});
  ASSERT_EQ(std::count(reflog.begin(), reflog.end(), '\n'), 43);

  const std::string flight_old = loose_commit("deleted long ago", base_, "f.txt", "old\n");
  const std::string flight_new = loose_commit("deleted lately", base_, "f.txt", "new\n");
  add_flight_event("2024-01-01T00:00:00Z", {{"refs/heads/old", flight_old, std::nullopt}});
  for (int i = 0; i < 99; ++i) {
    const int m = i % 60;
    const std::string minute = (m < 10 ? "0" : "") + std::to_string(m);
    add_flight_event("2024-02-01T00:" + minute + ":00Z",
                     {{"refs/heads/b" + std::to_string(i), base_, std::nullopt}});
  }
  add_flight_event("2024-03-01T00:00:00Z", {{"refs/heads/new", flight_new, std::nullopt}});

  const auto found = scanned(false);
  EXPECT_TRUE(found.count(late));
  EXPECT_FALSE(found.count(early)) << "beyond the newest 40 reflog entries";
  EXPECT_TRUE(found.count(flight_new));
  EXPECT_FALSE(found.count(flight_old)) << "beyond the newest 100 flight events";
}

TEST_F(BoundsTest, FsckGivesAtMost200Commits) {
  const std::string tree = trimmed(repo_.git({"rev-parse", "main^{tree}"}));
  for (int i = 0; i < 205; ++i)
    repo_.git({"commit-tree", tree, "-p", base_, "-m", "dangling " + std::to_string(i)});
  EXPECT_EQ(scanned(true).size(), 200u);
  EXPECT_EQ(scanned(false).size(), 0u);
}

TEST_F(BoundsTest, AnUnbornHeadSkipsNoWorktree) {
  const std::string detached = loose_commit("sibling work", base_, "s.txt", "s\n");
  repo_.git({"worktree", "add", "-q", "--detach", (dir_ / "sibling").string(), detached});
  repo_.git({"worktree", "add", "-q", "--detach", (dir_ / "on-main").string(), base_});
  repo_.git({"checkout", "-q", "--orphan", "unborn"});
  // The main worktree's record names the zero id: Git cannot say what contains it, so it
  // adds nothing, while the sibling's own commit is found.
  EXPECT_EQ(scanned(false), (std::set<std::string>{detached}));
}

}  // namespace
}  // namespace vnt::lost_work
