/*
 * Pins the JSON form of the status types by comparing whole strings, so key names, key order and
 * the omission of absent values are all fixed. One filled-in status serves both the writing test
 * and the round trip, while smaller values cover what is left out. The last test works only in the
 * reading direction and checks the errors for a head whose fields do not fit its `kind`.
 */
#include <string>

#include <gtest/gtest.h>

#include "vantorel/git-native-adapter/status_json.h"

namespace vnt::git {
namespace {

// Fills lists and optionals so that their keys show up in the output. `diffstat_omitted` is left
// alone, so the expected text has no key for it until a test sets it.
RepositoryStatus sample_status() {
  RepositoryStatus s;
  s.head = BranchHead{"refs/heads/main"};
  s.head_oid = "abc";
  s.upstream = UpstreamStatus{2, 1, true, "refs/remotes/origin/main", "2024-03-01T12:00:00Z"};
  s.index_tree_oid = "tree";
  StatusEntry renamed;
  renamed.id = renamed.path = "new";
  renamed.old_path = "old";
  renamed.kind = ChangeKind::Renamed;
  renamed.staged = true;
  renamed.additions = 3;
  s.staged = {renamed};
  StatusEntry conflicted;
  conflicted.id = conflicted.path = "c";
  conflicted.kind = ChangeKind::Conflicted;
  conflicted.conflict_kind = ConflictKind::AddAdd;
  s.conflicted = {conflicted};
  // Members are given by position: index, oid, message, branch, creation time, untracked flag,
  // changed files, base oid. Swapping neighbours of the same type would still compile and only
  // show up in the compared text.
  s.stashes = {StashEntry{0, "s", "msg", "main", "2024-03-01T12:00:00+00:00", true, 4, "b"}};
  WorktreeInfo wt;
  wt.id = wt.path = "/w";
  wt.head_oid = "h";
  wt.prunable_reason = PrunableReason::Stale;
  s.worktrees = {wt};
  s.submodules = {SubmoduleInfo{"lib", "https://host/x", "r", "c", true, true, "main"}};
  // The three empty optionals are onto, step and skip, and none of them may appear as a key in the
  // expected text.
  s.in_progress = OperationInProgress{InProgressKind::CherryPick, std::nullopt, std::nullopt,
                                      {"c"}, true, true, std::nullopt};
  s.sparse_checkout = true;
  return s;
}

TEST(StatusJson, RepositoryStatusKeysInDeclarationOrder) {
  RepositoryStatus s = sample_status();
  // Adjacent raw strings join into one line of JSON. Counts and flags such as `deletions` and
  // `isBinary` are written even at 0 or false, while `canSkip`, an empty optional, has no key.
  const std::string expected =
      R"({"head":{"kind":"branch","ref":"refs/heads/main"},"headOid":"abc",)"
      R"("upstream":{"ahead":2,"behind":1,"diverged":true,"ref":"refs/remotes/origin/main",)"
      R"("lastFetchedAt":"2024-03-01T12:00:00Z"},"indexTreeOid":"tree",)"
      R"("staged":[{"id":"new","path":"new","oldPath":"old","kind":"renamed","staged":true,)"
      R"("additions":3,"deletions":0,"isBinary":false,"isLfs":false}],"unstaged":[],)"
      R"("untracked":[],"conflicted":[{"id":"c","path":"c","kind":"conflicted","staged":false,)"
      R"("conflictKind":"add-add","additions":0,"deletions":0,"isBinary":false,"isLfs":false}],)"
      R"("stashes":[{"index":0,"oid":"s","message":"msg","branch":"main",)"
      R"("createdAt":"2024-03-01T12:00:00+00:00","includesUntracked":true,"changedFiles":4,)"
      R"("baseOid":"b"}],"worktrees":[{"id":"/w","path":"/w","headOid":"h","isMain":false,)"
      R"("locked":false,"prunableReason":"stale","isAgentSession":false,"dirtyFiles":0}],)"
      R"("submodules":[{"path":"lib","url":"https://host/x","recordedOid":"r","currentOid":"c",)"
      R"("initialized":true,"dirty":true,"branch":"main"}],)"
      R"("inProgress":{"kind":"cherry-pick","conflictedPaths":["c"],"canContinue":true,)"
      R"("canAbort":true},"isShallow":false,"isPartialClone":false,"sparseCheckout":true})";
  EXPECT_EQ(json::to_json(s), expected);

  s.diffstat_omitted = true;
  EXPECT_NE(json::to_json(s).find(R"("stashes":[)"), std::string::npos);
  // The searched text begins with the end of the stash list and runs into `worktrees`, so it
  // proves the place of the new key as well as its presence.
  EXPECT_NE(json::to_json(s).find(R"(}],"diffstatOmitted":true,"worktrees":)"),
            std::string::npos);
}

// An empty optional loses its key, but an empty string, zero or false is still written: the
// uninitialized submodule keeps `"url":""` and `"dirty":false` and has no `currentOid`. A default
// status has a detached head with an empty oid, and its empty lists are written as `[]`.
TEST(StatusJson, AbsentOptionalsAreLeftOut) {
  struct Case {
    const char* name;
    std::string json;
    std::string expected;
  };
  WorktreeInfo detached;
  detached.id = detached.path = "/d";
  detached.head_oid = "h";
  detached.is_main = true;
  OperationInProgress bisect;
  bisect.kind = InProgressKind::Bisect;
  bisect.can_abort = true;
  // The JSON is made while the table is built, which lets values of different types share one
  // table of strings.
  const Case cases[] = {
      {"stash without branch and base",
       json::to_json(StashEntry{3, "s", "m", std::nullopt, "t", false, 0, std::nullopt}),
       R"({"index":3,"oid":"s","message":"m","createdAt":"t","includesUntracked":false,)"
       R"("changedFiles":0})"},
      {"detached, not prunable worktree", json::to_json(detached),
       R"({"id":"/d","path":"/d","headOid":"h","isMain":true,"locked":false,)"
       R"("isAgentSession":false,"dirtyFiles":0})"},
      {"uninitialized submodule",
       json::to_json(SubmoduleInfo{"s", "", "r", std::nullopt, false, false, std::nullopt}),
       R"({"path":"s","url":"","recordedOid":"r","initialized":false,"dirty":false})"},
      {"operation without onto, step and skip", json::to_json(bisect),
       R"({"kind":"bisect","conflictedPaths":[],"canContinue":false,"canAbort":true})"},
      {"empty status from the parser", json::to_json(RepositoryStatus{}),
       R"({"head":{"kind":"detached","oid":""},"staged":[],"unstaged":[],"untracked":[],)"
       R"("conflicted":[],"stashes":[],"worktrees":[],"submodules":[],"isShallow":false,)"
       R"("isPartialClone":false,"sparseCheckout":false})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.json, c.expected) << c.name;
}

TEST(StatusJson, ReadsBackWhatItWrites) {
  RepositoryStatus s = sample_status();
  auto back = json::from_json<RepositoryStatus>(json::to_json(s));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, s);

  // The second round takes the other alternative of the head and sets the flag that the first
  // round left out, so both forms of each are read back.
  s.head = DetachedHead{"d"};
  s.diffstat_omitted = true;
  back = json::from_json<RepositoryStatus>(json::to_json(s));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, s);
}

// `kind` decides which field is required: a branch needs `ref` and a detached head needs `oid`. An
// `oid` does not stand in for a missing `ref`, and a missing `kind` is an error even when `ref` is
// there to hint at a branch.
TEST(StatusJson, HeadMustCarryTheFieldOfItsKind) {
  struct Case {
    const char* json;
    const char* message_start;
  };
  const Case cases[] = {
      {R"({"kind":"branch","oid":"x"})", "missing field `ref`"},
      {R"({"kind":"detached"})", "missing field `oid`"},
      {R"({"ref":"x"})", "missing field `kind`"},
      {R"({"kind":"other","ref":"x"})", "unknown variant `other`"},
  };
  for (const auto& c : cases) {
    auto head = json::from_json<HeadState>(c.json);
    ASSERT_FALSE(head) << c.json;
    // Only the start is compared, so any text the reader adds after it does not matter.
    EXPECT_TRUE(head.error().message.starts_with(c.message_start)) << head.error().message;
  }
}

}  // namespace
}  // namespace vnt::git
