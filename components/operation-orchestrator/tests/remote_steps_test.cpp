#include <gmock/gmock.h>

#include "orchestrator_test_support.h"
#include "vantorel/testing/remote_daemon.h"

namespace vnt::orchestrator::commands {
namespace {

using testing::Args;
using testing::ProbeTest;
using vnt::testing::RemoteDaemon;

constexpr auto kSafe = CancellationBehavior::SafeBeforeStart;
constexpr auto kFixed = CancellationBehavior::NonCancellable;

struct Built {
  std::string label;
  Args argv;
  CancellationBehavior cancellation;
  friend bool operator==(const Built&, const Built&) = default;
};

void PrintTo(const Built& b, std::ostream* out) {
  *out << b.label << ' ' << ::testing::PrintToString(b.argv)
       << (b.cancellation == kFixed ? " non-cancellable" : "");
}

// A repository on main whose "origin" is a bare repository in the temporary folder.
class RemoteSteps : public ProbeTest {
 protected:
  void SetUp() override {
    repo_.commit("first", "a.txt", "1\n");
    repo_.git({"remote", "add", "origin", origin_.root().string()});
    repo_.git({"push", "-q", "origin", "main"});
  }
  Result<std::vector<CommandStep>> build(OperationType type, const ParameterMap& params) {
    return build_command_steps(ctx(), type, params);
  }
  std::string refusal(OperationType type, const ParameterMap& params) {
    auto steps = build(type, params);
    if (steps) return "(built)";
    return steps.error().code + " " + steps.error().what_happened;
  }

