/*
 * Checks how scripted answers of the in-memory credential store stand in for its real work: they
 * are used in the order they were queued, and once they run out the calls act on the stored
 * entries again.
 */
#include "vantorel/credentials/memory_access.h"

#include <gtest/gtest.h>

namespace vnt::credentials {
namespace {

using Op = MemoryCredentialAccess::Operation;
using Answer = MemoryCredentialAccess::Answer;

TEST(MemoryCredentialAccess, ScriptedAnswersReplaceTheWorkOneCallAtATime) {
  MemoryCredentialAccess access;
  access.put("a", "old");
  // Takes one turn of the write script but leaves the real work in place, so "first" is stored and
  // the failure falls on the second write.
  access.script(Op::write, Answer::proceed_as_usual());
  access.script(Op::write, Answer::fail());
  access.script(Op::remove, Answer::done());
  access.script(Op::read, Answer::bytes_of("other"));
  access.script(Op::read, Answer::none());

  EXPECT_EQ(access.write_secret("a", "first").status, AccessStatus::done);
  EXPECT_EQ(access.write_secret("a", "new").status, AccessStatus::failed);
  EXPECT_EQ(access.get("a"), "first");
  EXPECT_EQ(access.delete_secret("a").status, AccessStatus::done);
  EXPECT_EQ(access.get("a"), "first");  // reported done, still there
  EXPECT_EQ(access.read_secret("a").bytes, "other");
  EXPECT_EQ(access.read_secret("a").status, AccessStatus::no_entry);
  // The script is used up: the real work again.
  EXPECT_EQ(access.read_secret("a").bytes, "first");
  EXPECT_EQ(access.write_secret("a", "new").status, AccessStatus::done);
  EXPECT_EQ(access.delete_secret("a").status, AccessStatus::done);
  EXPECT_EQ(access.delete_secret("a").status, AccessStatus::no_entry);
  EXPECT_TRUE(access.entries().empty());
  // Three writes, three deletes and three reads: scripted and failed calls count too, while put,
  // get and entries do not.
  EXPECT_EQ(access.calls().size(), 9u);
}

}  // namespace
}  // namespace vnt::credentials
