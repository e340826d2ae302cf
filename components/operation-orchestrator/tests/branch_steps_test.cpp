/*
 * Checks how operation parameters are turned into git argument lists, and which parameters are
 * refused. The tests go through build, which returns either steps or an error: the first table
 * compares labels and arguments, the second the exact refusal text. Building a step does not carry
 * it out, so the last two tests run the built lists with the real git and look at the resulting
 * refs and objects. SetUp makes the same small repository before each test, so a test may change
 * it freely.
 */
#include <gmock/gmock.h>

#include "orchestrator_test_support.h"
#include "vantorel/testing/scoped_env.h"

namespace vnt::orchestrator::commands {
namespace {

using ::testing::IsEmpty;
using testing::Args;
using testing::ProbeTest;

// (label, argv) of every step.
using Listed = std::vector<std::pair<std::string, Args>>;

// Reduces steps to what the tables compare and, along the way, expects each one to have
// SafeBeforeStart cancellation and no standard input. A failed expectation names the step and does
// not stop the test, so the returned list is still complete.
Listed listed(const std::vector<CommandStep>& steps) {
  Listed out;
  for (const CommandStep& step : steps) {
    EXPECT_EQ(step.cancellation, CancellationBehavior::SafeBeforeStart) << step.label;
    EXPECT_FALSE(step.stdin_bytes) << step.label;
    out.emplace_back(step.label, step.argv);
  }
  return out;
}

// A main branch with two commits, a "topic" branch, a bare "origin" holding main, and a
// remote-tracking "origin/main".
class BranchSteps : public ProbeTest {
 protected:
  // The order matters: topic is left at the first commit, so switching to it changes a.txt, and
  // origin must hold main before the fetch can bring origin/main, which the upstream and remote
  // checkout cases name.
  void SetUp() override {
    first_ = repo_.commit("first", "a.txt", "1\n");
    head_ = repo_.commit("second", "a.txt", "2\n");
    repo_.git({"branch", "topic", first_});
    repo_.git({"remote", "add", "origin", origin_.root().string()});
    repo_.git({"push", "-q", "origin", "main"});
    repo_.git({"fetch", "-q", "origin"});
  }
  Result<std::vector<CommandStep>> build(OperationType type, const ParameterMap& params) {
    return build_command_steps(ctx(), type, params);
  }