  testing::GitRepo origin_{{"--bare"}};
};

TEST_F(RemoteSteps, ArgumentListsLabelsAndCancellation) {
  const std::string basis(40, 'b');
  struct Case {
    std::string name;
    OperationType type;
    ParameterMap params;
    Built step;
  } cases[] = {
      {"plain fetch", OperationType::Fetch, {}, {"fetch", {"fetch", "--progress"}, kSafe}},
      {"fetch one remote, pruned",
       OperationType::Fetch,
       {{"remote", "origin"}, {"prune", "true"}},
       {"fetch", {"fetch", "--progress", "--prune", "origin"}, kSafe}},
      {"deepen with a plus and zeros",
       OperationType::Fetch,
       {{"deepen", "+003"}},
       {"fetch", {"fetch", "--progress", "--deepen=3"}, kSafe}},
      {"largest deepen",
       OperationType::Fetch,
       {{"deepen", "4294967295"}},
       {"fetch", {"fetch", "--progress", "--deepen=4294967295"}, kSafe}},
      {"unshallow ignores a bad deepen",
       OperationType::Fetch,
       {{"unshallow", "yes"}, {"deepen", "lots"}},
       {"fetch", {"fetch", "--progress", "--unshallow"}, kSafe}},
      {"pull default", OperationType::Pull, {}, {"pull", {"pull", "--no-rebase"}, kFixed}},
      {"pull merge", OperationType::Pull, {{"mode", " merge "}}, {"pull", {"pull", "--no-rebase"}, kFixed}},
      {"pull rebase", OperationType::Pull, {{"mode", "rebase"}}, {"pull", {"pull", "--rebase"}, kFixed}},
      {"pull ff-only", OperationType::Pull, {{"mode", "ff-only"}}, {"pull", {"pull", "--ff-only"}, kFixed}},
      {"push of the current branch to origin",
       OperationType::Push,
       {},
       {"push", {"push", "origin", "refs/heads/main:refs/heads/main"}, kFixed}},
      {"push with upstream",
       OperationType::Push,
       {{"ref", "topic"}, {"setUpstream", "true"}},
       {"push", {"push", "--set-upstream", "origin", "refs/heads/topic:refs/heads/topic"}, kFixed}},
      {"push with a lease flag",
       OperationType::Push,
       {{"forceWithLease", "1"}},
       {"push", {"push", "--force-with-lease", "origin", "refs/heads/main:refs/heads/main"}, kFixed}},
      {"force push with basis",
       OperationType::ForcePush,
       {{"leaseBasis", basis}, {"remote", "origin"}},
       {"push",
        {"push", "--force-with-lease=refs/heads/main:" + basis, "origin",
         "refs/heads/main:refs/heads/main"},
        kFixed}},
      {"tags", OperationType::Push, {{"pushTags", "true"}, {"ref", "ignored"}},
       {"push-tags", {"push", "origin", "--tags"}, kFixed}},
      {"remote add",
       OperationType::RemoteAdd,
       {{"name", "up"}, {"url", "https://example.com/r.git"}},
       {"remote-add", {"remote", "add", "up", "https://example.com/r.git"}, kSafe}},
      {"remote rename", OperationType::RemoteRename, {{"oldName", "origin"}, {"newName", "up"}},
       {"remote-rename", {"remote", "rename", "origin", "up"}, kSafe}},
      {"remote fetch URL",
       OperationType::RemoteSetUrl,
       {{"name", "origin"}, {"url", "git@example.com:r.git"}},
       {"remote-set-url", {"remote", "set-url", "origin", "git@example.com:r.git"}, kSafe}},
      {"remote push URL",
       OperationType::RemoteSetUrl,
       {{"name", "origin"}, {"url", "ssh://example.com/r.git"}, {"push", "true"}},
       {"remote-set-url", {"remote", "set-url", "--push", "origin", "ssh://example.com/r.git"}, kSafe}},
      {"remote remove", OperationType::RemoteRemove, {{"name", "origin"}},
       {"remote-remove", {"remote", "remove", "origin"}, kSafe}},
      {"remote prune", OperationType::RemotePrune, {{"name", "origin"}},
       {"remote-prune", {"remote", "prune", "origin"}, kFixed}},
      {"remote branch delete, origin by default", OperationType::RemoteBranchDelete,
       {{"branch", "old"}}, {"remote-branch-delete", {"push", "origin", "--delete", "old"}, kFixed}},
  };
  for (const Case& c : cases) {
    auto steps = build(c.type, c.params);
    ASSERT_OK(steps) << c.name;
    ASSERT_EQ(steps->size(), 1u) << c.name;
    const CommandStep& step = steps->front();
    EXPECT_EQ((Built{step.label, step.argv, step.cancellation}), c.step) << c.name;
    EXPECT_FALSE(step.stdin_bytes) << c.name;
  }
}

TEST_F(RemoteSteps, RefusalsInTheirOrder) {
  const std::string refused = "VNT-OPERATION-0002 ";
  struct Case {
    std::string name;
    OperationType type;
    ParameterMap params;
    std::string refusal;
  } cases[] = {
      {"deepen not digits", OperationType::Fetch, {{"deepen", "3x"}}, "deepen must be a commit count"},
      {"deepen negative", OperationType::Fetch, {{"deepen", "-1"}}, "deepen must be a commit count"},
      {"deepen too large", OperationType::Fetch, {{"deepen", "4294967296"}},
       "deepen must be a commit count"},
      {"deepen a lone plus", OperationType::Fetch, {{"deepen", "+"}}, "deepen must be a commit count"},
      {"deepen zero", OperationType::Fetch, {{"deepen", "000"}}, "deepen must be at least 1"},
      {"fetch remote checked", OperationType::Fetch, {{"remote", "-o"}, {"deepen", "x"}},
       "that remote name is not usable"},
      {"pull mode case matters", OperationType::Pull, {{"mode", "Rebase"}},
       "mode must be merge, rebase or ff-only"},
      {"pull mode unknown", OperationType::Pull, {{"mode", "squash"}},
       "mode must be merge, rebase or ff-only"},
      {"force push of tags, before setUpstream", OperationType::ForcePush,
       {{"pushTags", "true"}, {"setUpstream", "true"}},
       "force-with-lease applies to a branch; push tags separately without it"},
      {"lease flag on tags", OperationType::Push, {{"pushTags", "yes"}, {"forceWithLease", "true"}},
       "force-with-lease applies to a branch; push tags separately without it"},
      {"upstream on tags", OperationType::Push, {{"pushTags", "1"}, {"setUpstream", "true"}},
       "setUpstream applies to a branch; push tags separately"},
      {"push remote checked first", OperationType::Push, {{"remote", "a b"}, {"pushTags", "1"}},
       "that remote name is not usable"},
      {"push branch checked", OperationType::Push, {{"ref", "-f"}}, "branch name must not start with '-'"},
      {"remote add reads url before checks", OperationType::RemoteAdd, {{"name", "-x"}},
       "parameter \"url\" is required"},
      {"remote add URL with an option", OperationType::RemoteAdd,
       {{"name", "up"}, {"url", "--upload-pack=touch"}}, ""},
      {"remote add helper transport", OperationType::RemoteAdd, {{"name", "up"}, {"url", "ext::sh"}}, ""},
      {"set-url name checked first", OperationType::RemoteSetUrl,
       {{"name", "o..x"}, {"url", "ext::sh"}}, "that remote name is not usable"},
      {"rename new name", OperationType::RemoteRename, {{"oldName", "origin"}, {"newName", "a:b"}},
       "that remote name is not usable"},
      {"remove without name", OperationType::RemoteRemove, {}, "parameter \"name\" is required"},
      {"prune bad name", OperationType::RemotePrune, {{"name", "x/"}}, "that remote name is not usable"},
      {"remote branch delete needs a branch", OperationType::RemoteBranchDelete, {{"remote", "-x"}},
       "parameter \"branch\" is required"},
      {"remote branch delete checks the remote", OperationType::RemoteBranchDelete,
       {{"remote", "-x"}, {"branch", "-y"}}, "that remote name is not usable"},
  };
  for (const Case& c : cases) {
    const std::string got = refusal(c.type, c.params);
    if (c.refusal.empty())  // the URL check's own wording
      EXPECT_THAT(got, ::testing::StartsWith(refused)) << c.name;
    else
      EXPECT_EQ(got, refused + c.refusal) << c.name;
  }
}

TEST_F(RemoteSteps, APushOnADetachedHeadNeedsARef) {
  repo_.git({"checkout", "-q", "--detach"});
  EXPECT_EQ(refusal(OperationType::Push, {}),
            "VNT-OPERATION-0002 detached HEAD: parameter \"ref\" is required");
  EXPECT_EQ(refusal(OperationType::ForcePush, {{"setUpstream", "true"}}),
            "VNT-OPERATION-0002 detached HEAD: parameter \"ref\" is required");
  EXPECT_CALL_OK(build(OperationType::Push, {{"ref", "main"}}));
  // Deleting a remote branch never asks for the current branch.
  EXPECT_CALL_OK(build(OperationType::RemoteBranchDelete, {{"branch", "main"}}));
}

// The repository's own configuration names a program to run while contacting a remote: no
// arm that contacts one builds a step, and the server never sees a connection.
TEST(RemoteConfigurationGate, RefusesBeforeAnyContact) {
  vnt::testing::GitRepo source;
  source.commit("first", "a.txt", "1\n");
  RemoteDaemon daemon;
  vnt::testing::publish_bare(daemon, source, "src.git");

  vnt::testing::GitRepo repo;
  repo.commit("local", "b.txt", "2\n");
  repo.git({"remote", "add", "origin", daemon.url("src.git")});
  repo.git({"config", "--local", "core.sshCommand", "touch pwned"});
  const git::GitContext ctx{"git", repo.root(), false};

  const std::pair<OperationType, ParameterMap> contacting[] = {
      {OperationType::Fetch, {}},
      {OperationType::Fetch, {{"remote", "origin"}}},
      {OperationType::Pull, {}},
      {OperationType::Push, {}},
      {OperationType::ForcePush, {{"ref", "main"}}},
      {OperationType::Push, {{"pushTags", "true"}}},
      {OperationType::RemotePrune, {{"name", "origin"}}},
      {OperationType::RemoteBranchDelete, {{"branch", "main"}}},
  };
  for (const auto& [type, params] : contacting) {
    auto steps = build_command_steps(ctx, type, params);
    ASSERT_FALSE(steps) << type_variant_name(type);
    EXPECT_EQ(steps.error().code, "VNT-REMOTE-0413") << type_variant_name(type);
  }
  // Settings that make no connection are not gated.
  EXPECT_CALL_OK(build_command_steps(ctx, OperationType::RemoteRemove, {{"name", "origin"}}));
  EXPECT_EQ(daemon.connection_count(), 0);
  EXPECT_FALSE(std::filesystem::exists(repo / "pwned"));

  // The same fetch with the key gone is built and reaches the daemon: the gate, not a dead
  // server, kept it away above.
  repo.git({"config", "--local", "--unset", "core.sshCommand"});
  auto fetch = build_command_steps(ctx, OperationType::Fetch, {{"remote", "origin"}});
  ASSERT_OK(fetch);
  repo.git(fetch->front().argv);
  EXPECT_GT(daemon.connection_count(), 0);
}

}  // namespace
}  // namespace vnt::orchestrator::commands
