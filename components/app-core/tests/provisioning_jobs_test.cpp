/*
 * Exercises clone, create, discover and fetch on real repositories in a scratch directory, mostly
 * through a running core. Clones and scans run as jobs: the start call answers with a job id or a
 * refusal, and the rest arrives as progress events in one shared sink, told apart by that id.
 * Creation and fetch answer from the call itself, so their effects are read as soon as it returns.
 * The fixture prepares home folder, clock and core before each test, and its helpers build a clone
 * source and wait for a job's last event. Most tests then compare events with the disk or the
 * database.
 */
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app_core_fixture.h"
#include "vantorel/app-core/provisioning.h"
#include "vantorel/app-core/provisioning_commands.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/repo-discovery/repo-discovery.h"
#include "vantorel/testing/scoped_env.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::vnt::testing::GitRepo;
using testing::AppCoreTest;
using testing::outcome;

// Member order matters here: home_ is declared before scoped_home_ because the latter is built
// from it, and members are initialised in declaration order. All of them exist before SetUp runs,
// so the scoped settings are in place by the time the core starts.
class ProvisioningTest : public AppCoreTest {
 protected:
  void SetUp() override {
    fs::create_directories(home_);
    // Git refuses to commit without an identity, so this file has to exist before a test asks for
    // an initial commit.
    std::ofstream(home_ / ".gitconfig") << "[user]\n\tname = Tester\n\temail = t@example.com\n";
    fs::create_directories(parent_);
    AppCoreOptions options;
    // A fixed clock makes date-dependent output exact: the licence test expects the year 2030
    // because of this value.
    options.clock = [] { return std::int64_t{1'893'456'000}; };  // 2030-01-01
    start(system_git("/usr/bin/git"), std::move(options));
  }

  // A bare repository with one commit on main.
  fs::path bare_source() {
    GitRepo bare({"--bare"});
    GitRepo work;
    work.commit("first", "a.txt", "a\n");
    // The full target ref puts the commit on main whatever the work repository calls its own first
    // branch. HEAD of the bare repository is then pointed at the same branch, so that a clone
    // checks it out and a.txt appears in the new folder.
    work.git({"push", bare.root().string(), "HEAD:refs/heads/main"});
    bare.git({"symbolic-ref", "HEAD", "refs/heads/main"});
    // The order of these two pushes is relied on: the bare repository sits second from last and
    // the work repository last. The fetch test uses sources_.back() to add a commit and push it to
    // the bare one.
    sources_.push_back(std::move(bare));
    sources_.push_back(std::move(work));
    // The path is read from the stored element, since the local variable bare has been moved from
    // by now.
    return sources_[sources_.size() - 2].root();
  }

  // Picks one job's events out of the shared sink, in the order they arrived. Events of other
  // types make get_if return null and are skipped. The result is a snapshot by value, so a caller
  // has to ask again to see later events.
  std::vector<ProvisioningProgress> job_events(const std::string& job_id) {
    std::vector<ProvisioningProgress> out;
    for (const CoreEvent& event : sink_->events()) {
      const auto* progress = std::get_if<ProvisioningProgress>(&event);
      if (progress && progress->job_id == job_id) out.push_back(*progress);
    }
    return out;
  }

  // Every event of the job once its last one arrived; the bound only catches a hang.
  std::vector<ProvisioningProgress> wait_for_end(const std::string& job_id) {
    // Polls every 10 ms for up to 6000 rounds, which allows at least a minute. A job counts as
    // ended when its newest event has any state other than Running, so success, failure and
    // cancellation all end the wait.
    for (int i = 0; i < 6000; ++i) {
      auto events = job_events(job_id);
      // The inner loop uses provisioning_cancel as a probe: it answers true while the job is still
      // registered. Waiting for false lets a caller assert right afterwards that the job can no
      // longer be cancelled. The events were copied before the probing starts, so the probe cannot
      // alter what is returned.
      if (!events.empty() && events.back().state != ProvisioningState::Running) {
        // The handle is released just after the last event.
        for (int j = 0; j < 6000 && core_->provisioning().provisioning_cancel(job_id); ++j)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return events;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A timeout records a failure without stopping the test, and the empty result then trips the
    // size or emptiness assertion that callers make before they index into the events.
    ADD_FAILURE() << "job " << job_id << " did not end";
    return {};
  }

  // Only the source and the folder name vary between tests; the parent is the fixture's own
  // folder. Tests that need another parent or LFS change the returned request.
  CloneJobRequest clone_request(const fs::path& source, std::string name) {
    CloneJobRequest request;
    request.url = source.string();
    request.parent_directory = parent_.string();
    request.directory_name = std::move(name);
    return request;
  }

  fs::path home_ = dir_ / "home";
  fs::path parent_ = dir_ / "parent";
  ::vnt::testing::ScopedHome scoped_home_{home_};
  ::vnt::testing::ScopedEnv local_source_{"VANTOREL_ALLOW_LOCAL_CLONE_SOURCE", "1"};
  std::vector<GitRepo> sources_;
};

TEST_F(ProvisioningTest, CloneJobCataloguesTheNewRepository) {
  const fs::path source = bare_source();
  // The padded name checks trimming: \" copy \" has to end up as the folder \"copy\", which is
  // looked up on disk below.
  auto job_id = core_->provisioning().clone_repository_start(clone_request(source, " copy "));
  ASSERT_OK(job_id);
  const auto events = wait_for_end(*job_id);
  // Four is the least that fits the expected sequence: the Starting event, at least one event
  // between, the Done event at size - 2 and the final one at size - 1. Stopping here also keeps
  // the indexing below in range.
  ASSERT_GE(events.size(), 4u);

  EXPECT_EQ(events.front().phase, "Starting");
  EXPECT_EQ(events.front().percent, 0u);
  EXPECT_FALSE(events.front().message);
  // Done at 100 percent is still a step of the running job. The outcome comes in a separate last
  // event, which also carries the catalogued repository.
  const ProvisioningProgress& done = events[events.size() - 2];
  EXPECT_EQ(done.phase, "Done");
  EXPECT_EQ(done.percent, 100u);
  const ProvisioningProgress& last = events.back();
  EXPECT_EQ(last.kind, ProvisioningKind::Clone);
  ASSERT_EQ(last.state, ProvisioningState::Succeeded) << (last.error ? last.error->what_happened : "");
  EXPECT_EQ(last.percent, 100u);
  EXPECT_FALSE(last.error);
  ASSERT_TRUE(last.repository);
  EXPECT_TRUE(fs::exists(parent_ / "copy" / "a.txt"));
  // Looking up the id from the event ties the announced repository to exactly one stored row.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM repositories WHERE id = '" + last.repository->id + "'"),
            std::vector<std::string>{"1"});
  EXPECT_FALSE(core_->provisioning().provisioning_cancel(*job_id));
}

// Bad requests are refused by the start call itself, with no job behind them. The empty sink at
// the end shows that none of the four refusals produced an event.
TEST_F(ProvisioningTest, CloneCommandRefusesAtOnce) {
  const fs::path source = bare_source();
  fs::create_directories(parent_ / "taken");
  struct Case {
    CloneJobRequest request;
    std::string expected;
  };
  // Each request spoils just one field of an otherwise usable clone, so the message can only come
  // from that field. The blank parent consists of spaces, which must count as no choice at all.
  CloneJobRequest blank_parent = clone_request(source, "x");
  blank_parent.parent_directory = "  ";
  CloneJobRequest missing_parent = clone_request(source, "x");
  missing_parent.parent_directory = (dir_ / "nowhere").string();
  // The \"taken\" message shows the parent in canonical form, while the missing parent is quoted
  // as it was given, since a path that does not exist cannot be made canonical.
  const std::vector<Case> cases = {
      {clone_request(source, "taken"),
       "VNT-OPERATION-0002: \"" + fs::canonical(parent_).string() +
           "/taken\" already exists; choose another name or remove it first"},
      {clone_request(source, "-x"), "VNT-OPERATION-0002: a folder name cannot start with \"-\""},
      {blank_parent, "VNT-OPERATION-0002: choose a folder to clone into"},
      {missing_parent,
       "VNT-OPERATION-0002: \"" + (dir_ / "nowhere").string() + "\" is not an existing folder"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outcome(core_->provisioning().clone_repository_start(c.request)), c.expected);
  EXPECT_TRUE(sink_->events().empty());
}

TEST_F(ProvisioningTest, CancelledCloneLeavesNoFolder) {
  const fs::path source = bare_source();
  auto job_id = core_->provisioning().clone_repository_start(clone_request(source, "gone"));
  ASSERT_OK(job_id);
  // The cancel request follows the start directly and has to find the job still registered.
  // Whatever the clone had done by then, neither a folder nor a table row may remain.
  EXPECT_TRUE(core_->provisioning().provisioning_cancel(*job_id));
  const auto events = wait_for_end(*job_id);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().state, ProvisioningState::Cancelled);
  // Cancellation is an outcome of its own and not a failure, so the last event carries no error.
  EXPECT_FALSE(events.back().error);
  EXPECT_FALSE(fs::exists(parent_ / "gone"));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM repositories"), std::vector<std::string>{"0"});
}

TEST_F(ProvisioningTest, CloneWhoseCatalogueInsertFailsRemovesTheFolder) {
  const fs::path source = bare_source();
  // Dropping the table before the start lets the clone itself work and makes the later insert
  // fail. The start call still returns a job id; the failure shows up only in the last event, and
  // the folder already cloned has to be removed again.
  exec("DROP TABLE repositories");
  auto job_id = core_->provisioning().clone_repository_start(clone_request(source, "orphan"));
  ASSERT_OK(job_id);
  const auto events = wait_for_end(*job_id);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().state, ProvisioningState::Failed);
  EXPECT_TRUE(events.back().error);
  EXPECT_FALSE(fs::exists(parent_ / "orphan"));
}

// Calls the clone function directly, without a job, so that a fake git can stand in for the real
// one. That git answers with exit code 1 and the message git prints for an unknown subcommand.
TEST_F(ProvisioningTest, MissingLfsFailsBeforeTheFolderExists) {
  const fs::path source = bare_source();
  ::vnt::testing::FakeGitBehaviour no_lfs;
  no_lfs.stderr_text = "git: 'lfs' is not a git command.\n";
  no_lfs.exit_code = 1;
  const ::vnt::testing::FakeGit git(no_lfs);
  CloneJobRequest request = clone_request(source, "large");
  request.lfs = true;
  const std::atomic<bool> cancel{false};
  // The callback takes any arguments and only notes that it was called. It must stay false: the
  // LFS check comes before the first progress report and before the target folder is made.
  bool reported = false;
  const auto cloned = provisioning::clone_repository(
      git.program(), request, cancel,
      [&reported](auto&&...) { reported = true; });
  ASSERT_FALSE(cloned);
  EXPECT_EQ(cloned.error().code, "VNT-GIT-RUNTIME-0007");
  EXPECT_EQ(cloned.error().summary, "Git LFS is not available.");
  const std::vector<std::string> argv = git.argv();
  ASSERT_GE(argv.size(), 2u);
  // Only the last two arguments are compared, so the check holds whatever options precede them.
  EXPECT_EQ(argv[argv.size() - 2], "lfs");
  EXPECT_EQ(argv.back(), "version");
  EXPECT_FALSE(reported);
  EXPECT_FALSE(fs::exists(parent_ / "large"));
}

TEST_F(ProvisioningTest, CreateWritesStarterFilesAndCommitsExactlyThem) {
  CreateJobRequest request;
  request.parent_directory = parent_.string();
  // The name is padded on purpose: both the folder and the README heading must use the trimmed
  // \"tool\".
  request.name = "  tool  ";
  request.readme = true;
  request.gitignore = "Node";
  // \"None\" is a choice that means no licence, so the commit listed below holds two files and no
  // LICENSE. No branch is named either, which leaves the default, main.
  request.license = "None";
  request.initial_commit = true;
  auto created = core_->provisioning().create_repository(request);
  ASSERT_OK(created);
  const GitRepo repo = GitRepo::adopt(parent_ / "tool");
  EXPECT_EQ(repo.git({"symbolic-ref", "--short", "HEAD"}), "main\n");
  EXPECT_EQ(repo.git({"ls-tree", "--name-only", "HEAD"}), ".gitignore\nREADME.md\n");
  EXPECT_EQ(repo.git({"log", "--format=%s"}), "Initial commit\n");
  std::ifstream readme(parent_ / "tool" / "README.md");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(readme), {}), "# tool\n");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM repositories WHERE id = '" + created->id + "'"),
            std::vector<std::string>{"1"});
}

