// The time limit over a store whose call does not return: the caller gets its answer at the
// limit, a later call on the same entry never overtakes the abandoned one, and other entries
// go on.
#include "vantorel/credentials/bounded_access.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "vantorel/credentials/memory_access.h"

namespace vnt::credentials {
namespace {

using Op = MemoryCredentialAccess::Operation;
using namespace std::chrono_literals;

TEST(BoundedAccess, AHangingCallTimesOutAndHoldsBackOnlyItsOwnEntry) {
  auto inner = std::make_shared<MemoryCredentialAccess>();
  inner->put("a", "old");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  inner->on_call([released](Op op, std::string_view entry) {
    if (op == Op::write && entry == "a") released.wait();
  });
  auto bounded = bounded_access(inner, 200ms);

  AccessResult write = bounded->write_secret("a", "new");
  EXPECT_EQ(write.status, AccessStatus::timed_out);
  EXPECT_EQ(write.detail, "no answer within 0.2 seconds");
  // The abandoned write still runs: a read of its entry waits for it, and gives up too.
  AccessResult read = bounded->read_secret("a");
  EXPECT_EQ(read.status, AccessStatus::timed_out);
  EXPECT_EQ(read.detail, "an earlier call on the entry has not ended within 0.2 seconds");
  // Another entry is not held back.
  EXPECT_EQ(bounded->write_secret("b", "x").status, AccessStatus::done);
  EXPECT_EQ(bounded->read_secret("b").bytes, "x");

  release.set_value();
  // Once the abandoned write ended, the entry reads what it wrote, never a stale answer.
  AccessResult after = bounded->read_secret("a");
  for (int i = 0; i < 50 && after.status == AccessStatus::timed_out; ++i)
    after = bounded->read_secret("a");
  EXPECT_EQ(after.status, AccessStatus::done);
  EXPECT_EQ(after.bytes, "new");
}

TEST(BoundedAccess, AnswersWithinTheLimitPassThroughUnchanged) {
  auto inner = std::make_shared<MemoryCredentialAccess>();
  auto bounded = bounded_access(inner, 5s);
  EXPECT_EQ(bounded->read_secret("a").status, AccessStatus::no_entry);
  EXPECT_EQ(bounded->write_secret("a", std::string("\0\xff", 2)).status, AccessStatus::done);
  EXPECT_EQ(bounded->read_secret("a").bytes, std::string("\0\xff", 2));
  inner->script(Op::remove, MemoryCredentialAccess::Answer::fail());
  EXPECT_EQ(bounded->delete_secret("a").status, AccessStatus::failed);
  EXPECT_EQ(bounded->delete_secret("a").status, AccessStatus::done);
}

}  // namespace
}  // namespace vnt::credentials
