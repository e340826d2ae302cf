// What a collection must never do: write into the repository, start a program that the
// repository's own configuration names, or read a failed probe as a healthy answer.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "evidence_fixture.h"
#include "vantorel/process/process.h"
#include "vantorel/testing/scripted_git.h"

namespace vnt::repair_engine::evidence {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;

// The time is compared along with the bytes, so a rewrite that leaves the same content still
// counts as a write.
struct FileState {
  std::string bytes;
  fs::file_time_type modified;
  bool operator==(const FileState&) const = default;
};

// Keys are paths relative to the folder, which has no entry of its own. Folders below it are kept
// with their times because creating and removing a file inside one moves its time even when no
// file is left to see.
std::map<std::string, FileState> snapshot(const fs::path& folder) {
  std::map<std::string, FileState> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string rel = entry.path().lexically_relative(folder).string();
    if (entry.is_regular_file())
      files[rel] = {testing::read_file(entry.path()), fs::last_write_time(entry.path())};
    else
      files[rel] = {"<folder>", fs::last_write_time(entry.path())};
  }
  return files;
}

// A clean filter and a signature program that leave a marker when Git starts them: set in
// the repository's own configuration after the commits, with a tracked file changed at the
// same size (so status must filter it to compare) and a signed commit in refs/stash that
// `stash list` would verify under log.showSignature.
struct ArmedRepository {
  GitRepo repo;
  testing::TempDir markers;

  ArmedRepository() {
    // Nothing runs yet: the attribute names a filter that has no command until the configuration
    // below, so the commit leaves no marker.
    repo.write(".gitattributes", "*.txt filter=mark\n");
    repo.commit("one", "a.txt", "a\n");
    const std::string tree = repo.git({"rev-parse", "HEAD^{tree}"}).substr(0, 40);
    const std::string head = repo.head();
    // The commit is written by hand, so no signing program is needed. Continuation lines of the
    // gpgsig header start with a space, and the first truly empty line ends the headers. The
    // signature need not be valid, since gpg.sh only has to be started to leave its marker.
    const std::string signed_commit =
        "tree " + tree + "\nparent " + head +
        "\nauthor A U Thor <author@example.com> 1700000000 +0000"
        "\ncommitter C O Mitter <committer@example.com> 1700000000 +0000"
        "\ngpgsig -----BEGIN PGP SIGNATURE-----\n \n iQEzBAABCAAdFiEE\n -----END PGP SIGNATURE-----\n\nWIP on main\n";
    const std::string stash = repo.git({"hash-object", "-t", "commit", "-w", "--stdin"}, signed_commit).substr(0, 40);
    // stash list reads the reflog of refs/stash, so without --create-reflog the ref could exist
    // and the list still be empty.
    repo.git({"update-ref", "--create-reflog", "refs/stash", stash});

    const std::string filter = (markers / "filter").string();
    const std::string gpg = (markers / "gpg.sh").string();
    testing::write_file(gpg, "#!/bin/sh\n: > '" + (markers / "gpg").string() + "'\nexit 1\n");
    fs::permissions(gpg, fs::perms::owner_all);
    repo.git({"config", "filter.mark.clean", "sh -c ': > \"" + filter + "\"; cat'"});
    repo.git({"config", "gpg.program", gpg});
    repo.git({"config", "log.showSignature", "true"});
    repo.write("a.txt", "b\n");
  }
  bool marked() const { return fs::exists(markers / "filter") || fs::exists(markers / "gpg"); }
};

TEST(EvidenceSafety, CollectingWritesNothingAndStartsNoRepositoryProgram) {
  ArmedRepository armed;
  // Taken once the fixture has finished its own writes and compared after both collections, so a
  // change made by either one shows.
  const auto before = snapshot(armed.repo / ".git");
  const RepositoryEvidence quick = collect_in(armed.repo.root());
  const RepositoryEvidence deep = collect_in(armed.repo.root(), true);
  EXPECT_EQ(snapshot(armed.repo / ".git"), before);
  EXPECT_FALSE(armed.marked());
  EXPECT_EQ(quick.stash_count, 1u);
  EXPECT_EQ(deep.unstaged_paths, (std::vector<std::string>{"a.txt"}));

  // The same reads outside the collector do start them: the fixture is armed.
  armed.repo.git({"status"});
  // These runs come last: they create the markers that marked() looks for, and a plain status may
  // refresh the index that the snapshot covers.
  armed.repo.git({"stash", "list"});
  EXPECT_TRUE(fs::exists(armed.markers / "filter"));
  EXPECT_TRUE(fs::exists(armed.markers / "gpg"));
}

