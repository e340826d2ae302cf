// Committing, resolving a conflict and paging history snapshots through the real program,
// as the page drives them: the main paths and the answers the page sees when they fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge_session.h"

namespace vnt::bridge::testing {
namespace {

using ::vnt::testing::GitRepo;

// Cuts at the first line end, so "abc\n" gives "abc". Without a line end find() returns npos and
// substr() keeps the whole text.
std::string line_of(const std::string& text) { return text.substr(0, text.find('\n')); }

// The answer's value exactly as the program wrote it, keys in its own order.
std::string value_text(const IpcAnswer& answer) {
  constexpr std::string_view prefix = R"({"ok":true,"value":)";
  // Anything that is not a successful answer is returned whole, so a failed comparison shows the
  // error in full.
  if (!answer.body.starts_with(prefix) || !answer.body.ends_with("}")) return answer.body;
  // Removes the prefix and the one closing brace. For {"ok":true,"value":null} that is 24 - 19 - 1
  // = 4 characters, "null".
  return answer.body.substr(prefix.size(), answer.body.size() - prefix.size() - 1);
}

class CommitBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests themselves need not
    // check the start again.
    ASSERT_TRUE(bridge_.started()) << bridge_.failure();
    repo_.commit("Initial", "README", "hello\n");
    // The identity goes into the repository's own configuration, because the drafts commit with
    // the profile "repository-git-config".
    repo_.git({"config", "user.name", "Composer"});
    repo_.git({"config", "user.email", "composer@example.com"});
    catalogue("repo-1", repo_);
  }

  // Puts the repository straight into the program's catalogue, as an earlier session of the
  // program would have left it.
  void catalogue(const std::string& id, const GitRepo& repo) {
    // The id and the path are pasted in without escaping, first into JSON and then into an SQL
    // text in single quotes. Neither may contain a quote or a backslash.
    const std::string json =
        R"({"id":")" + id + R"(","displayName":")" + id + R"(","pathAlias":")" +
        repo.root().string() +
        R"(","type":"standard","objectFormat":"sha1","refFormat":"files",)"
        R"("defaultBackend":"native","workspaceId":"","pinned":false,"archived":false,)"
        R"("monitoringEnabled":false,"lastActivityAt":"2026-01-01T00:00:00Z","remotes":[]})";
    // Uses the sqlite3 command line program, which has to be on the PATH. The hash column is
    // derived from the id, "repo-1" giving "repo-1-hash", so rows with different ids also differ
    // there.
    const auto inserted = ::vnt::testing::run_process(
        {"sqlite3", bridge_.database().string(),
         "INSERT INTO repositories (id, canonical_hash, json, last_opened_at) VALUES ('" + id +
             "', '" + id + "-hash', '" + json + "', '2026-01-01T00:00:00Z')"});
    ASSERT_EQ(inserted.exit_code, 0) << inserted.err;
  }

  // `paths` holds the reviewed paths' members.
  std::string draft(const std::string& request_id, const std::string& message,
                    const std::string& paths = R"("expectedStagedPaths":["notes.txt"])") {
    // Reads the index tree and HEAD at the moment of the call, so a draft has to be built after
    // staging and before the commit it describes. The message is pasted into the JSON as it stands
    // and must need no escaping.
    return R"({"repoId":"repo-1","request":{"requestId":")" + request_id +
           R"(","message":")" + message +
           R"(","amend":false,"profileId":"repository-git-config","sign":false,)"
           R"("expectedIndexTreeOid":")" + line_of(repo_.git({"write-tree"})) + R"(",)" + paths +
           R"(,"expectedHeadRef":"refs/heads/main","expectedHeadOid":")" + repo_.head() +
           R"("}})";
  }

  static std::string field(const IpcAnswer& answer, std::string_view key) {
    // A missing member and one that is not text both give an empty string, so the comparisons fail
    // with a readable message instead of crashing.
    const json::Value* value = answer.value.find(key);
    return value && value->is_string() ? value->as_string() : std::string();
  }

  BridgeSession bridge_;
  GitRepo repo_;
};

