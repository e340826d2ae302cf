// The detectors over hand-built evidence: each detector's finding, the detection order, the
// grouping and the verdict.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "vantorel/repair-engine/detectors.h"
#include "vantorel/repair-engine/recipes.h"

namespace vnt::repair_engine::detectors {
namespace {

using evidence::RepositoryEvidence;
using C = FindingCategory;
using R = RecoverySource;
using S = Severity;

constexpr std::string_view kClosingNote = "nothing is declared unrecoverable without verification";

// A sound repository: a readable index, a process listing that shows no git.
RepositoryEvidence sound() {
  RepositoryEvidence e;
  e.git_version = "2.45.1";
  e.index.present = true;
  e.index.version = 2;
  e.index.signature_ok = true;
  e.index.checksum_ok = true;
  e.process_listing_taken = true;
  return e;
}

struct Scan {
  RepositoryEvidence evidence = sound();
  DetectionContext ctx;
  HealthVerdict run() {
    ctx.repository_id = "repo-1";
    ctx.scan_id = "scn-1";
    ctx.evidence = &evidence;
    return detect(ctx);
  }
};

std::vector<DoctorFinding> findings_of(const HealthVerdict& v) {
  std::vector<DoctorFinding> out;
  for (const FindingGroup& g : v.groups) out.insert(out.end(), g.findings.begin(), g.findings.end());
  return out;
}

std::vector<DoctorFinding> detected(const std::function<void(Scan&)>& setup) {
  Scan scan;
  setup(scan);
  return findings_of(scan.run());
}

struct Expected {
  std::string title;
  std::string summary;
  C category;
  S severity;
  Confidence confidence;
  std::vector<EvidenceItem> evidence;
  std::vector<std::string> recipes;
  std::vector<RecoverySourceInfo> sources;  // before the closing entry
  std::vector<std::string> at_risk = {};
};

EvidenceItem ev(std::string id, std::string label, std::string value) { return {id, label, value, true}; }
RecoverySourceInfo src(R source, bool available, std::optional<std::string> note = std::nullopt) {
  return {source, available, std::move(note)};
}

struct Case {
  std::string name;
  std::function<void(Scan&)> setup;
  Expected expected;
  std::size_t total = 1;  // findings of the scan; the one checked is the first
};

TEST(Detectors, EachDetectorGivesItsFindingWithItsTexts) {
  const std::string oid = "0123456789abcdef0123456789abcdef01234567";
  const std::vector<Case> cases = {
      {"corrupt index with a status error",
       [](Scan& s) {
         s.evidence.index.checksum_ok = false;
         s.evidence.index.entry_count = 3;
         s.evidence.index.status_error = "error: bad signature 0x00000000\nfatal: index file corrupt";
         for (int i = 0; i < 12; ++i) s.evidence.staged_paths.push_back("p" + std::to_string(i));
       },
       {"The index is corrupt",
        "The git index fails its signature/checksum verification or is truncated. Plain git commands refuse to run.",
        C::Index, S::Critical, Confidence::Confirmed,
        {ev("idx-version", "Index version", "2"), ev("idx-entries", "Entries parsed", "3"),
         ev("idx-error", "git status error", "error: bad signature 0x00000000\nfatal: index file corrupt")},
        {"repair-index-rebuild"},
        {src(R::LocalData, true, "staged intent is readable from the corrupt file"), src(R::Capsule, false)},
        {"staged changes (intent recoverable from the corrupt file)", "p0", "p1", "p2", "p3", "p4", "p5", "p6",
         "p7", "p8", "p9"}}},
      {"truncated index without a version",
       [](Scan& s) {
         s.evidence.index.incomplete = true;
         s.evidence.index.version.reset();
         s.ctx.capsule_count = 1;
       },
       {"The index is corrupt",
        "The git index fails its signature/checksum verification or is truncated. Plain git commands refuse to run.",
        C::Index, S::Critical, Confidence::Confirmed,
        {ev("idx-version", "Index version", "?"), ev("idx-entries", "Entries parsed", "0")},
        {"repair-index-rebuild"},
        {src(R::LocalData, true, "staged intent is readable from the corrupt file"), src(R::Capsule, true)},
        {"staged changes (intent recoverable from the corrupt file)"}}},
      {"status refused by Git's ownership check",
       [](Scan& s) {
         s.evidence.index.status_error = "fatal: detected dubious ownership in repository at '/r'";
       },
       {"Git refuses to read this repository",
        "git status failed: fatal: detected dubious ownership in repository at '/r'", C::FilesystemEnvironment,
        S::Error, Confidence::Confirmed,
        {ev("idx-error", "git status error", "fatal: detected dubious ownership in repository at '/r'")},
        {},
        {src(R::AdvancedManual, true, "fix the cause Git names, then rescan")}}},
      {"unmerged entries while only a cherry-pick runs",
       [](Scan& s) {
         s.evidence.index.unmerged_count = 2;
         s.evidence.operation_markers = {"CHERRY_PICK_HEAD"};
       },
       {"Unmerged index entries with no operation in progress",
        "2 index entries are in conflict stages but no merge/rebase state exists.", C::Index, S::Warning,
        Confidence::High, {ev("idx-unmerged", "Unmerged entries", "2")}, {}, {src(R::AdvancedManual, true)}},
       2},
      {"HEAD missing",
       [](Scan& s) { s.evidence.head_problem = "HEAD file is missing"; },
       {"HEAD is missing or unresolvable", "HEAD file is missing", C::HeadRefs, S::Critical,
        Confidence::Confirmed, {ev("head", "HEAD content", "(missing)")}, {},
        {src(R::LocalData, true, "reflog records the last valid HEAD"), src(R::Capsule, false)}}},
      {"malformed ref",
       [](Scan& s) { s.evidence.refs.push_back({"refs/heads/bad", "zz\"\n", "loose", {}, true, {}}); },
       {"Malformed ref: refs/heads/bad", "refs/heads/bad is zero-length or does not contain a valid object id.",
        C::HeadRefs, S::Error, Confidence::Confirmed, {ev("ref", "Ref file", "refs/heads/bad = \"zz\\\"\\n\"")},
        {}, {src(R::LocalData, true, "reflog records the last valid value"), src(R::Remote, false)}}},
      {"missing object",
       [&](Scan& s) {
         s.evidence.refs.push_back({"refs/heads/gone", oid, "loose", {}, false, false});
         s.ctx.has_remotes = true;
         s.ctx.linked_worktrees = 2;
       },
       {"Missing object for refs/heads/gone",
        "refs/heads/gone points at object 0123456\u2026 which does not exist in the object store.",
        C::ObjectsPacks, S::Critical, Confidence::Confirmed,
        {ev("ref-missing", "Missing tip", "refs/heads/gone \u2192 " + oid)}, {},
        {src(R::Remote, true, "object may be fetchable"), src(R::SiblingClone, true), src(R::Capsule, false)}}},
      {"branch at a tree",
       [&](Scan& s) { s.evidence.refs.push_back({"refs/heads/t", oid, "loose", "tree", false, true}); },
       {"Ref refs/heads/t points to a tree",
        "refs/heads/t points at a tree object, not a commit: branches must point at commits.", C::HeadRefs,
        S::Error, Confidence::Confirmed, {ev("ref-type", "Tip object type", "refs/heads/t \u2192 " + oid + " (tree)")},
        {}, {src(R::LocalData, true, "rewrite the ref from reflog evidence"), src(R::Remote, false)}}},
      {"stale lock of age 0",
       [](Scan& s) { s.evidence.lock_files.push_back({"index.lock", 0}); },
       {"Stale lock file: index.lock",
        "index.lock exists (0s old) and NO git process is alive. Process evidence says it is stale.",
        C::FilesystemEnvironment, S::Error, Confidence::Confirmed,
        {ev("lock", "Lock", "index.lock"), ev("lock-proc", "Process evidence", "no live git process in this repository (ps scan)")},
        {"stale-lock-quarantine"}, {src(R::LocalData, true, "quarantine restores operations immediately")}}},
      {"lock while git runs",
       [](Scan& s) {
         s.evidence.lock_files.push_back({"HEAD.lock", 7});
         s.evidence.git_process_running = true;
       },
       {"Lock file present: HEAD.lock",
        "HEAD.lock exists (7s old) but a git process is ALIVE. It may be legitimately held. Nothing was touched.",
        C::FilesystemEnvironment, S::Warning, Confidence::Medium,
        {ev("lock", "Lock", "HEAD.lock"), ev("lock-proc", "Process evidence", "live git process in this repository (ps scan)")},
        {}, {src(R::AdvancedManual, true, "verify the process finished, then remove")}}},
      {"lock without a process listing",
       [](Scan& s) {
         s.evidence.lock_files.push_back({"HEAD.lock", 7});
         s.evidence.process_listing_taken = false;
       },
       {"Lock file present: HEAD.lock", "HEAD.lock exists (7s old); no process listing was taken. Nothing was touched.",
        C::FilesystemEnvironment, S::Warning, Confidence::Medium,
        {ev("lock", "Lock", "HEAD.lock"), ev("lock-proc", "Process evidence", "no process listing was taken")},
        {}, {src(R::AdvancedManual, true, "verify the process finished, then remove")}}},
      {"worktree with a broken link",
       [](Scan& s) { s.evidence.worktrees.push_back({"/w/a", "", true, false, false, false, true}); },
       {"Worktree .git link is broken: /w/a",
        "The registration for /w/a exists, but the two-way .git link is broken: git hides this worktree entirely.",
        C::Worktrees, S::Warning, Confidence::Confirmed, {ev("wt-link", "Registration target", "/w/a")}, {},
        {src(R::AdvancedManual, true, "repair the .git/gitdir files by hand, or prune the registration"),
         src(R::LocalData, true, "git worktree prune clears dead registrations")}}},
      {"worktree gone",
       [](Scan& s) { s.evidence.worktrees.push_back({"/w/b", "", false, false, false, false, false}); },
       {"Worktree moved or deleted: /w/b", "The registered worktree at /w/b no longer exists on disk.",
        C::Worktrees, S::Warning, Confidence::Confirmed, {ev("wt", "Registered path", "/w/b")},
        {"moved-worktree-repair"},
        {src(R::LocalData, true, "if moved, git worktree repair fixes the registration"),
         src(R::AdvancedManual, true, "if deleted, prune the registration explicitly")}}},
      {"invalid remote URL",
       [](Scan& s) { s.evidence.remotes.push_back({"origin", "https://user:secret@host name/x"}); },
       {"Invalid remote URL on \"origin\"",
        "Remote \"origin\" has an unparseable URL. Fetches and pushes will fail.", C::RemotesTransport,
        S::Warning, Confidence::Confirmed, {ev("remote", "Remote", "origin (url redacted)")}, {},
        {src(R::AdvancedManual, true, "fix or remove the remote in git config")}}},
      {"upstream gone",
       [](Scan& s) {
         s.evidence.remotes.push_back({"origin", "https://h/x"});
         s.ctx.has_remotes = true;
         s.evidence.upstreams.push_back({"refs/heads/main", "refs/remotes/origin/main", false});
       },
       {"Invalid upstream on refs/heads/main",
        "refs/heads/main tracks refs/remotes/origin/main which does not resolve (deleted remote branch or stale config).",
        C::RemotesTransport, S::Warning, Confidence::Confirmed,
        {ev("upstream", "Configured upstream", "refs/heads/main \u2192 refs/remotes/origin/main")},
        {"invalid-upstream-repair"},
        {src(R::LocalData, true, "unset the upstream"), src(R::Remote, true, "fetch may restore the remote ref")}}},
      {"detached tips",
       [&](Scan& s) { s.evidence.detached_commits = {{oid, "one"}, {"abc", "two"}}; },
       {"Unanchored commits on a detached HEAD",
        "HEAD is detached and 2 commit(s) are reachable from no branch. They can silently vanish when you switch.",
        C::HeadRefs, S::Warning, Confidence::Confirmed, {ev("detached-tips", "Unanchored tips", "0123456 one\nabc two")},
        {"detached-head-preservation"}, {src(R::LocalData, true, "anchor the tip under a branch now")},
        {"0123456 one", "abc two"}}},
      {"rebase at step 3 of 7",
       [](Scan& s) {
         s.evidence.rebase_dir = "rebase-merge";
         s.evidence.rebase_progress = evidence::RebaseProgress{3, 7};
       },
       {"A rebase is in progress", "rebase-merge exists (step 3 of 7): the rebase stopped mid-way.",
        C::Operations, S::Warning, Confidence::Confirmed, {ev("op-markers", "State markers", "rebase-merge")},
        {"interrupted-rebase-recovery"},
        {src(R::LocalData, true, "abort recovers the pre-operation state"), src(R::Capsule, false)}}},
      {"rebase without progress",
       [](Scan& s) {
         s.evidence.rebase_dir = "rebase-apply";
         s.evidence.rebase_progress = evidence::RebaseProgress{0, 0};
       },
       {"A rebase is in progress", "rebase-apply exists: the rebase stopped mid-way.", C::Operations,
        S::Warning, Confidence::Confirmed, {ev("op-markers", "State markers", "rebase-apply")},
        {"interrupted-rebase-recovery"},
        {src(R::LocalData, true, "abort recovers the pre-operation state"), src(R::Capsule, false)}}},
      {"bisect",
       [](Scan& s) { s.evidence.operation_markers = {"BISECT"}; },
       {"A bisect is in progress",
        "BISECT state exists: finish it (bisect good/bad) or reset before other history work.", C::Operations,
        S::Warning, Confidence::Confirmed, {ev("op-markers", "State markers", "BISECT")}, {},
        {src(R::LocalData, true, "abort recovers the pre-operation state"), src(R::Capsule, false)}}},
      {"recorded deletion of a name outside refs/heads",
       [&](Scan& s) { s.ctx.deleted_branches = {{"refs/tags/v1", oid}}; },
       {"Branch deleted: refs/tags/v1",
        "refs/tags/v1 was deleted (recorded by the flight recorder). Its tip 0123456 is still present in the object store.",
        C::HeadRefs, S::Warning, Confidence::High,
        {ev("flight-ref", "Deleted ref", "refs/tags/v1"), ev("flight-tip", "Captured tip", oid),
         ev("flight-src", "Source", "flight recorder event (exact time in the timeline)")},
        {"deleted-branch-recovery"},
        {src(R::LocalData, true, "recreate the branch at the captured tip"), src(R::Capsule, false)},
        {"refs/tags/v1 at 0123456"}}},
      {"malformed .gitmodules",
       [](Scan& s) { s.evidence.submodule_issues = {"a", "b"}; },
       {"Malformed .gitmodules", ".gitmodules does not parse cleanly: a; b.", C::Submodules, S::Warning,
        Confidence::Confirmed, {ev("gitmodules", ".gitmodules", "(present but malformed)")}, {},
        {src(R::AdvancedManual, true, "fix or regenerate .gitmodules")}}},
      {"LFS problem of an unexpected kind",
       [](Scan& s) { s.evidence.lfs_issues = {{"big.bin", "odd"}}; },
       {"Malformed LFS pointer: big.bin",
        "big.bin looks like an LFS pointer but does not parse (bad oid or truncated content).", C::Lfs,
        S::Warning, Confidence::Confirmed, {ev("lfs-pointer", "LFS pointer", "big.bin")}, {},
        {src(R::Remote, false, "git lfs fetch may restore the object"),
         src(R::AdvancedManual, true, "restore the pointer content from history")}}},
      {"missing LFS object",
       [](Scan& s) { s.evidence.lfs_issues = {{"big.bin", "missing-object"}}; },
       {"Missing LFS object for big.bin",
        "big.bin is an LFS pointer whose object is not in .git/lfs. The content cannot be materialized locally.",
        C::Lfs, S::Warning, Confidence::Confirmed, {ev("lfs-pointer", "LFS pointer", "big.bin")}, {},
        {src(R::Remote, false, "git lfs fetch may restore the object"),
         src(R::AdvancedManual, true, "restore the pointer content from history")}}},
      {"one config entry",
       [](Scan& s) { s.evidence.config_commands = {{"core.fsmonitor", "run-me"}}; },
       {"1 config entry execute external programs",
        "This repository's config makes git run external programs (filters, hook paths, helpers, external "
        "tools). App-driven commits never run hooks in v1; other app git operations treat the config as "
        "untrusted data.",
        C::ConfigurationIdentity, S::Warning, Confidence::Confirmed, {ev("cfg", "core.fsmonitor", "run-me")}, {},
        {src(R::AdvancedManual, true, "review and remove the config keys listed")}}},
      {"capped loose objects",
       [](Scan& s) {
         s.evidence.loose_object_count = 5000;
         s.evidence.loose_count_capped = true;
       },
       {"Many loose objects", "~5000 loose objects (estimate, capped). Packing improves performance.",
        C::PerformanceMaintenance, S::Info, Confidence::High, {ev("loose", "Loose objects", "5000")}, {},
        {src(R::LocalData, true)}}},
      {"no commit-graph over 101 commits",
       [](Scan& s) { s.evidence.commit_count = 101; },
       {"No commit-graph",
        "The repository has no commit-graph file; history walks are slower than they need to be.",
        C::PerformanceMaintenance, S::Info, Confidence::Confirmed, {}, {},
        {src(R::LocalData, true, "`git commit-graph write` is a native derived-cache rebuild")}}},
      {"untracked cache off",
       [](Scan& s) { s.evidence.untracked_cache = false; },
       {"Untracked cache disabled", "core.untrackedCache is off; status scans the full worktree every time.",
        C::PerformanceMaintenance, S::Info, Confidence::High, {}, {}, {src(R::LocalData, true)}}},
      {"prunable worktrees give one finding",
       [](Scan& s) {
         evidence::WorktreeEvidence wt{"/w/p", "", true, false, false, true, false};
         s.evidence.worktrees = {wt, wt, wt};
       },
       {"Stale worktree metadata", "Some worktree registrations are prunable (targets gone).",
        C::PerformanceMaintenance, S::Info, Confidence::Confirmed, {}, {},
        {src(R::LocalData, true, "native worktree-prune task cleans registration only")}}},
  };
  for (const Case& c : cases) {
    const std::vector<DoctorFinding> found = detected(c.setup);
    ASSERT_EQ(found.size(), c.total) << c.name;
    const DoctorFinding& f = found[0];
    const Expected& x = c.expected;
    EXPECT_EQ(f.title, x.title) << c.name;
    EXPECT_EQ(f.summary, x.summary) << c.name;
    EXPECT_EQ(f.category, x.category) << c.name;
    EXPECT_EQ(f.severity, x.severity) << c.name;
    EXPECT_EQ(f.confidence, x.confidence) << c.name;
    EXPECT_EQ(f.evidence, x.evidence) << c.name;
    EXPECT_EQ(f.supported_repair_recipe_ids, x.recipes) << c.name;
    EXPECT_EQ(f.at_risk_data, x.at_risk) << c.name;
    std::vector<RecoverySourceInfo> sources = x.sources;
    sources.push_back(src(R::Unrecoverable, false, std::string(kClosingNote)));
    EXPECT_EQ(f.recovery_sources, sources) << c.name;
    EXPECT_EQ(f.id.rfind("fnd-", 0), 0u) << c.name;
    EXPECT_EQ(f.id.size(), 40u) << c.name;
    EXPECT_EQ(f.repository_id, "repo-1") << c.name;
    EXPECT_EQ(f.scan_id, "scn-1") << c.name;
    EXPECT_EQ(f.status, FindingStatus::Open) << c.name;
    EXPECT_TRUE(f.manual_alternatives.empty()) << c.name;
    EXPECT_FALSE(f.false_positive_notes) << c.name;
  }
}

TEST(Detectors, ConditionsThatRaiseNothing) {
  const std::string oid = "0123456789abcdef0123456789abcdef01234567";
  const std::vector<std::pair<std::string, std::function<void(Scan&)>>> cases = {
      {"index not read", [](Scan& s) { s.evidence.index = {}; s.evidence.index.unmerged_count = 3; }},
      {"checksum unknown", [](Scan& s) { s.evidence.index.checksum_ok.reset(); s.evidence.index.signature_ok.reset(); }},
      {"ref whose object was not checked", [&](Scan& s) { s.evidence.refs.push_back({"refs/heads/a", oid, "loose", {}, false, {}}); }},
      {"tag at a tree", [&](Scan& s) { s.evidence.refs.push_back({"refs/tags/t", oid, "loose", "tree", false, true}); }},
      {"branch at an annotated tag", [&](Scan& s) { s.evidence.refs.push_back({"refs/heads/b", oid, "loose", "tag", false, true}); }},
      {"deleted branch created again", [&](Scan& s) {
         s.ctx.deleted_branches = {{"refs/heads/x", oid}};
         s.evidence.refs.push_back({"refs/heads/x", oid, "loose", "commit", false, true});
       }},
      {"1500 loose objects", [](Scan& s) { s.evidence.loose_object_count = 1500; }},
      {"100 commits without a commit-graph", [](Scan& s) { s.evidence.commit_count = 100; }},
      {"a commit-graph over many commits", [](Scan& s) { s.evidence.commit_count = 5000; s.evidence.commit_graph = true; }},
      {"untracked cache not set", [](Scan& s) { s.evidence.untracked_cache.reset(); }},
      {"valid remotes", [](Scan& s) { s.evidence.remotes = {{"a", "git@host:x"}, {"b", "C:\\r"}, {"c", "x/y"}}; }},
  };
  for (const auto& [name, setup] : cases) EXPECT_TRUE(detected(setup).empty()) << name;
}

TEST(Detectors, UnmergedEntriesDuringAMergeAndUnderACorruptIndex) {
  auto unmerged = detected([](Scan& s) {
    s.evidence.index.unmerged_count = 2;
    s.evidence.operation_markers = {"MERGE_HEAD"};
  });
  ASSERT_EQ(unmerged.size(), 1u);  // the merge itself, not the unmerged entries
  EXPECT_EQ(unmerged[0].title, "A merge is in progress");

  auto corrupt = detected([](Scan& s) {
    s.evidence.index.unmerged_count = 2;
    s.evidence.index.signature_ok = false;
  });
  ASSERT_EQ(corrupt.size(), 1u);
  EXPECT_EQ(corrupt[0].title, "The index is corrupt");
}

TEST(Detectors, AnOwnershipRefusalIsNotACorruptIndexButStillSafeMode) {
  Scan scan;
  scan.evidence.index.status_error = "fatal: detected dubious ownership in repository at '/r'";
  const HealthVerdict v = scan.run();
  ASSERT_EQ(v.groups.size(), 1u);
  EXPECT_FALSE(v.groups[0].recommended_recipe_id);
  EXPECT_FALSE(v.recommended_action);
  EXPECT_TRUE(v.safe_mode);
  EXPECT_EQ(v.status, HealthStatus::Damaged);
  EXPECT_EQ(v.safe_mode_reason->rfind("Opened in Safe Mode: fatal: detected dubious ownership", 0), 0u);

  // A damaged index file beside the failure: Git's text is taken as its consequence (a
  // truncated index makes status fail with "unable to read <id>") and shown there.
  scan.evidence.index.checksum_ok = false;
  scan.evidence.index.status_error = "fatal: unable to read 78981922613b2afb6025042f0000000000000000";
  const auto damaged = findings_of(scan.run());
  ASSERT_EQ(damaged.size(), 1u);
  EXPECT_EQ(damaged[0].title, "The index is corrupt");
  ASSERT_EQ(damaged[0].evidence.size(), 3u);
  EXPECT_EQ(damaged[0].evidence[2].value, *scan.evidence.index.status_error);
}

TEST(Detectors, DetectionOrderFollowsTheAreasAndTheEvidenceLists) {
  // Warnings only, each its own group, so the stable sort keeps the detection order.
  Scan scan;
  RepositoryEvidence& e = scan.evidence;
  e.lfs_issues = {{"l.bin", "missing-object"}};
  e.submodule_issues = {"x"};
  e.config_commands = {{"core.pager", "less"}};
  e.upstreams = {{"refs/heads/a", "refs/remotes/o/a", false}};
  e.remotes = {{"o", "nope"}};
  e.worktrees = {{"/w/1", "", false, false, false, false, false}};
  e.lock_files = {{"a.lock", 1}, {"b.lock", 2}};
  e.git_process_running = true;
  e.operation_markers = {"MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD", "BISECT"};
  e.rebase_dir = "rebase-merge";
  e.detached_commits = {{"abcdef123", "s"}};
  e.commit_count = 500;
  scan.ctx.deleted_branches = {{"refs/heads/d", "abcdef1234"}};
  std::vector<std::string> titles;
  for (const DoctorFinding& f : findings_of(scan.run())) titles.push_back(f.title);
  const std::vector<std::string> expected = {
      "Unanchored commits on a detached HEAD", "A merge is in progress", "A cherry-pick is in progress",
      "A revert is in progress", "A rebase is in progress", "A bisect is in progress",
      "Lock file present: a.lock", "Lock file present: b.lock", "Worktree moved or deleted: /w/1",
      "Invalid remote URL on \"o\"", "Invalid upstream on refs/heads/a", "Malformed .gitmodules",
      "Missing LFS object for l.bin", "1 config entry execute external programs", "Branch deleted: d",
      "No commit-graph"};
  EXPECT_EQ(titles, expected);
  // Both operation findings list every marker, the rebase folder last.
  const auto found = findings_of(scan.run());
  EXPECT_EQ(found[1].evidence[0].value, "MERGE_HEAD, CHERRY_PICK_HEAD, REVERT_HEAD, BISECT, rebase-merge");
  EXPECT_EQ(found[1].impact, "commit, checkout, reset are risky or refused while this state persists.");
  EXPECT_EQ(found[2].impact, "commit, checkout are risky or refused while this state persists.");
}

TEST(Detectors, NoTextOfARemoteFindingHoldsItsUrl) {
  const auto found = detected([](Scan& s) { s.evidence.remotes = {{"origin", "https://alice:s3cret@host name/x"}}; });
  ASSERT_EQ(found.size(), 1u);
  const DoctorFinding& f = found[0];
  std::vector<std::string> texts = {f.title, f.summary, f.likely_root_cause, f.impact};
  for (const EvidenceItem& e : f.evidence) texts.insert(texts.end(), {e.label, e.value});
  for (const std::string& text : texts) {
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    EXPECT_EQ(text.find("host name"), std::string::npos) << text;
  }
}

TEST(Detectors, TwelveConfigEntriesAreCountedAndTenListed) {
  auto found = detected([](Scan& s) {
    for (int i = 0; i < 12; ++i) s.evidence.config_commands.push_back({"k" + std::to_string(i), "v"});
  });
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].title, "12 config entries execute external programs");
  EXPECT_EQ(found[0].evidence.size(), 10u);
  EXPECT_EQ(found[0].evidence.back().label, "k9");
}

