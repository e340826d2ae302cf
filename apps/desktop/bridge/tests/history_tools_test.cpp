// Commit search, blame, bisect and lost-work recovery through the real program, on real
// repositories catalogued in its app.db.
#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogued_bridge.h"
#include "vantorel/testing/linear_history.h"

namespace vnt::bridge::testing {
namespace {

using ::testing::StartsWith;
using ::vnt::testing::GitRepo;

std::vector<std::string> oids_of(const json::Value& list) {
  std::vector<std::string> oids;
  if (!list.is_array()) return oids;
  for (const json::Value& element : list.as_array()) oids.push_back(text_member(element, "oid"));
  return oids;
}

class HistoryToolsBridgeTest : public CataloguedBridgeTest {
 protected:
  void SetUp() override { ASSERT_TRUE(bridge_.started()) << bridge_.failure(); }
};

TEST_F(HistoryToolsBridgeTest, SearchesTheIndexedHistoryByAuthorTermsAndLimit) {
  GitRepo repo;
  ::vnt::testing::import_linear_history(repo.root(), 1200, "refs/heads/main");
  repo.git({"reset", "-q", "--hard"});
  repo.write("src/parser.c", "int parse(void);\n");
  repo.git({"add", "."});
  // Dated after the imported history, so that the newest hits are these.
  repo.git({"commit", "-q", "--author=Zed Zimmer <zed@example.com>",
            "--date=2030-01-01T00:00:00+00:00", "-m", "Teach the parser nested lists"});
  const std::string parser_commit = repo.head();
  repo.write("src/lexer.c", "int lex(void);\n");
  repo.git({"add", "."});
  repo.git({"commit", "-q", "--author=Zed Zimmer <zed@example.com>",
            "--date=2030-01-02T00:00:00+00:00", "-m", "Speed up the lexer"});
  const std::string id = catalogue(repo);

  struct Case {
    std::string query;
    std::size_t hits;
    std::vector<std::string> first;  // the leading hits expected, newest first
  };
  const std::vector<Case> cases = {
      {"author:Zed parser", 1, {parser_commit}},
      // The path qualifier is taken out of the text and narrows nothing.
      {"author:zed path:src/ nested parser", 1, {parser_commit}},
      {"author:Zed", 2, {repo.head(), parser_commit}},
      {"author:Nobody parser", 0, {}},
      // More than 100 matches answer 100; an empty query matches everything.
      {"Change", 100, {}},
      {"", 100, {repo.head(), parser_commit}},
  };
  for (const Case& c : cases) {
    IpcAnswer answer =
        bridge_.call("history_search", with_repo(id, R"(,"query":)" + json::quote(c.query)));
    ASSERT_TRUE(answer.ok) << c.query << ": " << answer.body;
    const std::vector<std::string> oids = oids_of(answer.value);
    EXPECT_EQ(oids.size(), c.hits) << c.query;
    for (std::size_t i = 0; i < c.first.size() && i < oids.size(); ++i)
      EXPECT_EQ(oids[i], c.first[i]) << c.query << " hit " << i;
  }
  IpcAnswer one = bridge_.call("history_search", with_repo(id, R"(,"query":"lexer")"));
  ASSERT_TRUE(one.ok) << one.body;
  ASSERT_EQ(one.value.as_array().size(), 1u) << one.body;
  const json::Value& hit = one.value.as_array()[0];
  EXPECT_EQ(text_member(hit, "authorName"), "Zed Zimmer");
  EXPECT_EQ(text_member(hit, "authorEmail"), "zed@example.com");
  EXPECT_EQ(text_member(hit, "subject"), "Speed up the lexer");
  EXPECT_THAT(one.reply, StartsWith(R"([{"oid":")" + repo.head() + R"(","authorName":)"));
}

TEST_F(HistoryToolsBridgeTest, ASearchWhoseRefreshFailsSaysTheIndexCouldNotBeRefreshed) {
  GitRepo repo;
  repo.commit("Add the indexed parser", "a.txt", "one\n");
  const std::string indexed = repo.head();
  const std::string id = catalogue(repo);
  IpcAnswer first = bridge_.call("history_search", with_repo(id, R"(,"query":"parser")"));
  ASSERT_TRUE(first.ok) << first.body;
  ASSERT_EQ(oids_of(first.value), std::vector<std::string>{indexed});

  // HEAD names an object Git no longer has, so listing the commits fails.
  repo.commit("Add a parser nobody indexed", "a.txt", "two\n");
  const std::string loose = repo.head();
  std::filesystem::remove(repo / (".git/objects/" + loose.substr(0, 2) + "/" + loose.substr(2)));
  // "No results" for the commit nobody indexed would be a failure shown as an answer.
  IpcAnswer again = bridge_.call("history_search", with_repo(id, R"(,"query":"parser")"));
  ASSERT_FALSE(again.ok) << again.body;
  EXPECT_THAT(text_member(again.value, "whatHappened"),
              StartsWith("The commit index could not be refreshed, so the search did not run: "))
      << again.body;
}

TEST_F(HistoryToolsBridgeTest, BlamesARangeOnlyWhenBothEndsAreGiven) {
  GitRepo repo;
  const std::string first = repo.commit("five lines", "f.txt", "1\n2\n3\n4\n5\n");
  const std::string second = repo.commit("change line 3", "f.txt", "1\n2\nthree\n4\n5\n");
  const std::string id = catalogue(repo);
  struct Case {
    std::string rest;
    std::vector<std::string> contents;
    std::vector<std::string> oids;
  };
  const std::vector<Case> cases = {
      {R"(,"startLine":2,"endLine":3)", {"2", "three"}, {first, second}},
      {R"(,"startLine":3,"endLine":3,"revision":")" + first + "\"", {"3"}, {first}},
      {R"(,"startLine":4)", {"1", "2", "three", "4", "5"}, {first, first, second, first, first}},
      {R"(,"endLine":2,"startLine":null)", {"1", "2", "three", "4", "5"},
       {first, first, second, first, first}},
      {R"(,"revision":null)", {"1", "2", "three", "4", "5"}, {first, first, second, first, first}},
  };
  for (const Case& c : cases) {
    IpcAnswer answer = bridge_.call("history_blame", with_repo(id, R"(,"path":"f.txt")" + c.rest));
    ASSERT_TRUE(answer.ok) << c.rest << ": " << answer.body;
    std::vector<std::string> contents;
    for (const json::Value& line : answer.value.as_array())
      contents.push_back(text_member(line, "content"));
    EXPECT_EQ(contents, c.contents) << c.rest;
    EXPECT_EQ(oids_of(answer.value), c.oids) << c.rest;
  }
  IpcAnswer past_end = bridge_.call(
      "history_blame", with_repo(id, R"(,"path":"f.txt","startLine":7,"endLine":9)"));
  ASSERT_FALSE(past_end.ok);
  EXPECT_EQ(text_member(past_end.value, "code"), "VNT-GIT-RUNTIME-0003") << past_end.body;
}

TEST_F(HistoryToolsBridgeTest, ABisectFromStartToResetFindsTheFirstBadCommit) {
  GitRepo repo;
  std::vector<std::string> ids;
  constexpr int kCommits = 12;
  constexpr int kFirstBad = 7;
  for (int i = 0; i < kCommits; ++i)
    ids.push_back(repo.commit("commit " + std::to_string(i), "state.txt",
                              i >= kFirstBad ? "broken\n" : "works\n"));
  const std::string id = catalogue(repo);

  IpcAnswer state = bridge_.call(
      "bisect_start", with_repo(id, R"(,"good":")" + ids[0] + R"(","bad":"main")"));
  ASSERT_TRUE(state.ok) << state.body;
  EXPECT_THAT(state.reply, StartsWith(R"({"active":true,"goodOid":")" + ids[0] + R"(","badOid":")" +
                                      ids[kCommits - 1] + R"(","currentOid":")" + repo.head()));
  int rounds = 0;
  while (member(state.value, "active").is_bool() && member(state.value, "active").as_bool()) {
    ASSERT_LT(++rounds, kCommits) << "the bisect does not converge";
    const std::string verdict =
        ::vnt::testing::read_file(repo / "state.txt") == "broken\n" ? "bad" : "good";
    state = bridge_.call("bisect_next", with_repo(id, R"(,"verdict":")" + verdict + "\""));
    ASSERT_TRUE(state.ok) << state.body;
  }
  EXPECT_EQ(text_member(state.value, "foundOid"), ids[kFirstBad]) << state.body;
  EXPECT_EQ(member(state.value, "steps").as_array().size(), 2u + rounds);

  IpcAnswer reset = bridge_.call("bisect_reset", with_repo(id));
  ASSERT_TRUE(reset.ok) << reset.body;
  EXPECT_EQ(reset.reply, "null");
  EXPECT_EQ(repo.head(), ids[kCommits - 1]);
  EXPECT_FALSE(std::filesystem::exists(repo / ".git/BISECT_LOG"));
  // Every step is on the repository's timeline.
  EXPECT_EQ(rows("SELECT count(*) FROM flight_events WHERE title LIKE 'Bisect: %'"),
            std::vector<std::string>{std::to_string(rounds + 2)});

  IpcAnswer no_bisect = bridge_.call("bisect_next", with_repo(id, R"(,"verdict":"skip")"));
  ASSERT_FALSE(no_bisect.ok);
  EXPECT_EQ(text_member(no_bisect.value, "code"), "VNT-OPERATION-0002") << no_bisect.body;
}