TEST_F(CommitBridgeTest, CommitsOnceForARequestIdAndRefusesItForAnotherPayload) {
  repo_.write("notes.txt", "one\n");
  // Staged before draft() runs, since the draft records the tree that the index holds at that
  // moment.
  repo_.git({"add", "notes.txt"});
  // Kept in a variable because the second sending must be the very same payload. A fresh draft
  // would already name the new HEAD.
  const std::string request = draft("req-1", "Add notes");

  IpcAnswer first = bridge_.call("repository_commit", request);
  ASSERT_TRUE(first.ok) << first.body;
  // HEAD is read after the call, so this shows that the branch really moved to the commit that was
  // answered.
  EXPECT_EQ(field(first, "oid"), repo_.head());
  // Compares the text with its member order, not just the values. The operation id cannot be
  // foretold and is therefore taken from the answer itself.
  EXPECT_EQ(value_text(first), R"({"oid":")" + repo_.head() + R"(","operationId":")" +
                            field(first, "operationId") +
                            R"(","status":"succeeded","verified":true,"outcome":"committed"})");
  const std::string count = repo_.git({"rev-list", "--count", "HEAD"});
  bool progressed = false;
  // One progress event with this operation's id is enough. Events of another kind, or without a
  // text id, are passed over.
  for (const LoggedEvent& event : bridge_.events()) {
    const json::Value* operation = event.payload.find("operationId");
    progressed = progressed || (event.event == "operation-progress" && operation &&
                                operation->is_string() &&
                                operation->as_string() == field(first, "operationId"));
  }
  EXPECT_TRUE(progressed);

  // By now HEAD has moved and the draft's expected HEAD is out of date, so judging it afresh could
  // not give this result. The same body, operation id included, and an unchanged commit count show
  // that the first outcome is repeated and nothing is committed again.
  IpcAnswer again = bridge_.call("repository_commit", request);
  ASSERT_TRUE(again.ok) << again.body;
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(repo_.git({"rev-list", "--count", "HEAD"}), count);

  // The draft no longer matches the repository, but the id was used: the payload decides.
  IpcAnswer reused = bridge_.call("repository_commit", draft("req-1", "Other message"));
  ASSERT_FALSE(reused.ok);
  // Other refusals in these tests carry this code as well, so the sentence below is what tells
  // this one apart.
  EXPECT_EQ(field(reused, "code"), "VNT-OPERATION-0002") << reused.body;
  EXPECT_EQ(field(reused, "whatHappened"),
            "requestId was already used for a different commit payload");

  // Uses the unused id req-2, so the refusal can only concern the message, three blanks, and not
  // the reuse of an id.
  IpcAnswer blank = bridge_.call("repository_commit", draft("req-2", "   "));
  ASSERT_FALSE(blank.ok);
  EXPECT_EQ(field(blank, "whatHappened"), "commit message must not be empty") << blank.body;

  IpcAnswer unread = bridge_.call("repository_commit", R"({"repoId":"repo-1"})");
  ASSERT_FALSE(unread.ok);
  ASSERT_FALSE(refused_argument_text(unread).empty()) << unread.body;
  // rfind() with position 0 looks at the start of the text only, so a result of 0 means "begins
  // with".
  EXPECT_EQ(refused_argument_text(unread).rfind("invalid args `request` for command `repository_commit`", 0), 0u)
      << unread.body;
}