TEST_F(ProvisioningTest, CreateWithoutStarterFilesMakesAnEmptyCommitAndDatesTheLicence) {
  CreateJobRequest empty;
  empty.parent_directory = parent_.string();
  empty.name = "empty";
  empty.initial_branch = "trunk";
  // With no starter files the commit has an empty tree. The ls-tree call below therefore prints
  // nothing, although HEAD names a real commit on trunk.
  empty.initial_commit = true;
  auto made = core_->provisioning().create_repository(empty);
  ASSERT_OK(made);
  const GitRepo repo = GitRepo::adopt(parent_ / "empty");
  EXPECT_EQ(repo.git({"symbolic-ref", "--short", "HEAD"}), "trunk\n");
  EXPECT_EQ(repo.git({"ls-tree", "--name-only", "HEAD"}), "");

  CreateJobRequest licensed;
  licensed.parent_directory = parent_.string();
  licensed.name = "licensed";
  licensed.license = "MIT";
  // A holder made only of spaces counts as missing and falls back to \"the authors\".
  licensed.copyright_holder = "   ";
  auto dated = core_->provisioning().create_repository(licensed);
  ASSERT_OK(dated);
  std::ifstream license(parent_ / "licensed" / "LICENSE");
  std::string line;
  std::getline(license, line);
  std::getline(license, line);
  std::getline(license, line);
  EXPECT_EQ(line, "Copyright (c) 2030 the authors");
}