TEST_F(HistoryToolsBridgeTest, ACommitResetAwayIsListedAndRecoveredOntoANewBranch) {
  GitRepo repo;
  repo.commit("base", "a.txt", "one\n");
  const std::string lost = repo.commit("Work that was reset away", "b.txt", "precious\n");
  repo.git({"reset", "-q", "--hard", "HEAD~1"});
  const std::string id = catalogue(repo);

  for (const std::string& rest : {std::string(), std::string(R"(,"deep":null)"),
                                 std::string(R"(,"deep":false)"), std::string(R"(,"deep":true)")}) {
    IpcAnswer listed = bridge_.call("lostwork_list", with_repo(id, rest));
    ASSERT_TRUE(listed.ok) << rest << ": " << listed.body;
    ASSERT_FALSE(listed.value.as_array().empty()) << rest << ": " << listed.body;
    const json::Value& candidate = listed.value.as_array()[0];
    EXPECT_EQ(text_member(candidate, "oid"), lost) << rest;
    EXPECT_EQ(text_member(candidate, "subject"), "Work that was reset away");
    EXPECT_EQ(text_member(candidate, "repositoryId"), id);
    EXPECT_EQ(member(candidate, "sources").dump().find("\"reflog\"") != std::string::npos, true)
        << listed.body;
    EXPECT_THAT(listed.reply, StartsWith(R"([{"id":"lw-)" + lost.substr(0, 12) +
                                         R"(","repositoryId":")" + id + R"(","oid":")"));
  }

  // Git cannot list branches (`branch --contains` exits 128): the commit is still listed,
  // marked unverified with Git's error, never dropped.
  repo.git({"config", "branch.sort", "bogusfield"});
  IpcAnswer unverified = bridge_.call("lostwork_list", with_repo(id, ""));
  ASSERT_TRUE(unverified.ok) << unverified.body;
  const std::vector<std::string> listed_now = oids_of(unverified.value);
  const auto at = std::find(listed_now.begin(), listed_now.end(), lost);
  ASSERT_NE(at, listed_now.end()) << unverified.body;
  EXPECT_THAT(text_member(unverified.value.as_array()[at - listed_now.begin()], "unverified"),
              ::testing::HasSubstr("bogusfield"));
  repo.git({"config", "--unset", "branch.sort"});

  // An existing branch is refused and nothing is announced.
  std::size_t since = events_so_far();
  IpcAnswer refused = bridge_.call(
      "lostwork_recover", with_repo(id, R"(,"candidateOid":")" + lost + R"(","branchName":"main")"));
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(text_member(refused.value, "code"), "VNT-OPERATION-0002") << refused.body;
  EXPECT_EQ(repository_changes(id, since), 0u);

  since = events_so_far();
  IpcAnswer recovered = bridge_.call(
      "lostwork_recover",
      with_repo(id, R"(,"candidateOid":")" + lost.substr(0, 10) + R"(","branchName":"rescued")"));
  ASSERT_TRUE(recovered.ok) << recovered.body;
  EXPECT_EQ(recovered.reply, json::quote(lost));
  EXPECT_EQ(line_of(repo.git({"rev-parse", "refs/heads/rescued"})), lost);
  ASSERT_TRUE(::vnt::testing::eventually([&] { return repository_changes(id, since) >= 1; }));
  EXPECT_EQ(repository_changes(id, since), 1u);
}