TEST(Detectors, RemoteUrlValidity) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://host/x", true},  {"://host/x", false},     {"my_scheme://h/x", false},
      {"git+ssh://h/x", true},   {"@host:path", false},    {"user@host:path", true},
      {"word", false},           {"two/words", true},      {"C:\\repos\\x", true},
      {"/abs/path", true},       {"./rel", true},          {"../rel", true},
      {"a\tb/c", false},         {"", false},              {"a\u3000b/c", false},
      {"user@host", false},
  };
  for (const auto& [url, valid] : cases) EXPECT_EQ(remote_url_is_valid(url), valid) << url;
}

TEST(Detectors, IndexReadFailuresAreGitsIndexMessages) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"error: bad signature 0x00000000\nfatal: index file corrupt", true},
      {"fatal: index file smaller than expected", true},
      {"error: bad index file sha1 signature", true},
      {"fatal: unknown index entry format 0x61620000", true},
      {"error: invalid object 100644 abc for 'x' ... in the index", true},
      {"fatal: index uses ext2 extension, which we do not understand", true},
      {"fatal: detected dubious ownership in repository at '/r'", false},
      {"fatal: not a git repository", false},
  };
  for (const auto& [text, index] : cases) EXPECT_EQ(is_index_read_failure(text), index) << text;
}

