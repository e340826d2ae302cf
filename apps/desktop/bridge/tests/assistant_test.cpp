// The assistant's commands through the real program: the hosted provider's listing, feature
// consents, plain-language intents and the commit composer, on real repositories. None of
// these commands asks an AI provider.
#include <gmock/gmock.h>

#include <string>
#include <thread>
#include <vector>

#include "catalogued_bridge.h"
#include "vantorel/testing/testing.h"

namespace vnt::bridge::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::vnt::testing::GitRepo;

// The validation programs the composer may run, found on the program's PATH: cargo passes
// (after waiting for the test's word while asked to hold), pnpm fails.
class ToolFolder {
 public:
  ToolFolder() {
    std::filesystem::create_directories(dir_ / "bin");
    // The script waits only if hold exists when it starts. It then touches started, which tells a
    // test that it is running, and polls for release every 0.05 s for at most 2400 rounds, about
    // two minutes, so a test that stops early cannot leave it running for good. Either way it
    // prints its line and exits with 0.
    add("cargo", "if [ -e '" + hold().string() + "' ]; then touch '" + started().string() + "'\n"
                 "i=0; while [ ! -e '" + release().string() + "' ] && [ $i -lt 2400 ]; do\n"
                 "  sleep 0.05; i=$((i+1)); done; fi\necho cargo passed");
    // The non-zero exit is what makes the validation count as failed; the echoed line comes back
    // as its output.
    add("pnpm", "echo pnpm failed; exit 1");
  }
  // The folder comes first, so these scripts win over a real cargo or pnpm; the system folders
  // stay for the touch and sleep that the cargo script calls. The apply test also cuts this text
  // at its first colon to get the folder back.
  std::string path() const { return (dir_ / "bin").string() + ":/usr/local/bin:/usr/bin:/bin"; }
  std::filesystem::path hold() const { return dir_ / "hold"; }
  std::filesystem::path started() const { return dir_ / "started"; }
  std::filesystem::path release() const { return dir_ / "release"; }

 private:
  void add(const std::string& name, const std::string& body) {
    const auto file = dir_ / "bin" / name;
    ::vnt::testing::write_file(file, "#!/bin/sh\n" + body + "\n");
    // Without the execute permission the script could not be started by its name from PATH.
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }
  ::vnt::testing::TempDir dir_;
};

BridgeOptions with_tools(const ToolFolder& tools) {
  BridgeOptions options;
  options.environment["PATH"] = tools.path();
  return options;
}

// A base, so that the tools exist before the program that is given their folder starts.
struct WithTools {
  // Bases are destroyed in reverse order, so the folder also outlives the fixture that runs the
  // program.
  ToolFolder tools_;
};

// The order of the bases matters: WithTools is initialised first whatever the constructor's list
// says, so tools_ is alive when with_tools reads its path. With the bases swapped, the path would
// be read from an unbuilt folder.
class AssistantBridgeTest : protected WithTools, public CataloguedBridgeTest {
 protected:
  AssistantBridgeTest() : CataloguedBridgeTest(with_tools(tools_)) {}
  // A fatal failure in SetUp keeps the test body from running, so the tests can call the bridge
  // without checking again that it started.
  void SetUp() override { ASSERT_TRUE(bridge_.started()) << bridge_.failure(); }

  // A committed Rust source, TypeScript source and read-me, each changed since.
  std::string mixed_working_tree(GitRepo& repo) {
    // The program's HOME has no identity; the repository's own one signs the commits.
    repo.git({"config", "user.name", "Composer Tester"});
    repo.git({"config", "user.email", "composer@example.com"});
    // One file under src, one under web and one in the root: proposed expects a group for each, in
    // that order.
    repo.write("src/lib.rs", "pub fn a() {}\n");
    repo.write("web/app.ts", "export const x = 0\n");
    repo.write("README.md", "# r\n");
    repo.git({"add", "."});
    repo.commit_staged("base");
    // These edits stay unstaged, so the index still equals the base commit and whatever gets
    // staged later is the composer's doing.
    repo.write("src/lib.rs", "pub fn a() { 2 }\n");
    repo.write("web/app.ts", "export const x = 1\n");
    repo.write("README.md", "# r\nmore\n");
    return catalogue(repo);
  }