TEST_F(ProvisioningTest, CreateFailuresLeaveNoFolder) {
  struct Case {
    std::string name;
    std::optional<std::string> gitignore;
    std::optional<std::string> license;
    std::string branch;
    std::string expected;
  };
  // The cases fail for different reasons: template names are case-sensitive, so \"node\" does not
  // match \"Node\"; the Apache text is not bundled; and git does not allow \"..\" in a branch
  // name. The last has an empty expected text, which means that the failure is checked but not its
  // wording.
  const std::vector<Case> cases = {
      {"a", "node", std::nullopt, "main",
       "VNT-OPERATION-0002: there is no \"node\" .gitignore template"},
      {"b", std::nullopt, "Apache-2.0", "main",
       "VNT-OPERATION-0002: the full text of the Apache-2.0 licence is not bundled, so it cannot "
       "be written"},
      {"c", std::nullopt, std::nullopt, "bad..branch", ""},
  };
  for (const Case& c : cases) {
    CreateJobRequest request;
    request.parent_directory = parent_.string();
    request.name = c.name;
    request.gitignore = c.gitignore;
    request.license = c.license;
    request.initial_branch = c.branch;
    const auto created = core_->provisioning().create_repository(request);
    ASSERT_FALSE(created) << c.name;
    if (!c.expected.empty()) {
      EXPECT_EQ(outcome(created), c.expected);
    }
    EXPECT_FALSE(fs::exists(parent_ / c.name)) << c.name;
  }
  // Checked once after the loop, so a row left behind by any of the cases would show.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM repositories"), std::vector<std::string>{"0"});
}

