// Recovery to a new branch on a real repository: only a new branch is ever created, at the
// full id of what the page named.
#include <gtest/gtest.h>

#include "lost_work_fixture.h"

namespace vnt::lost_work {
namespace {

using testing::trimmed;

class RecoverTest : public testing::LostWorkTest {
 protected:
  void SetUp() override {
    LostWorkTest::SetUp();
    main_ = repo_.commit("base", "a.txt", "one\n");
    lost_ = loose_commit("lost work", main_, "a.txt", "two\n");
  }
  std::string branch(const std::string& name) const {
    return trimmed(repo_.git_result({"rev-parse", "--verify", "--quiet", "refs/heads/" + name}).out);
  }
  std::string main_, lost_;
};

TEST_F(RecoverTest, CreatesTheBranchAtTheFullId) {
  for (const std::string& given : {lost_, lost_.substr(0, 7)}) {
    const std::string name = "rescued-" + std::to_string(given.size());
    auto recovered = recover(context(), given, name);
    {
      const auto done = recovered;
      ASSERT_OK(done);
    }
    EXPECT_EQ(*recovered, lost_) << given;
    EXPECT_EQ(branch(name), lost_) << given;
  }
  EXPECT_EQ(branch("main"), main_);
}

TEST_F(RecoverTest, RefusalsLeaveEveryRefAsItWas) {
  const std::string tree = trimmed(repo_.git({"rev-parse", main_ + "^{tree}"}));
  const std::string absent(40, 'e');
  struct Case {
    const char* name;
    std::string oid, branch;
    std::string code, message;
  } cases[] = {
      {"existing branch", lost_, "main", "VNT-OPERATION-0002",
       "branch \"main\" already exists: recovery never overwrites refs"},
      {"absent before any name check", absent, "-bad", "VNT-OPERATION-0002",
       "\"" + absent + "\" does not exist in the object store: nothing to recover"},
      {"a tree is nothing to recover", tree, "t", "VNT-OPERATION-0002",
       "\"" + tree + "\" does not exist in the object store: nothing to recover"},
      {"a revision name", "HEAD", "h", "VNT-OPERATION-0002",
       "\"HEAD\" does not exist in the object store: nothing to recover"},
      {"an option", "--all", "o", "VNT-OPERATION-0002",
       "\"--all\" does not exist in the object store: nothing to recover"},
      {"an expression", main_ + "~0", "e", "VNT-OPERATION-0002",
       "\"" + main_ + "~0\" does not exist in the object store: nothing to recover"},
      {"empty", "", "e", "VNT-OPERATION-0002",
       "\"\" does not exist in the object store: nothing to recover"},
      {"name with an option", lost_, "-f", "VNT-OPERATION-0002",
       "branch name must not start with '-'"},
      {"name with a control character", lost_, "a\x01", "VNT-OPERATION-0002",
       "branch name contains control characters"},
      {"name Git refuses", lost_, "bad..name", "VNT-OPERATION-0002",
       "\"bad..name\" is not a valid branch name"},
  };
  const std::string refs_before = repo_.git({"for-each-ref"});
  for (const Case& c : cases) {
    auto recovered = recover(context(), c.oid, c.branch);
    ASSERT_FALSE(recovered) << c.name;
    EXPECT_EQ(recovered.error().code, c.code) << c.name;
    EXPECT_EQ(recovered.error().what_happened, c.message) << c.name;
  }
  EXPECT_EQ(repo_.git({"for-each-ref"}), refs_before);
  EXPECT_EQ(branch("main"), main_);
}

}  // namespace
}  // namespace vnt::lost_work