TEST(EvidenceSafety, AHungGitCostsOneLimitAndLeavesItsFieldUnread) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  repo.write("a.txt", "changed\n");
  testing::TempDir bin;
  const fs::path wrapper = bin / "git";
  // The loop looks at every argument because options can stand before the subcommand. exec puts
  // sleep in the shell's own process, so ending that process leaves no sleep behind; other
  // commands go on to the real Git.
  testing::write_file(wrapper,
                      "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = status ] && exec sleep 60; done\n"
                      "exec /usr/bin/git \"$@\"\n");
  fs::permissions(wrapper, fs::perms::owner_all);
  const RepositoryEvidence e = collect(git::GitContext{wrapper, repo.root(), false}, false, quiet_options());
  EXPECT_EQ(e.status_problem, "status timed out");
  // a.txt was changed, so an empty list here comes from the status that never answered and not
  // from an unchanged tree.
  EXPECT_TRUE(e.unstaged_paths.empty());
  EXPECT_EQ(e.stash_count, 0u);
  EXPECT_FALSE(e.was_read(Probe::Status));
  EXPECT_FALSE(e.index.status_error);
  // Everything else was read.
  EXPECT_EQ(e.unread, (std::vector<Probe>{Probe::Status}));
  EXPECT_EQ(e.commit_count, 1u);
}

// A repository in which every probe has something to read: an upstream, a stash, a
// detached commit and a commit count.
struct EveryProbeRepository {
  GitRepo repo;
  std::string first;
  std::string detached;

  EveryProbeRepository() {
    first = repo.commit("one", "a.txt", "a\n");
    repo.git({"remote", "add", "origin", "https://example.invalid/app.git"});
    // The tracking ref is written directly, so nothing has to be fetched from the remote, and it
    // must exist before the branch can take it as its upstream.
    repo.git({"update-ref", "refs/remotes/origin/main", first});
    repo.git({"branch", "-q", "--set-upstream-to=origin/main", "main"});
    repo.write("s.txt", "s\n");
    // s.txt gives the stash something to save; with an unchanged tree Git would create no stash.
    repo.git({"stash", "-q", "--include-untracked"});
    repo.git({"checkout", "-q", "--detach"});
    // Made on a detached HEAD, this commit is on no branch, tag or remote ref, while the first one
    // stays on main; the list of detached commits therefore holds one.
    detached = repo.commit("two", "b.txt", "b\n");
    repo.git({"config", "core.untrackedCache", "false"});
  }
};

TEST(EvidenceSafety, EveryProbeOfTheFixtureReadsWhenNothingFails) {
  EveryProbeRepository fixture;
  const RepositoryEvidence whole = collect(context_for(fixture.repo.root()), true, quiet_options());
  // The message is evaluated only when the assertion fails, so front() is not called on an empty
  // list.
  ASSERT_TRUE(whole.unread.empty()) << probe_text(whole.unread.front());
  ASSERT_EQ(whole.upstreams.size(), 1u);
  EXPECT_TRUE(whole.upstreams[0].upstream_exists);
  EXPECT_EQ(whole.detached_commits.size(), 1u);
  EXPECT_EQ(whole.stash_count, 1u);
  EXPECT_GT(whole.commit_count, 0u);
}

using Check = std::function<bool(const RepositoryEvidence&)>;
// args has to match the collector's command argument for argument, because both the cut and the
// later search through the calls go by it. at_default tells whether the fields of the probe still
// say nothing.
struct CutRead {
  Probe probe;
  std::vector<std::string> args;
  Check at_default;
};

