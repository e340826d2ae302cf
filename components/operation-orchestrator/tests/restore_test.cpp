/*
 * Exercises restores from a checkpoint capsule or a flight event against a real Git repository.
 * The usual path is to prepare files and refs, capture a capsule, change the repository, call
 * run() with a request, and then compare files, refs, the returned record, the journal and the
 * flight events. A capsule restore takes a fresh capsule of the current state before it writes, so
 * the journal and capsule counts show how far a request got, and that fresh capsule is what an
 * undo restores from. Domain selection and collision naming are tested directly, without the
 * fixture.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>

#include "checkpoint_fixture.h"
#include "vantorel/operation-orchestrator/restore.h"
#include "vantorel/testing/cut_git.h"

namespace vnt::orchestrator {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using checkpoint::CapsuleDomain;
using checkpoint::CapsuleType;
using restore::RestoreRequest;
using testing::Args;

// Adds request building, journal and capsule counts and flight event insertion to the checkpoint
// fixture, whose orchestrator, store and repository every helper works on.
class RestoreTest : public testing::CheckpointFixture {
 protected:
  // The request is taken by value and its repository id overwritten, so the tests can leave that
  // field unset. A test that calls orchestrator_->restore() itself has to set it.
  Result<OperationRecord> run(RestoreRequest request) {
    request.repository_id = kRepo;
    return orchestrator_->restore(ctx(), request);
  }
  static RestoreRequest from(const std::string& id, std::vector<CapsuleDomain> domains) {
    RestoreRequest request;
    request.checkpoint_id = id;
    request.domains = std::move(domains);
    return request;
  }
  // Counts journal rows whatever their status, failed operations included. If the listing itself
  // fails, the helper returns 0 but EXPECT_OK has already failed the test, so an expected count of
  // 0 can't pass by accident. capsules() works the same way.
  std::size_t journaled() {
    auto all = journal::list_operations(store_, std::string(kRepo), std::nullopt, 0);
    EXPECT_OK(all);
    return all ? all->size() : 0;
  }
  std::size_t capsules() {
    auto all = checkpoints().list_capsules(kRepo);
    EXPECT_OK(all);
    return all ? all->size() : 0;
  }
  // Step types in the order they were executed, which lets a test compare the whole sequence at
  // once and so notice an extra step as well as an absent one.
  static std::vector<std::string> labels(const OperationRecord& record) {
    std::vector<std::string> out;
    for (const OperationStepRecord& step : record.executed_steps) out.push_back(step.step_type);
    return out;
  }
  // Writes an event straight into the recorder, so the movements may name refs and objects the
  // repository never had. The returned id goes into a request's flight_event_id. The checkpoint id
  // decides the route of the restore: with one, the capsule is used; without one, only the listed
  // ref movements are available.
  std::string insert_event(std::vector<RefMovement> movements,
                           std::optional<std::string> checkpoint_id = std::nullopt) {
    flight::FlightEvent event;
    event.id = flight::new_flight_event_id();
    event.repository_id = kRepo;
    event.timestamp = "2024-05-01T10:00:00Z";
    event.type = flight::FlightEventType::RefChange;
    event.title = "Branch deleted outside the app";
    event.ref_movements = std::move(movements);
    event.checkpoint_id = std::move(checkpoint_id);
    auto stored = orchestrator_->flight_recorder()->insert_event(event);
    EXPECT_OK(stored);
    return event.id;
  }
};

TEST(RestoreDomainSelection, Cases) {
  using D = CapsuleDomain;
  // UntrackedFiles is left out on purpose, since the "not captured" row needs a domain this
  // capsule lacks. Config is captured yet can't be restored, which separates the two reasons for a
  // refusal.
  const std::vector<D> light = {D::Refs, D::Index, D::StagedChanges, D::WorkingChanges,
                                D::OperationState, D::Config};
  struct Case {
    const char* name;
    std::vector<D> captured;
    std::vector<D> requested;
    std::vector<D> chosen;
    const char* refusal;
  };
  // Complete expands to what was captured minus Config, so the six light domains become five, and
  // a capsule of Config alone has nothing left to restore. Explicit requests keep the order in
  // which they were first named: WorkingChanges, Refs, Refs yields WorkingChanges, Refs.
  const std::vector<Case> cases = {
      {"nothing requested", light, {}, {}, "choose at least one captured domain to restore"},
      {"complete with another", light, {D::Complete, D::Refs}, {},
       "complete restore cannot be combined with individual domains"},
      {"complete", light, {D::Complete},
       {D::Refs, D::Index, D::StagedChanges, D::WorkingChanges, D::OperationState}, nullptr},
      {"complete of config only", {D::Config}, {D::Complete}, {},
       "this capsule contains no restorable domains"},
      {"config", light, {D::Config}, {},
       "configuration is preserved as redacted evidence and cannot be restored"},
      {"not captured", light, {D::Refs, D::UntrackedFiles}, {},
       "untracked-files was not captured by this capsule"},
      {"repeats and order of first mention", light, {D::WorkingChanges, D::Refs, D::Refs},
       {D::WorkingChanges, D::Refs}, nullptr},
  };
  for (const Case& c : cases) {
    auto chosen = restore::select_restore_domains(c.captured, c.requested);
    // A null refusal marks a row that must succeed. The ASSERT in each branch stops the test
    // before error() or the value is read from a result that holds the other one.
    if (c.refusal) {
      ASSERT_FALSE(chosen) << c.name;
      EXPECT_EQ(chosen.error().code, "VNT-OPERATION-0002") << c.name;
      EXPECT_EQ(chosen.error().what_happened, c.refusal) << c.name;
    } else {
      ASSERT_TRUE(chosen) << c.name;
      EXPECT_EQ(*chosen, c.chosen) << c.name;
    }
  }
}

TEST(RestoreCollisionNames, TakeTheFirstFreeSuffixThenAUuid) {
  testing::TempDir dir;
  std::ofstream(dir / "f.txt") << "now";
  EXPECT_EQ(restore::collision_free_path(dir.path(), "f.txt"), dir / "f.txt.restored");
  // The first collision gets the bare suffix and the second goes straight to -2; there is no -1.
  // With both of those taken, the next free name is -3.
  std::ofstream(dir / "f.txt.restored") << "x";
  std::ofstream(dir / "f.txt.restored-2") << "x";
  EXPECT_EQ(restore::collision_free_path(dir.path(), "f.txt"), dir / "f.txt.restored-3");
  // The bare suffix and -2 already exist, so filling -3 to -99 uses up every numbered name. The
  // next call must then fall back to a random name instead of returning one that is taken. The
  // fixed 4 opening the third group of the pattern is the version digit of a random UUID.
  for (int n = 3; n <= 99; ++n) std::ofstream(dir / ("f.txt.restored-" + std::to_string(n))) << "x";
  const std::string last = restore::collision_free_path(dir.path(), "f.txt").filename().string();
  EXPECT_THAT(last, ::testing::MatchesRegex(
                        R"(f\.txt\.restored-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12})"));
}

// A restore records what it moved: the one branch that had left its captured place, from
// where it stood, and not every ref the capsule holds. Its reflog says what moved it.
TEST_F(RestoreTest, TheRestoreEventListsOnlyTheRefsItMoved) {
  // The branch and the tag are captured at the commit where they still stand when the restore
  // runs. They are in the capsule but have nowhere to move, so listing them as affected would be
  // wrong.
  repo_.git({"branch", "keep"});
  repo_.git({"tag", "v1"});
  const auto capsule = capture(CapsuleType::LightCheckpoint);
  const std::string later = repo_.commit("later", "b.txt", "b\n");

  auto restored = run(from(capsule.id, {CapsuleDomain::Refs}));
  ASSERT_OK(restored);
  // Each movement reads ref, old value, new value: main stood at the later commit and went back to
  // base_. The same list must appear in both the operation record and the flight event.
  const std::vector<RefMovement> moved = {{"refs/heads/main", later, base_}};
  EXPECT_EQ(restored->affected_refs, moved);
  auto events = orchestrator_->flight_recorder()->list_events(kRepo, 10);
  ASSERT_OK(events);
  ASSERT_FALSE(events->empty());
  EXPECT_EQ(events->front().type, flight::FlightEventType::Restore);
  EXPECT_EQ(events->front().ref_movements, moved);
  // %gs prints only the message of the newest reflog entry, and Git ends it with a newline.
  EXPECT_EQ(repo_.git({"reflog", "-1", "--format=%gs", "refs/heads/main"}),
            "vantorel: restore from " + capsule.id + "\n");
}

TEST_F(RestoreTest, AFolderWhereTheCaptureHadAFileIsKeptAndNamed) {
  repo_.write("a.txt", "changed\n");
  const auto capsule = capture(CapsuleType::Standard);
  // The captured file a.txt is replaced by a folder of the same name. Writing the file back would
  // mean deleting newer.txt, work that came after the capture.
  std::filesystem::remove(repo_ / "a.txt");
  repo_.write("a.txt/newer.txt", "newer work\n");

  auto restored = run(from(capsule.id, {CapsuleDomain::Complete}));
  ASSERT_OK(restored);
  // A path that can't be written is a conflict, not an error: run() still returns a record, its
  // status asks for intervention, and the message names both the path and the capsule where the
  // content can still be found.
  EXPECT_EQ(restored->status, OperationStatus::RequiresIntervention);
  EXPECT_EQ(restored->redacted_error,
            "Restore finished with conflicts: could not write a.txt (a folder is in its place "
            "now); the captured file remains in " +
                capsule.id);
  EXPECT_EQ(read("a.txt/newer.txt"), "newer work\n");
}

// Git trusts an entry's file times only when the entry is older than its index file. A file
// rewritten in place after the capture, in the second of its entry and at the same size, looks
// unchanged unless the restore's index keeps the captured file's age.
TEST_F(RestoreTest, AFileRewrittenInTheCapturesSecondIsComparedByContent) {
  // utimensat can put a file's modification time back, but its change time moves to the present
  // regardless. If Git compared change times it would notice the rewrite that way, and the test
  // would no longer depend on the age of the index.
  repo_.git({"config", "core.trustctime", "false"});
  repo_.write("c.txt", "c main\n");
  // A fixed moment 100 seconds ago, with a quarter second in the nanosecond part. The file, the
  // index and the later rewrite all get it, so no timestamp tells them apart.
  const timespec then{::time(nullptr) - 100, 250'000'000};
  const timespec times[2] = {then, then};
  ASSERT_EQ(::utimensat(AT_FDCWD, (repo_ / "c.txt").c_str(), times, 0), 0);
  repo_.git({"add", "c.txt"});
  // As though Git had written the index in the same second as it saw the file.
  ASSERT_EQ(::utimensat(AT_FDCWD, (repo_ / ".git" / "index").c_str(), times, 0), 0);
  const auto capsule = capture(CapsuleType::Standard);
  repo_.write("c.txt", "c side\n");
  // "c main\n" and "c side\n" are both seven bytes, and this call gives the rewrite the captured
  // time. Size and time now match the index entry, leaving the content as the only difference.
  ASSERT_EQ(::utimensat(AT_FDCWD, (repo_ / "c.txt").c_str(), times, 0), 0);

  auto restored = run(from(capsule.id, {CapsuleDomain::Complete}));
  ASSERT_OK(restored);
  EXPECT_EQ(restored->status, OperationStatus::Succeeded) << restored->redacted_error.value_or("");
  EXPECT_EQ(read("c.txt"), "c main\n");
}

// Tracked files changed after the capture, in content, mode or presence, come back as the
// capture saw them, whether the restore can tell what the files hold from its own fresh capture
// or, with an entry that hides its file from a worktree diff, has Git compare every file.
TEST_F(RestoreTest, TrackedFilesChangedSinceTheCaptureComeBackAsCaptured) {
  // The second row flags same.txt, a file the test never edits after committing it. The flag alone
  // is meant to push the restore onto its other way of comparing; the expected files are identical
  // in both rounds.
  const std::vector<std::pair<const char*, std::vector<std::string>>> marks = {
      {"from the fresh capture", {}},
      {"compared by Git", {"update-index", "--assume-unchanged", "same.txt"}},
  };
  // The round's name is part of the committed text, so the second round has something new to
  // commit. With the same text in both rounds, git commit would find nothing to do and fail.
  for (const auto& [name, mark] : marks) {
    SCOPED_TRACE(name);
    for (const char* file : {"keep.txt", "edited.txt", "gone.txt", "same.txt", "tool.sh"})
      repo_.write(file, std::string(file) + " as committed " + name + "\n");
    repo_.git({"add", "-A"});
    repo_.git({"commit", "-q", "-m", "files"});
    // This edit comes before the capture and is therefore part of what must return. The committed
    // text of edited.txt would be the wrong result, and so would the later edit made below.
    repo_.write("edited.txt", "edited before the capture\n");
    const auto capsule = capture(CapsuleType::Standard);

    repo_.write("keep.txt", "changed since\n");
    repo_.write("edited.txt", "edited again since\n");
    std::filesystem::remove(repo_ / "gone.txt");
    std::filesystem::permissions(repo_ / "tool.sh", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    if (!mark.empty()) repo_.git(mark);

    auto restored = run(from(capsule.id, {CapsuleDomain::Complete}));
    ASSERT_OK(restored);
    EXPECT_EQ(restored->status, OperationStatus::Succeeded) << restored->redacted_error.value_or("");
    EXPECT_EQ(read("keep.txt"), "keep.txt as committed " + std::string(name) + "\n");
    EXPECT_EQ(read("edited.txt"), "edited before the capture\n");
    EXPECT_EQ(read("gone.txt"), "gone.txt as committed " + std::string(name) + "\n");
    // tool.sh was committed without the execute bit and gained it only after the capture, so the
    // restore has to take the bit away again.
    EXPECT_EQ(std::filesystem::status(repo_ / "tool.sh").permissions() &
                  std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);
    // An M in the second column is an unstaged change. The edit made before the capture is the one
    // difference left, which shows that HEAD and the index agree with the other files.
    EXPECT_EQ(repo_.git({"status", "--porcelain"}), " M edited.txt\n");
    // Puts the shared repository back in order for the next round. The first round never set the
    // assume-unchanged flag, so there clearing it changes nothing.
    repo_.git({"checkout", "-q", "--", "edited.txt"});
    repo_.git({"update-index", "--no-assume-unchanged", "same.txt"});
  }
}

// The captured working tree is worked out in a private index of only the entries that matter:
// every kind of working-tree change comes back byte for byte, mode and link target included,
// also under names Git quotes in a patch, and a second restore finds it all in place.
TEST_F(RestoreTest, EveryKindOfWorkingTreeChangeComesBackExactly) {
  namespace fs = std::filesystem;
  // The length is given because the text starts with a NUL byte: built from the bare literal, the
  // string would be empty. It counts four raw bytes, a space, "binary" and the newline, twelve in
  // all. The appended "\x00more" needs its 5 for the same reason.
  const std::string binary("\x00\x01\xfe\xff binary\n", 12);
  // The names hold a tab, a newline, a byte that isn't valid UTF-8, a space, a double quote and a
  // folder. Splitting Git's output on lines or blanks, or reading quoted names literally, would go
  // wrong on some of them.
  const std::vector<std::string> texts = {"plain.txt", "tab\there.txt", "line\nbreak.txt",
                                          "caf\xff.txt", "sp ace.txt", "quote\"d.txt",
                                          "d/deep.txt"};
  for (const std::string& name : texts) repo_.write(name, name + " committed\n");
  repo_.write("gone.txt", "committed\n");
  repo_.write("tool.sh", "#!/bin/sh\n");
  repo_.write("bin.dat", binary);
  fs::create_symlink("plain.txt", repo_ / "link");
  repo_.git({"add", "-A"});
  repo_.git({"commit", "-q", "-m", "every kind"});

  for (const std::string& name : texts) repo_.write(name, name + " committed\nchanged\n");
  fs::remove(repo_ / "gone.txt");
  fs::permissions(repo_ / "tool.sh", fs::perms::owner_exec, fs::perm_options::add);
  repo_.write("bin.dat", binary + std::string("\x00more", 5));
  fs::remove(repo_ / "link");
  fs::create_symlink("sp ace.txt", repo_ / "link");
  // Taken before the capture, this status is the reference for both rounds. Version 2 of the
  // format also carries modes and object ids, and -z prints the awkward names raw, ended by NUL.
  const std::string status = repo_.git({"status", "--porcelain=v2", "-z"});
  const auto capsule = capture(CapsuleType::Standard);
  const std::string patch = vnt::testing::read_file(capsule_file(capsule.id, "unstaged.patch"));

  // Round 0 starts from a hard reset, so every captured change has to be made again. Round 1
  // starts from what round 0 restored and must arrive at the same state without rewriting files.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "after a hard reset" : "everything in place");
    if (round == 0) repo_.git({"reset", "-q", "--hard"});
    // The recorded calls are dropped here so that the counts below cover this round's restore
    // alone, without the capture or the round before.
    git_.clear_calls();
    auto restored = run(from(capsule.id, {CapsuleDomain::Complete}));
    ASSERT_OK(restored);
    EXPECT_EQ(restored->status, OperationStatus::Succeeded) << restored->redacted_error.value_or("");
    EXPECT_EQ(repo_.git({"status", "--porcelain=v2", "-z"}), status);
    // Comparing with the patch stored in the capsule covers content, modes, the link and the
    // deletion together. The prefixes are spelled out so that a user's diff configuration can't
    // alter the text.
    EXPECT_EQ(repo_.git({"diff", "--binary", "--src-prefix=a/", "--dst-prefix=b/"}), patch);
    for (const std::string& name : texts) EXPECT_EQ(read(name), name + " committed\nchanged\n");
    EXPECT_EQ(read("bin.dat"), binary + std::string("\x00more", 5));
    EXPECT_FALSE(exists(repo_ / "gone.txt"));
    EXPECT_NE(fs::status(repo_ / "tool.sh").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(fs::read_symlink(repo_ / "link"), "sp ace.txt");
    if (round == 0) {
      // The refresh the restore leaves for after its answer may have run by now: it is not
      // one of the restore's own steps.
      const std::vector<Args> updates = calls_of("update-index");
      // Eleven paths changed, yet one update-index call apart from a refresh is expected. A call
      // for each path would still restore the right files but would fail here.
      EXPECT_EQ(std::count_if(updates.begin(), updates.end(),
                              [](const Args& call) {
                                return call != Args{"update-index", "-q", "--refresh"};
                              }),
                1);
    } else {
      // Every file already matches the capture, so none is checked out a second time.
      EXPECT_TRUE(calls_of("checkout-index").empty());
    }
  }
}

// With a flight recorder, the state the restore left becomes the recorder's baseline, and the
// status read inside that snapshot is the restore's final status check: Git reads it once.
TEST_F(RestoreTest, TheStateTheRestoreLeftIsTheBaselineFromItsOneStatusRead) {
  repo_.write("a.txt", "a committed\n");
  repo_.git({"add", "a.txt"});
  repo_.git({"commit", "-q", "-m", "a"});
  const auto capsule = capture(CapsuleType::Standard);
  repo_.write("a.txt", "changed since\n");

  vnt::testing::TempDir bin;
  const std::filesystem::path count = bin.path() / "status-runs";
  const std::filesystem::path counting = vnt::testing::git_that(
      bin, "status", "echo run >> '" + count.string() + "'; exec \"$GIT\" \"$@\"");
  ASSERT_FALSE(counting.empty());
  // run() would use the fixture's ordinary context, so the request is completed by hand and passed
  // on with the counting command in its place.
  RestoreRequest request = from(capsule.id, {CapsuleDomain::Complete});
  request.repository_id = kRepo;
  auto restored = orchestrator_->restore({counting, repo_.root(), false}, request);
  ASSERT_OK(restored);
  EXPECT_EQ(restored->status, OperationStatus::Succeeded) << restored->redacted_error.value_or("");
  EXPECT_EQ(read("a.txt"), "a committed\n");
  std::ifstream runs(count);
  EXPECT_EQ(std::count(std::istreambuf_iterator<char>(runs), {}, '\n'), 1);
  // The count has been read by now, and this snapshot uses the ordinary context, so its own status
  // read can't add to the one being checked. An equal hash means the recorder would see nothing
  // new after the restore.
  auto now = flight::RepositoryStateSnapshot::capture(ctx());
  ASSERT_OK(now);
  EXPECT_EQ(orchestrator_->flight_recorder()->baseline_hash(kRepo), now->state_hash());
}

// A commit made outside a moment before a restore, which no watcher has reported, is recorded
// as outside work before the restore writes: its undo is offered on the timeline, and the
// restore's end does not take it into the baseline unseen.
TEST_F(RestoreTest, OutsideWorkJustBeforeARestoreIsRecordedFirst) {
  const flight::FlightRecorder& recorder = *orchestrator_->flight_recorder();
  const auto capsule = capture(CapsuleType::Standard);
  // The baseline has to be stored before the outside commit. The commit then stands out as a
  // difference from it, which is how the restore can find it without a watcher.
  ASSERT_CALL_OK(recorder.record_baseline(ctx(), kRepo));
  const std::string outside = repo_.commit("outside", "b.txt", "b\n");

  // Refs are not requested, so main stays on the outside commit and the restore has no reason of
  // its own to mention it.
  auto restored = run(from(capsule.id, {CapsuleDomain::WorkingChanges}));
  ASSERT_OK(restored);
  EXPECT_EQ(restored->status, OperationStatus::Succeeded) << restored->redacted_error.value_or("");
  auto events = recorder.list_events(kRepo, 20);
  ASSERT_OK(events);
  // Searches the whole list, since the restore adds an event too. The event must be marked as
  // external and name the commit by the first seven characters of its hash.
  EXPECT_TRUE(std::ranges::any_of(*events, [&](const flight::FlightEvent& event) {
    return event.initiator == flight::FlightInitiator::External &&
           event.title.find(outside.substr(0, 7)) != std::string::npos;
  }));
  auto now = flight::RepositoryStateSnapshot::capture(ctx());
  ASSERT_OK(now);
  EXPECT_EQ(recorder.baseline_hash(kRepo), now->state_hash());
}

// Files outside the index that the tracked files land on (one at a tracked path, an ignored
// one, a file where a folder was) are what the fresh capture keeps of the untracked work, and
// its undo gives each back; an untracked file nothing lands on stays where it is throughout.
TEST_F(RestoreTest, UntrackedFilesTheTrackedFilesLandOnComeBackWithTheUndo) {
  repo_.write("a.txt", "a committed\n");
  repo_.write("c.txt", "c committed\n");
  repo_.write("dir/b.txt", "b committed\n");
  repo_.git({"add", "-A"});
  repo_.git({"commit", "-q", "-m", "files"});
  const auto capsule = capture(CapsuleType::Standard);

  // With --cached the two files leave the index but stay on disk, where they become untracked
  // work. The folder is removed from both, freeing its name for the plain file written below.
  repo_.git({"rm", "-q", "--cached", "a.txt", "c.txt"});
  repo_.git({"rm", "-q", "-r", "dir"});
  repo_.write("a.txt", "untracked now\n");
  repo_.write("c.txt", "ignored now\n");
  // The ignore rule goes into .git/info/exclude because a .gitignore would be one more untracked
  // file in the working tree.
  repo_.write(".git/info/exclude", "c.txt\n");
  repo_.write("dir", "a file in the folder's place\n");
  repo_.write("elsewhere.txt", "left alone\n");

  auto restored = run(from(capsule.id, {CapsuleDomain::Complete}));
  ASSERT_OK(restored);
  EXPECT_EQ(restored->status, OperationStatus::Succeeded) << restored->redacted_error.value_or("");
  EXPECT_EQ(read("a.txt"), "a committed\n");
  EXPECT_EQ(read("c.txt"), "c committed\n");
  EXPECT_EQ(read("dir/b.txt"), "b committed\n");
  ASSERT_TRUE(restored->checkpoint_id);
  auto archive = checkpoints().read_capsule_file(kRepo, *restored->checkpoint_id,
                                                 "untracked-files.tar");
  ASSERT_OK(archive);
  ASSERT_TRUE(*archive);
  // The fresh capsule's archive must hold exactly the three files about to be replaced.
  // elsewhere.txt is absent because no tracked file lands on it, so the restore never touches it.
  auto entries = tar::read_ustar(**archive);
  ASSERT_OK(entries);
  std::vector<std::string> kept;
  for (const tar::Entry& entry : *entries) kept.push_back(entry.path);
  EXPECT_THAT(kept, ElementsAre("a.txt", "c.txt", "dir"));

  // Undoing is an ordinary restore from the capsule the first restore took. a.txt and c.txt still
  // stand with the restored content, so the untracked copies get a suffix. dir returns under its
  // own name, which shows that the folder holding b.txt made way for it.
  auto undone = run(from(*restored->checkpoint_id, {CapsuleDomain::Complete}));
  ASSERT_OK(undone);
  EXPECT_EQ(undone->status, OperationStatus::Succeeded) << undone->redacted_error.value_or("");
  // Files where the restore's own stand now are written beside them, never over them.
  EXPECT_EQ(read("a.txt.restored"), "untracked now\n");
  EXPECT_EQ(read("c.txt.restored"), "ignored now\n");
  EXPECT_EQ(read("dir"), "a file in the folder's place\n");
  EXPECT_EQ(read("elsewhere.txt"), "left alone\n");
}

// Files tracked now that the capture did not track: what the restored-over commits brought in
// goes, unless it changed since or was untracked work the capture kept.
TEST_F(RestoreTest, FilesTheLaterCommitsBroughtInGoOnlyWhileTheyAreAsCommitted) {
  // notes.txt is untracked at the capture and committed afterwards. It is tracked and unmodified
  // when the restore runs, just like brought.txt, and only the captured copy shows that it is the
  // user's own work and has to stay.
  repo_.write("notes.txt", "untracked work\n");
  const auto capsule = capture(CapsuleType::Standard);
  repo_.write("brought.txt", "from the commit\n");
  repo_.write("edited.txt", "from the commit\n");
  repo_.git({"add", "brought.txt", "edited.txt", "notes.txt"});
  repo_.git({"commit", "-q", "-m", "later"});
  repo_.write("edited.txt", "edited since\n");

  auto restored = run(from(capsule.id, {CapsuleDomain::Complete}));
  ASSERT_OK(restored);
  EXPECT_EQ(restored->status, OperationStatus::Succeeded) << restored->redacted_error.value_or("");
  EXPECT_FALSE(exists(repo_ / "brought.txt"));
  EXPECT_EQ(read("edited.txt"), "edited since\n");
  EXPECT_EQ(read("notes.txt"), "untracked work\n");
  EXPECT_FALSE(exists(repo_ / "notes.txt.restored"));
  // Both files left on disk are untracked again because refs and index went back to the capture.
  // notes.txt kept its captured content, so no .restored copy was needed beside it.
  EXPECT_EQ(repo_.git({"status", "--porcelain"}), "?? edited.txt\n?? notes.txt\n");
  std::vector<std::string> notes;
  for (const ValidationResult& r : restored->validation_results) notes.push_back(r.description);
  EXPECT_THAT(notes, ::testing::Contains("edited.txt was brought in by the restored-over operation "
                                         "and changed since; it was left in place"));
}

TEST_F(RestoreTest, RefusalsBeforeTheJournalLeaveNoOperation) {
  const auto capsule = capture(CapsuleType::Standard);
  // Names neither a capsule nor an event. It does carry a valid domain, and unknown_event is
  // copied from it, so neither request can be refused for an empty domain list instead.
  RestoreRequest neither;
  neither.domains = {CapsuleDomain::Refs};
  RestoreRequest unknown_event = neither;
  unknown_event.flight_event_id = "fe-missing";
  struct Case {
    const char* name;
    RestoreRequest request;
    const char* code;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"neither id", neither, "VNT-OPERATION-0002", "checkpointId or capsuleId is required"},
      {"unknown checkpoint", from("cap-nope", {CapsuleDomain::Refs}), "VNT-OPERATION-0002",
       "unknown checkpoint \"cap-nope\""},
      {"unknown flight event", unknown_event, "VNT-OPERATION-0002",
       "unknown flight event \"fe-missing\""},
      {"domain not captured", from(capsule.id, {CapsuleDomain::Config}), "VNT-OPERATION-0002",
       "configuration is preserved as redacted evidence and cannot be restored"},
  };
  for (const Case& c : cases) {
    auto restored = run(c.request);
    ASSERT_FALSE(restored) << c.name;
    EXPECT_EQ(restored.error().code, c.code) << c.name;
    EXPECT_EQ(restored.error().what_happened, c.detail) << c.name;
  }
  // The orchestrator is rebuilt without a flight recorder. The request that was refused for an
  // unknown event must now say that the recorder isn't available, not that the event doesn't
  // exist.
  make_orchestrator(std::nullopt);
  auto no_recorder = run(unknown_event);
  ASSERT_FALSE(no_recorder);
  EXPECT_EQ(no_recorder.error().what_happened, "flight recorder is not available");

  {
    // The lease is held for this block only, so the restore inside it finds the repository busy.
    auto lease = orchestrator_->acquire_repository_lease(kRepo);
    ASSERT_OK(lease);
    auto busy = run(from(capsule.id, {CapsuleDomain::Refs}));
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().summary,
              "Another operation is already running on this repository.");
  }
  // No refused request left a journal row, and the one capsule is the test's own: none of them got
  // as far as the capture taken before a restore.
  EXPECT_EQ(journaled(), 0u);
  EXPECT_EQ(capsules(), 1u);
}

TEST_F(RestoreTest, ACorruptCapsuleIsNeverUsed) {
  const auto capsule = capture(CapsuleType::Standard);
  // The stored HEAD is rewritten after its checksum was taken. The new text is a well-formed HEAD,
  // so parsing alone would accept it and only the integrity check can object.
  std::ofstream(capsule_file(capsule.id, "HEAD"), std::ios::trunc) << "ref: refs/heads/evil\n";

  auto restored = run(from(capsule.id, {CapsuleDomain::Complete}));
  ASSERT_FALSE(restored);
  EXPECT_EQ(restored.error().code, "VNT-OPERATION-0001");
  EXPECT_EQ(restored.error().what_happened,
            "The capsule failed integrity verification (checksum mismatch). It was not used.");
  EXPECT_EQ(journaled(), 0u);
  EXPECT_EQ(capsules(), 1u);
  // A refusal must not leave the repository leased, or each later operation would be told that
  // another one is running.
  EXPECT_CALL_OK(orchestrator_->acquire_repository_lease(kRepo));
  EXPECT_EQ(read(".git/HEAD"), "ref: refs/heads/main\n");
}

TEST_F(RestoreTest, RefsTheCapsuleHoldsButCannotBeReadAreNeverReportedRestored) {
  const auto capsule = capture(CapsuleType::LightCheckpoint);
  const std::string later = repo_.commit("later", "b.txt", "b\n");
  // No packed refs were captured, so the integrity check has no digest for this name.
  std::filesystem::create_directory(capsule_file(capsule.id, "packed-refs"));

  // The folder named packed-refs can't be read as a file. This must be kept apart from a capsule
  // without packed refs, which is normal; taking one for the other would report success for refs
  // nobody read.
  auto restored = run(from(capsule.id, {CapsuleDomain::Refs}));
  ASSERT_FALSE(restored);
  EXPECT_THAT(restored.error().what_happened, ::testing::HasSubstr("packed-refs"));
  // main has not moved, so the read failed before any captured ref was put back.
  EXPECT_EQ(rev("refs/heads/main"), later);
}

TEST_F(RestoreTest, ACompleteRestoreBringsEveryDomainBackWithoutOverwritingWork) {
  repo_.git({"branch", "feature"});
  repo_.git({"update-ref", "refs/remotes/origin/main", base_});
  // Puts a symbolic ref among the captured refs, beside the ordinary branches and the
  // remote-tracking ref.
  repo_.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/main"});
  repo_.write("a.txt", "a\nunstaged\n");
  repo_.write("notes.txt", "captured notes\n");
  const auto capsule = capture(CapsuleType::Standard);
  // Three kinds of loss follow the capture: a branch is deleted, an unstaged edit is dropped and
  // an untracked file is rewritten. The first two can simply be put back, but the third holds
  // newer work that mustn't be overwritten.
  repo_.git({"branch", "-D", "feature"});
  repo_.git({"checkout", "--", "a.txt"});
  repo_.write("notes.txt", "newer notes\n");

  auto restored = run(from(capsule.id, {CapsuleDomain::Complete}));
  ASSERT_OK(restored);
  const OperationRecord& op = *restored;
  EXPECT_EQ(op.status, OperationStatus::Succeeded) << op.redacted_error.value_or("");
  EXPECT_EQ(op.type, OperationType::CapsuleRestore);
  EXPECT_EQ(op.risk_level, RiskLevel::Caution);
  // The intent and the parameters keep the word "complete" as it was requested, not the list of
  // domains it expands to.
  EXPECT_EQ(op.intent, "Restore complete from " + capsule.id);
  EXPECT_EQ(op.input_parameters,
            (std::map<std::string, std::string>{{"capsuleId", capsule.id}, {"domains", "complete"}}));
  ASSERT_TRUE(op.checkpoint_id);
  EXPECT_THAT(*op.checkpoint_id, StartsWith("cap-"));
  // The rollback plan points at the capsule taken just before this restore, so it leads back to
  // the state the restore replaced, not to the capsule it read from.
  EXPECT_EQ(op.rollback_plan.checkpoint_id, op.checkpoint_id);
  // Nothing is left for after the answer: the index stays as the checkpoint kept it.
  EXPECT_THAT(labels(op), ElementsAre("checkpoint", "restore-refs", "restore-index",
                                      "restore-working", "restore-untracked",
                                      "restore-operation-state"));
  for (std::size_t i = 0; i < op.executed_steps.size(); ++i)
    EXPECT_EQ(op.executed_steps[i].sequence, i + 1);
  // Element 4 is the restore-untracked step. notes.txt appears in both numbers: it was written,
  // and its name was already taken.
  EXPECT_EQ(op.executed_steps[4].result_summary,
            "1 file(s) restored, 1 collision(s) written with a .restored suffix");
  std::vector<std::string> results;
  for (const ValidationResult& r : op.validation_results) {
    EXPECT_TRUE(r.passed) << r.description;
    results.push_back(r.description);
  }
  // The staged patch is skipped because the captured index already contains the staged state,
  // which is also why the step list above has no step for it. Skips and kept files are reported as
  // passed results, so the status remains Succeeded.
  EXPECT_THAT(results, ElementsAre("staged patch skipped: the exact index capture was restored",
                                   "kept the current notes.txt (the captured copy is "
                                   "notes.txt.restored)",
                                   "0 operation marker(s) restored",
                                   "HEAD resolves to a commit", "Repository state parses cleanly"));
  EXPECT_THAT(op.affected_refs, ::testing::Contains(RefMovement{"refs/heads/feature", {}, base_}));

  EXPECT_EQ(rev("refs/heads/feature"), base_);
  EXPECT_EQ(read("a.txt"), "a\nunstaged\n");
  EXPECT_EQ(read("notes.txt"), "newer notes\n");
  EXPECT_EQ(read("notes.txt.restored"), "captured notes\n");
  // The returned record and the journal row must be equal in every field the comparison covers, so
  // nothing may be changed in one after the other is written.
  EXPECT_EQ(stored(op.id), op);
  // One capsule is the test's and the other was taken by the restore. The sink hears of the change
  // once, and the timeline gains one event that carries the operation's id.
  EXPECT_EQ(capsules(), 2u);
  EXPECT_EQ(sink_->changed(), std::vector<std::string>{kRepo});
  auto events = orchestrator_->flight_recorder()->list_events(kRepo, 10);
  ASSERT_OK(events);
  ASSERT_EQ(events->size(), 1u);
  EXPECT_EQ((*events)[0].operation_id, op.id);
}

TEST_F(RestoreTest, DomainProblemsBecomeConflictsAndTheRestoreGoesOn) {
  repo_.write("a.txt", "a\nunstaged\n");
  const auto capsule = capture(CapsuleType::LightCheckpoint);
  repo_.write("a.txt", "rewritten\n");
  repo_.git({"add", "a.txt"});
  // A lock file left by some other process makes Git refuse to write the index. The staged rewrite
  // above also removes the text the captured working-tree patch expects, so both requested domains
  // fail.
  std::ofstream(repo_ / ".git/index.lock") << "held";

  auto restored =
      run(from(capsule.id, {CapsuleDomain::WorkingChanges, CapsuleDomain::Index}));
  ASSERT_OK(restored);
  EXPECT_EQ(restored->status, OperationStatus::RequiresIntervention);
  // The index conflict is listed first although the request names WorkingChanges first, so the
  // order of the messages doesn't follow the request.
  EXPECT_EQ(restored->redacted_error,
            "Restore finished with conflicts: index restore failed: VNT-OPERATION-0012: This "
            "repository's index is locked.; working-tree patch did not apply: VNT-OPERATION-0001: "
            "The restore could not be completed.");
  // A domain that ended in a conflict adds no executed step, leaving just the checkpoint. The lock
  // must survive because it belongs to whoever created it.
  EXPECT_THAT(labels(*restored), ElementsAre("checkpoint"));
  EXPECT_EQ(read(".git/index.lock"), "held");
  EXPECT_EQ(read("a.txt"), "rewritten\n");
}

TEST_F(RestoreTest, AFailureAfterTheJournalRowEndsThatRow) {
  repo_.write("dir/file.txt", "kept\n");
  const auto capsule = capture(CapsuleType::Standard);

  // The pre-restore capture fails: nothing was changed.
  exec_sql("CREATE TRIGGER refuse BEFORE INSERT ON capsules "
           "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  auto refused = run(from(capsule.id, {CapsuleDomain::Refs}));
  ASSERT_FALSE(refused);
  exec_sql("DROP TRIGGER refuse;");

  // An archived path now leads through a link: refused after a domain step ran.
  testing::TempDir elsewhere;
  // The archive holds dir/file.txt, and dir now links to a folder outside the repository.
  // Following the link would write the captured file there, so the restore must stop and leave
  // that folder empty.
  std::filesystem::remove_all(repo_ / "dir");
  std::filesystem::create_directory_symlink(elsewhere.path(), repo_ / "dir");
  // Refs is requested as well so that one domain has run before the refusal. That is what
  // separates this ending from the first one.
  auto stopped = run(from(capsule.id, {CapsuleDomain::Refs, CapsuleDomain::UntrackedFiles}));
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().code, "VNT-OPERATION-0002");
  EXPECT_FALSE(exists(elsewhere / "file.txt"));

  auto all = journal::list_operations(store_, std::string(kRepo), std::nullopt, 0);
  ASSERT_OK(all);
  ASSERT_EQ(all->size(), 2u);
  // Keying by status works because the two operations end differently: Failed when nothing had
  // been changed, RequiresIntervention when a step had already run. Each row must hold the error
  // given to the caller and a completion time.
  std::map<OperationStatus, std::optional<std::string>> ends;
  for (const OperationRecord& op : *all) ends[op.status] = op.redacted_error;
  EXPECT_EQ(ends[OperationStatus::Failed], refused.error().fmt_with_cause());
  EXPECT_EQ(ends[OperationStatus::RequiresIntervention], stopped.error().fmt_with_cause());
  for (const OperationRecord& op : *all) EXPECT_TRUE(op.completed_at);
}

TEST_F(RestoreTest, AFlightEventWithoutCheckpointRecreatesOnlyMissingRefs) {
  const std::string later = repo_.commit("later", "b.txt", "b\n");
  // A well-formed object id with no object behind it, for a branch whose commit no longer exists.
  const std::string gone(40, 'e');
  // Each movement is a ref, its old value and its new value. Three of the refs are gone from the
  // repository and can't all come back; main still exists, and refs/heads/new had no old value, so
  // there is nothing to recreate it from. A branch named -x would read as an option on a command
  // line.
  const std::string event_id = insert_event({
      {"refs/heads/feature/x", base_, std::nullopt},
      {"refs/tags/v1", base_, std::nullopt},
      {"refs/heads/main", base_, later},
      {"refs/heads/new", std::nullopt, later},
      {"refs/heads/-x", base_, std::nullopt},
      {"refs/heads/lost", gone, std::nullopt},
  });
  RestoreRequest request;
  request.flight_event_id = event_id;

  auto restored = run(request);
  ASSERT_OK(restored);
  const OperationRecord& op = *restored;
  EXPECT_EQ(op.intent, "Restore from flight event: Branch deleted outside the app");
  EXPECT_EQ(op.input_parameters,
            (std::map<std::string, std::string>{{"flightEventId", event_id}}));
  ASSERT_TRUE(op.checkpoint_id);
  // The checkpoint id starts with chk- here, not cap- as in a capsule restore, and the rollback
  // plan names no checkpoint.
  EXPECT_THAT(*op.checkpoint_id, StartsWith("chk-"));
  EXPECT_FALSE(op.rollback_plan.checkpoint_id);
  EXPECT_EQ(op.status, OperationStatus::RequiresIntervention);
  EXPECT_EQ(op.redacted_error,
            "refs/heads/-x could not be recreated (tip object may be gone); refs/heads/lost could "
            "not be recreated (tip object may be gone)");
  ASSERT_EQ(op.executed_steps.size(), 1u);
  EXPECT_EQ(op.executed_steps[0].result_summary, "2 ref(s) recreated");
  // The four results are the boundary note, main left untouched, and one failure each for -x and
  // lost. refs/heads/new produces none, and the two successes are counted in the step summary
  // instead.
  ASSERT_EQ(op.validation_results.size(), 4u);
  EXPECT_THAT(op.validation_results[0].description, StartsWith("Boundary: only branch/ref"));
  EXPECT_EQ(op.validation_results[1].description,
            "refs/heads/main already exists: left untouched");
  EXPECT_TRUE(op.validation_results[1].passed);
  EXPECT_FALSE(op.validation_results[3].passed);
  EXPECT_EQ(op.affected_refs, (std::vector<RefMovement>{{"refs/heads/feature/x", {}, base_},
                                                        {"refs/tags/v1", {}, base_}}));
  EXPECT_EQ(rev("refs/heads/main"), later);
  EXPECT_EQ(rev("refs/heads/new"), "");
  // Branches are recreated through git branch with the refs/heads/ prefix removed. The call for
  // lost is made and fails in Git, while -x is turned down before any command is built from it.
  EXPECT_THAT(calls_of("branch"), ElementsAre(Args{"branch", "feature/x", base_},
                                              Args{"branch", "lost", gone}));
  // The reflog says what recreated the tag.
  EXPECT_THAT(calls_of("update-ref"),
              ElementsAre(Args{"update-ref", "-m", "vantorel: restore from flight event " + event_id,
                               "refs/tags/v1", base_, ""}));
  EXPECT_EQ(stored(op.id).status, OperationStatus::RequiresIntervention);
}

TEST_F(RestoreTest, AFlightEventWithACheckpointRestoresFromIt) {
  repo_.git({"branch", "feature"});
  const auto capsule = capture(CapsuleType::LightCheckpoint);
  repo_.git({"branch", "-D", "feature"});
  RestoreRequest request;
  request.flight_event_id = insert_event({}, capsule.id);

  // An event that has a checkpoint goes through capsule selection, so an empty domain list is
  // refused, whereas the restore from an event without a checkpoint ran with none. Once a domain
  // is added, the intent names the capsule and not the event.
  auto empty = run(request);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().what_happened, "choose at least one captured domain to restore");

  request.domains = {CapsuleDomain::Refs};
  auto restored = run(request);
  ASSERT_OK(restored);
  EXPECT_EQ(restored->status, OperationStatus::Succeeded);
  EXPECT_EQ(restored->intent, "Restore refs from " + capsule.id);
  EXPECT_EQ(rev("refs/heads/feature"), base_);
}

// Only a repair journals the upstreams it unsets: the same parameters on any other
// operation came with its request and never make a restore write configuration.
TEST_F(RestoreTest, OnlyARepairsJournaledUpstreamsAreSetAgain) {
  struct Case {
    const char* name;
    OperationType type;
    bool set_again;
  };
  const Case cases[] = {{"a repair", OperationType::Repair, true}, {"a reset", OperationType::Reset, false}};
  for (const Case& c : cases) {
    // The id ties the pair together: the capsule is captured on behalf of this operation, and the
    // operation's row below points back to the capsule. That gives the restore a way from the
    // capsule to the journaled parameters.
    const std::string id = std::string("op-") + (c.set_again ? "repair" : "reset");
    auto capsule = checkpoints().capture({"git", repo_.root(), false}, kRepo, CapsuleType::LightCheckpoint, "test",
                                         checkpoint::CapsuleCreator::Operation, id, 90);
    ASSERT_OK(capsule);
    OperationRecord operation;
    operation.id = id;
    operation.repository_id = kRepo;
    operation.type = c.type;
    operation.intent = c.name;
    operation.started_at = "2024-05-01T10:00:00Z";
    operation.status = OperationStatus::Succeeded;
    operation.checkpoint_id = capsule->id;
    // Both operations get identical upstream parameters, so the operation type is all that can
    // explain a different outcome. The values are the branch, its remote, where "." means this
    // same repository, and the ref it merges from.
    restore::journal_unset_upstream(operation.input_parameters, {"main", ".", "refs/heads/main"});
    ASSERT_CALL_OK(journal::record_operation(store_, operation, {}));

    auto restored = run(from(capsule->id, {CapsuleDomain::Complete}));
    ASSERT_OK(restored);
    EXPECT_EQ(restored->status, OperationStatus::Succeeded) << c.name;
    // git config exits with 0 only if the key is set. The two unsets afterwards keep the repair's
    // settings from reaching the reset row, where they would look like a wrongly restored
    // upstream; their results are ignored because the keys may not exist.
    const auto merge = repo_.git_result({"config", "branch.main.merge"});
    EXPECT_EQ(merge.exit_code == 0, c.set_again) << c.name;
    (void)repo_.git_result({"config", "--unset", "branch.main.remote"});
    (void)repo_.git_result({"config", "--unset", "branch.main.merge"});
  }
}

}  // namespace
}  // namespace vnt::orchestrator