  // The composer's proposal, checked to be the three groups the tree gives.
  json::Value proposed(const std::string& id) {
    IpcAnswer answer = bridge_.call("composer_propose", with_repo(id));
    // ASSERT returns without a value, so a function that returns one has to use EXPECT.
    EXPECT_TRUE(answer.ok) << answer.body;
    std::vector<std::string> messages;
    for (const json::Value& group : answer.value.as_array())
      messages.push_back(text_member(group, "id") + " " + text_member(group, "suggestedMessage") +
                         " " + member(group, "validationCommands").dump());
    // Each entry is the id, the message and the commands dumped as JSON. The tests that apply the
    // groups rest on this order: grp-1 runs the cargo that passes or waits, grp-2 the pnpm that
    // fails, and grp-3 has no command at all.
    EXPECT_THAT(messages, ElementsAre(R"(grp-1 feat: src ["cargo test -q"])",
                                      R"(grp-2 feat: web ["pnpm test --if-present"])",
                                      "grp-3 docs: repo root []"));
    return answer.value;
  }

  // The proposal goes back exactly as it was answered. The leading comma continues the object that
  // with_repo opens with repoId.
  static std::string apply_arguments(const std::string& id, const json::Value& groups) {
    return with_repo(id, ",\"groups\":" + groups.dump());
  }
};