// The page holds a name that is not UTF-8 by its byte form and reviews it so; beside it, a
// name holding a real U+FFFD displays alike and must not pass for it.
TEST_F(CommitBridgeTest, CommitsANameThatIsNotUtf8ByItsByteFormOnly) {
  // The byte 0xFF does not occur in UTF-8 at all. The three bytes in the other name, EF BF BD, are
  // the proper UTF-8 form of U+FFFD.
  const std::string name = "x-\xFF.txt";
  repo_.write(name, "one\n");
  repo_.write("x-\xEF\xBF\xBD.txt", "one\n");
  // Only the name with the odd byte is staged; the lookalike stays an untracked file in the
  // working tree.
  repo_.git({"add", "--", name});
  const std::string texts = R"("expectedStagedPaths":["x-\uFFFD.txt"])";

  // The text alone stands for the file whose name really holds U+FFFD. That file is not staged, so
  // the reviewed paths do not match the index.
  IpcAnswer lookalike = bridge_.call("repository_commit", draft("req-1", "Lookalike", texts));
  ASSERT_FALSE(lookalike.ok) << lookalike.body;
  EXPECT_EQ(field(lookalike, "code"), "VNT-OPERATION-0002") << lookalike.body;

  // After JSON decoding the byte form reads x-\FF.txt. It lacks the x that introduces a byte, so
  // it is refused instead of being guessed at.
  IpcAnswer malformed = bridge_.call(
      "repository_commit", draft("req-2", "Malformed", texts + R"(,"rawExpectedStagedPaths":["x-\\FF.txt"])"));
  ASSERT_FALSE(malformed.ok) << malformed.body;
  EXPECT_EQ(field(malformed, "code"), "VNT-OPERATION-0002") << malformed.body;

  // Here decoding gives x-\xFF.txt, which names the single byte FF and so matches the staged file.
  const std::string request =
      draft("req-3", "Add", texts + R"(,"rawExpectedStagedPaths":["x-\\xFF.txt"])");
  IpcAnswer committed = bridge_.call("repository_commit", request);
  ASSERT_TRUE(committed.ok) << committed.body;
  EXPECT_EQ(field(committed, "outcome"), "committed") << committed.body;
  // With -z git prints the name's bytes unquoted and ends it with a NUL, hence the added '\0'. The
  // equality also shows that no second file went into the commit.
  EXPECT_EQ(repo_.git({"show", "--format=", "--name-only", "-z", "HEAD"}), name + '\0');
  // Resent, the same review is the same payload.
  IpcAnswer again = bridge_.call("repository_commit", request);
  ASSERT_TRUE(again.ok) << again.body;
  EXPECT_EQ(again.body, committed.body);
}

TEST_F(CommitBridgeTest, ResolvesAConflictedFileAndRefusesAStaleToken) {
  repo_.git({"checkout", "-q", "-b", "side"});
  repo_.commit("Side", "README", "side\n");
  repo_.git({"checkout", "-q", "main"});
  repo_.commit("Main", "README", "main\n");
  // Both branches changed README from the same base, so the merge has to stop with a conflict.
  // git_result is used because a non-zero exit code is the wanted outcome.
  ASSERT_NE(repo_.git_result({"merge", "-q", "side"}).exit_code, 0);

  // The token "repository_conflict_file" would hand out: the three stages and the file.
  std::string stages[4] = {"missing", "missing", "missing", "missing"};
  // Each line reads "mode oid stage", a tab and the path. A stage that is not listed keeps the
  // word "missing" in the array.
  const std::string listed = repo_.git({"ls-files", "-u", "--", "README"});
  for (std::size_t at = 0; at < listed.size();) {
    const std::string entry = listed.substr(at, listed.find('\n', at) - at);
    // Moves past the entry and its line end to the start of the next line.
    at += entry.size() + 1;
    const std::size_t space = entry.find(' ');
    const std::string oid = entry.substr(space + 1, entry.find(' ', space + 1) - space - 1);
    // For "100644 <oid> 2", a tab and "README", the oid lies between the two blanks, and the
    // character before the tab, '2', minus '0' gives index 2. Git's stages are 1 for the base, 2
    // for ours and 3 for theirs, so element 0 stays unused.
    stages[entry[entry.find('\t') - 1] - '0'] = oid;
  }
  // The last part is the hash of README as the merge left it, so an edit of the file after this
  // point would make the token out of date.
  const std::string token = "v1:" + stages[1] + ":" + stages[2] + ":" + stages[3] + ":file:" +
                            line_of(repo_.git({"hash-object", "README"}));
  const auto resolve = [&](const std::string& state_token) {
    return bridge_.call("repository_resolve_conflict",
                        R"({"repoId":"repo-1","request":{"path":"README","expectedStateToken":")" +
                            state_token + R"(","resolution":{"kind":"use-theirs"}}})");
  };
  // Remembers how many events there were, so the checks below look only at those logged by the two
  // resolve calls.
  const std::size_t seen = bridge_.events().size();

  // Has the form of a token but claims that no stage and no file exist, which contradicts the
  // conflict just made.
  IpcAnswer stale = resolve("v1:missing:missing:missing:missing");
  ASSERT_FALSE(stale.ok);
  EXPECT_EQ(field(stale, "code"), "VNT-OPERATION-0413") << stale.body;
  // A refused resolution has changed nothing, so the page must not be told to reload.
  for (const LoggedEvent& event : bridge_.events(seen))
    EXPECT_NE(event.event, "repository-changed");

  IpcAnswer resolved = resolve(token);
  ASSERT_TRUE(resolved.ok) << resolved.body;
  EXPECT_EQ(value_text(resolved), R"({"path":"README","staged":true,"remainingConflicts":[]})");
  // The side branch was the one merged in, so "theirs" is its text.
  EXPECT_EQ(::vnt::testing::read_file(repo_ / "README"), "side\n");
  bool announced = false;
  for (const LoggedEvent& event : bridge_.events(seen)) {
    if (event.event != "repository-changed") continue;
    const json::Value* reason = event.payload.find("reason");
    announced = announced || (reason && reason->is_string() &&
                              reason->as_string() == "operation-completed");
  }
  EXPECT_TRUE(announced);
}