// 25 repositories give batches of 10, 10 and 5. The first two arrive while the job is running, and
// the remainder travels in the final event, so there are three events and not four.
TEST_F(ProvisioningTest, DiscoverySendsBatchesOfTen) {
  const fs::path root = dir_ / "tree";
  for (int i = 0; i < 25; ++i) {
    const fs::path folder = root / ("r" + std::to_string(i));
    fs::create_directories(folder);
    ASSERT_EQ(::vnt::testing::run_process({"git", "init", "-q", folder.string()}).exit_code, 0);
  }
  auto job_id = core_->provisioning().discover_repositories_start({root.string(), std::nullopt, std::nullopt});
  ASSERT_OK(job_id);
  const auto events = wait_for_end(*job_id);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].state, ProvisioningState::Running);
  EXPECT_EQ(events[0].found->size(), 10u);
  EXPECT_EQ(events[1].found->size(), 10u);
  EXPECT_EQ(events[2].state, ProvisioningState::Succeeded);
  EXPECT_EQ(events[2].kind, ProvisioningKind::Discover);
  EXPECT_EQ(events[2].found->size(), 5u);
  EXPECT_FALSE(events[2].phase);

  // The third field is the result limit. Zero is taken literally and not as \"use the default\",
  // so the scan ends early at once: one final event with a list that is present but empty.
  auto capped = core_->provisioning().discover_repositories_start({root.string(), std::nullopt, 0});
  ASSERT_OK(capped);
  const auto stopped = wait_for_end(*capped);
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0].phase, "Stopped early: narrow the folder or depth.");
  EXPECT_EQ(stopped[0].found, std::vector<DiscoveredRepository>{});
}

