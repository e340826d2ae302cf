// The commit search bounds its query through the real bridge program: an over-long query or
// one of too many terms is refused as input, before the database is asked, and a query at the
// bound is still a search.
#include <gmock/gmock.h>

#include <string>

#include "catalogued_bridge.h"

namespace vnt::bridge::testing {
namespace {

class SearchBoundsTest : public CataloguedBridgeTest {
 protected:
  void SetUp() override { ASSERT_TRUE(bridge_.started()) << bridge_.failure(); }
};

std::string words(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += (i ? " w" : "w") + std::to_string(i);
  return text;
}

TEST_F(SearchBoundsTest, AnOverLongQueryIsRefusedAsInput) {
  ::vnt::testing::GitRepo repo;
  repo.commit("Teach the parser nested lists", "a.txt", "one\n");
  const std::string id = catalogue(repo);
  struct Case {
    const char* name;
    std::string query;
    std::string refusal;  // empty: answered
  };
  const Case cases[] = {
      {"four megabytes", std::string(4u << 20, '%'),
       "the search query is longer than 1024 bytes; shorten it"},
      {"one byte over", std::string(1025, 'p'), "the search query is longer than 1024 bytes; shorten it"},
      {"too many terms", words(33), "the search query holds more than 32 terms; search for fewer words"},
      {"at the byte bound", "parser " + std::string(1017, 'x'), ""},
      {"at the term bound", words(32), ""},
  };
  for (const Case& c : cases) {
    IpcAnswer answer = bridge_.call("history_search", with_repo(id, R"(,"query":)" + json::quote(c.query)));
    if (c.refusal.empty()) {
      EXPECT_TRUE(answer.ok) << c.name << ": " << answer.body.substr(0, 400);
      continue;
    }
    ASSERT_FALSE(answer.ok) << c.name;
    EXPECT_EQ(text_member(answer.value, "code"), "VNT-OPERATION-0002") << c.name;
    EXPECT_EQ(text_member(answer.value, "whatHappened"), c.refusal) << c.name;
  }
  // Refused before anything else: an unknown repository is not even looked up.
  IpcAnswer unknown = bridge_.call("history_search",
                                   with_repo("no-such-repo", R"(,"query":)" + json::quote(words(40))));
  ASSERT_FALSE(unknown.ok);
  EXPECT_EQ(text_member(unknown.value, "whatHappened"),
            "the search query holds more than 32 terms; search for fewer words");
}

}  // namespace
}  // namespace vnt::bridge::testing
