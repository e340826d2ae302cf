// Plain requests through the real bridge program plan what their words ask: "undo the last pull"
// only after a pull, and "combine the last 3 commits" as the squash of exactly those commits.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogued_bridge.h"
#include "vantorel/testing/testing.h"

namespace vnt::bridge::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::vnt::testing::GitRepo;

class IntentRequestsTest : public CataloguedBridgeTest {
 protected:
  void SetUp() override { ASSERT_TRUE(bridge_.started()) << bridge_.failure(); }

  IpcAnswer resolve(const std::string& id, const std::string& text) {
    return bridge_.call("intent_resolve", with_repo(id, R"(,"text":)" + json::quote(text)));
  }
};

TEST_F(IntentRequestsTest, UndoPullIsOfferedOnlyWhenHeadLastMovedForAPull) {
  // No pull at all: a stash after the commits left ORIG_HEAD at HEAD itself.
  GitRepo plain;
  plain.commit("base", "a.txt", "one\n");
  plain.commit("mine", "b.txt", "two\n");
  plain.write("b.txt", "changed\n");
  plain.git({"stash", "-q"});
  plain.write("b.txt", "changed again\n");
  plain.write("n.txt", "new\n");
  const std::string plain_id = catalogue(plain);

  // A clone that pulled once, fast-forward.
  GitRepo upstream;
  const std::string before = upstream.commit("first", "a.txt", "one\n");
  ::vnt::testing::TempDir folder;
  ASSERT_EQ(::vnt::testing::run_process({"git", "clone", "-q", upstream.root().string(),
                                         (folder / "clone").string()},
                                        {}, upstream.env())
                .exit_code,
            0);
  GitRepo pulled = GitRepo::adopt(folder / "clone");
  upstream.commit("second", "a.txt", "two\n");
  pulled.git({"pull", "-q", "--ff-only"});
  const std::string pulled_id = catalogue(pulled);
  // The same clone after a commit of its own: its last movement is no pull any more.
  GitRepo moved_on = GitRepo::adopt(folder / "clone");

  struct Case {
    const char* name;
    const std::string* id;
    const char* text;
    std::string intent;  // empty: no intent
  };
  const std::vector<Case> cases = {
      {"no pull", &plain_id, "undo the last pull", ""},
      {"no pull, other words", &plain_id, "Undo my last pull.", ""},
      {"no pull, Spanish", &plain_id, "deshacer el pull", ""},
      {"no pull, another intent still matches", &plain_id, "I committed on the wrong branch",
       "wrong-branch"},
      {"after a pull", &pulled_id, "undo the last pull", "undo-pull"},
  };
  for (const Case& c : cases) {
    IpcAnswer answer = resolve(*c.id, c.text);
    ASSERT_TRUE(answer.ok) << c.name << ": " << answer.body;
    if (c.intent.empty()) {
      EXPECT_EQ(answer.reply, "null") << c.name;
      continue;
    }
    EXPECT_EQ(text_member(answer.value, "intentId"), c.intent) << c.name;
    const std::string explanation = text_member(answer.value, "plainLanguageExplanation");
    if (c.intent == "undo-pull") {
      EXPECT_THAT(explanation, HasSubstr("(" + before.substr(0, 7) + ")")) << c.name;
    } else {
      EXPECT_THAT(explanation, Not(HasSubstr("pull"))) << c.name;
    }
  }
  EXPECT_EQ(text_member(member(resolve(pulled_id, "undo the last pull").value, "parameters"), "target"),
            before);
  // Nothing was planned into a change: the files stay as they were.
  EXPECT_EQ(::vnt::testing::read_file(plain / "b.txt"), "changed again\n");
  EXPECT_TRUE(std::filesystem::exists(plain / "n.txt"));

  moved_on.commit("later", "c.txt", "three\n");
  IpcAnswer later = resolve(pulled_id, "undo the last pull");
  ASSERT_TRUE(later.ok) << later.body;
  EXPECT_EQ(later.reply, "null");
}

TEST_F(IntentRequestsTest, CombineTheLastThreeCommitsPreviewsThatSquash) {
  GitRepo repo;
  std::vector<std::string> commits;
  for (int i = 0; i < 4; ++i)
    commits.push_back(repo.commit("c" + std::to_string(i), "a.txt", std::to_string(i) + "\n"));
  const std::string id = catalogue(repo);
  IpcAnswer answer = resolve(id, "combine the last 3 commits");
  ASSERT_TRUE(answer.ok) << answer.body;
  EXPECT_EQ(text_member(answer.value, "intentId"), "combine-commits");
  EXPECT_EQ(member(answer.value, "missingParameters").dump(), "[]");
  const json::Value& parameters = member(answer.value, "parameters");
  EXPECT_EQ(text_member(parameters, "onto"), "HEAD~3");
  EXPECT_EQ(text_member(parameters, "actions"),
            R"([{"action":"pick","message":null,"oid":")" + commits[1] +
                R"(","subject":null},{"action":"squash","message":null,"oid":")" + commits[2] +
                R"(","subject":null},{"action":"squash","message":null,"oid":")" + commits[3] +
                R"(","subject":null}])");
  const json::Value& preview = member(answer.value, "preview");
  EXPECT_EQ(text_member(preview, "operationType"), "interactive-rebase") << answer.body;
  EXPECT_THAT(member(preview, "exactCommands").dump(), HasSubstr("rebase")) << answer.body;
  EXPECT_EQ(repo.head(), commits[3]) << "a preview only";
}

}  // namespace
}  // namespace vnt::bridge::testing