TEST_F(ProvisioningTest, CancelledDiscoveryStopsAtItsNextFolderWithoutStoppedEarly) {
  const fs::path root = dir_ / "tree";
  for (int i = 0; i < 6; ++i) {
    const fs::path folder = root / ("r" + std::to_string(i));
    fs::create_directories(folder);
    ASSERT_EQ(::vnt::testing::run_process({"git", "init", "-q", folder.string()}).exit_code, 0);
  }
  // The user cancels as the first find is reported.
  std::atomic<bool> cancel{false};
  std::vector<DiscoveredRepository> found;
  // The limit of one result and the cancel flag take effect at the same find, so both reasons to
  // stop hold together. The callback sets the flag that the scan reads, and no second repository
  // may be reported after that.
  auto scanned = provisioning::discover_repositories(
      {root.string(), {}, 1}, {}, cancel, [&](DiscoveredRepository hit) {
        found.push_back(std::move(hit));
        cancel = true;
      });
  ASSERT_OK(scanned);
  EXPECT_TRUE(scanned->cancelled);
  EXPECT_EQ(found.size(), 1u);
  // Cancelled at the result limit too: the summary names no early stop.
  EXPECT_EQ(provisioning::discovery_summary(*scanned), std::nullopt);

  // Through the job: a cancelled job ends "cancelled", else (it was done first) "succeeded".
  auto job_id = core_->provisioning().discover_repositories_start({root.string(), std::nullopt, std::nullopt});
  ASSERT_OK(job_id);
  // Six folders may be scanned before the request arrives, so either ending is accepted. Only a
  // job that did end as cancelled is checked for the missing error and the missing early-stop
  // text.
  const bool cancelled = core_->provisioning().provisioning_cancel(*job_id);
  const auto events = wait_for_end(*job_id);
  ASSERT_FALSE(events.empty());
  const ProvisioningProgress& last = events.back();
  if (cancelled && last.state == ProvisioningState::Cancelled) {
    EXPECT_FALSE(last.error);
    EXPECT_NE(last.phase.value_or(""), "Stopped early: narrow the folder or depth.");
  } else {
    EXPECT_EQ(last.state, ProvisioningState::Succeeded);
  }
}

TEST_F(ProvisioningTest, DiscoveryRefusesARootThatIsNoFolder) {
  const fs::path file = dir_ / "file.txt";
  std::ofstream(file) << "x";
  const fs::path link = dir_ / "link";
  // The link points to a folder that exists, so its refusal shows that a symbolic link is not
  // accepted as a root even when its target could be scanned.
  fs::create_directory_symlink(parent_, link);
  for (const fs::path& root : {file, link, dir_ / "missing"}) {
    EXPECT_EQ(outcome(core_->provisioning().discover_repositories_start({root.string(), {}, {}})),
              "VNT-OPERATION-0002: \"" + root.string() + "\" is not a folder that can be scanned");
  }
}

TEST_F(ProvisioningTest, FoundRepositoryUnderAnotherSpellingIsAlreadyAdded) {
  const fs::path root = dir_ / "tree";
  fs::create_directories(root / "known");
  fs::create_directories(root / "new");
  ::vnt::testing::run_process({"git", "init", "-q", (root / "known").string()});
  ::vnt::testing::run_process({"git", "init", "-q", (root / "new").string()});
  // The alias lies beside the tree and not inside it, so the scan does not meet it. It gives
  // \"known\" a second path: the catalogue list holds alias/known while the scan finds tree/known,
  // and a plain text comparison would miss the match.
  fs::create_directory_symlink(root, dir_ / "alias");
  const std::atomic<bool> cancel{false};
  std::vector<DiscoveredRepository> found;
  auto scanned = provisioning::discover_repositories(
      {root.string(), {}, {}}, {(dir_ / "alias" / "known").string()}, cancel,
      [&found](DiscoveredRepository hit) { found.push_back(std::move(hit)); });
  ASSERT_OK(scanned);
  ASSERT_EQ(found.size(), 2u);
  // Both directions are checked: \"known\" must be flagged and \"new\" must not.
  for (const DiscoveredRepository& hit : found)
    EXPECT_EQ(hit.already_added, hit.name == "known") << hit.path;
}

