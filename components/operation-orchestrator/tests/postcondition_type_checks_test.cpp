// The checks each operation type adds, on repositories in the state the operation leaves:
// index paths, tracking branches, remotes, stashes, worktrees, submodules, Git LFS objects,
// and pushes read back from a local bare "origin".
#include <gmock/gmock.h>

#include "families/worktrees/worktrees.h"
#include "orchestrator_test_support.h"
#include "postcondition_test_support.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/git-native-adapter/partial_json.h"
#include "vantorel/operation-orchestrator/exec.h"

namespace vnt::orchestrator::exec {
namespace {

using testing::context;
using testing::GitRepo;
using testing::record;
using testing::TempDir;
using testing::trimmed;

// One row of a check table. The type and parameters become the operation record, the name labels
// failures, and expected is the whole list of type-specific records in order. The lists are
// compared with ==, so an empty expected is a claim too: the type must add no record, as the
// "other action" row of SubmoduleUpdate demands.
struct TypeCheckCase {
  std::string name;
  OperationType type;
  ParameterMap parameters;
  std::vector<ValidationResult> expected;
};

// The outcome's records without the HEAD, working-tree and in-progress records every type may
// get (a HEAD or an in-progress check that Git cannot read included).
std::vector<ValidationResult> group_records(const git::GitContext& ctx, OperationType type,
                                            const ParameterMap& parameters,
                                            const std::vector<RefMovement>& movements = {}) {
  // The type and the parameters are filled in and everything else keeps its default. A check that
  // needs more than these has to get it from the movements argument or from the repository itself.
  OperationRecord op;
  op.type = type;
  op.input_parameters = parameters;
  // The outcome is left non-const because the loop below moves the wanted records out of it. Its
  // status is read after that, which is fine since the loop touches nothing but the results.
  PostconditionOutcome outcome = validate_postconditions(ctx, op, movements);
  // The filter goes by text and ignores the verdict, so a failed common record is dropped like a
  // passed one. Two texts are matched whole, two by prefix because their tail varies. If a common
  // record is reworded in the validator, it slips through here and breaks the rows of every table,
  // so both places have to change together.
  std::vector<ValidationResult> group;
  for (ValidationResult& r : outcome.results)
    if (r.description != "HEAD resolves to a commit" &&
        !r.description.starts_with("Git could read HEAD: ") &&
        !r.description.starts_with("Git could tell whether an operation is still under way: ") &&
        r.description != "Index and worktree state parse cleanly")
      group.push_back(std::move(r));
  // The status has to agree with the records that are left: one failed record means intervention
  // is required, none means it is not. An empty group counts as not failed, so a type that adds no
  // checks must not end in RequiresIntervention either.
  bool failed = false;
  for (const ValidationResult& r : group) failed = failed || !r.passed;
  // This has to be an EXPECT: the fatal ASSERT macros return without a value and do not compile in
  // a function that returns a vector.
  EXPECT_EQ(outcome.status == OperationStatus::RequiresIntervention, failed);
  return group;
}

// Every row runs against the same repository with no reset in between, so a table can hold rows
// that expect success next to rows that expect failure for one fixed state. That works as long as
// the validator just reads the repository.
void run_cases(const git::GitContext& ctx, const std::vector<TypeCheckCase>& cases) {
  for (const TypeCheckCase& c : cases) {
    // The trace also covers the status expectation inside group_records, which could not otherwise
    // say which row it was checking.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(group_records(ctx, c.type, c.parameters), c.expected);
  }
}

// Three files put the three path promises to the test: a.txt differs between HEAD and the index,
// c.txt between the index and the working tree, and u.txt is unknown to Git.
TEST(PathPostconditions, RequestedPathsLeftTheReviewedState) {
  GitRepo repo;
  repo.commit("base", "a.txt", "a\n");
  repo.commit("more", "c.txt", "c\n");
  repo.write("a.txt", "staged\n");
  // After this, a.txt is the same in the index and in the working tree. It therefore counts as
  // staged but has nothing left to discard, and the one file serves the passing Stage row, the
  // failing Unstage row and the passing Discard row.
  repo.git({"add", "a.txt"});
  repo.write("c.txt", "unstaged\n");
  repo.write("u.txt", "untracked\n");
  // A description states the promise, not the verdict, so the same sentence is expected from a
  // passed and a failed check and only the flag differs.
  const std::string staged = "Every requested path is present in the staged index";
  const std::string unstaged = "Every requested path no longer has staged changes";
  const std::string discarded = "Every requested path no longer has unstaged or untracked changes";
  // The paths parameter comes in two forms, a JSON array and a comma-separated list. Every path
  // must hold: "a.txt,c.txt" fails because c.txt has no staged change, although a.txt has. An
  // absent list fails as well instead of passing because there was nothing to contradict it.
  run_cases(context(repo),
            {
                {"staged path", OperationType::Stage, {{"paths", "[\"a.txt\"]"}}, {record(staged, true)}},
                {"one path not staged", OperationType::Stage, {{"paths", "a.txt,c.txt"}},
                 {record(staged, false)}},
                {"no paths", OperationType::Stage, {}, {record(staged, false)}},
                {"never staged", OperationType::Unstage, {{"paths", "c.txt"}}, {record(unstaged, true)}},
                {"still staged", OperationType::Unstage, {{"paths", "a.txt"}}, {record(unstaged, false)}},
                {"still untracked", OperationType::Discard, {{"paths", "u.txt"}},
                 {record(discarded, false)}},
                {"still modified", OperationType::Discard, {{"paths", "c.txt"}},
                 {record(discarded, false)}},
                {"clean path", OperationType::Discard, {{"paths", "a.txt"}}, {record(discarded, true)}},
            });
}

// The verdict is the reverse of a plain comparison. The request carries the token of the diff that
// was reviewed, and a file that still yields this token shows that the patch changed nothing, so a
// match is a failure.
TEST(PathPostconditions, ASelectionPassesOnceTheFileNoLongerMatchesTheReviewedDiff) {
  GitRepo repo;
  repo.commit("base", "a.txt", "a\n");
  repo.write("a.txt", "a\nb\n");
  // The token comes from a real diff of the modified file. The file is not touched again, so the
  // first row below sends exactly the token that still describes it.
  auto diff = git::ops::file_diff_default(context(repo), "a.txt", false);
  // A failed diff ends the test here, before the token is read through the result below.
  ASSERT_OK(diff);
  // The partialDiff parameter holds the request as JSON, so the rows build it with the same
  // conversion the adapter offers. Its last member stays empty, as the check is meant to decide by
  // the path and the token.
  const auto selection = [&](std::string token, std::string path = "a.txt") {
    return json::to_json(git::PartialDiffMutationRequest{path, false, std::move(token), {}});
  };
  const std::string text =
      "The reviewed index/worktree state changed after Git applied the selected patch";
  // Adding "0" to the token plays a file that has changed since review. The empty selection row
  // also names a.txt in paths yet expects the selection text, so the presence of partialDiff picks
  // the check even when its value is empty. For "../a.txt" the token "x" could match nothing, but
  // a path with no readable diff proves no change, so the record fails.
  run_cases(context(repo),
            {
                {"still as reviewed", OperationType::Stage, {{"partialDiff", selection(diff->state_token)}},
                 {record(text, false)}},
                {"changed since review", OperationType::Unstage,
                 {{"partialDiff", selection(diff->state_token + "0")}}, {record(text, true)}},
                {"empty selection", OperationType::Discard, {{"partialDiff", ""}, {"paths", "a.txt"}},
                 {record(text, false)}},
                {"path outside the repository", OperationType::Stage,
                 {{"partialDiff", selection("x", "../a.txt")}}, {record(text, false)}},
            });
}

TEST(RefAndRemotePostconditions, TrackingRecoveryAndRemoteConfiguration) {
  // A bare repository can take a push to main, which Git refuses by default for a branch that is
  // checked out. Being a local folder, it also keeps the test off the network.
  GitRepo origin({"--bare"});
  GitRepo repo;
  // The first commit is kept so that two branches can differ below: "recovered" is put on it,
  // while "loose" starts at HEAD, one commit later. With first as the candidate, the one recovery
  // row passes and the other fails.
  const std::string first = repo.commit("base", "a.txt", "a\n");
  repo.commit("next", "a.txt", "b\n");
  repo.git({"remote", "add", "origin", origin.root().string()});
  repo.git({"remote", "add", "renamed", origin.root().string()});
  // From here on this remote has different fetch and push addresses, which lets the rows show
  // which of the two was compared.
  repo.git({"remote", "set-url", "--push", "renamed", "/push/url"});
  // The push must come before the upstream is set: it creates the remote-tracking ref origin/main,
  // and --set-upstream-to fails while that ref does not exist.
  repo.git({"push", "-q", "origin", "main"});
  repo.git({"branch", "-q", "--set-upstream-to=origin/main", "main"});
  repo.git({"branch", "-q", "loose"});
  repo.git({"branch", "-q", "recovered", first});
  // A rename needs both halves: origin to "renamed" fails because origin is still there, though
  // the new name exists. The expected address is trimmed before it is compared, so the blank and
  // the line break around origin's path do no harm. "/push/url" passes with push set to "yes" and
  // fails without it, because then the fetch address is compared. A missing name or address gives
  // a failed record, not a skipped check.
  run_cases(
      context(repo),
      {
          {"upstream set", OperationType::BranchSetUpstream,
           {{"branch", "main"}, {"remote", "origin"}, {"upstreamBranch", "main"}},
           {record("Branch \"main\" now tracks \"origin/main\"", true)}},
          {"other upstream", OperationType::BranchSetUpstream,
           {{"branch", "loose"}, {"remote", "origin"}, {"upstreamBranch", "main"}},
           {record("Branch \"loose\" now tracks \"origin/main\"", false)}},
          {"upstream unset", OperationType::BranchUnsetUpstream, {{"branch", "loose"}},
           {record("Branch \"loose\" no longer has a tracking branch", true)}},
          {"upstream still set", OperationType::BranchUnsetUpstream, {{"branch", "main"}},
           {record("Branch \"main\" no longer has a tracking branch", false)}},
          {"recovered", OperationType::LostWorkRecover,
           {{"branchName", "recovered"}, {"candidateOid", first}},
           {record("Recovery branch \"recovered\" points to the selected lost-work commit", true)}},
          {"recovered elsewhere", OperationType::LostWorkRecover,
           {{"branchName", "loose"}, {"candidateOid", first}},
           {record("Recovery branch \"loose\" points to the selected lost-work commit", false)}},
          {"added", OperationType::RemoteAdd, {{"name", "origin"}},
           {record("Remote \"origin\" is configured", true)}},
          {"not added", OperationType::RemoteAdd, {},
           {record("Remote \"\" is configured", false)}},
          {"renamed", OperationType::RemoteRename, {{"oldName", "gone"}, {"newName", "renamed"}},
           {record("Remote \"gone\" was renamed to \"renamed\"", true)}},
          {"old name remains", OperationType::RemoteRename,
           {{"oldName", "origin"}, {"newName", "renamed"}},
           {record("Remote \"origin\" was renamed to \"renamed\"", false)}},
          {"fetch url", OperationType::RemoteSetUrl,
           {{"name", "origin"}, {"url", " " + origin.root().string() + "\n"}},
           {record("Remote \"origin\" fetch URL matches the reviewed value", true)}},
          {"push url", OperationType::RemoteSetUrl,
           {{"name", "renamed"}, {"url", "/push/url"}, {"push", "yes"}},
           {record("Remote \"renamed\" push URL matches the reviewed value", true)}},
          {"other url", OperationType::RemoteSetUrl, {{"name", "renamed"}, {"url", "/push/url"}},
           {record("Remote \"renamed\" fetch URL matches the reviewed value", false)}},
          {"no url", OperationType::RemoteSetUrl, {{"name", "origin"}},
           {record("Remote \"origin\" fetch URL matches the reviewed value", false)}},
          {"removed", OperationType::RemoteRemove, {{"name", "gone"}},
           {record("Remote \"gone\" is no longer configured", true)}},
          {"not removed", OperationType::RemoteRemove, {{"name", "origin"}},
           {record("Remote \"origin\" is no longer configured", false)}},
          {"pruned", OperationType::RemotePrune, {{"name", "origin"}},
           {record("Remote \"origin\" remains configured after pruning", true)}},
      });
}

TEST(RefAndRemotePostconditions, AFailedProbeNeverProvesAbsence) {
  // Outside any repository Git fails every probe: no "is gone" check may pass on that.
  TempDir outside;
  // The context is built by hand because the helper takes a GitRepo, and this folder must not be
  // one.
  const git::GitContext ctx{"git", outside.path(), false};
  // Every row promises an absence, and none of these things does exist here. The records must fail
  // all the same, since the answer comes from an error and not from a reading. Each row has to
  // expect failure for another reason too: the common records also fail in this folder, so the
  // status is RequiresIntervention, and a row with nothing but passed records would break the
  // status check in group_records.
  run_cases(ctx,
            {
                {"remote", OperationType::RemoteRemove, {{"name", "origin"}},
                 {record("Remote \"origin\" is no longer configured", false)}},
                {"upstream", OperationType::BranchUnsetUpstream, {{"branch", "main"}},
                 {record("Branch \"main\" no longer has a tracking branch", false)}},
                {"stash entry", OperationType::StashDrop, {{"stashOid", "abc"}},
                 {record("The selected stash entry is no longer in the live stash list", false)}},
                {"stash ref", OperationType::StashClear, {},
                 {record("No stash ref remains after clearing the stash list", false)}},
                {"worktree", OperationType::WorktreeRemove, {{"path", "/nowhere"}},
                 {record("Linked worktree \"/nowhere\" is no longer registered", false)}},
            });
}

TEST(StashPostconditions, EntriesAreWhereEachStashOperationLeavesThem) {
  GitRepo repo;
  repo.commit("base", "a.txt", "a\n");
  repo.write("a.txt", "one\n");
  repo.git({"stash", "-q"});
  // refs/stash names just the newest entry, so each id has to be read right after its own stash
  // and before the next one.
  const std::string kept = trimmed(repo.git({"rev-parse", "refs/stash"}));
  repo.write("a.txt", "two\n");
  repo.git({"stash", "-q"});
  const std::string dropped = trimmed(repo.git({"rev-parse", "refs/stash"}));
  // Without an argument this drops the newest entry. The list now holds only the first one, and
  // refs/stash is back on its id, while the id in dropped still has the form of a real entry but
  // is no longer listed.
  repo.git({"stash", "drop", "-q"});
  // The branch exists for both StashBranch rows, so their different verdicts come from the stash
  // entry alone.
  repo.git({"branch", "-q", "from-stash"});
  const std::string created = "A new stash entry exists after saving the working changes";
  const std::string popped = "The applied stash entry was dropped after Git accepted the changes";
  const std::string reusable = "The applied stash entry remains available for reuse";
  const std::string branched = "Branch \"from-stash\" exists and the applied stash entry was dropped";
  const std::string gone = "The selected stash entry is no longer in the live stash list";
  const git::GitContext ctx = context(repo);
  // The pop parameter turns the promise of StashApply round: without it the entry must still be
  // listed, with it the entry must be gone. A missing id is treated differently by type: a pop
  // without one passes, whereas a drop without one fails, because dropping a selected entry cannot
  // be shown when none was selected.
  run_cases(ctx, {
                     {"apply kept", OperationType::StashApply, {{"stashOid", kept}}, {record(reusable, true)}},
                     {"apply lost", OperationType::StashApply, {{"stashOid", dropped}},
                      {record(reusable, false)}},
                     {"pop dropped", OperationType::StashApply, {{"stashOid", dropped}, {"pop", "1"}},
                      {record(popped, true)}},
                     {"pop kept", OperationType::StashApply, {{"stashOid", kept}, {"pop", "1"}},
                      {record(popped, false)}},
                     {"apply without id", OperationType::StashApply, {{"pop", "true"}}, {record(popped, true)}},
                     {"branch", OperationType::StashBranch, {{"branch", "from-stash"}, {"stashOid", dropped}},
                      {record(branched, true)}},
                     {"branch kept entry", OperationType::StashBranch,
                      {{"branch", "from-stash"}, {"stashOid", kept}}, {record(branched, false)}},
                     {"drop", OperationType::StashDrop, {{"stashOid", dropped}}, {record(gone, true)}},
                     {"drop kept", OperationType::StashDrop, {{"stashOid", kept}}, {record(gone, false)}},
                     {"drop without id", OperationType::StashDrop, {}, {record(gone, false)}},
                     {"clear left a stash", OperationType::StashClear, {},
                      {record("No stash ref remains after clearing the stash list", false)}},
                 });
  // The refs/stash now in the repository is kept, and the check asks whether it differs from the
  // value before the operation. No earlier value and the id in dropped both differ, so an entry
  // was added; kept is equal, so nothing was saved.
  for (const auto& [before, holds] : std::vector<std::pair<std::optional<std::string>, bool>>{
           {std::nullopt, true}, {dropped, true}, {kept, false}}) {
    // The movement has no expected end value, since the id of a stash is not known before it is
    // made. Such a movement adds no record of its own, which is why one record is the whole list.
    EXPECT_EQ(group_records(ctx, OperationType::StashCreate, {}, {{"refs/stash", before, std::nullopt}}),
              std::vector<ValidationResult>{record(created, holds)});
  }
  // Clearing removes refs/stash itself. The StashClear row that failed above now passes, and
  // StashCreate fails because there is no entry at all.
  repo.git({"stash", "clear"});
  run_cases(ctx, {{"cleared", OperationType::StashClear, {},
                   {record("No stash ref remains after clearing the stash list", true)}},
                  {"nothing saved", OperationType::StashCreate, {}, {record(created, false)}}});
}

TEST(WorktreePostconditions, LinkedWorktreesAreRegisteredLockedOrGone) {
  GitRepo repo;
  repo.commit("base", "a.txt", "a\n");
  TempDir folders;
  const std::string linked = (folders / "linked").string();
  const std::string locked = (folders / "locked").string();
  const std::string removed = (folders / "removed").string();
  // This worktree gets a branch of its own and the others are detached, because Git refuses to
  // check out main a second time while the main worktree has it.
  repo.git({"worktree", "add", "-q", "-b", "feature", linked});
  repo.git({"worktree", "add", "-q", "--detach", locked});
  repo.git({"worktree", "lock", locked});
  repo.git({"worktree", "add", "-q", "--detach", removed});
  // Removing through Git deletes the folder together with its registration. Nothing prunable stays
  // behind, so the "pruned" row below can pass.
  repo.git({"worktree", "remove", removed});
  // With createBranch the branch must exist as well, so "other" fails although the worktree is
  // registered. Without it, registration is all that is checked: the detached worktree passes for
  // "main". The trailing slash does not stop the path from matching, but the text repeats it as
  // given. A lock check on a path that is not registered fails.
  run_cases(
      context(repo),
      {
          {"created with branch", OperationType::WorktreeCreate,
           {{"path", linked}, {"branch", "feature"}, {"createBranch", "1"}},
           {record("Linked worktree \"" + linked + "\" and branch \"feature\" were created", true)}},
          {"created without its branch", OperationType::WorktreeCreate,
           {{"path", linked}, {"branch", "other"}, {"createBranch", "1"}},
           {record("Linked worktree \"" + linked + "\" and branch \"other\" were created", false)}},
          {"registered, whatever its branch", OperationType::WorktreeCreate,
           {{"path", locked + "/"}, {"branch", "main"}},
           {record("Linked worktree \"" + locked + "/\" is registered for branch \"main\"", true)}},
          {"never created", OperationType::WorktreeCreate, {{"path", removed}, {"branch", "x"}},
           {record("Linked worktree \"" + removed + "\" is registered for branch \"x\"", false)}},
          {"removed", OperationType::WorktreeRemove, {{"path", removed}},
           {record("Linked worktree \"" + removed + "\" is no longer registered", true)}},
          {"still there", OperationType::WorktreeRemove, {{"path", linked}},
           {record("Linked worktree \"" + linked + "\" is no longer registered", false)}},
          {"locked", OperationType::WorktreeLock, {{"path", locked}},
           {record("Linked worktree \"" + locked + "\" is locked", true)}},
          {"not locked", OperationType::WorktreeLock, {{"path", linked}},
           {record("Linked worktree \"" + linked + "\" is locked", false)}},
          {"lock of no worktree", OperationType::WorktreeLock, {{"path", removed}},
           {record("Linked worktree \"" + removed + "\" is locked", false)}},
          {"unlocked", OperationType::WorktreeUnlock, {{"path", linked}},
           {record("Linked worktree \"" + linked + "\" is unlocked", true)}},
          {"pruned", OperationType::WorktreePrune, {},
           {record("Git worktree metadata is readable and has no remaining prunable entries", true)}},
      });
  // The unlock has to come first, as Git does not offer a locked worktree for pruning. Deleting
  // the folder behind Git's back then leaves a registration that points nowhere, which is the
  // prunable entry the next row needs.
  repo.git({"worktree", "unlock", locked});
  std::filesystem::remove_all(locked);
  run_cases(context(repo),
            {{"prunable left", OperationType::WorktreePrune, {},
              {record("Git worktree metadata is readable and has no remaining prunable entries",
                      false)}}});
}

TEST(SubmodulePostconditions, DeinitLeavesNoActiveCheckout) {
  // This repository is the source of both submodules and has to have a commit, as there would be
  // nothing to check out otherwise.
  GitRepo library;
  library.commit("lib", "lib.txt", "lib\n");
  GitRepo repo;
  repo.commit("base", "a.txt", "a\n");
  const std::string every =
      "Every configured submodule is de-initialized and no longer has an active worktree";
  const auto one = [](std::string path) {
    return "Submodule checkout \"" + path + "\" is de-initialized and no longer has an active worktree";
  };
  // With no submodules configured, "every one is de-initialized" would be true of an empty set,
  // but the check wants at least one entry to judge and fails. The blanks around the action show
  // that it is trimmed.
  run_cases(context(repo), {{"no submodules", OperationType::SubmoduleUpdate, {{"action", " deinit "}},
                             {record(every, false)}}});

  // Git by default refuses to clone a submodule from a local path. The setting is given with -c,
  // so it holds for this one command and is not written to any configuration.
  repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q",
            library.root().string(), "libs/one"});
  repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q",
            library.root().string(), "libs/two"});
  repo.git({"commit", "-q", "-m", "submodules"});
  // A de-initialized submodule stays in .gitmodules and in the index. It is therefore still
  // listed, which sets "libs/one" apart from "libs/none", a path that is not configured and must
  // fail.
  repo.git({"submodule", "deinit", "-q", "libs/one"});
  // A path limits the check to one submodule and is trimmed, in the text too. A path of nothing
  // but blanks counts as none, so all submodules are judged and libs/two, still active, fails the
  // record. Any action but deinit adds no record.
  run_cases(context(repo),
            {
                {"that one", OperationType::SubmoduleUpdate,
                 {{"action", "deinit"}, {"path", " libs/one "}}, {record(one("libs/one"), true)}},
                {"still active", OperationType::SubmoduleUpdate,
                 {{"action", "deinit"}, {"path", "libs/two"}}, {record(one("libs/two"), false)}},
                {"unknown path", OperationType::SubmoduleUpdate,
                 {{"action", "deinit"}, {"path", "libs/none"}}, {record(one("libs/none"), false)}},
                {"not every one", OperationType::SubmoduleUpdate,
                 {{"action", "deinit"}, {"path", "  "}}, {record(every, false)}},
                {"other action", OperationType::SubmoduleUpdate, {{"action", "update"}}, {}},
                {"no action", OperationType::SubmoduleUpdate, {}, {}},
            });
  repo.git({"submodule", "deinit", "-q", "--all"});
  run_cases(context(repo), {{"every one", OperationType::SubmoduleUpdate, {{"action", "deinit"}},
                             {record(every, true)}}});
}