TEST_F(AssistantBridgeTest, ConsentsAreWrittenAsTheGatewayReadsThem) {
  IpcAnswer providers = bridge_.call("ai_providers_list");
  ASSERT_TRUE(providers.ok) << providers.body;
  // The hosted entry alone; the local placeholder is not listed.
  EXPECT_EQ(providers.reply,
            R"([{"kind":"vantorel-hosted","configured":true,"capabilities":{"structuredOutput":true,)"
            R"("streaming":false,"toolCalling":false,"maxContextTokens":128000},)"
            R"("retentionDeclaration":"Processed by Vantorel Cloud (Cloudflare Workers AI) to produce )"
            R"(this answer; prompts and completions are not used to train models. Vantorel records )"
            R"(usage counts (feature, model, token totals) on your account.","note":""}])");

  struct Case {
    std::string arguments;
    std::string answer;  // "null", or the refusal's code
    // One text for each row, its columns joined by a bar. The query selects six, with
    // requires_preview between enabled and the grant state: a grant without preview ends in
    // 1|0|granted, a withdrawal with preview in 0|1|NULL.
    std::vector<std::string> consents;  // feature|data class|provider|enabled|granted
    std::vector<std::string> settings;  // group|key|value of ai and ai-features
  };
  // The cases share one database, so their order counts. The five refusals come first and must
  // leave both tables empty; the grant then adds one consent row, and the withdrawal changes that
  // same row instead of adding a second. A case put in between has to allow for what the earlier
  // ones left.
  const std::vector<Case> cases = {
      // Any provider but the hosted one is the core's refusal, and nothing is written.
      {R"({"feature":"explain-commit","provider":"local","dataClass":"class2-code-derived",)"
       R"("enabled":true,"requiresPreview":true})",
       "VNT-OPERATION-0002", {}, {}},
      // Only a feature the catalogue names: nothing is written for any other.
      {R"({"feature":"no-such-feature","provider":"vantorel-hosted","dataClass":"class2-code-derived",)"
       R"("enabled":true,"requiresPreview":false})",
       "VNT-OPERATION-0002", {}, {}},
      {R"({"feature":"../../x","provider":"vantorel-hosted","dataClass":"class2-code-derived",)"
       R"("enabled":true,"requiresPreview":false})",
       "VNT-OPERATION-0002", {}, {}},
      {R"({"feature":"explain-commit\u0000x","provider":"vantorel-hosted","dataClass":"class2-code-derived",)"
       R"("enabled":true,"requiresPreview":false})",
       "VNT-OPERATION-0002", {}, {}},
      {R"({"feature":")" + std::string(5000, 'f') + R"(","provider":"vantorel-hosted",)"
       R"("dataClass":"class2-code-derived","enabled":true,"requiresPreview":false})",
       "VNT-OPERATION-0002", {}, {}},
      {R"({"feature":"explain-commit","provider":"vantorel-hosted",)"
       R"("dataClass":"class2-code-derived","enabled":true,"requiresPreview":false})",
       "null",
       {"explain-commit|class-2|vantorel-hosted|1|0|granted"},
       {"ai|provider|hosted", "ai-features|explain-commit|on"}},
      // Withdrawn: no grant time, the switch off, the provider setting left as it was.
      {R"({"feature":"explain-commit","provider":"vantorel-hosted",)"
       R"("dataClass":"class2-code-derived","enabled":false,"requiresPreview":true})",
       "null",
       {"explain-commit|class-2|vantorel-hosted|0|1|NULL"},
       {"ai|provider|hosted", "ai-features|explain-commit|off"}},
  };
  for (const Case& c : cases) {
    IpcAnswer answer = bridge_.call("ai_feature_consent_set", c.arguments);
    if (c.answer == "null") {
      ASSERT_TRUE(answer.ok) << answer.body;
      EXPECT_EQ(answer.reply, "null");
    } else {
      ASSERT_FALSE(answer.ok) << c.arguments;
      EXPECT_EQ(text_member(answer.value, "code"), c.answer) << answer.body;
      // An unsupported provider and an unknown feature share one code, so only the text tells them
      // apart; either text passes here. The body is cut to 300 characters for the failure message
      // because one case sends a feature name of 5000.
      EXPECT_THAT(text_member(answer.value, "whatHappened"),
                  ::testing::AnyOf("Vantorel AI is the only supported provider in this build; choose "
                                   "Vantorel AI or None",
                                   "that is not an assistant feature Vantorel offers"))
          << answer.body.substr(0, 300);
    }
    // The grant time differs from run to run, so the query reduces it to NULL or granted. It is
    // read after every case, since a refusal that wrote a row would otherwise go unseen.
    EXPECT_EQ(rows("SELECT feature, data_class, provider, enabled, requires_preview, "
                   "CASE WHEN granted_at IS NULL THEN 'NULL' ELSE 'granted' END "
                   "FROM ai_feature_consents"),
              c.consents)
        << c.arguments;
    // Sorting by group puts the ai row before the ai-features row, which is the order the cases
    // list them in.
    EXPECT_EQ(rows("SELECT group_id, key, value FROM settings WHERE group_id IN "
                   "('ai', 'ai-features') ORDER BY group_id, key"),
              c.settings)
        << c.arguments;
  }
  IpcAnswer listed = bridge_.call("ai_feature_consent_list");
  ASSERT_TRUE(listed.ok) << listed.body;
  // The listing speaks in stored names: the calls sent class2-code-derived, and it answers
  // class-2. A withdrawn consent is still listed, switched off and with a null grant time, rather
  // than dropped.
  EXPECT_EQ(listed.reply, R"([{"dataClass":"class-2","enabled":false,"feature":"explain-commit",)"
                          R"("grantedAt":null,"provider":"vantorel-hosted","requiresPreview":true}])");
}