DoctorFinding finding(C category, S severity, std::string root, std::vector<std::string> recipes = {}) {
  DoctorFinding f;
  f.id = "fnd-" + root;
  f.category = category;
  f.severity = severity;
  f.likely_root_cause = std::move(root);
  f.supported_repair_recipe_ids = std::move(recipes);
  return f;
}

TEST(Grouping, KeyIsCategoryRootCauseAndFirstRecipeAndTheSortIsStable) {
  std::vector<DoctorFinding> findings = {
      finding(C::HeadRefs, S::Error, "bad ref"),
      finding(C::FilesystemEnvironment, S::Error, "stale", {"stale-lock-quarantine"}),
      finding(C::FilesystemEnvironment, S::Warning, "stale", {"stale-lock-quarantine", "other"}),
      finding(C::FilesystemEnvironment, S::Warning, "stale"),  // no recipe: its own group
      finding(C::Index, S::Warning, "bad ref"),                 // other category
      finding(C::HeadRefs, S::Critical, "bad ref"),             // raises the first group
      finding(C::PerformanceMaintenance, S::Info, "loose"),
  };
  const std::vector<FindingGroup> groups = group_findings(findings);
  ASSERT_EQ(groups.size(), 5u);
  EXPECT_EQ(groups[0].root_cause, "bad ref");
  EXPECT_EQ(groups[0].severity, S::Critical);
  EXPECT_EQ(groups[0].findings.size(), 2u);
  EXPECT_EQ(groups[1].root_cause, "stale");
  EXPECT_EQ(groups[1].severity, S::Error);
  EXPECT_EQ(groups[1].findings.size(), 2u);
  EXPECT_EQ(groups[1].recommended_recipe_id, "stale-lock-quarantine");
  EXPECT_EQ(groups[2].findings[0].category, C::FilesystemEnvironment);
  EXPECT_FALSE(groups[2].recommended_recipe_id);
  EXPECT_EQ(groups[3].findings[0].category, C::Index);
  EXPECT_EQ(groups[4].severity, S::Info);
  for (const FindingGroup& g : groups) {
    EXPECT_EQ(g.id.rfind("grp-", 0), 0u);
    EXPECT_EQ(g.id.size(), 40u);
  }
  EXPECT_NE(groups[0].id, group_findings(findings)[0].id);
}