TEST(SubmodulePostconditions, DeinitializedNeedsAListingThatWasRead) {
  // Only the two members set here vary between the entries; the others keep their defaults.
  const auto entry = [](std::string path, bool initialized) {
    git::SubmoduleInfo info;
    info.path = std::move(path);
    info.initialized = initialized;
    return info;
  };
  const std::vector<git::SubmoduleInfo> entries = {entry("a", false), entry("b", true)};
  // With true as the first argument the answer is false whatever the entries say. The next line
  // shows it best: entry "a" is not initialized, and the same path passes two lines further down
  // where the first argument is false.
  EXPECT_FALSE(checks::submodules_deinitialized(true, {}, std::nullopt));
  EXPECT_FALSE(checks::submodules_deinitialized(true, {entry("a", false)}, std::string("a")));
  EXPECT_TRUE(checks::submodules_deinitialized(false, entries, std::string("a")));
  EXPECT_FALSE(checks::submodules_deinitialized(false, entries, std::string("b")));
  // Without a path all entries count, so "b", which is initialized, spoils the result even though
  // "a" would pass. The last line is the empty listing, which again proves nothing.
  EXPECT_FALSE(checks::submodules_deinitialized(false, entries, std::nullopt));
  EXPECT_FALSE(checks::submodules_deinitialized(false, {}, std::nullopt));
}

