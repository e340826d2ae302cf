/*
 * Checks how a request and the repository facts in an `IntentContext` become a resolution.
 * `resolve_intent` has five outcomes here: a planned operation, a question for a missing value, an
 * explanation, a refusal, or nothing matched; a planner error or a failed probe comes back as an
 * error instead. `RecordingPlanner` takes the planner's place, and its list of calls proves
 * whether planning happened and with which parameters. The later tests pin the helpers separately:
 * the tip before a pull, the preview and explanation texts, the JSON form, and the reading of
 * counts and commit ids.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "recording_planner.h"
#include "resolution/rules.h"
#include "catalogue_entry.h"
#include "vantorel/intent-engine/intent-engine.h"
#include "vantorel/intent-engine/intent_json.h"
#include "vantorel/json/json.h"
#include "vantorel/testing/testing.h"

namespace vnt::intent {
namespace {

using testing::RecordingPlanner;
using Params = std::map<std::string, std::string>;

// The working directory is compared as text with the one the planner received; the repository
// facts these tests vary are set in `IntentContext`.
const git::GitContext kRepository{"git", "/work/repo", false};
const std::string kTip = "0123456789abcdef0123456789abcdef01234567";
// Differs from `kTip` from the first character, so a test can tell which of two tips was chosen,
// even when shortened.
const std::string kOtherTip = "89abcdef0123456789abcdef0123456789abcdef";

// Unwraps the two layers of the answer: the `Result`, which may hold an error, and the optional
// inside it, which is empty when nothing matched. It uses `ADD_FAILURE` because the fatal
// `ASSERT_` macros only work in functions returning void. After a failure the caller goes on with
// an empty resolution, so its own checks will usually fail too.
IntentResolution resolved(std::string_view text, const IntentContext& context,
                          RecordingPlanner& planner) {
  auto result = resolve_intent(kRepository, text, context, planner);
  if (!result) {
    ADD_FAILURE() << text << ": " << result.error().fmt_display();
    return {};
  }
  // The arrow reaches through the `Result` to the optional; this is only valid after the error
  // check above.
  if (!result->has_value()) {
    ADD_FAILURE() << text << ": nothing matched";
    return {};
  }
  // The first star opens the `Result`, the second the optional. The resolution is copied out, so
  // it outlives `result`.
  return **result;
}

// `undo-pull` can match only when `pre_pull_tip` is set, so tests that expect it start from this
// context.
IntentContext with_pull() {
  IntentContext c;
  c.pre_pull_tip = kTip;
  return c;
}
IntentContext with_staged(std::uint64_t staged) {
  IntentContext c;
  c.staged = staged;
  return c;
}
IntentContext with_deletions(std::vector<RecentDeletion> deletions) {
  IntentContext c;
  c.recent_deletions = std::move(deletions);
  return c;
}

// One request that can be planned at once: the expected entry, operation type and full set of
// parameters.
struct PlannedCase {
  std::string text;
  IntentContext context;
  std::string intent;
  OperationType type;
  Params parameters;
};

// The rows also pin where values come from. The reset target is the recorded tip, and a commit id
// is taken from the request without its brackets and comma but in the case typed. With two
// deletions the first one is used: "refs/heads/feature/login" gives the name "feature/login",
// while "refs/tags/v1" keeps its full name because it lacks the branch prefix.
TEST(ResolveIntent, HandsEachPlannedIntentToThePlannerWithItsParameters) {
  const std::vector<PlannedCase> cases = {
      {"undo the last pull", with_pull(), "undo-pull", OperationType::Reset,
       {{"mode", "hard"}, {"target", kTip}}},
      {"I committed on the wrong branch", {}, "wrong-branch", OperationType::BranchCreate,
       {{"name", "vantorel/recovery-wrong-branch"}}},
      {"update my branch without a merge commit", {}, "update-no-merge", OperationType::Pull,
       {{"mode", "rebase"}}},
      {"save my current work somewhere safe", {}, "save-work-safely", OperationType::StashCreate,
       {{"includeUntracked", "true"}, {"message", "vantorel: safe stash"}}},
      {"move these changes into a new worktree", {}, "move-to-worktree",
       OperationType::WorktreeCreate, {{"path", "../vantorel-worktree"}}},
      {"bring a commit from another branch abc1234", {}, "bring-from-branch",
       OperationType::CherryPick, {{"oids", "abc1234"}}},
      {"bring a commit from another branch (abc1234), please", {}, "bring-from-branch",
       OperationType::CherryPick, {{"oids", "abc1234"}}},
      {"bring a commit from another branch DEADBEEF1", {}, "bring-from-branch",
       OperationType::CherryPick, {{"oids", "DEADBEEF1"}}},
      {"restore only my staged changes", with_staged(2), "restore-staged-only",
       OperationType::Restore, {{"paths", "."}, {"staged", "true"}}},
      {"recover the branch I deleted",
       with_deletions({{"refs/heads/feature/login", kTip}, {"refs/heads/old", kOtherTip}}),
       "recover-deleted-branch", OperationType::BranchCreate,
       {{"name", "feature/login"}, {"startPoint", kTip}}},
      {"recover the branch I deleted", with_deletions({{"refs/tags/v1", kOtherTip}}),
       "recover-deleted-branch", OperationType::BranchCreate,
       {{"name", "refs/tags/v1"}, {"startPoint", kOtherTip}}},
      {"clean safely", {}, "clean-safely", OperationType::Clean, {}},
      {"push this branch to its upstream", {}, "push-branch-upstream", OperationType::Push, {}},
  };
  for (const PlannedCase& c : cases) {
    // A new planner for each row, so that the count of calls below belongs to this request alone.
    RecordingPlanner planner;
    const IntentResolution r = resolved(c.text, c.context, planner);
    EXPECT_EQ(r.intent_id, c.intent) << c.text;
    EXPECT_EQ(r.parameters, c.parameters) << c.text;
    EXPECT_TRUE(r.missing_parameters.empty()) << c.text;
    // Exactly one call, and a fatal check, since the lines below index the first call.
    ASSERT_EQ(planner.calls.size(), 1u) << c.text;
    EXPECT_EQ(planner.calls[0].working_dir, "/work/repo") << c.text;
    EXPECT_EQ(planner.calls[0].type, c.type) << c.text;
    // The resolution shown to the user and the planner's call must carry the same parameters;
    // otherwise the preview would describe another operation than the one reported.
    EXPECT_EQ(planner.calls[0].parameters, c.parameters) << c.text;
    EXPECT_EQ(r.preview.summary, "planned") << c.text;
    // Expected and actual text come from the same function, so this only proves that the right
    // entry, parameters and context were passed in. The wording itself is pinned in the
    // `PlainLanguageExplanation` test.
    EXPECT_EQ(r.plain_language_explanation,
              plain_language_explanation(entry_named(c.intent), c.parameters, c.context))
        << c.text;
  }
}

// One request that matches but lacks a value. `parameters` holds what was already known, which is
// reported along with the question.
struct MissingCase {
  std::string text;
  IntentContext context;
  std::string intent;
  IntentParameter missing;
  Params parameters;
  std::string explanation_part;
};

// The combine rows fail to give a count for different reasons: 51 and 100 are too large, "Three"
// has a capital, "one" is not read as a number, and "3," has a comma attached. Of the ids,
// "abc123" has six characters where seven are needed, and "abc1234-5678" is one word containing a
// hyphen. In the staged row `staged` is already known, so only the paths are asked for.
TEST(ResolveIntent, AsksForAMissingValueWithoutPlanning) {
  const std::string combine_prompt =
      "Combine how many commits? (e.g. \"combine the last 3 commits\")";
  const std::string oid_prompt =
      "Which commit should be brought over? (paste its id or pick from the graph)";
  const std::vector<MissingCase> cases = {
      {"combine the last 51 commits", {}, "combine-commits", {"onto", combine_prompt}, {},
       "squash-combines"},
      {"combine the last 100 commits", {}, "combine-commits", {"onto", combine_prompt}, {},
       "squash-combines"},
      {"combine the last Three commits", {}, "combine-commits", {"onto", combine_prompt}, {},
       "squash-combines"},
      {"combine these commits one by one", {}, "combine-commits", {"onto", combine_prompt}, {},
       "squash-combines"},
      {"combine the last 3, commits", {}, "combine-commits", {"onto", combine_prompt}, {},
       "squash-combines"},
      {"bring a commit from another branch abc123", {}, "bring-from-branch", {"oid", oid_prompt},
       {}, "cherry-picks"},
      {"bring a commit from another branch abc1234-5678", {}, "bring-from-branch",
       {"oid", oid_prompt}, {}, "cherry-picks"},
      {"restore only my staged changes", with_staged(0), "restore-staged-only",
       {"paths", "Nothing is staged right now. Which files should be restored?"},
       {{"staged", "true"}}, "restores the staged versions"},
      {"recover the branch I deleted", {}, "recover-deleted-branch",
       {"branchName",
        "Which branch should be recovered? (No recent deletion found in reflog or the flight "
        "recorder.)"},
       {}, "deleted branch (pick one) in"},
  };
  for (const MissingCase& c : cases) {
    RecordingPlanner planner;
    const IntentResolution r = resolved(c.text, c.context, planner);
    EXPECT_EQ(r.intent_id, c.intent) << c.text;
    // A question must come instead of a plan; the planner never sees an incomplete set of
    // parameters.
    EXPECT_TRUE(planner.calls.empty()) << c.text;
    // Fatal because the next line reads element 0.
    ASSERT_EQ(r.missing_parameters.size(), 1u) << c.text;
    EXPECT_EQ(r.missing_parameters[0], c.missing) << c.text;
    EXPECT_EQ(r.parameters, c.parameters) << c.text;
    // The whole preview is compared, so it must be purely informational, with the prompt appended
    // to a fixed sentence as its summary.
    EXPECT_EQ(r.preview, informational_preview(entry_named(c.intent),
                                               "I need one more detail before I can plan this "
                                               "safely: " + c.missing.prompt,
                                               RiskLevel::Informational))
        << c.text;
    // Only a part is compared. For the deleted branch that part includes "(pick one)", the words
    // used where a known branch name would otherwise stand.
    EXPECT_NE(r.plain_language_explanation.find(c.explanation_part), std::string::npos)
        << c.text << ": " << r.plain_language_explanation;
  }
}

// `name` identifies the row in failure messages, since several rows share the same request text
// and differ only in context.
struct AnswerCase {
  std::string name;
  std::string text;
  IntentContext context;
  std::string summary;
};

// These intents are answered from the context alone. Facts that are zero or false are left out of
// the list of blockers, and when none remain a different sentence is used. Without an upstream
// name the divergence text says "its upstream".
TEST(ResolveIntent, AnswersTheExplainingIntentsWithoutThePlanner) {
  // Two blockers at once, to pin their order: conflicted files are named before modified ones, and
  // no operation in progress is mentioned.
  IntentContext blocked;
  blocked.conflicted = 2;
  blocked.unstaged = 1;
  IntentContext in_progress;
  in_progress.operation_in_progress = true;
  IntentContext diverged;
  diverged.upstream = "origin/main";
  diverged.ahead = 2;
  diverged.behind = 3;
  const std::vector<AnswerCase> cases = {
      {"lost tips counted", "find the work I had yesterday",
       with_deletions({{"refs/heads/a", kTip}, {"refs/heads/b", kOtherTip}}),
       "The Lost Work explorer finds unreachable commits from reflogs, the flight recorder, and "
       "capsules. 2 recently-lost ref tip(s) are visible right now. Open Doctor \u2192 Lost Work "
       "to preview and recover them to a new branch (never overwriting anything)."},
      {"conflicts first, no operation named", "Why can't I switch branches?", blocked,
       "Switching is blocked by: 2 conflicted file(s), 1 modified file(s) that checkout would "
       "overwrite. Commit, stash, or resolve these first."},
      {"operation in progress", "why cant i switch branches", in_progress,
       "Switching is blocked by: an operation is in progress (merge/rebase). Commit, stash, or "
       "resolve these first."},
      {"nothing blocks", "Why can't I switch branches?", {},
       "Nothing blocks switching right now. If it failed earlier, the most likely cause was a "
       "lock or a branch checkout in another worktree."},
      {"diverged", "why am I ahead and behind?", diverged,
       "Your branch is 2 ahead and 3 behind origin/main. You have local commits the upstream does "
       "not, and it has commits you do not. Integrate one side (rebase keeps history linear) and "
       "both numbers resolve."},
      {"no upstream", "why am I ahead and behind?", {},
       "Your branch is 0 ahead and 0 behind its upstream. You have local commits the upstream "
       "does not, and it has commits you do not. Integrate one side (rebase keeps history "
       "linear) and both numbers resolve."},
  };
  for (const AnswerCase& c : cases) {
    RecordingPlanner planner;
    const IntentResolution r = resolved(c.text, c.context, planner);
    EXPECT_TRUE(planner.calls.empty()) << c.name;
    EXPECT_TRUE(r.parameters.empty()) << c.name;
    EXPECT_TRUE(r.missing_parameters.empty()) << c.name;
    // The entry is looked up by the id that was resolved, so the row's summary text is what shows
    // that the right intent answered.
    const IntentDefinition& entry = entry_named(r.intent_id);
    EXPECT_EQ(r.preview, informational_preview(entry, c.summary, RiskLevel::Informational))
        << c.name;
    // For an explaining intent the explanation is the entry's own description; the facts of the
    // repository appear only in the preview's summary.
    EXPECT_EQ(r.plain_language_explanation, entry.description) << c.name;
  }
}

// The request is recognised, so the answer is a resolution with a blocked preview and not an error
// or an empty match. The caller can then show why nothing was done.
TEST(ResolveIntent, RefusesToAutomateSecretRemovalAndNeverPlansIt) {
  RecordingPlanner planner;
  const IntentResolution r = resolved("remove a secret from history", {}, planner);
  EXPECT_TRUE(planner.calls.empty());
  EXPECT_EQ(r.intent_id, "remove-secret");
  EXPECT_EQ(r.preview.risk_level, RiskLevel::Blocked);
  EXPECT_EQ(r.preview.operation_type, OperationType::Maintenance);
  EXPECT_EQ(r.preview.summary,
            "History rewriting to remove a secret or large file is intentionally NOT automated: "
            "it rewrites published history and needs the expert guided flow (manual filter with "
            "checkpoint, then lease-protected force push). No command was run.");
  EXPECT_EQ(r.preview.working_tree_implication, "Nothing was executed.");
  EXPECT_EQ(r.preview.provider_policy_warnings,
            std::vector<std::string>{"Manual guided cleanup (expert flow) is required for history "
                                     "rewrites, with checkpoint and lease-protected push."});
  // A blocked preview offers no command to copy and, as nothing ran, no rollback.
  EXPECT_TRUE(r.preview.exact_commands.empty());
  EXPECT_FALSE(r.preview.rollback_plan.available);
  EXPECT_EQ(r.plain_language_explanation,
            "Blocked: guided expert flow required for history rewrites");
}

// Separates two outcomes that are easy to confuse: unmatched text is a success holding an empty
// optional, while a planner's refusal is an error. "undo pull" is among the unmatched texts
// because its score of 2.9 stays below the threshold.
TEST(ResolveIntent, AnswersNoneForUnmatchedTextAndPassesPlannerErrorsOn) {
  RecordingPlanner planner;
  for (const char* text : {"", "stash", "undo pull", "cherry-pick abc1234", "what?"}) {
    auto r = resolve_intent(kRepository, text, {}, planner);
    // Must pass before `r` is dereferenced on the next line.
    ASSERT_OK(r);
    EXPECT_FALSE(r->has_value()) << text;
  }
  EXPECT_TRUE(planner.calls.empty());

  // From here on the planner answers each call with this error.
  planner.refusal = VntError::new_static("VNT-OPERATION-0002", "refused", "the plan was refused",
                                         "Nothing changed.", "Try again.");
  auto refused = resolve_intent(kRepository, "push my branch", {}, planner);
  ASSERT_FALSE(refused);
  // The planner's error is passed on unchanged, not wrapped in another one.
  EXPECT_EQ(refused.error(), *planner.refusal);
  // The planner records a call before it refuses, so the refused request counts as one; the loop
  // above added none.
  EXPECT_EQ(planner.calls.size(), 1u);
}

// A probe that failed matters only to intents that use its fact. Answering from the default zeros
// would claim that nothing is staged or nothing blocks, although Git never said so.
TEST(ResolveIntent, AnswersAFailedProbeOnlyWhereTheIntentReliesOnItsFact) {
  // Both errors share one code and differ in the text naming the Git command, so comparing whole
  // errors shows which probe's failure was returned.
  const VntError status_failed = VntError::new_static(
      "VNT-GIT-RUNTIME-0003", "git failed", "`git status` exited with 128", "Nothing changed.",
      "Check the repository.");
  const VntError reflog_failed = VntError::new_static(
      "VNT-GIT-RUNTIME-0003", "git failed", "`git reflog` exited with 128", "Nothing changed.",
      "Check the repository.");
  IntentContext context;
  // Each row gets both failures, so a row that succeeds shows that neither fact was needed.
  context.failed_probes = {{ContextFact::WorkingTree, status_failed},
                           {ContextFact::HeadMovements, reflog_failed}};
  struct Case {
    const char* text;
    std::optional<VntError> error;
  };
  // Switching and restoring staged changes rely on the working tree, undoing a pull on the
  // movements of HEAD. The undo row has no `pre_pull_tip`; without the failed probe it would match
  // nothing, so the error keeps "could not be read" apart from "there was no pull".
  const std::vector<Case> cases = {
      {"Why can't I switch branches?", status_failed},
      {"restore only my staged changes", status_failed},
      {"undo the last pull", reflog_failed},
      {"why am I ahead and behind", std::nullopt},
      {"push my branch", std::nullopt},
  };
  for (const Case& c : cases) {
    RecordingPlanner planner;
    auto r = resolve_intent(kRepository, c.text, context, planner);
    if (c.error) {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error(), *c.error) << c.text;
      // The error has to come before planning, so no operation is prepared on unknown facts.
      EXPECT_TRUE(planner.calls.empty()) << c.text;
    } else {
      EXPECT_OK(r) << c.text;
    }
  }
}

// The context decides here, not the score: "undo the last pull" scores 6.0 and "deshacer el pull"
// 3.7, both enough to match, yet the entry is left out while no pull is recorded.
TEST(ResolveIntent, UndoPullTakesPartOnlyAfterAPull) {
  // ORIG_HEAD alone (a stash or a reset leaves one) is no pull.
  IntentContext no_pull;
  no_pull.orig_head = kTip;
  for (const char* text : {"undo the last pull", "Undo the last pull.", "deshacer el pull"}) {
    RecordingPlanner planner;
    auto r = resolve_intent(kRepository, text, no_pull, planner);
    ASSERT_OK(r);
    EXPECT_FALSE(r->has_value()) << text << " matched " << (*r ? (*r)->intent_id : "");
    EXPECT_TRUE(planner.calls.empty()) << text;
  }
  // The counterpart: the same request matches as soon as the tip before the pull is known.
  RecordingPlanner planner;
  const IntentResolution r = resolved("undo the last pull", with_pull(), planner);
  EXPECT_EQ(r.intent_id, "undo-pull");
}

// The movements are listed newest first, as in a reflog. The newest one must belong to a pull; the
// movements of that pull are passed over and the next older one gives the tip.
TEST(TipBeforePull, ReadsTheMovementsBeforeTheNewestPull) {
  // Builds one movement from the three fields the rows vary: the commit id, the action and the
  // message.
  const auto move = [](std::string oid, std::string action, std::string message = "m") {
    return git::ReflogEntry{std::move(oid), "HEAD@{x}", std::move(action), std::move(message), "x"};
  };
  struct Case {
    const char* name;
    std::vector<git::ReflogEntry> moves;
    std::optional<std::string> tip;
  };
  // In the rebasing row, "d", "c" and "u" all belong to the same pull, so the answer is "a". A
  // merge commit counts as a pull only when its message names a branch "of" a remote address;
  // merging the local 'topic' does not. Any later commit or reset hides the pull, since undoing it
  // would then also discard that newer movement. "pulley" shows that the action must be the whole
  // word.
  const std::vector<Case> cases = {
      {"fast-forward pull", {move("b", "pull", "Fast-forward"), move("a", "clone")}, "a"},
      {"pull with arguments", {move("b", "pull origin main"), move("a", "commit")}, "a"},
      {"rebasing pull", {move("d", "pull --rebase (finish)"), move("c", "pull --rebase (pick)"),
                         move("u", "pull --rebase (start)"), move("a", "commit")}, "a"},
      {"a pull's concluded merge", {move("m", "commit (merge)", "Merge branch 'main' of https://h/r"),
                                    move("a", "commit")}, "a"},
      {"an ordinary merge", {move("m", "commit (merge)", "Merge branch 'topic'"), move("a", "commit")},
       std::nullopt},
      {"a reset after the pull", {move("a", "reset", "moving to HEAD"), move("b", "pull"), move("a", "clone")},
       std::nullopt},
      {"a commit after the pull", {move("c", "commit"), move("b", "pull")}, std::nullopt},
      {"a word that starts with pull", {move("b", "pulley"), move("a", "commit")}, std::nullopt},
      {"nothing before the pull", {move("b", "pull")}, std::nullopt},
      {"no movement", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(tip_before_pull(c.moves), c.tip) << c.name;
}

// Compares the complete JSON text, so the order of the members, the empty lists and the fixed
// sentences are pinned as well. One piece uses the delimiter `j` because its text contains a
// closing bracket followed by a quote, which would end a plain raw string early.
TEST(InformationalPreview, StatesOnlyTheSummary) {
  const OperationPreview preview =
      informational_preview(entry_named("why-cant-switch"), "Nothing blocks.", RiskLevel::Informational);
  EXPECT_EQ(json::to_json(preview),
            R"({"intent":"Why can't I switch branches?","operationType":"checkout",)"
            R"("riskLevel":"informational","summary":"Nothing blocks.","preconditions":[],)"
            R"("refMovements":[],"commitsUnreachable":[],"commitsRewritten":[],)"
            R"("filesOverwritten":[],"filesDeleted":[],"filesConflicted":[],)"
            R"("workingTreeImplication":"Nothing changes: this is an explanation, not an operation.",)"
            R"("providerPolicyWarnings":[],"exactCommands":[],)"
            R"j("checkpointScope":"No checkpoint (informational)",)j"
            R"("rollbackPlan":{"available":false,"steps":[]},)"
            R"("simulationConfidence":"deterministic","confidence":"confirmed"})");
}

// Pins the wording for the whole catalogue. All entries get the same parameters and context; the
// branch name shows up only in the recovery text, and the tip only in the undo text, shortened to
// its first seven characters.
TEST(PlainLanguageExplanation, SaysWhatEachPlanDoes) {
  IntentContext context;
  context.pre_pull_tip = kTip;
  const Params named = {{"name", "feature/login"}};
  const std::map<std::string, std::string> expected = {
      {"wrong-branch",
       "The plan preserves the misplaced commit on a recovery branch at the current tip. "
       "Follow-up (separate preview): reset the wrong branch back to its upstream."},
      {"undo-pull",
       "The pull moved your tip to the merge result. The plan resets the branch to the recorded "
       "pre-pull tip (0123456), keeping a checkpoint of the current state first."},
      {"recover-deleted-branch",
       "I found the deleted branch feature/login in the reflog/flight record. The plan recreates "
       "it at its last recorded tip: nothing is overwritten."},
      {"save-work-safely",
       "The plan stashes all current changes (including untracked files): your worktree becomes "
       "clean and everything stays recoverable from the stash."},
      {"move-to-worktree",
       "The plan registers a new linked worktree for the current branch: uncommitted changes can "
       "then be moved over cleanly."},
      {"update-no-merge",
       "The plan fetches and rebases your commits onto the upstream: linear history, no merge "
       "commit. Conflicts pause with a clear recovery path."},
      {"bring-from-branch",
       "The plan cherry-picks the chosen commit onto the current branch as a new commit: the "
       "source branch is untouched."},
      {"combine-commits",
       "The plan squash-combines the commits into one new commit. The old commits stay "
       "recoverable via the checkpoint and reflog."},
      {"remove-secret", "Blocked: guided expert flow required for history rewrites"},
      {"why-ahead-behind", "Informational divergence explanation (no mutation)"},
      {"why-cant-switch", "Informational blocker explanation (no mutation)"},
      {"clean-safely",
       "The plan lists untracked files separately from ignored ones and REQUIRES a safety capsule "
       "before anything is deleted. You can restore everything afterwards."},
      {"restore-staged-only",
       "The plan restores the staged versions of your files. Unstaged changes on other paths stay "
       "as they are."},
      {"find-yesterday", "Point at Lost Work candidates (no mutation)"},
      {"push-branch-upstream",
       "The plan sends your local commits to the branch's upstream. Nothing on the remote is "
       "overwritten: if the upstream has moved ahead, the preview marks the push "
       "non-fast-forward and you integrate that side first."},
  };
  // Together with the lookup in the loop, this makes a new catalogue entry fail the test until its
  // text is added here.
  ASSERT_EQ(expected.size(), intent_catalogue().size());
  for (const IntentDefinition& entry : intent_catalogue()) {
    // Fatal because `at` throws for a missing key, which would hide the id that lacks a text.
    ASSERT_TRUE(expected.contains(entry.id)) << entry.id;
    EXPECT_EQ(plain_language_explanation(entry, named, context), expected.at(entry.id)) << entry.id;
  }
}

TEST(IntentResolutionJson, WritesTheParametersInByteOrderOfTheirKeys) {
  RecordingPlanner planner;
  const IntentResolution r = resolved("save my current work somewhere safe", {}, planner);
  const std::string text = json::to_json(r);
  // Cuts the text off just before the preview, leaving the first three members to be compared
  // exactly. "includeUntracked" sorts before "message".
  EXPECT_EQ(text.substr(0, text.find(",\"preview\":")),
            R"({"intentId":"save-work-safely","missingParameters":[],)"
            R"("parameters":{"includeUntracked":"true","message":"vantorel: safe stash"})");
  EXPECT_NE(text.find(R"("preview":{"intent":"intent","operationType":"stash-create",)"),
            std::string::npos);
  // The last occurrence is searched for, so the rest of the text must be exactly this member and
  // the closing brace. The explanation can be appended as it is because this one holds no
  // character that JSON has to escape.
  EXPECT_EQ(text.substr(text.rfind(",\"plainLanguageExplanation\"")),
            ",\"plainLanguageExplanation\":\"" + r.plain_language_explanation + "\"}");

  // A question is written with the same members as a plan; here the list of missing parameters is
  // filled. This request never reaches the planner.
  RecordingPlanner unused;
  const IntentResolution asked = resolved("recover the branch I deleted", {}, unused);
  const std::string asked_text = json::to_json(asked);
  EXPECT_NE(asked_text.find(R"("missingParameters":[{"key":"branchName","prompt":"Which branch)"),
            std::string::npos)
      << asked_text;
}

TEST(RequestValues, ReadCountsAndCommitIdsAsTyped) {
  struct CountCase {
    const char* text;
    std::optional<std::uint32_t> count;
  };
  for (const CountCase& c : std::vector<CountCase>{{"squash 2", 2u},
                                                    {"squash +7 of them", 7u},
                                                    {"squash 007", 7u},
                                                    {"squash ten", 10u},
                                                    {"squash Ten", std::nullopt},
                                                    {"squash one", std::nullopt},
                                                    {"squash 0", std::nullopt},
                                                    {"squash 3,", std::nullopt},
                                                    {"squash 99999999999999999999 4", 4u},
                                                    {"squash\u00a05", 5u},
                                                    {"", std::nullopt}})
    EXPECT_EQ(find_commit_count(c.text), c.count) << c.text;

  struct IdCase {
    std::string text;
    std::optional<std::string> id;
  };
  // Round brackets matter here: with braces this would be a string of two characters instead of
  // forty.
  const std::string forty(40, 'a');
  // An id has 7 to 40 hex digits, so forty are accepted and forty-one are not. Brackets, quotes
  // and a full stop around the word are removed, but a hyphen inside it is not a boundary, so
  // "abc-1234567" yields nothing. Of two ids the first is taken, and the case stays as typed.
  for (const IdCase& c : std::vector<IdCase>{
           {"pick [abcdef1].", "abcdef1"},
           {"pick abcdef", std::nullopt},
           {"pick AbCdEf12", "AbCdEf12"},
           {"pick \"1234567\" and 89abcde", "1234567"},
           {"pick " + forty, forty},
           {"pick " + forty + "a", std::nullopt},
           {"pick abc-1234567", std::nullopt},
       })
    EXPECT_EQ(find_commit_id(c.text), c.id) << c.text;
}

}  // namespace
}  // namespace vnt::intent