  testing::GitRepo origin_{{"--bare"}};
  std::string first_, head_;
};

TEST_F(BranchSteps, ArgumentListsOfEveryArm) {
  // Several rows pin a choice the builder makes. " topic " is trimmed; stash accepts "true", "1"
  // and "yes" but not "no", and turns one checkout into push, checkout and pop; the stash message
  // says "current branch" when fromBranch is absent. A remote checkout creates feature with
  // --track, but topic already exists, so it is simply checked out and origin/main does not appear
  // in the arguments. In the last row sign wins over annotated "no" and gives -s.
  struct Case {
    std::string name;
    OperationType type;
    ParameterMap params;
    Listed steps;
  } cases[] = {
      {"checkout", OperationType::Checkout, {{"ref", " topic "}}, {{"checkout", {"checkout", "topic"}}}},
      {"switch with stash, no origin branch",
       OperationType::SwitchBranch,
       {{"ref", "topic"}, {"stash", "true"}},
       {{"stash-create",
         {"stash", "push", "--include-untracked", "-m",
          "WIP on current branch before switching to topic"}},
        {"checkout", {"checkout", "topic"}},
        {"stash-apply", {"stash", "pop"}}}},
      {"switch with stash from main",
       OperationType::SwitchBranch,
       {{"ref", "topic"}, {"stash", "1"}, {"fromBranch", "main"}},
       {{"stash-create",
         {"stash", "push", "--include-untracked", "-m", "WIP on main before switching to topic"}},
        {"checkout", {"checkout", "topic"}},
        {"stash-apply", {"stash", "pop"}}}},
      {"switch without stash ignores the origin branch",
       OperationType::SwitchBranch,
       {{"ref", "topic"}, {"stash", "no"}, {"fromBranch", "main"}},
       {{"checkout", {"checkout", "topic"}}}},
      {"remote checkout creating the branch",
       OperationType::BranchCheckoutRemote,
       {{"remoteRef", "origin/main"}, {"localBranch", "feature"}},
       {{"branch-checkout-remote", {"checkout", "-b", "feature", "--track", "origin/main"}}}},
      {"remote checkout of an existing branch, with stash",
       OperationType::BranchCheckoutRemote,
       {{"remoteRef", "origin/main"}, {"localBranch", "topic"}, {"stash", "yes"}},
       {{"stash-create",
         {"stash", "push", "--include-untracked", "-m",
          "WIP on current branch before checking out topic"}},
        {"checkout", {"checkout", "topic"}},
        {"stash-apply", {"stash", "pop"}}}},
      {"branch create at HEAD", OperationType::BranchCreate, {{"name", "new"}},
       {{"branch-create", {"branch", "new"}}}},
      {"branch create and switch",
       OperationType::BranchCreate,
       {{"name", "new"}, {"startPoint", first_}, {"switch", "true"}},
       {{"branch-create", {"branch", "new", first_}}, {"checkout", {"checkout", "new"}}}},
      {"branch delete", OperationType::BranchDelete, {{"name", "topic"}},
       {{"branch-delete", {"branch", "-d", "topic"}}}},
      {"branch delete forced", OperationType::BranchDelete, {{"name", "topic"}, {"force", "yes"}},
       {{"branch-delete", {"branch", "-D", "topic"}}}},
      {"branch rename", OperationType::BranchRename, {{"oldName", "topic"}, {"newName", "t2"}},
       {{"branch-rename", {"branch", "-m", "topic", "t2"}}}},
      {"set upstream",
       OperationType::BranchSetUpstream,
       {{"branch", "topic"}, {"remote", "origin"}, {"upstreamBranch", "main"}},
       {{"branch-set-upstream", {"branch", "--set-upstream-to=origin/main", "topic"}}}},
      {"unset upstream", OperationType::BranchUnsetUpstream, {{"branch", "topic"}},
       {{"branch-unset-upstream", {"branch", "--unset-upstream", "topic"}}}},
      {"lost work", OperationType::LostWorkRecover, {{"candidateOid", first_}, {"branchName", "found"}},
       {{"lost-work-recover", {"branch", "found", first_}}}},
      {"lightweight tag", OperationType::TagCreate, {{"name", "v1"}},
       {{"tag-create", {"tag", "v1"}}}},
      {"a message makes the tag annotated",
       OperationType::TagCreate,
       {{"name", "v1"}, {"message", "release"}, {"target", first_}},
       {{"tag-create", {"tag", "-a", "-m", "release", "v1", first_}}}},
      {"signed tag",
       OperationType::TagCreate,
       {{"name", "v1"}, {"message", "release"}, {"sign", "true"}, {"annotated", "no"}},
       {{"tag-create", {"tag", "-s", "-m", "release", "v1"}}}},
  };
  for (const Case& c : cases) {
    auto steps = build(c.type, c.params);
    ASSERT_OK(steps) << c.name;
    EXPECT_EQ(listed(*steps), c.steps) << c.name;
  }
}

TEST_F(BranchSteps, RefusalsInReadingAndCheckingOrder) {
  // The blob id names a real object that is not a commit, so it separates "exists" from "resolves
  // to a commit".
  const std::string blob = testing::trimmed(repo_.git({"rev-parse", "HEAD:a.txt"}));
  // Forty hex digits have the form of a commit id, unlike "xyz1", but name no object here, so the
  // refusal comes from looking the id up.
  const std::string missing(40, 'd');
  // Where a row holds two faults, the text shows which check came first. A remoteRef of "nope"
  // without a localBranch is refused for the missing parameter, so required values are read before
  // any is checked; with localBranch "-x" added, remoteRef is refused first. In the same way an
  // oldName of "-x" alone reports the missing newName, not the dash.
  struct Case {
    std::string name;
    OperationType type;
    ParameterMap params;
    std::string refusal;
  } cases[] = {
      {"checkout without ref", OperationType::Checkout, {{"ref", "  "}},
       "parameter \"ref\" is required"},
      {"checkout of an option", OperationType::Checkout, {{"ref", "--orphan"}},
       "reference must not start with '-'"},
      {"checkout of nothing", OperationType::Checkout, {{"ref", "nope"}},
       "\"nope\" does not resolve to a commit"},
      {"switch to a blob", OperationType::SwitchBranch, {{"ref", blob}, {"stash", "true"}},
       "\"" + blob + "\" does not resolve to a commit"},
      {"remote checkout reads remoteRef first", OperationType::BranchCheckoutRemote, {},
       "parameter \"remoteRef\" is required"},
      {"then localBranch", OperationType::BranchCheckoutRemote, {{"remoteRef", "nope"}},
       "parameter \"localBranch\" is required"},
      {"remoteRef is checked before localBranch",
       OperationType::BranchCheckoutRemote,
       {{"remoteRef", "nope"}, {"localBranch", "-x"}},
       "\"nope\" does not resolve to a commit"},
      {"a local name Git refuses",
       OperationType::BranchCheckoutRemote,
       {{"remoteRef", "origin/main"}, {"localBranch", "a..b"}},
       "\"a..b\" is not a valid branch name"},
      {"branch name as option", OperationType::BranchCreate, {{"name", "-f"}},
       "branch name must not start with '-'"},
      {"start point missing", OperationType::BranchCreate, {{"name", "n"}, {"startPoint", "nope"}},
       "\"nope\" does not resolve to a commit"},
      {"delete of a name Git refuses", OperationType::BranchDelete, {{"name", "x~1"}},
       "\"x~1\" is not a valid branch name"},
      {"rename reads both names first", OperationType::BranchRename, {{"oldName", "-x"}},
       "parameter \"newName\" is required"},
      {"rename checks the new name", OperationType::BranchRename,
       {{"oldName", "topic"}, {"newName", "bad name"}}, "\"bad name\" is not a valid branch name"},
      {"upstream reads all three first",
       OperationType::BranchSetUpstream,
       {{"branch", "-x"}, {"remote", "origin"}},
       "parameter \"upstreamBranch\" is required"},
      {"unusable remote",
       OperationType::BranchSetUpstream,
       {{"branch", "topic"}, {"remote", "or:igin"}, {"upstreamBranch", "main"}},
       "that remote name is not usable"},
      {"unset of an option", OperationType::BranchUnsetUpstream, {{"branch", "--all"}},
       "branch name must not start with '-'"},
      {"candidate not an id", OperationType::LostWorkRecover,
       {{"candidateOid", "xyz1"}, {"branchName", "b"}}, "\"xyz1\" is not a commit id"},
      {"candidate gone", OperationType::LostWorkRecover,
       {{"candidateOid", missing}, {"branchName", "b"}},
       "lost-work candidate no longer resolves to a commit"},
      {"candidate is a blob", OperationType::LostWorkRecover,
       {{"candidateOid", blob}, {"branchName", "b"}},
       "lost-work candidate no longer resolves to a commit"},
      {"tag name Git refuses", OperationType::TagCreate, {{"name", "a..b"}},
       "\"a..b\" is not a valid tag name"},
      {"signed tag without message", OperationType::TagCreate, {{"name", "v1"}, {"sign", "true"}},
       "annotated and signed tags need a non-empty message"},
      {"annotated tag with blank message", OperationType::TagCreate,
       {{"name", "v1"}, {"annotated", "1"}, {"message", " "}},
       "annotated and signed tags need a non-empty message"},
      {"tag target missing", OperationType::TagCreate, {{"name", "v1"}, {"target", "nope"}},
       "\"nope\" does not resolve to a commit"},
  };
  for (const Case& c : cases) {
    auto steps = build(c.type, c.params);
    ASSERT_FALSE(steps) << c.name;
    // The code is the same for every row, so only the text below tells the refusals apart.
    EXPECT_EQ(steps.error().code, "VNT-OPERATION-0002") << c.name;
    EXPECT_EQ(steps.error().what_happened, c.refusal) << c.name;
  }
}

TEST_F(BranchSteps, OptionLikeNamesNeverReachGit) {
  // Forgets the calls recorded so far, so that the check at the end covers only what the builds
  // below ask of git.
  git_.clear_calls();
  // Git could read a leading dash as an option, so these names are refused before git is asked
  // anything, even to resolve them. TagDelete has an ordinary name and is refused too; as no call
  // is made, that cannot come from looking the tag up.
  for (auto [type, params] :
       {std::pair{OperationType::TagCreate, ParameterMap{{"name", "-d"}}},
        std::pair{OperationType::Checkout, ParameterMap{{"ref", "-b"}}},
        std::pair{OperationType::BranchCreate, ParameterMap{{"name", "--force"}}},
        std::pair{OperationType::TagDelete, ParameterMap{{"name", "v1"}}}}) {
    EXPECT_FALSE(build(type, params));
  }
  EXPECT_THAT(calls(), IsEmpty());
}

TEST_F(BranchSteps, TheBuiltStepsRunInTheRepository) {
  // Run what the arms build with the real git: the lists are ones Git accepts as meant.
  auto run_all = [&](OperationType type, const ParameterMap& params) {
    auto steps = build(type, params);
    ASSERT_OK(steps);
    // Steps run in list order, which the stash case depends on: the checkout must fall between the
    // push and the pop.
    for (const CommandStep& step : *steps) repo_.git(step.argv);
  };
  // Gives the stash something to hold. With nothing to save, git stash push makes no entry and the
  // later pop would find none. As the file is untracked, it is saved only because of
  // --include-untracked.
  repo_.write("untracked.txt", "u\n");
  run_all(OperationType::SwitchBranch, {{"ref", "topic"}, {"stash", "true"}});
  EXPECT_EQ(testing::trimmed(repo_.git({"symbolic-ref", "--short", "HEAD"})), "topic");
  // The stash push took the file out of the working tree, so finding it here means the pop brought
  // it back.
  EXPECT_TRUE(std::filesystem::exists(repo_ / "untracked.txt"));
  run_all(OperationType::BranchCheckoutRemote, {{"remoteRef", "origin/main"}, {"localBranch", "f"}});
  EXPECT_EQ(testing::trimmed(repo_.git({"rev-parse", "--abbrev-ref", "f@{upstream}"})),
            "origin/main");
  run_all(OperationType::TagCreate, {{"name", "v1"}, {"message", "m"}});
  // An annotated tag is an object of its own, so its type is "tag"; a lightweight one would answer
  // "commit".
  EXPECT_EQ(testing::trimmed(repo_.git({"cat-file", "-t", "v1"})), "tag");
}

TEST_F(BranchSteps, ASignedTagStepSignsWithTheConfiguredKey) {
  // A throw-away SSH key under the test's own HOME; Git signs with it through ssh-keygen.
  testing::TempDir home;
  // Declared after home so that it is destroyed first, while the directory it was given still
  // exists.
  vnt::testing::ScopedHome scoped_home(home.path());
  const auto key = home.path() / "signing";
  auto keygen = vnt::testing::run_process(
      {"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "test", "-f", key.string()});
  ASSERT_EQ(keygen.exit_code, 0) << keygen.err;
  // Git takes the signing key for an OpenPGP one unless the format is set to ssh.
  repo_.git({"config", "gpg.format", "ssh"});
  repo_.git({"config", "user.signingKey", key.string() + ".pub"});

  auto steps = build(OperationType::TagCreate, {{"name", "v2"}, {"message", "m"}, {"sign", "1"}});
  ASSERT_OK(steps);
  // A tag needs a single step, as the table of argument lists shows, so the first one is the whole
  // operation.
  repo_.git(steps->front().argv);
  // cat-file prints the raw tag object, in which Git stores the signature after the message.
  EXPECT_THAT(repo_.git({"cat-file", "tag", "v2"}), ::testing::HasSubstr("-----BEGIN SSH SIGNATURE-----"));
}

}  // namespace
}  // namespace vnt::orchestrator::commands