class PushPostconditions : public ::testing::Test {
 protected:
  // The order of the steps gives each branch its own relation to the remote. The remote's main
  // stays at the first commit while the local one moves on, feature is level with the remote but
  // has no upstream, and unpushed exists only locally. HEAD ends on feature.
  PushPostconditions() {
    repo_.commit("base", "a.txt", "a\n");
    repo_.git({"remote", "add", "origin", origin_.root().string()});
    // The -u here gives main its upstream. The later push of feature leaves it out on purpose for
    // the rows: one branch with an upstream, one without.
    repo_.git({"push", "-q", "-u", "origin", "main"});
    repo_.git({"branch", "-q", "unpushed"});
    repo_.commit("local only", "a.txt", "b\n");
    repo_.git({"checkout", "-q", "-b", "feature"});
    repo_.git({"push", "-q", "origin", "feature"});
    // The tag is not pushed, and the tags row passes anyway: that record claims that the remote's
    // tags could be read, not that a given tag is there.
    repo_.git({"tag", "v1"});
  }

  GitRepo origin_{{"--bare"}};
  GitRepo repo_;
};

TEST_F(PushPostconditions, TheRemoteListsTheLocalTipAndTheUpstream) {
  // This builds passed records only; the rows that expect a failure spell the text out.
  const auto tip_of = [&](std::string branch) {
    return record("Remote \"origin\" branch \"" + branch + "\" points to the local tip", true);
  };
  // No ref means the current branch, and a blank remote means origin. The tip and the upstream are
  // judged apart: main is behind yet tracks origin/main. That second text says "current branch"
  // but is about the named ref, as HEAD is on feature, which tracks nothing. With pushTags the tag
  // record replaces both others, even if setUpstream is given. "unpushed" counts as deleted
  // although it exists locally, because the remote is what gets read.
  run_cases(
      context(repo_),
      {
          {"current branch", OperationType::Push, {}, {tip_of("feature")}},
          {"named branch behind", OperationType::ForcePush, {{"ref", " main "}, {"remote", " "}},
           {record("Remote \"origin\" branch \"main\" points to the local tip", false)}},
          {"never pushed", OperationType::Push, {{"ref", "unpushed"}},
           {record("Remote \"origin\" branch \"unpushed\" points to the local tip", false)}},
          {"upstream set", OperationType::Push, {{"ref", "main"}, {"setUpstream", "1"}},
           {record("Remote \"origin\" branch \"main\" points to the local tip", false),
            record("Current branch now tracks \"origin/main\"", true)}},
          {"no upstream", OperationType::Push, {{"setUpstream", "1"}},
           {tip_of("feature"), record("Current branch now tracks \"origin/feature\"", false)}},
          {"tags, and nothing else", OperationType::Push, {{"pushTags", "1"}, {"setUpstream", "1"}},
           {record("Remote \"origin\" accepted a tag namespace read after the push", true)}},
          {"unknown remote", OperationType::Push, {{"remote", "nowhere"}, {"pushTags", "yes"}},
           {record("Remote \"nowhere\" accepted a tag namespace read after the push", false)}},
          {"option-like remote", OperationType::Push, {{"remote", "--upload-pack=touch x"}},
           {record("Remote \"--upload-pack=touch x\" branch \"feature\" points to the local tip",
                   false)}},
          {"branch deleted", OperationType::RemoteBranchDelete, {{"branch", "unpushed"}},
           {record("Remote branch \"unpushed\" is absent from \"origin\"", true)}},
          {"branch remains", OperationType::RemoteBranchDelete, {{"branch", "feature"}},
           {record("Remote branch \"feature\" is absent from \"origin\"", false)}},
      });
  // The option-like remote name holds a command that would create this file. Its absence shows
  // that the name did not reach Git as an option.
  EXPECT_FALSE(std::filesystem::exists(repo_ / "x"));
}