// The policy refuses the provider setting, but the consent row and the feature's switch are
// written all the same and the refusal does not take them back. A change to the order of these
// writes, or one that puts them in a single transaction, shows up here.
TEST_F(AssistantBridgeTest, APolicyLockedProviderLeavesTheConsentAndSwitchWritten) {
  // RETURNING makes the insert yield a row, so rows both runs it and proves that it took effect.
  // The planted document locks the key provider of group ai to none, which clashes with the hosted
  // provider the call asks for.
  ASSERT_EQ(rows("INSERT INTO settings (group_id, key, value, source) VALUES ('cloud-policy', "
                 "'doc', '{\"lockedSettings\":[{\"groupId\":\"ai\",\"key\":\"provider\","
                 "\"value\":\"none\"}]}', 'global') RETURNING key"),
            std::vector<std::string>{"doc"});
  IpcAnswer answer = bridge_.call(
      "ai_feature_consent_set",
      R"({"feature":"explain-commit","provider":"vantorel-hosted",)"
      R"("dataClass":"class1-repo-metadata","enabled":true,"requiresPreview":true})");
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(text_member(answer.value, "code"), "VNT-POLICY-0001") << answer.body;
  EXPECT_EQ(rows("SELECT feature, enabled FROM ai_feature_consents"),
            std::vector<std::string>{"explain-commit|1"});
  // There is no ai|provider row: the locked setting is the one write that is missing. Without a
  // policy the same kind of grant leaves both rows, as the consent test shows.
  EXPECT_EQ(rows("SELECT group_id, key, value FROM settings WHERE group_id IN "
                 "('ai', 'ai-features') ORDER BY group_id, key"),
            std::vector<std::string>{"ai-features|explain-commit|on"});
}

TEST_F(AssistantBridgeTest, PlainRequestsResolveIntoPreviewsOfTheCatalogue) {
  IpcAnswer catalogue_answer = bridge_.call("intent_list");
  ASSERT_TRUE(catalogue_answer.ok) << catalogue_answer.body;
  // Adding or removing an intent changes this count. Of the texts, only the first entry's id and
  // utterance are compared.
  ASSERT_EQ(catalogue_answer.value.as_array().size(), 15u);
  EXPECT_THAT(catalogue_answer.reply,
              StartsWith(R"([{"id":"wrong-branch","utterance":"I committed on the wrong branch.",)"
                         R"("description":)"));

  // A clone whose last pull left ORIG_HEAD at the tip before it.
  GitRepo upstream;
  const std::string before = upstream.commit("first", "a.txt", "one\n");
  ::vnt::testing::TempDir folder;
  const auto clone_dir = folder / "clone";
  ASSERT_EQ(::vnt::testing::run_process(
                {"git", "clone", "-q", upstream.root().string(), clone_dir.string()}, {},
                upstream.env())
                .exit_code,
            0);
  GitRepo clone = GitRepo::adopt(clone_dir);
  upstream.commit("second", "a.txt", "two\n");
  // A fast-forward makes no merge commit, so the clone's head becomes the second commit itself and
  // ORIG_HEAD keeps the first. The undo therefore has exactly one commit to take back.
  clone.git({"pull", "-q", "--ff-only"});
  const std::string after = clone.head();
  const std::string id = catalogue(clone);

  // The sentence names no commit, so the target has to be worked out from the repository: the
  // answer must carry the first commit's id and the mode hard, with no parameter left to ask for.
  IpcAnswer undo = bridge_.call("intent_resolve", with_repo(id, R"(,"text":"undo my last pull")"));
  ASSERT_TRUE(undo.ok) << undo.body;
  EXPECT_THAT(undo.reply, StartsWith(R"({"intentId":"undo-pull","missingParameters":[],)"
                                     R"("parameters":{"mode":"hard","target":")" + before +
                                     R"("},"preview":{)"));
  const json::Value& preview = member(undo.value, "preview");
  EXPECT_EQ(text_member(preview, "operationType"), "reset");
  EXPECT_EQ(text_member(preview, "intent"), "intent");
  // The movement runs back through history: main goes from the second commit, where the pull left
  // it, to the first.
  EXPECT_THAT(undo.reply, HasSubstr(R"("refMovements":[{"ref":"refs/heads/main","before":")" +
                                    after + R"(","after":")" + before + R"("}])"));
  // A preview only: nothing was journaled and the branch did not move.
  EXPECT_TRUE(rows("SELECT id FROM operations").empty());
  EXPECT_EQ(clone.head(), after);

  // Words that match no intent give a successful call with null, not a refusal, so a caller has to
  // check for null before it reads a preview.
  IpcAnswer nothing = bridge_.call("intent_resolve", with_repo(id, R"(,"text":"zq xv")"));
  ASSERT_TRUE(nothing.ok) << nothing.body;
  EXPECT_EQ(nothing.reply, "null");
}