TEST_F(ProvisioningTest, FetchReportsProgressAndAnnouncesTheChange) {
  const fs::path source = bare_source();
  const fs::path clone = dir_ / "clone";
  ASSERT_EQ(::vnt::testing::run_process({"git", "clone", "-q", source.string(), clone.string()})
                .exit_code,
            0);
  auto added = core_->repositories().catalogue_add(clone.string());
  ASSERT_OK(added);
  // The new commit reaches the bare repository only after the clone was made, so the fetch has
  // something to bring in.
  sources_.back().commit("second", "b.txt", "b\n");
  sources_.back().git({"push", source.string(), "HEAD:refs/heads/main"});

  auto fetched = core_->provisioning().repository_fetch(added->id);
  ASSERT_OK(fetched);
  std::vector<orchestrator::OperationProgress> progress;
  std::optional<std::size_t> changed_at;
  // No waiting is needed: the fetch returns after its events were sent. The loop keeps the
  // position of the change event so that its place in the order can be checked.
  const auto events = sink_->events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (const auto* p = std::get_if<orchestrator::OperationProgress>(&events[i]))
      progress.push_back(*p);
    if (const auto* c = std::get_if<RepositoryChanged>(&events[i])) {
      EXPECT_EQ(c->repository_id, added->id);
      EXPECT_EQ(c->reason, RepositoryChangeReason::OperationCompleted);
      changed_at = i;
    }
  }
  // Three events are the least that cover the opening at 0 percent, one line of git output at
  // index 1 and the closing at 100 percent.
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front().status, OperationStatus::Executing);
  EXPECT_EQ(progress.front().percent, 0u);
  EXPECT_EQ(progress.front().phase, "fetch");
  EXPECT_EQ(progress.back().status, OperationStatus::Succeeded);
  EXPECT_EQ(progress.back().percent, 100u);
  EXPECT_EQ(progress.back().operation_id, progress.front().operation_id);
  EXPECT_TRUE(progress[1].log_line);
  ASSERT_TRUE(changed_at);
  // The change must be the very last event, so a listener that reloads on it has already seen the
  // operation succeed. It carries the same operation id as the progress.
  EXPECT_EQ(*changed_at, events.size() - 1);
  EXPECT_EQ(std::get<RepositoryChanged>(events.back()).operation_id, progress.front().operation_id);

  // The clone is watched since it was added: the remote-tracking branch the fetch moved is
  // the program's own work, never recorded as outside work. A branch made afterwards is the
  // first outside event; once it is recorded, anything of the fetch would have come before.
  ::vnt::testing::run_process({"git", "-C", clone.string(), "branch", "sentinel"});
  const std::string outside = "SELECT title FROM flight_events WHERE repository_id = '" +
                              added->id + "' AND initiator = 'external' ORDER BY rowid";
  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (rows(outside).empty() && std::chrono::steady_clock::now() < patience)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(rows(outside), std::vector<std::string>{"Branch created: sentinel"});
}

TEST_F(ProvisioningTest, FailedFetchEndsWithFailedProgressAndNoChange) {
  const fs::path source = bare_source();
  const fs::path clone = dir_ / "clone";
  ASSERT_EQ(::vnt::testing::run_process({"git", "clone", "-q", source.string(), clone.string()})
                .exit_code,
            0);
  auto added = core_->repositories().catalogue_add(clone.string());
  ASSERT_OK(added);
  // Removing the source after the clone was catalogued leaves a valid repository whose remote is
  // gone, so only the fetch can fail.
  fs::remove_all(source);

  EXPECT_FALSE(core_->provisioning().repository_fetch(added->id));
  std::vector<orchestrator::OperationProgress> progress;
  for (const CoreEvent& event : sink_->events()) {
    // This covers every event since the core started, so adding the clone must not announce a
    // change either.
    EXPECT_FALSE(std::holds_alternative<RepositoryChanged>(event));
    if (const auto* p = std::get_if<orchestrator::OperationProgress>(&event)) progress.push_back(*p);
  }
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front().percent, 0u);
  EXPECT_EQ(progress.back().status, OperationStatus::Failed);
  // Failure also closes at 100 percent: the number says that the operation is over, and the status
  // says how it ended.
  EXPECT_EQ(progress.back().percent, 100u);
  EXPECT_EQ(progress.back().phase, "fetch");
}

}  // namespace
}  // namespace vnt::core