TEST(Grouping, StaleLocksShareAGroupAndALiveOneHasItsOwn) {
  Scan scan;
  scan.evidence.lock_files = {{"a.lock", 1}, {"b.lock", 2}, {"c.lock", 3}};
  scan.evidence.refs = {{"refs/heads/x", "", "loose", {}, true, {}}, {"refs/heads/y", "", "loose", {}, true, {}}};
  const HealthVerdict v = scan.run();
  ASSERT_EQ(v.groups.size(), 2u);
  // Equal severities keep their detection order: the malformed refs before the locks.
  EXPECT_EQ(v.groups[0].findings.size(), 2u);
  EXPECT_EQ(v.groups[0].findings[0].category, C::HeadRefs);
  EXPECT_EQ(v.groups[1].findings.size(), 3u);
  ASSERT_TRUE(v.recommended_action);
  const auto recipe = recipe_by_id("stale-lock-quarantine");
  EXPECT_EQ(*v.recommended_action, (RecommendedAction{recipe->title, recipe->summary, "stale-lock-quarantine"}));
}

// The health mark table: by severity, an informational finding is no reason for attention
// (a report of only "No commit-graph" is healthy), and maintenance findings never make it
// worse than attention.
TEST(Verdict, StatusFollowsTheWorstGroupBySeverity) {
  struct StatusCase {
    std::string name;
    std::vector<DoctorFinding> findings;
    HealthStatus status;
  };
  const auto maint = finding(C::PerformanceMaintenance, S::Info, "loose");
  const std::vector<StatusCase> cases = {
      {"nothing", {}, HealthStatus::Healthy},
      {"maintenance only", {maint, finding(C::PerformanceMaintenance, S::Info, "graph")}, HealthStatus::Healthy},
      {"a maintenance warning", {finding(C::PerformanceMaintenance, S::Warning, "m")}, HealthStatus::Attention},
      {"a critical maintenance finding", {finding(C::PerformanceMaintenance, S::Critical, "m")},
       HealthStatus::Attention},
      {"a warning", {maint, finding(C::Lfs, S::Warning, "w")}, HealthStatus::Attention},
      {"a stopped merge", {finding(C::Operations, S::Warning, "Interrupted merge")}, HealthStatus::Attention},
      {"an info outside maintenance", {finding(C::Lfs, S::Info, "i")}, HealthStatus::Healthy},
      {"an error", {maint, finding(C::Lfs, S::Warning, "w"), finding(C::HeadRefs, S::Error, "e")}, HealthStatus::Damaged},
      {"a critical", {finding(C::Lfs, S::Warning, "w"), finding(C::Index, S::Critical, "c")}, HealthStatus::RecoveryRequired},
  };
  for (const StatusCase& c : cases)
    EXPECT_EQ(health_verdict(group_findings(c.findings), sound()).status, c.status) << c.name;
}