TEST_F(PushPostconditions, NothingToVerifyFromADetachedHeadAndNoReadOfAnUnsafeRemote) {
  // HEAD stays on the same commit but names no branch, and the operation gives no ref, so there is
  // nothing to compare. Both records then use their own fallback texts and fail, where silence
  // could be taken for success.
  repo_.git({"checkout", "-q", "--detach"});
  run_cases(context(repo_),
            {{"detached", OperationType::Push, {{"setUpstream", "true"}},
              {record("A branch was available to verify after the push", false),
               record("Current branch has a verified upstream", false)}}});
  // A remote that cannot be read proves nothing about its branches.
  repo_.git({"remote", "add", "gone", (repo_ / "no-such-repository").string()});
  // Adding a remote does not contact it, so the missing folder shows up only when the check tries
  // to read the branches. The branch is indeed not there, but an unreadable remote must not count
  // as proof.
  run_cases(context(repo_),
            {{"unreachable remote", OperationType::RemoteBranchDelete,
              {{"branch", "unpushed"}, {"remote", "gone"}},
              {record("Remote branch \"unpushed\" is absent from \"gone\"", false)}}});
  // A remote whose configuration names a program is never contacted, so the check fails.
  repo_.git({"config", "remote.origin.uploadpack", "touch marker; git-upload-pack"});
  // The same row passes in the test above, where origin is read normally, so the failure here
  // comes from the configured program. That command ends in the real git-upload-pack: had it been
  // run, the read could have worked, the record would have passed and the marker file would exist.
  run_cases(context(repo_),
            {{"unsafe remote", OperationType::RemoteBranchDelete, {{"branch", "unpushed"}},
              {record("Remote branch \"unpushed\" is absent from \"origin\"", false)}}});
  EXPECT_FALSE(std::filesystem::exists(repo_ / "marker"));
}