TEST_F(AssistantBridgeTest, AMixedTreeIsAppliedAsSeparateCommitsUntilAValidationFails) {
  GitRepo repo;
  const std::string id = mixed_working_tree(repo);
  // Taken before anything is applied, since preOid and the rollback's resetTarget must both name
  // this commit.
  const std::string pre = repo.head();
  const json::Value groups = proposed(id);
  EXPECT_EQ(repo.head(), pre) << "a proposal changes nothing";

  // Cataloguing and proposing come before this mark, so events they may have raised stay out of
  // the count.
  const std::size_t since = events_so_far();
  IpcAnswer applied = bridge_.call("composer_apply", apply_arguments(id, groups));
  ASSERT_TRUE(applied.ok) << applied.body;
  const json::Value& results = member(applied.value, "groups");
  // Two results for three groups: the apply stops at grp-2, whose pnpm fails, and grp-3 gets no
  // entry.
  ASSERT_EQ(results.as_array().size(), 2u) << applied.body;
  const std::string first = text_member(results.as_array()[0], "committedOid");
  // The second group has a commit although its validation failed. A group is committed first and
  // validated afterwards, so a failure leaves the commit in place and the answer offers a
  // rollback.
  const std::string second = text_member(results.as_array()[1], "committedOid");
  EXPECT_EQ(second, repo.head());
  EXPECT_EQ(line_of(repo.git({"rev-parse", second + "^"})), first);
  // One light checkpoint before the first group, named in the answer and listed.
  const std::string checkpoint = text_member(applied.value, "checkpointId");
  EXPECT_EQ(rows("SELECT type FROM capsules WHERE id = '" + checkpoint + "'"),
            std::vector<std::string>{"light-checkpoint"});
  // The call succeeds and failure is null even with a failed validation, which shows only in
  // grp-2's ok and in rollbackOffer. createdOids runs from oldest to newest, and resetTarget is
  // the head before the first of them, so one reset drops both. The program in argv is the full
  // path found on PATH: if path() begins with /tmp/x/bin:/usr, the text before the colon gives
  // /tmp/x/bin/cargo.
  EXPECT_EQ(applied.reply,
            R"({"checkpointId":")" + checkpoint + R"(","failure":null,)"
            R"("groups":[{"committedOid":")" + first + R"(","groupId":"grp-1","validation":)"
            R"({"argv":[")" + (tools_.path().substr(0, tools_.path().find(':'))) +
                R"(/cargo","test","-q"],"ok":true,"output":"cargo passed\n"}},)"
            R"({"committedOid":")" + second + R"(","groupId":"grp-2","validation":)"
            R"({"argv":[")" + (tools_.path().substr(0, tools_.path().find(':'))) +
                R"(/pnpm","test","--if-present"],"ok":false,"output":"pnpm failed\n"}}],)"
            R"("preOid":")" + pre + R"(","rollbackOffer":{"createdOids":[")" + first + R"(",")" +
                second + R"("],"failedGroupId":"grp-2","resetTarget":")" + pre + R"("}})");
  // Each group is its own commit, journaled, with the composer's trailer.
  EXPECT_EQ(repo.git({"log", "--format=%s|%(trailers:key=Composer,valueonly,separator=)",
                      pre + "..HEAD"}),
            "feat: web|grp-2\nfeat: src|grp-1\n");
  // Both commits are journaled as succeeded, the second one too: a failed validation is not a
  // failed operation.
  EXPECT_EQ(rows("SELECT type, status FROM operations ORDER BY rowid"),
            (std::vector<std::string>{"commit|succeeded", "commit|succeeded"}));
  // Only the third group's file is left changed. The blank in the first column means that it is
  // not staged either.
  EXPECT_EQ(line_of(repo.git({"status", "--porcelain"})), " M README.md");
  // One for each journaled commit, as every executed operation announces itself, and the
  // apply's own once the composer answered.
  ASSERT_TRUE(::vnt::testing::eventually([&] { return repository_changes(id, since) >= 3; }));
  // Events can arrive after the answer, hence the wait before this line. The wait ends at three or
  // more, and the exact comparison then catches a surplus event that has already come in.
  EXPECT_EQ(repository_changes(id, since), 3u);
}