TEST(Verdict, UnknownOnlyWhenNothingCouldBeRead) {
  RepositoryEvidence no_git_dir;  // the collector's record when no Git directory was found
  no_git_dir.git_version.clear();
  no_git_dir.notes = {"git-dir resolution: VNT-GIT-RUNTIME-0003: Git failed."};
  EXPECT_EQ(health_verdict({}, no_git_dir).status, HealthStatus::Unknown);
  EXPECT_EQ(health_verdict({}, no_git_dir).confidence, Confidence::High);

  RepositoryEvidence no_git = sound();
  no_git.git_version = "unknown";
  no_git.notes = {"worktree list"};
  EXPECT_EQ(health_verdict({}, no_git).status, HealthStatus::Unknown);

  RepositoryEvidence degraded = sound();
  degraded.notes = {"git-dir resolution degraded (fs fallback): VNT-GIT-RUNTIME-0003: Git failed."};
  EXPECT_EQ(health_verdict({}, degraded).status, HealthStatus::Healthy);
}

TEST(Verdict, ConfidenceFallsWithEachDegradedProbe) {
  const std::vector<std::tuple<std::size_t, std::vector<evidence::Probe>, Confidence>> cases = {
      {0, {}, Confidence::Confirmed},
      {1, {}, Confidence::High},
      {2, {}, Confidence::High},
      {3, {}, Confidence::Medium},
      {0, {evidence::Probe::Status}, Confidence::High},
      {2, {evidence::Probe::Status}, Confidence::Medium},
  };
  for (const auto& [notes, unread, confidence] : cases) {
    RepositoryEvidence e = sound();
    e.notes.assign(notes, "worktree list");
    e.unread = unread;
    EXPECT_EQ(health_verdict({}, e).confidence, confidence) << notes << " notes, " << unread.size() << " unread";
  }
}