// Started as a user starts it, and called as a user calls it: scripts/bridge, then scripts/ipc.
class HistoryToolsThroughScriptsTest : public CataloguedBridgeTest {
 protected:
  HistoryToolsThroughScriptsTest() : CataloguedBridgeTest({.through_scripts = true}) {}
  void SetUp() override { ASSERT_TRUE(bridge_.started()) << bridge_.failure(); }

  ::vnt::testing::ProcessResult ipc(const std::string& command, const std::string& arguments) {
    return ::vnt::testing::run_process(
        {"bash", source_script("ipc").string(), command, arguments}, {},
        {{"XDG_RUNTIME_DIR", bridge_.environment().at("XDG_RUNTIME_DIR")},
         {"VANTOREL_BRIDGE_FILE", std::nullopt}});
  }
};

TEST_F(HistoryToolsThroughScriptsTest, TheCommandsAnswerThroughScriptsIpc) {
  GitRepo repo;
  const std::string found = repo.commit("Teach the parser", "a.txt", "one\n");
  const std::string id = catalogue(repo);
  const auto searched = ipc("history_search", with_repo(id, R"(,"query":"parser")"));
  EXPECT_EQ(searched.exit_code, 0) << searched.err;
  EXPECT_THAT(searched.out, StartsWith(R"({"ok":true,"value":[{"oid":")" + found + "\""));
  const auto blamed = ipc("history_blame", with_repo(id, R"(,"path":"a.txt")"));
  EXPECT_EQ(blamed.exit_code, 0) << blamed.err;
  EXPECT_THAT(blamed.out, StartsWith(R"({"ok":true,"value":[{"lineNo":1,"oid":")" + found));
  const auto refused = ipc("lostwork_recover", with_repo(id, R"(,"candidateOid":")" + found +
                                                             R"(","branchName":"main")"));
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.out, StartsWith(R"({"ok":false,"error":{"code":"VNT-OPERATION-0002")"));
}

}  // namespace
}  // namespace vnt::bridge::testing
