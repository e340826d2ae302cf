// Committing a reviewed draft through the core against real repositories and a real journal:
// the request checks, the draft checks, replay by request id, and a race of two identical
// requests.
#include <gmock/gmock.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app_core_fixture.h"
#include "fake_programs.h"
#include "vantorel/app-core/commit_json.h"
#include "vantorel/app-core/identity.h"
#include "vantorel/app-core/operations.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-engine/git-engine.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/testing/scoped_env.h"

namespace vnt::core {
namespace {

using ::testing::HasSubstr;
using ::vnt::testing::GitRepo;
using testing::AppCoreTest;
using testing::outcome;

// The tests work on one catalogued repository that starts with a single commit and its own author
// settings. draft reads Git's present state into a request, so a test stages first, drafts next,
// and then changes whatever it wants to see refused. reserve plants a journal record for the
// replay tests.
class CommitCommandTest : public AppCoreTest {
 protected:
  void SetUp() override {
    repo_.commit("Initial", "README", "hello\n");
    // Commits made by the program take the author from the repository's configuration.
    repo_.git({"config", "user.name", "Composer"});
    repo_.git({"config", "user.email", "composer@example.com"});
    start(system_git("/usr/bin/git"));
    auto added = core_->repositories().catalogue_add(repo_.root().string());
    ASSERT_OK(added);
    repo_id_ = added->id;
  }