TEST(Verdict, SafeModeAndItsReason) {
  const std::string tail =
      ". While in Safe Mode Vantorel will not run this repository's hooks, will not fetch or run any network "
      "step, will not run maintenance tasks, and will not write to this repository's configuration. Mutating "
      "controls are locked in the interface. External diff and merge tools are never run, in any mode. Content "
      "filters this repository declares can still run during a repair that restores files. Safe Mode does not "
      "sandbox them.";
  struct SafeCase {
    std::string name;
    std::function<void(RepositoryEvidence&)> setup;
    std::optional<std::string> cause;
  };
  const std::vector<SafeCase> cases = {
      {"sound", [](RepositoryEvidence&) {}, std::nullopt},
      {"checksum unknown", [](RepositoryEvidence& e) { e.index.checksum_ok.reset(); }, std::nullopt},
      {"status error first", [](RepositoryEvidence& e) { e.index.status_error = "boom"; e.head_problem = "h"; }, "boom"},
      {"HEAD problem", [](RepositoryEvidence& e) { e.head_problem = "HEAD file is missing"; }, "HEAD file is missing"},
      {"checksum", [](RepositoryEvidence& e) { e.index.checksum_ok = false; }, "index/HEAD read error"},
      {"signature", [](RepositoryEvidence& e) { e.index.signature_ok = false; }, "index/HEAD read error"},
      {"truncated, index not present", [](RepositoryEvidence& e) { e.index.present = false; e.index.incomplete = true; }, "index/HEAD read error"},
  };
  for (const SafeCase& c : cases) {
    RepositoryEvidence e = sound();
    c.setup(e);
    const HealthVerdict v = health_verdict({}, e);
    EXPECT_EQ(v.safe_mode, c.cause.has_value()) << c.name;
    if (c.cause) EXPECT_EQ(v.safe_mode_reason, "Opened in Safe Mode: " + *c.cause + tail) << c.name;
    else EXPECT_FALSE(v.safe_mode_reason) << c.name;
  }
}