TEST_F(CommitBridgeTest, PagesAHeldSnapshotUntilItIsDisposed) {
  // Together with the "Initial" commit from SetUp these four make the five commits counted below.
  for (int i = 0; i < 4; ++i) repo_.commit("More " + std::to_string(i), "f.txt", std::to_string(i));

  IpcAnswer started =
      bridge_.call("repository_history_snapshot_start", R"({"repoId":"repo-1","limit":2})");
  ASSERT_TRUE(started.ok) << started.body;
  const std::string id = field(started, "snapshotId");
  ASSERT_FALSE(id.empty()) << started.body;
  EXPECT_EQ(started.value.find("totalCommits")->as_unsigned(), 5u);
  // The first page holds commits 0 and 1 of five, so the next one starts at offset 2.
  EXPECT_EQ(started.value.find("nextOffset")->as_unsigned(), 2u);
  EXPECT_EQ(started.value.find("commits")->size(), 2u);

  const auto page = [&](std::uint32_t offset) {
    return bridge_.call("repository_history_snapshot_page",
                        R"({"repoId":"repo-1","snapshotId":")" + id + R"(","offset":)" +
                            std::to_string(offset) + R"(,"limit":2})");
  };
  // Offset 4 leaves one commit of the five, although the limit is 2. On the last page the member
  // nextOffset is absent, not null.
  IpcAnswer last = page(4);
  ASSERT_TRUE(last.ok) << last.body;
  EXPECT_EQ(last.value.find("commits")->size(), 1u);
  EXPECT_EQ(last.value.find("nextOffset"), nullptr) << last.body;

  // An offset of 6 lies beyond the five commits and is an error, not an empty page.
  IpcAnswer past = page(6);
  ASSERT_FALSE(past.ok);
  EXPECT_EQ(field(past, "code"), "VNT-HISTORY-0005") << past.body;

  // One more than the largest limit allowed, 1000.
  IpcAnswer over =
      bridge_.call("repository_history_snapshot_start", R"({"repoId":"repo-1","limit":1001})");
  ASSERT_FALSE(over.ok);
  EXPECT_EQ(field(over, "whatHappened"),
            "history page limit must be 0 (the complete bounded snapshot) or between 1 and 1000");

  IpcAnswer disposed = bridge_.call("repository_history_snapshot_dispose",
                                    R"({"repoId":"repo-1","snapshotId":")" + id + R"("})");
  ASSERT_TRUE(disposed.ok) << disposed.body;
  EXPECT_TRUE(disposed.value.is_null());
  // Offset 0 belongs to the snapshot's first page, so only the disposal can explain the failure.
  // Its code also differs from the one for an offset beyond the end.
  IpcAnswer gone = page(0);
  ASSERT_FALSE(gone.ok);
  EXPECT_EQ(field(gone, "code"), "VNT-HISTORY-0001") << gone.body;
  EXPECT_EQ(field(gone, "summary"), "This history session is no longer available.");

  // Written out by hand because the page helper takes an unsigned offset. The refusal names the
  // argument, which shows that it comes before the unknown snapshot "x" is looked up.
  IpcAnswer unread = bridge_.call("repository_history_snapshot_page",
                                  R"({"repoId":"repo-1","snapshotId":"x","offset":-1,"limit":2})");
  ASSERT_FALSE(unread.ok);
  EXPECT_TRUE(refused_argument_text(unread).starts_with(
      "invalid args `offset` for command `repository_history_snapshot_page`: "))
      << unread.body;
}

}  // namespace
}  // namespace vnt::bridge::testing