TEST(LfsPostconditions, AGitLfsThatDoesNotAnswerIsNoSuccess) {
  GitRepo repo;
  repo.commit("base", "a.txt", "a\n");
  // The scripted reply makes the result independent of whether Git LFS is installed on the machine
  // that runs the test.
  const testing::ScriptedGit git({testing::answer({"lfs", "env"}, "", 1)});
  // Here the description tells what was found instead of what was promised, so a reader of the
  // record sees why the fetch could not be verified. It still carries a failed verdict.
  run_cases(testing::context_for(git, repo.root()),
            {{"unavailable", OperationType::LfsFetch, {},
              {record("Git LFS remains unavailable after the fetch operation", false)}}});
}

bool git_lfs_installed() {
  // Git exits with an error when it knows no lfs command, so the exit code is enough and the
  // output is not looked at.
  return vnt::testing::run_process({"git", "lfs", "version"}).exit_code == 0;
}

TEST(LfsPostconditions, CountsTheObjectsStillMissingLocally) {
  // The skip leaves the test body at once, so it has to stand before the first lfs command.
  if (!git_lfs_installed()) GTEST_SKIP() << "git lfs is not installed";
  GitRepo repo;
  // --local puts the filter settings into this repository's configuration and leaves the user's
  // own alone. The tracking rule must also be in place before the .bin files are added, or Git
  // would store them as ordinary blobs and no LFS objects would exist.
  repo.git({"lfs", "install", "--local"});
  repo.git({"lfs", "track", "*.bin"});
  repo.git({"add", ".gitattributes"});
  for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin"}) {
    // LFS stores objects by the hash of their content. The name in the text makes four different
    // contents; equal ones would share one object and break the count of four below.
    repo.write(name, std::string("content of ") + name);
    repo.git({"add", name});
  }
  repo.git({"commit", "-q", "-m", "objects"});
  const std::string present = "All requested Git LFS objects are stored locally (0 missing)";
  run_cases(context(repo), {{"all local", OperationType::LfsFetch, {}, {record(present, true)}}});

  // Three objects lost from the local store. The files are left as their pointers, as a clone
  // that skipped the download leaves them: with their real content, a racily clean index
  // entry would run the LFS clean filter again and store a removed object anew.
  for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin"})
    repo.write(name, repo.git({"show", std::string(":") + name}));
  // The objects lie in nested folders, so the walk is recursive and keeps regular files. The paths
  // are collected first and deleted afterwards, so that nothing is removed from a tree that is
  // still being walked.
  std::vector<std::filesystem::path> objects;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(repo / ".git/lfs/objects"))
    if (entry.is_regular_file()) objects.push_back(entry.path());
  // This must stop the test on a mismatch, since the next line indexes the first three entries.
  ASSERT_EQ(objects.size(), 4u);
  // The order of a directory walk is not specified, so which three objects go is open. The check
  // is judged by their number alone: four stored, three removed, "3 missing".
  for (std::size_t n = 0; n < 3; ++n) std::filesystem::remove(objects[n]);
  run_cases(context(repo),
            {{"missing", OperationType::LfsFetch, {},
              {record("All requested Git LFS objects are stored locally (3 missing)", false)}}});
}

}  // namespace
}  // namespace vnt::orchestrator::exec