TEST(Verdict, WorkAtRiskListsOnlyWhatIsThere) {
  RepositoryEvidence e = sound();
  e.staged_paths = {"a", "b", "c"};
  e.untracked_count = 2;
  EXPECT_EQ(health_verdict({}, e).at_risk_work, (std::vector<std::string>{"3 staged file(s)", "2 untracked file(s)"}));
  e.unstaged_paths = {"m"};
  e.conflicted_paths = {"c1", "c2"};
  e.detached_commits = {{"0123456789", "subject one"}, {"abc", "s"}};
  EXPECT_EQ(health_verdict({}, e).at_risk_work,
            (std::vector<std::string>{"3 staged file(s)", "1 modified file(s)", "2 untracked file(s)",
                                      "2 conflicted file(s)", "unanchored commit 0123456 subject one",
                                      "unanchored commit abc s"}));
}

TEST(Verdict, RecommendedActionComesFromTheFirstGroupWithARecipe) {
  auto with_recipes = [](std::vector<DoctorFinding> findings) {
    return health_verdict(group_findings(std::move(findings)), sound()).recommended_action;
  };
  EXPECT_FALSE(with_recipes({}));
  EXPECT_FALSE(with_recipes({finding(C::HeadRefs, S::Critical, "x")}));
  const auto action = with_recipes({finding(C::HeadRefs, S::Critical, "x"),
                                    finding(C::Worktrees, S::Warning, "moved", {"moved-worktree-repair"}),
                                    finding(C::FilesystemEnvironment, S::Warning, "s", {"stale-lock-quarantine"})});
  ASSERT_TRUE(action);
  EXPECT_EQ(action->recipe_id, "moved-worktree-repair");
  EXPECT_EQ(action->label, recipe_by_id("moved-worktree-repair")->title);
  // An id the recipe list does not know ends the search; the group keeps it.
  const auto groups = group_findings({finding(C::Lfs, S::Error, "u", {"no-such-recipe"}),
                                      finding(C::Worktrees, S::Warning, "moved", {"moved-worktree-repair"})});
  EXPECT_FALSE(health_verdict(groups, sound()).recommended_action);
  EXPECT_EQ(groups[0].recommended_recipe_id, "no-such-recipe");
}

TEST(Detectors, TwoScansOfTheSameEvidenceDifferOnlyInIds) {
  Scan scan;
  scan.evidence.lock_files = {{"index.lock", 4}};
  const auto first = findings_of(scan.run());
  const auto second = findings_of(scan.run());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NE(first[0].id, second[0].id);
  DoctorFinding same = second[0];
  same.id = first[0].id;
  EXPECT_EQ(same, first[0]);
}

}  // namespace
}  // namespace vnt::repair_engine::detectors