std::vector<CutRead> cut_reads(const EveryProbeRepository& fixture) {
  const std::string first = fixture.first;
  auto ref_named = [](const RepositoryEvidence& e, std::string_view name) {
    return *std::find_if(e.refs.begin(), e.refs.end(), [&](const RefEvidence& r) { return r.name == name; });
  };
  // Upstreams appears three times because three commands feed it, and losing any one of them
  // empties the list. The Head case also expects no detached commits, although Head alone is then
  // reported as unread.
  return {
      {Probe::Version, {"--version"}, [](const auto& e) { return e.git_version == "unknown"; }},
      {Probe::Layout, {"rev-parse", "--git-common-dir"},
       [](const auto& e) { return e.layout == "worktree-link"; }},
      {Probe::ObjectFormat, {"config", "--get", "extensions.objectformat"},
       [](const auto& e) { return e.object_format == "sha1"; }},
      {Probe::Head, {"rev-parse", "--verify", "--quiet", "HEAD"},
       [](const auto& e) { return !e.head_oid && !e.head_problem && e.detached_commits.empty(); }},
      {Probe::Promisor, {"config", "--get", "remote.origin.promisor"},
       [](const auto& e) { return !e.promisor_remote; }},
      {Probe::UnmergedCount, {"ls-files", "--unmerged", "-z"},
       [](const auto& e) { return e.index.unmerged_count == 0; }},
      {Probe::WorktreeList, {"worktree", "list", "--porcelain", "-z"},
       [](const auto& e) { return e.worktrees.empty(); }},
      {Probe::Remotes, {"remote", "-v"}, [](const auto& e) { return e.remotes.empty(); }},
      {Probe::Upstreams, {"config", "--get-regexp", "^branch\\..*\\.(remote|merge)$"},
       [](const auto& e) { return e.upstreams.empty(); }},
      {Probe::Upstreams, {"for-each-ref", "--format=%(refname)%00%(upstream)", "refs/heads"},
       [](const auto& e) { return e.upstreams.empty(); }},
      {Probe::Upstreams, {"rev-parse", "--verify", "--quiet", "--end-of-options", "refs/remotes/origin/main"},
       [](const auto& e) { return e.upstreams.empty(); }},
      {Probe::Shallow, {"rev-parse", "--is-shallow-repository"}, [](const auto& e) { return !e.shallow; }},
      {Probe::PartialClone, {"config", "--get", "extensions.partialClone"},
       [](const auto& e) { return !e.partial_clone; }},
      {Probe::Lfs, {"lfs", "version"}, [](const auto& e) { return !e.lfs_available; }},
      {Probe::Status, {"status", "--porcelain=v2", "--untracked-files=all", "-z"},
       [](const auto& e) {
         // Going over the output cap gives the same status text as running past the time limit,
         // and index.status_error stays unset in both.
         return e.status_problem == "status timed out" && e.stash_count == 0 && !e.index.status_error;
       }},
      {Probe::Stash, {"stash", "list", "--format=%H"}, [](const auto& e) { return e.stash_count == 0; }},
      {Probe::DetachedCommits,
       {"log", "--no-textconv", "--no-ext-diff", "--format=%H%x1f%s", "-n", "5", fixture.detached, "--not",
        "--branches", "--tags", "--remotes"},
       [](const auto& e) { return e.detached_commits.empty(); }},
      {Probe::UntrackedCache, {"config", "--get", "core.untrackedCache"},
       [](const auto& e) { return !e.untracked_cache; }},
      {Probe::ObjectLookup, {"cat-file", "-t", first},
       [ref_named](const auto& e) {
         // main itself stays listed, since only the lookup of its object is cut.
         const RefEvidence main = ref_named(e, "refs/heads/main");
         return !main.object_present && !main.object_type;
       }},
      {Probe::Fsck, {"fsck", "--connectivity-only"}, [](const auto& e) { return e.notes.empty(); }},
      {Probe::CommitCount, {"rev-list", "--count", "--all"}, [](const auto& e) { return e.commit_count == 0; }},
  };
}
// A constant, because the test instances are generated without a fixture from which the list could
// be built. It has to change together with cut_reads.
constexpr std::size_t kCutReads = 21;

// Each read of a collection (fsck's of a deep one) cut at Git's output cap, one read per
// case: its probe is the only one unread, and its field keeps the default that says
// nothing, never an answer Git did not give such as "the upstream is gone", "the object is
// missing" or "no stash".
class EachReadThatFails : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EachReadThatFails, LeavesOnlyItsOwnProbeUnread) {
  EveryProbeRepository fixture;
  const std::vector<CutRead> reads = cut_reads(fixture);
  // Guards the index on the next line, and also fails when a read was added without raising the
  // constant, which would leave that read untested.
  ASSERT_EQ(reads.size(), kCutReads);
  const CutRead& c = reads[GetParam()];
  testing::ScriptedAnswer cut;
  cut.args = c.args;
  cut.stdout_zero_bytes = git::kOutputCap + 1;
  const testing::ScriptedGit scripted({cut});
  git::GitContext ctx = context_for(fixture.repo.root());
  ctx.git_executable = scripted.program();
  const RepositoryEvidence e = collect(ctx, c.probe == Probe::Fsck, quiet_options());
  const std::string name = std::string(probe_text(c.probe)) + " " + c.args.front();
  EXPECT_EQ(e.unread, std::vector<Probe>{c.probe}) << name;
  EXPECT_TRUE(c.at_default(e)) << name;
  const auto calls = scripted.calls();
  // A changed command line would miss the script, so nothing would be cut; this tells that case
  // from a probe that hides its failure.
  EXPECT_NE(std::find(calls.begin(), calls.end(), c.args), calls.end()) << name << " never ran";
}

INSTANTIATE_TEST_SUITE_P(EvidenceSafety, EachReadThatFails, ::testing::Range<std::size_t>(0, kCutReads));

}  // namespace
}  // namespace vnt::repair_engine::evidence