TEST_F(AssistantBridgeTest, OneOperationAtATimeKeepsTheComposerAndBisectOut) {
  GitRepo repo;
  const std::string id = mixed_working_tree(repo);
  json::Value groups = proposed(id);
  // The first group's validation holds the repository lease until the test lets it go.
  ::vnt::testing::write_file(tools_.hold(), "");

  IpcAnswer held;
  // The call returns only with its answer, so the held apply needs a thread of its own. That
  // thread writes held, which is why the test reads it only after the join.
  std::thread running([&] { held = bridge_.call("composer_apply", apply_arguments(id, groups)); });
  // The cargo script itself touches started, so from here on the first group is committed and its
  // validation is running.
  ASSERT_TRUE(::vnt::testing::eventually([&] { return std::filesystem::exists(tools_.started()); }));
  // This is already grp-1's commit, not the base, because the commit comes before the validation.
  // The count at the end of the test starts from it.
  const std::string head = repo.head();
  const std::string status = repo.git({"status", "--porcelain", "--untracked-files=no"});

  // Both calls must return while cargo is still waiting: a busy repository is refused at once, not
  // queued behind the running apply. Queued calls would keep the test here until the script's two
  // minutes ran out.
  IpcAnswer again = bridge_.call("composer_apply", apply_arguments(id, groups));
  // The range is a real one, from the base commit to grp-1's, so the running apply is the only
  // reason left to refuse the bisect.
  IpcAnswer bisect = bridge_.call(
      "bisect_start", with_repo(id, R"(,"good":")" + head + R"(^","bad":")" + head + "\""));
  // Nothing was staged or committed by the refused calls.
  EXPECT_EQ(repo.git({"status", "--porcelain", "--untracked-files=no"}), status);
  EXPECT_EQ(repo.head(), head);
  // The script polls for release, not for the end of hold, so this line alone does not let cargo
  // go. With hold gone first, a cargo started after the release would not take the waiting branch
  // at all.
  std::filesystem::remove(tools_.hold());
  ::vnt::testing::write_file(tools_.release(), "");
  running.join();

  for (const IpcAnswer* refused : {&again, &bisect}) {
    ASSERT_FALSE(refused->ok) << refused->body;
    EXPECT_EQ(text_member(refused->value, "code"), "VNT-OPERATION-0001") << refused->body;
    EXPECT_EQ(text_member(refused->value, "summary"),
              "Another operation is already running on this repository.");
  }
  // Git writes this file when a bisect starts, so its absence shows that the refused call began
  // none.
  EXPECT_FALSE(std::filesystem::exists(repo / ".git/BISECT_LOG"));
  ASSERT_TRUE(held.ok) << held.body;
  // From grp-1's commit on, only grp-2's is added before its pnpm fails, which gives 1; grp-3 is
  // not reached.
  EXPECT_EQ(line_of(repo.git({"rev-list", "--count", head + "..HEAD"})), "1")
      << "only the held apply went on, to its failing second group";
  EXPECT_EQ(member(member(held.value, "rollbackOffer"), "failedGroupId").as_string(), "grp-2");
}