  std::string trimmed_git(const std::vector<std::string>& args) {
    std::string out = repo_.git(args);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // The draft of what is staged now, as the composer would send it.
  CommitRequest draft(std::string request_id = "req-1") {
    CommitRequest request;
    request.request_id = std::move(request_id);
    request.message = "Add notes";
    request.profile_id = "repository-git-config";
    // write-tree stores the index as a tree and prints its id, which pins the exact staged
    // contents. It refuses an index with unmerged entries, so a draft has to be taken before a
    // conflict arises.
    request.expected_index_tree_oid = trimmed_git({"write-tree"});
    const std::string names = repo_.git({"diff", "--cached", "--name-only", "-z"});
    // -z ends each name with a NUL and leaves unusual characters unquoted. For "a", NUL, "b", NUL
    // the loop takes "a" at 0, moves to 2, takes "b", moves to 4 and stops at the size. With
    // nothing staged the list stays empty.
    for (std::size_t start = 0; start < names.size();) {
      const std::size_t end = names.find('\0', start);
      request.expected_staged_paths.push_back(names.substr(start, end - start));
      start = end + 1;
    }
    // symbolic-ref fails on a detached HEAD, which the request spells as "HEAD"; on a branch the
    // name comes back in full, such as refs/heads/main, minus its newline.
    const auto symbolic = repo_.git_result({"symbolic-ref", "-q", "HEAD"});
    request.expected_head_ref = symbolic.exit_code == 0
                                    ? symbolic.out.substr(0, symbolic.out.size() - 1)
                                    : "HEAD";
    const auto head = repo_.git_result({"rev-parse", "-q", "--verify", "HEAD^{commit}"});
    // On a branch with no commit yet rev-parse fails and the head id stays unset, which is how a
    // draft says that there is no parent commit.
    if (head.exit_code == 0) request.expected_head_oid = head.out.substr(0, head.out.size() - 1);
    return request;
  }

  void stage(std::string_view path, std::string_view contents) {
    repo_.write(path, contents);
    repo_.git({"add", "--", std::string(path)});
  }

  int commit_count() { return std::stoi(trimmed_git({"rev-list", "--count", "--all"})); }

  // A commit operation journaled under `request` without running it, as a crashed or
  // refused earlier attempt would have left it.
  OperationRecord reserve(const CommitRequest& request, OperationStatus status,
                          std::optional<std::string> error = std::nullopt) {
    OperationRecord record;
    record.id = "op-" + request.request_id;
    record.repository_id = repo_id_;
    record.type = OperationType::Commit;
    record.intent = "Commit staged changes";
    record.started_at = "2026-01-01T00:00:00Z";
    record.status = status;
    record.redacted_error = std::move(error);
    // These texts must match the request that is later repeated, or the replay would be refused as
    // a different payload. amend and sign are fixed at "false", and description and branch are
    // left out, so only a request just as draft makes it will fit. A missing head id is stored as
    // an empty string.
    record.input_parameters = {
        {"requestId", request.request_id},
        {"message", request.message},
        {"amend", "false"},
        {"profileId", request.profile_id},
        {"sign", "false"},
        {"expectedIndexTreeOid", request.expected_index_tree_oid},
        {"expectedStagedPaths", staged_paths_json(request.expected_staged_paths)},
        {"expectedHeadRef", request.expected_head_ref},
        {"expectedHeadOid", request.expected_head_oid.value_or("")}};
    auto recorded = journal::record_operation(core_->orchestrator().journal(), record, std::nullopt);
    EXPECT_OK(recorded);
    return record;
  }

  GitRepo repo_;
  std::string repo_id_;
};

TEST_F(CommitCommandTest, CommitsOnceAndAnswersARepeatFromTheJournal) {
  stage("notes.txt", "one\n");
  CommitRequest request = draft();
  request.message = "  Add notes";  // leading spaces are the user's and stay
  request.description = "  Longer text \n";

  auto first = core_->operations().repository_commit(repo_id_, request);
  ASSERT_OK(first);
  EXPECT_EQ(first->outcome, CommitOutcome::Committed);
  EXPECT_EQ(first->status, OperationStatus::Succeeded);
  EXPECT_TRUE(first->verified);
  ASSERT_TRUE(first->oid);
  EXPECT_EQ(*first->oid, repo_.head());
  EXPECT_THAT(trimmed_git({"log", "-1", "--format=%B"}), HasSubstr("Add notes\n\nLonger text"));
  const int after_first = commit_count();

  // The same draft again, its paths listed in another order: the first answer, no commit.
  std::reverse(request.expected_staged_paths.begin(), request.expected_staged_paths.end());
  // By now HEAD has moved past expected_head_oid, so a fresh look at this draft would refuse it as
  // changed. A success shows that the journal is searched by request id before the draft is
  // compared with the repository.
  auto again = core_->operations().repository_commit(repo_id_, request);
  ASSERT_OK(again);
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(commit_count(), after_first);

  auto stored = journal::find_commit_request(core_->orchestrator().journal(), repo_id_, "req-1");
  ASSERT_OK(stored);
  ASSERT_TRUE(*stored);
  // The two texts are stored differently: the message keeps its leading spaces, while the
  // description is trimmed at both ends, "  Longer text \n" becoming "Longer text".
  EXPECT_EQ((*stored)->input_parameters.at("message"), "  Add notes");
  EXPECT_EQ((*stored)->input_parameters.at("description"), "Longer text");
  EXPECT_EQ((*stored)->input_parameters.at("expectedStagedPaths"), "[\"notes.txt\"]");
  EXPECT_EQ((*stored)->input_parameters.count("newBranchName"), 0u);

  // Each field of the payload counts.
  const std::vector<std::pair<std::string, std::function<void(CommitRequest&)>>> changes = {
      {"message", [](CommitRequest& r) { r.message = "Other"; }},
      {"description", [](CommitRequest& r) { r.description = "Other"; }},
      {"amend", [](CommitRequest& r) { r.amend = true; }},
      {"sign", [](CommitRequest& r) { r.sign = true; }},
      {"branch", [](CommitRequest& r) { r.new_branch_name = "topic"; }},
      {"paths", [](CommitRequest& r) { r.expected_staged_paths.push_back("x"); }},
      {"tree", [](CommitRequest& r) { r.expected_index_tree_oid = std::string(40, 'a'); }},
      {"head ref", [](CommitRequest& r) { r.expected_head_ref = "HEAD"; }},
      {"head oid", [](CommitRequest& r) { r.expected_head_oid.reset(); }},
  };
  // Each pass starts from a fresh copy and alters one field, so a refusal can be put down to that
  // field. Answering with the first result instead would pass off the earlier commit as the one
  // now asked for.
  for (const auto& [name, change] : changes) {
    CommitRequest other = request;
    change(other);
    auto refused = core_->operations().repository_commit(repo_id_, other);
    EXPECT_EQ(outcome(refused),
              "VNT-OPERATION-0002: requestId was already used for a different commit payload")
        << name;
  }
  // Description white space is not part of the payload.
  CommitRequest spaced = request;
  spaced.description = "Longer text";
  EXPECT_EQ(outcome(core_->operations().repository_commit(repo_id_, spaced)), "ok");
  EXPECT_EQ(commit_count(), after_first);
}

// A new user with no Git identity at all: the commit is refused before Git is asked to make
// it, with the way out (set the identity), and nothing is journaled, so the same request
// commits once the identity is set.
TEST_F(CommitCommandTest, AnUnknownAuthorIsRefusedBeforeGitCommits) {
  // The folder is declared before the two environment guards, so it outlives them: locals are
  // destroyed in reverse order. With the home directory inside it, the --global writes below do
  // not reach the account's own Git configuration.
  const ::vnt::testing::TempDir home;
  const ::vnt::testing::ScopedHome scoped_home(home.path());
  // Git also reads a git/config file under XDG_CONFIG_HOME, so a value from the machine could
  // otherwise supply the missing name.
  const ::vnt::testing::ScopedEnv config_home("XDG_CONFIG_HOME", (home / ".config").c_str());
  // No guessing from the host name either, whatever machine runs the test.
  repo_.git({"config", "--global", "user.useConfigOnly", "true"});
  repo_.git({"config", "--unset", "user.name"});
  repo_.git({"config", "--unset", "user.email"});
  stage("notes.txt", "one\n");
  const int before = commit_count();

  auto refused = core_->operations().repository_commit(repo_id_, draft());
  ASSERT_FALSE(refused);
  const VntError& error = refused.error();
  EXPECT_EQ(error.code, "VNT-IDENTITY-0001");
  EXPECT_EQ(error.summary, "Git does not know who is committing.");
  EXPECT_THAT(error.what_happened, HasSubstr("Author identity unknown"));
  EXPECT_EQ(error.what_remains_safe,
            "No commit was created, and the staged changes are unchanged.");
  EXPECT_THAT(error.recommended_action, HasSubstr("Set your Git author name and email"));
  EXPECT_EQ(error.details, R"({"recommendedCommand":"git_author_identity_set"})");
  EXPECT_EQ(commit_count(), before);
  // A journaled attempt would own "req-1". The second call below uses that same id and would then
  // be answered from the journal instead of committing.
  EXPECT_TRUE(rows("SELECT id FROM operations").empty());

  auto identity = core_->identity().git_author_identity_set(
      repo_id_, {"Ada", "ada@example.com", GitAuthorIdentityScope::Global});
  ASSERT_OK(identity);
  auto committed = core_->operations().repository_commit(repo_id_, draft());
  ASSERT_OK(committed);
  EXPECT_EQ(committed->outcome, CommitOutcome::Committed);
}

// A commit Git refuses for its own reasons (here a signature with a program that fails)
// answers that reason with the result.
TEST_F(CommitCommandTest, ACommitGitRefusesCarriesItsReason) {
  const ::vnt::testing::TempDir home;
  const ::vnt::testing::ScopedHome scoped_home(home.path());
  const ::vnt::testing::ScopedEnv config_home("XDG_CONFIG_HOME", (home / ".config").c_str());
  const std::filesystem::path signer = dir_.path() / "failing-gpg";
  // The script must be executable for Git to run it; its exit status of 2 makes the signature, and
  // so the commit, fail after the request checks have passed.
  testing::write_with_mode(signer, "#!/bin/sh\necho 'no secret key' >&2\nexit 2\n",
                           std::filesystem::perms::owner_all);
  repo_.git({"config", "--global", "gpg.program", signer.string()});
  stage("notes.txt", "one\n");
  CommitRequest request = draft();
  request.sign = true;
  auto result = core_->operations().repository_commit(repo_id_, request);
  // A refusal by Git itself is a successful call whose result says NotCommitted, unlike the
  // unknown author above, which is an error with nothing journaled. Callers therefore have to look
  // at outcome and not just at success.
  ASSERT_OK(result);
  EXPECT_EQ(result->outcome, CommitOutcome::NotCommitted);
  auto stored = journal::get_operation(core_->store(), result->operation_id);
  ASSERT_OK(stored);
  ASSERT_TRUE(*stored && (*stored)->redacted_error);
  EXPECT_EQ(result->redacted_error, (*stored)->redacted_error);
  EXPECT_THAT(json::to_json(*result), HasSubstr(R"("redactedError":)"));
}

TEST_F(CommitCommandTest, RequestChecksComeBeforeTheLeaseAndTheirTextsAreExact) {
  stage("notes.txt", "one\n");
  const CommitRequest good = draft();
  const std::string id_text =
      "VNT-OPERATION-0002: requestId must be 1-128 ASCII letters, digits, hyphens, or "
      "underscores";
  const std::string drifted =
      "VNT-OPERATION-0002: the staged index or HEAD changed after this commit draft was "
      "prepared; refresh the repository status and review the staged diff before submitting "
      "a new request";
  struct Case {
    std::string name;
    std::function<void(CommitRequest&)> change;
    std::string expected;
  };
  // The texts separate two kinds of check. Shape checks look at a field alone: a tree id one digit
  // short is refused as not a full id. Values of good shape then meet the repository: 64
  // upper-case hex digits or a bare "refs/heads/" pass the first kind and are refused as drift,
  // like a missing path or an omitted head id.
  const std::vector<Case> cases = {
      {"empty id", [](CommitRequest& r) { r.request_id = ""; }, id_text},
      {"129 chars", [](CommitRequest& r) { r.request_id = std::string(129, 'a'); }, id_text},
      {"dot", [](CommitRequest& r) { r.request_id = "a.b"; }, id_text},
      {"blank message", [](CommitRequest& r) { r.message = " \t\n"; },
       "VNT-OPERATION-0002: commit message must not be empty"},
      {"profile", [](CommitRequest& r) { r.profile_id = "repository-git-config "; },
       "VNT-OPERATION-0002: native commit profiles are not wired yet; profileId must be "
       "repository-git-config"},
      {"blank branch", [](CommitRequest& r) { r.new_branch_name = "   "; },
       "VNT-OPERATION-0002: newBranchName must not be empty when provided"},
      {"short tree", [](CommitRequest& r) { r.expected_index_tree_oid.pop_back(); },
       "VNT-OPERATION-0002: expectedIndexTreeOid must be a full Git tree object id"},
      {"39 digit head", [](CommitRequest& r) { r.expected_head_oid->pop_back(); },
       "VNT-OPERATION-0002: expectedHeadOid must be a full Git commit object id when provided"},
      {"bare branch name", [](CommitRequest& r) { r.expected_head_ref = "main"; },
       "VNT-OPERATION-0002: expectedHeadRef must be a full refs/heads/* name or HEAD when "
       "detached"},
      {"refs/heads/ alone", [](CommitRequest& r) { r.expected_head_ref = "refs/heads/"; },
       drifted},
      {"upper-case tree of 64", [](CommitRequest& r) { r.expected_index_tree_oid = std::string(64, 'A'); },
       drifted},
      {"missing path", [](CommitRequest& r) { r.expected_staged_paths.clear(); }, drifted},
      {"detached claimed", [](CommitRequest& r) { r.expected_head_ref = "HEAD"; }, drifted},
      {"unborn claimed", [](CommitRequest& r) { r.expected_head_oid.reset(); }, drifted},
  };
  const int before = commit_count();
  for (const Case& c : cases) {
    CommitRequest request = good;
    // Cases that do not test the id get one of their own from their place in the list; the profile
    // case, fifth, becomes "check-4". No case can then be taken for a repeat of another. The three
    // id cases set theirs in change, which runs after this.
    request.request_id = c.name == "empty id" || c.name == "129 chars" || c.name == "dot"
                             ? request.request_id
                             : "check-" + std::to_string(&c - cases.data());
    c.change(request);
    EXPECT_EQ(outcome(core_->operations().repository_commit(repo_id_, request)), c.expected) << c.name;
  }
  EXPECT_EQ(commit_count(), before);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM operations"), std::vector<std::string>{"0"});

  // A request id of exactly 128 characters is a good one.
  CommitRequest longest = good;
  // 128 is the last accepted length, and the 129 above is the first refused one. This draft also
  // commits, which shows that the refusals left the staged state intact.
  longest.request_id = std::string(128, 'Z');
  EXPECT_EQ(outcome(core_->operations().repository_commit(repo_id_, longest)), "ok");
  EXPECT_EQ(commit_count(), before + 1);

  // An unknown repository is refused by resolution before anything is checked.
  EXPECT_EQ(core_->operations().repository_commit("no-such-repo", CommitRequest{}).error().code,
            "VNT-REPO-DISCOVERY-0001");
}

TEST_F(CommitCommandTest, ConflictsAndABusyRepositoryAreRefused) {
  const CommitRequest clean = draft("busy");
  {
    // The lease lives in its own block so that it ends before the next part; held longer, it would
    // turn the conflict refusal below into a busy one.
    auto lease = core_->orchestrator().acquire_repository_lease(repo_id_);
    ASSERT_OK(lease);
    EXPECT_EQ(outcome(core_->operations().repository_commit(repo_id_, clean)),
              "VNT-OPERATION-0001: " + vnt::operation_in_flight_error(repo_id_).what_happened);
  }

  repo_.git({"checkout", "-q", "-b", "side"});
  repo_.commit("Side", "README", "side\n");
  repo_.git({"checkout", "-q", "main"});
  repo_.commit("Main", "README", "main\n");
  // Drafted before the merge, as write-tree cannot name a tree for an unmerged index. Although the
  // index then differs from the draft, the answer names the conflict and not the drift.
  CommitRequest conflicted = draft("conflicted");
  EXPECT_NE(repo_.git_result({"merge", "-q", "side"}).exit_code, 0);
  EXPECT_EQ(outcome(core_->operations().repository_commit(repo_id_, conflicted)),
            "VNT-OPERATION-0002: the index contains unresolved conflicts and cannot be "
            "committed from this composer");
}

TEST_F(CommitCommandTest, ResolvingAConflictTakesTheLeaseAndReportsOnlySuccess) {
  repo_.git({"checkout", "-q", "-b", "side"});
  repo_.commit("Side", "README", "side\n");
  repo_.git({"checkout", "-q", "main"});
  repo_.commit("Main", "README", "main\n");
  EXPECT_NE(repo_.git_result({"merge", "-q", "side"}).exit_code, 0);
  auto file = engine::conflict_file(core_->resolve_repository(repo_id_)->context, "README");
  ASSERT_OK(file);
  const git::ConflictResolutionRequest use_theirs{"README", file->state_token,
                                                  git::ResolveUseTheirs{}};
  // The merge above is outside work, announced as such when it is found; the resolutions
  // announce only their own.
  const auto changed_events = [&] {
    std::size_t count = 0;
    for (const CoreEvent& event : sink_->events())
      if (const auto* changed = std::get_if<RepositoryChanged>(&event))
        count += changed->reason == RepositoryChangeReason::OperationCompleted;
    return count;
  };
  const std::size_t before = changed_events();

  {
    auto lease = core_->orchestrator().acquire_repository_lease(repo_id_);
    ASSERT_OK(lease);
    EXPECT_EQ(core_->operations().repository_resolve_conflict(repo_id_, use_theirs).error().code,
              "VNT-OPERATION-0001");
  }
  // The lease comes before resolution: an unknown repository that is busy is only busy.
  {
    // A lease can be taken for an id that no repository has, which is what makes the order
    // visible: the same call answers busy while the lease is held and not found once it is
    // released.
    auto lease = core_->orchestrator().acquire_repository_lease("no-such-repo");
    ASSERT_OK(lease);
    EXPECT_EQ(core_->operations().repository_resolve_conflict("no-such-repo", use_theirs).error().code,
              "VNT-OPERATION-0001");
  }
  EXPECT_EQ(core_->operations().repository_resolve_conflict("no-such-repo", use_theirs).error().code,
            "VNT-REPO-DISCOVERY-0001");

  git::ConflictResolutionRequest stale = use_theirs;
  stale.expected_state_token = "v1:missing:missing:missing:missing";
  EXPECT_EQ(core_->operations().repository_resolve_conflict(repo_id_, stale).error().code,
            "VNT-OPERATION-0413");
  // One byte over 1 MiB: 1024 * 1024 + 1 is 1,048,577 bytes. The token is the current one, so the
  // size alone is the ground for refusal.
  git::ConflictResolutionRequest too_big{"README", file->state_token,
                                         git::ResolveWrite{std::string(1024 * 1024 + 1, 'x')}};
  EXPECT_FALSE(core_->operations().repository_resolve_conflict(repo_id_, too_big));
  EXPECT_EQ(changed_events(), before);

  auto resolved = core_->operations().repository_resolve_conflict(repo_id_, use_theirs);
  ASSERT_OK(resolved);
  EXPECT_EQ(*resolved, (git::ConflictResolutionResult{"README", true, {}}));
  // In this merge main is ours and side is theirs, so taking theirs leaves "side\n".
  EXPECT_EQ(::vnt::testing::read_file(repo_ / "README"), "side\n");
  ASSERT_EQ(changed_events(), before + 1);
  EXPECT_EQ(std::get<RepositoryChanged>(sink_->events().back()),
            (RepositoryChanged{repo_id_, RepositoryChangeReason::OperationCompleted}));
  // The lease was given back.
  auto free_again = core_->orchestrator().acquire_repository_lease(repo_id_);
  EXPECT_OK(free_again);
}

TEST_F(CommitCommandTest, ReplaysOfAttemptsThatNeverFinishedOrNeverReachedGit) {
  stage("notes.txt", "one\n");
  const int before = commit_count();

  CommitRequest in_flight = draft("in-flight");
  // Nothing is running behind this record, as after a crash. The replay cannot tell whether Git
  // made the commit, so it answers Unknown with RequiresIntervention, though the journal says
  // Executing. It does not try again, since a second try could commit twice.
  reserve(in_flight, OperationStatus::Executing);
  auto unknown = core_->operations().repository_commit(repo_id_, in_flight);
  ASSERT_OK(unknown);
  EXPECT_EQ(*unknown, (CommitResult{std::nullopt, "op-in-flight",
                                    OperationStatus::RequiresIntervention, false,
                                    CommitOutcome::Unknown, std::nullopt}));

  CommitRequest refused = draft("refused");
  // The journal's text, code included, becomes what_happened, while the error's own code is
  // VNT-OPERATION-0001. A caller cannot find the policy code in the code field.
  reserve(refused, OperationStatus::Failed, "VNT-POLICY-0002: blocked by policy");
  auto failed = core_->operations().repository_commit(repo_id_, refused);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "VNT-OPERATION-0001");
  EXPECT_EQ(failed.error().summary, "The commit could not be completed.");
  EXPECT_EQ(failed.error().what_happened, "VNT-POLICY-0002: blocked by policy");

  CommitRequest silent = draft("silent");
  reserve(silent, OperationStatus::Cancelled);
  EXPECT_EQ(outcome(core_->operations().repository_commit(repo_id_, silent)),
            "VNT-OPERATION-0001: the commit was refused before Git was dispatched");
  // The staged changes still match all three drafts, so this count shows that a used request id is
  // enough to stop a new commit.
  EXPECT_EQ(commit_count(), before);
}

TEST_F(CommitCommandTest, TwoIdenticalRequestsAtOnceMakeOneCommit) {
  stage("notes.txt", "one\n");
  const CommitRequest request = draft("race");
  const int before = commit_count();

  std::vector<Result<CommitResult>> answers(2, Result<CommitResult>(CommitResult{}));
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      // Each thread reports in and waits for the other, so that the two calls start close
      // together; without this the first could finish before the second begins.
      ready.fetch_add(1);
      while (ready.load() < 2) std::this_thread::yield();
      answers[i] = core_->operations().repository_commit(repo_id_, request);
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(commit_count(), before + 1);
  std::optional<CommitResult> winner;
  for (auto& answer : answers) {
    // Which thread wins is open, and so is what the other gets: the same result if it arrives
    // after the commit is journaled, or a busy refusal if it meets the lease. Both are accepted,
    // as long as one call succeeds.
    if (answer) {
      if (winner) {
        EXPECT_EQ(*answer, *winner);
      }
      winner = *answer;
      continue;
    }
    // The loser met the winner's lease; its retry answers the winner's result.
    EXPECT_EQ(answer.error().code, "VNT-OPERATION-0001");
  }
  ASSERT_TRUE(winner);
  EXPECT_EQ(winner->outcome, CommitOutcome::Committed);
  auto retry = core_->operations().repository_commit(repo_id_, request);
  ASSERT_OK(retry);
  EXPECT_EQ(*retry, *winner);
  EXPECT_EQ(commit_count(), before + 1);
}

TEST(CommitOutcomeTest, WhatTheJournalProves) {
  // No repository is needed here, because the outcome is derived from the record alone. `after` is
  // the commit id a ref ended at; without it affected_refs stays empty, so the record names no new
  // commit.
  const auto record = [](OperationStatus status, std::optional<std::string> after,
                         std::vector<ValidationResult> checks = {}) {
    OperationRecord r;
    r.id = "op-1";
    r.status = status;
    if (after) r.affected_refs.push_back({"refs/heads/main", "b", after});
    r.validation_results = std::move(checks);
    return r;
  };
  // This check can prove that nothing was committed even when the status leaves it open: passed,
  // it turns RequiresIntervention into NotCommitted. The same check with false proves nothing and
  // leaves Unknown.
  const ValidationResult unchanged{
      "The compare-and-swap destination ref remained unchanged after Git reported commit "
      "failure",
      true};
  struct Case {
    std::string name;
    OperationRecord operation;
    std::optional<std::string> oid;
    bool verified;
    CommitOutcome outcome;
  };
  using S = OperationStatus;
  using O = CommitOutcome;
  // An id on the ref counts as a commit unless the status says failed: RequiresIntervention with
  // "c1" is Committed, while Failed with "c1" drops the id and is NotCommitted. verified needs
  // both Succeeded and the id, so a success with no id is only Unknown.
  const std::vector<Case> cases = {
      {"succeeded", record(S::Succeeded, "c1"), "c1", true, O::Committed},
      {"succeeded without after", record(S::Succeeded, std::nullopt), std::nullopt, false,
       O::Unknown},
      {"needs review with after", record(S::RequiresIntervention, "c1"), "c1", false,
       O::Committed},
      {"partial", record(S::PartiallySucceeded, std::nullopt), std::nullopt, false, O::Unknown},
      {"failed ignores after", record(S::Failed, "c1"), std::nullopt, false, O::NotCommitted},
      {"rolled back", record(S::RolledBack, std::nullopt), std::nullopt, false, O::NotCommitted},
      {"compensated", record(S::Compensated, std::nullopt), std::nullopt, false,
       O::NotCommitted},
      {"cancelled", record(S::Cancelled, std::nullopt), std::nullopt, false, O::NotCommitted},
      {"unchanged ref, needs review", record(S::RequiresIntervention, std::nullopt, {unchanged}),
       std::nullopt, false, O::NotCommitted},
      {"unchanged ref not passed",
       record(S::RequiresIntervention, std::nullopt, {{unchanged.description, false}}),
       std::nullopt, false, O::Unknown},
  };
  for (const Case& c : cases) {
    auto result = commit_outcome_from_operation(c.operation);
    ASSERT_OK(result);
    EXPECT_EQ(*result, (CommitResult{c.oid, "op-1", c.operation.status, c.verified, c.outcome,
                                      std::nullopt}))
        << c.name;
  }

  // The refusal's reason travels only with a commit that was not made.
  OperationRecord refused = record(S::RolledBack, std::nullopt);
  refused.redacted_error = "VNT-GIT-RUNTIME-0003: hook said no";
  auto refused_result = commit_outcome_from_operation(refused);
  ASSERT_OK(refused_result);
  EXPECT_EQ(refused_result->redacted_error, "VNT-GIT-RUNTIME-0003: hook said no");
  OperationRecord landed = record(S::RequiresIntervention, "c1");
  landed.redacted_error = "VNT-GIT-RUNTIME-0003: postcondition unproven";
  auto landed_result = commit_outcome_from_operation(landed);
  ASSERT_OK(landed_result);
  EXPECT_EQ(landed_result->redacted_error, std::nullopt);

  // A record that has not ended is an error for this function, whereas repository_commit turns
  // such a record into an Unknown result in the replay test above.
  OperationRecord running = record(S::Executing, std::nullopt);
  EXPECT_EQ(outcome(commit_outcome_from_operation(running)),
            "VNT-OPERATION-0001: the commit operation has not reached a terminal state");
  running.redacted_error = "VNT-GIT-0001: stopped";
  EXPECT_EQ(outcome(commit_outcome_from_operation(running)),
            "VNT-OPERATION-0001: VNT-GIT-0001: stopped");
}

TEST(CommitPayloadTextTest, ComparisonHelpers) {
  // Paths are sorted so that their order does not matter, but duplicates are kept, so a path
  // listed twice makes a different payload. The quote is escaped and the é is left as it is.
  EXPECT_EQ(staged_paths_json({"b", "a", "b", "é\"q"}), R"(["a","b","b","é\"q"])");
  EXPECT_EQ(staged_paths_json({}), "[]");
  EXPECT_TRUE(staged_paths_text_equals(R"(["a","b"])", {"b", "a"}));
  // The comparison is made on the compact text and not on the parsed list, so one space after the
  // comma is enough to fail.
  EXPECT_FALSE(staged_paths_text_equals(R"(["a", "b"])", {"b", "a"}));
  EXPECT_TRUE(text_equals_bool("true", true));
  EXPECT_FALSE(text_equals_bool("True", true));
  // An empty text is not taken as false: the flag has to be spelled exactly "true" or "false".
  EXPECT_FALSE(text_equals_bool("", false));
  // No value and an empty text are equal, which fits a missing head id being stored as an empty
  // string.
  EXPECT_TRUE(optional_text_equals(std::nullopt, ""));
  EXPECT_FALSE(optional_text_equals(std::nullopt, "a"));
  EXPECT_FALSE(optional_text_equals(std::string(""), "a"));
  EXPECT_TRUE(optional_text_equals(std::string("a"), "a"));
}

}  // namespace
}  // namespace vnt::core