TEST_F(AssistantBridgeTest, BadArgumentsAreAnsweredBeforeAnythingReachesTheCore) {
  GitRepo repo;
  const std::string id = mixed_working_tree(repo);
  const std::string head = repo.head();
  const std::string status = repo.git({"status", "--porcelain"});
  // Marked after the repository is catalogued, so the zero at the end of the test covers only the
  // calls made below.
  const std::size_t since = events_so_far();
  // Ends in a comma and leaves out enabled and requiresPreview, so that a case can drop one of
  // them or give it the wrong type.
  const std::string consent_rest =
      R"("feature":"f","provider":"vantorel-hosted","dataClass":"class1-repo-metadata",)";
  // Breaks off after the colon of risk. The case supplies the value and closes the object: an
  // unknown name, a number, or further down the accepted object form.
  const std::string group =
      R"({"id":"grp-1","purpose":"p","suggestedMessage":"m","filePaths":["README.md"],)"
      R"("hunkIds":[],"dependsOnGroupIds":[],"validationCommands":[],"warnings":[],"risk":)";
  struct Case {
    std::string command;
    std::string arguments;
    std::string key;  // the argument the refusal names
  };
  // Absent keys, wrong types and values outside the accepted set are all refused by naming a key:
  // -1 and 1.5 are numbers but not line numbers, Good differs from good, and class-1 is not the
  // name a request uses. When several keys are bad, the one named shows the reading order:
  // bisect_start without repoId and with a numeric good names repoId.
  const std::vector<Case> cases = {
      {"history_search", "{}", "repoId"},
      {"history_search", with_repo(id), "query"},
      {"history_search", with_repo(id, R"(,"query":5)"), "query"},
      {"history_blame", with_repo(id), "path"},
      {"history_blame", with_repo(id, R"(,"path":"README.md","revision":3)"), "revision"},
      {"history_blame", with_repo(id, R"(,"path":"README.md","startLine":-1,"endLine":2)"),
       "startLine"},
      {"history_blame", with_repo(id, R"(,"path":"README.md","startLine":1,"endLine":1.5)"),
       "endLine"},
      {"bisect_start", with_repo(id, R"(,"good":1,"bad":"main")"), "good"},
      {"bisect_start", R"({"good":1,"bad":"main"})", "repoId"},
      {"bisect_start", with_repo(id, R"(,"good":"main")"), "bad"},
      {"bisect_next", with_repo(id, R"(,"verdict":"Good")"), "verdict"},
      {"bisect_next", with_repo(id), "verdict"},
      {"bisect_reset", R"({"repoId":7})", "repoId"},
      {"lostwork_list", with_repo(id, R"(,"deep":"yes")"), "deep"},
      {"lostwork_list", R"({"deep":true})", "repoId"},
      {"lostwork_recover", with_repo(id, R"(,"candidateOid":")" + head + R"(","branchName":null)"),
       "branchName"},
      {"lostwork_recover", with_repo(id, R"(,"branchName":"x")"), "candidateOid"},
      {"ai_feature_consent_set", "{" + consent_rest + R"("enabled":true})", "requiresPreview"},
      {"ai_feature_consent_set",
       R"({"feature":"f","provider":"openai","dataClass":"class1-repo-metadata",)"
       R"("enabled":true,"requiresPreview":true})",
       "provider"},
      {"ai_feature_consent_set",
       R"({"feature":"f","provider":"vantorel-hosted","dataClass":"class-1",)"
       R"("enabled":true,"requiresPreview":true})",
       "dataClass"},
      {"ai_feature_consent_set", "{" + consent_rest + R"("enabled":"true","requiresPreview":true})",
       "enabled"},
      {"ai_feature_consent_set", R"({"provider":"vantorel-hosted"})", "feature"},
      {"intent_resolve", R"({"text":"undo my last pull"})", "repoId"},
      {"intent_resolve", with_repo(id, R"(,"text":["undo"])"), "text"},
      {"composer_propose", R"({"repoId":null})", "repoId"},
      {"composer_apply", with_repo(id), "groups"},
      {"composer_apply", with_repo(id, R"(,"groups":{})"), "groups"},
      {"composer_apply", with_repo(id, R"(,"groups":[)" + group + R"("extreme"}])"), "groups"},
      {"composer_apply", with_repo(id, R"(,"groups":[)" + group + R"(7}])"), "groups"},
  };
  for (const Case& c : cases) {
    IpcAnswer answer = bridge_.call(c.command, c.arguments);
    ASSERT_FALSE(answer.ok) << c.command << " " << c.arguments;
    // Checked before the prefix, so that a refusal of some other kind stops the test with its
    // whole body shown.
    ASSERT_FALSE(refused_argument_text(answer).empty()) << c.command << " " << c.arguments << ": " << answer.body;
    EXPECT_THAT(refused_argument_text(answer),
                StartsWith("invalid args `" + c.key + "` for command `" + c.command + "`: "))
        << c.arguments;
  }
  // The loop compares only the start of the text. This call pins all of it for an absent key,
  // where the command and the key are named a second time.
  IpcAnswer missing = bridge_.call("intent_resolve", R"({"text":"undo"})");
  EXPECT_EQ(refused_argument_text(missing),
            "invalid args `repoId` for command `intent_resolve`: command intent_resolve missing "
            "required key repoId");
  // The risk of a group is read as a variant's name or as a one-entry object naming it.
  IpcAnswer as_object = bridge_.call(
      "composer_apply", with_repo("repo-unknown", R"(,"groups":[)" + group + R"({"low":null}}])"));
  // The unknown repository's code proves that the object form was read: a risk that could not be
  // read would have been refused by naming groups, before any repository was looked up.
  EXPECT_EQ(text_member(as_object.value, "code"), "VNT-REPO-DISCOVERY-0001") << as_object.body;

  // The commands without arguments ignore members nobody reads.
  for (const char* command : {"ai_providers_list", "ai_feature_consent_list", "intent_list"}) {
    // A numeric repoId is refused by the commands that read it, as the cases above show, so
    // success here means that it was not looked at.
    IpcAnswer answer = bridge_.call(command, R"({"repoId":5,"junk":[]})");
    EXPECT_TRUE(answer.ok) << command << ": " << answer.body;
  }
  // An unknown repository is the core's refusal, before any Git runs.
  for (const char* command :
       {"history_search", "history_blame", "bisect_start", "bisect_next", "bisect_reset",
        "lostwork_list", "lostwork_recover", "intent_resolve", "composer_propose",
        "composer_apply"}) {
    // One body carries the arguments of all ten commands, so each gets past its own reading and
    // fails on the repository alone. A new required argument has to be added here too, or its
    // command would be refused for the argument instead.
    IpcAnswer answer = bridge_.call(
        command, R"({"repoId":"repo-unknown","query":"","path":"README.md","good":"main",)"
                 R"("bad":"main","verdict":"good","candidateOid":"main","branchName":"x",)"
                 R"("text":"undo my last pull","groups":[]})");
    ASSERT_FALSE(answer.ok) << command;
    EXPECT_EQ(text_member(answer.value, "code"), "VNT-REPO-DISCOVERY-0001") << answer.body;
  }

  // Nothing was written, committed, recorded or announced.
  EXPECT_EQ(repo.head(), head);
  EXPECT_EQ(repo.git({"status", "--porcelain"}), status);
  // lostwork_recover was asked several times for a branch, once with the name x and a commit
  // given; main alone shows that none was made.
  EXPECT_EQ(repo.git({"branch", "--format=%(refname:short)"}), "main\n");
  EXPECT_FALSE(std::filesystem::exists(repo / ".git/BISECT_LOG"));
  EXPECT_TRUE(rows("SELECT feature FROM ai_feature_consents").empty());
  EXPECT_TRUE(rows("SELECT key FROM settings WHERE group_id IN ('ai', 'ai-features')").empty());
  EXPECT_TRUE(rows("SELECT id FROM operations").empty());
  EXPECT_TRUE(rows("SELECT id FROM flight_events").empty());
  EXPECT_EQ(repository_changes(id, since), 0u);
}

}  // namespace
}  // namespace vnt::bridge::testing
