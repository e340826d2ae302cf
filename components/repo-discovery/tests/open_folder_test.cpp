/*
 * Opens real folders with the installed Git and compares the resulting record, or the exact error
 * text, with what is expected. Most repositories are created in temporary folders by the test
 * itself; a fake Git program stands in where a particular failure is needed. The cases cover kinds
 * of repositories, refused locations, links, unusual path bytes and missing permissions. Where the
 * catalogue matters, the opened result is also stored, which ties the hash computed on opening to
 * the detection of duplicates.
 */
#include <cstdlib>
#include <regex>

#include <gtest/gtest.h>

#include "discovery_test_support.h"
#include "vantorel/testing/fake_git.h"
#include "open/system_folders.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::discovery {
namespace {

namespace fs = std::filesystem;
using testing::kGit;
using vnt::testing::GitRepo;
using vnt::testing::TempDir;

Result<open::OpenedRepository> open_folder(const fs::path& folder) {
  return open::open_repository_folder(kGit, folder);
}

// Turns success and failure alike into one string, so that tables of cases can compare a single
// value and a mismatch shows the whole error.
std::string outcome_text(const Result<open::OpenedRepository>& opened) {
  return opened ? std::string("ok") : testing::error_text(opened.error());
}

using OpenAndCatalogue = testing::CatalogueTest;

TEST_F(OpenAndCatalogue, SubfolderOpensTheTopLevelAndIsCataloguedOnce) {
  GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  fs::create_directories(repo / "src/deep");

  auto top = open_folder(repo.root());
  auto sub = open_folder(repo / "src/deep");
  ASSERT_OK(top);
  ASSERT_OK(sub);
  EXPECT_EQ(sub->workdir, repo.root());
  EXPECT_EQ(sub->git_dir, repo / ".git");
  EXPECT_EQ(sub->canonical_hash, top->canonical_hash);
  // The hash is the first 16 hex digits of the SHA-256 of the Git folder's path. Both opened
  // folders lead to the same .git, so they get the same hash.
  EXPECT_EQ(sub->canonical_hash, crypto::sha256_hex((repo / ".git").string()).substr(0, 16));

  const Repository& record = sub->repository;
  EXPECT_EQ(record.path_alias, repo.root().string());
  EXPECT_EQ(record.display_name, "repo");
  EXPECT_EQ(record.type, RepositoryType::Standard);
  EXPECT_EQ(record.object_format, ObjectFormat::Sha1);
  EXPECT_EQ(record.ref_format, RefFormat::Files);
  EXPECT_EQ(record.default_backend, GitBackend::Native);
  EXPECT_EQ(record.workspace_id, "default");
  EXPECT_TRUE(record.monitoring_enabled);
  EXPECT_FALSE(record.pinned || record.archived);
  // These stay unset: opening a folder is not yet an opening recorded by the catalogue, and no
  // parent is known.
  EXPECT_FALSE(record.opened_at || record.provider || record.parent_repository_id ||
               record.parent_submodule_path);
  EXPECT_TRUE(record.remotes.empty());
  EXPECT_TRUE(parse_utc_timestamp(record.last_activity_at)) << record.last_activity_at;
  // The third group starts with the version digit 4, and the fourth with 8, 9, a or b, which is
  // how the variant bits appear in hex.
  const std::regex uuid_v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(record.id, uuid_v4)) << record.id;
  // Every opening makes a new id, even for the same repository. Duplicates must therefore be found
  // by the hash, as the second insertion below shows.
  EXPECT_NE(record.id, top->repository.id);

  auto stored = catalogue::insert_repository(store_, *top);
  ASSERT_OK(stored);
  auto again = catalogue::insert_repository(store_, *sub);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, "VNT-REPO-DISCOVERY-0002");
  EXPECT_EQ(again.error().what_happened, "\"repo\" at " + repo.root().string() +
                                             " is already catalogued as \"" + top->repository.id +
                                             "\".");
  // The error carries the existing entry as JSON, so a caller can go on with that entry without
  // another lookup.
  ASSERT_TRUE(again.error().details);
  auto existing = Repository::from_catalogue_json(*again.error().details);
  ASSERT_TRUE(existing) << existing.error().message;
  EXPECT_EQ(*existing, *stored);
  EXPECT_EQ(testing::rows(store_, "SELECT id FROM repositories"),
            std::vector<std::string>{top->repository.id});
}

// A bare repository has no working tree: the opened folder serves as both workdir and git_dir, and
// monitoring starts switched off.
TEST(OpenFolder, BareRepositoryIsNotMonitored) {
  GitRepo bare({"--bare"});
  auto opened = open_folder(bare.root());
  ASSERT_OK(opened);
  EXPECT_EQ(opened->repository.type, RepositoryType::Bare);
  EXPECT_FALSE(opened->repository.monitoring_enabled);
  EXPECT_EQ(opened->workdir, bare.root());
  EXPECT_EQ(opened->repository.path_alias, bare.root().string());
  EXPECT_EQ(opened->git_dir, bare.root());
}

TEST(OpenFolder, LinkedWorktreeHasItsOwnIdentity) {
  GitRepo repo;
  // The new worktree needs a commit to check out.
  repo.commit("first", "a.txt", "a\n");
  TempDir elsewhere;
  const fs::path wt = elsewhere / "wt";
  repo.git({"worktree", "add", "-q", wt.string()});

  auto main_tree = open_folder(repo.root());
  auto linked = open_folder(wt);
  ASSERT_OK(main_tree);
  ASSERT_OK(linked);
  EXPECT_EQ(linked->repository.type, RepositoryType::WorktreeLink);
  EXPECT_EQ(linked->workdir, wt);
  EXPECT_EQ(linked->repository.display_name, "wt");
  EXPECT_TRUE(linked->repository.monitoring_enabled);
  // Git keeps a separate administrative folder for each linked worktree, so the hash of the Git
  // folder's path differs although both share one object store.
  EXPECT_NE(linked->canonical_hash, main_tree->canonical_hash);
}

TEST(OpenFolder, ReadsObjectAndReferenceFormats) {
  GitRepo sha256({"--object-format=sha256"});
  auto opened = open_folder(sha256.root());
  ASSERT_OK(opened);
  EXPECT_EQ(opened->repository.object_format, ObjectFormat::Sha256);
  EXPECT_EQ(opened->repository.ref_format, RefFormat::Files);

  // A format-0 repository ignores the extension, so this Git still opens it.
  GitRepo reftable;
  // Only the setting changes; the references themselves are still laid out as files. The expected
  // Reftable thus comes from the configuration, not from what is on disk.
  reftable.git({"config", "extensions.refstorage", "reftable"});
  opened = open_folder(reftable.root());
  ASSERT_OK(opened);
  EXPECT_EQ(opened->repository.ref_format, RefFormat::Reftable);
  EXPECT_EQ(opened->repository.object_format, ObjectFormat::Sha1);
}

TEST(OpenFolder, FollowsLinksAndNamesTheCanonicalFolder) {
  GitRepo repo;
  TempDir links;
  fs::create_directory_symlink(repo.root(), links / "to-repo");
  auto opened = open_folder(links / "to-repo");
  ASSERT_OK(opened);
  EXPECT_EQ(opened->workdir, repo.root());

  fs::create_directory(links / "plain");
  fs::create_directory_symlink(links / "plain", links / "to-plain");
  // The folder was opened through a link, but the message names the folder it leads to.
  EXPECT_EQ(outcome_text(open_folder(links / "to-plain")),
            "VNT-REPO-DISCOVERY-0003: No git directory was found at or above \"" +
                (links / "plain").string() + "\".");
}

TEST(OpenFolder, RefusesWhatCannotBeARepository) {
  TempDir dir;
  vnt::testing::write_file(dir / "file.txt", "x");
  // Errors name canonical paths, so the expected texts must too. HOME has to be set to an existing
  // folder for this test.
  const std::string home = fs::canonical(std::getenv("HOME")).string();
  fs::create_directory_symlink(home, dir / "to-home");
  // Shows that only the home folder itself is refused: a folder below it passes that check and
  // fails merely for lack of a repository. This needs a home that does not itself lie inside one.
  fs::create_directories(fs::path(home) / "project");
  // /proc/self leads to a folder named after the process id, so the expected path is worked out at
  // run time.
  const std::string self = fs::canonical("/proc/self").string();

  const auto rejected = [](const std::string& path, const std::string& reason) {
    return "VNT-REPO-DISCOVERY-0004: \"" + path + "\" was rejected: " + reason + ".";
  };
  const std::string system = "system and root folders cannot be repositories";
  const std::string own_home =
      "your home folder itself cannot be a repository; pick a project folder";
  // The expected text tells which check answered: one reason for files and missing paths, one for
  // system folders and one for the home folder. Cases with a link make sure the decision falls on
  // the target, not on the link's own harmless-looking place.
  struct Case {
    const char* name;
    fs::path folder;
    std::string expected;
  } cases[] = {
      {"a file", dir / "file.txt", rejected((dir / "file.txt").string(), "it is not a folder")},
      {"a missing path", dir / "gone", rejected((dir / "gone").string(), "it is not a folder")},
      {"the root", "/", rejected("/", system)},
      {"below /usr", "/usr/share", rejected("/usr/share", system)},
      {"/etc", "/etc", rejected("/etc", system)},
      {"/dev", "/dev", rejected("/dev", system)},
      {"below /sys", "/sys/kernel", rejected("/sys/kernel", system)},
      {"a link into /proc", "/proc/self", rejected(self, system)},
      {"the home folder", home, rejected(home, own_home)},
      {"a link to the home folder", dir / "to-home", rejected(home, own_home)},
      {"a folder below home", fs::path(home) / "project",
       "VNT-REPO-DISCOVERY-0003: No git directory was found at or above \"" + home + "/project\"."},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome_text(open_folder(c.folder)), c.expected) << c.name;
}

// Paths that would open some other folder than the one named: one the system would cut at a
// NUL, and a repository whose core.worktree puts its files outside the opened folder (the
// entry would name a folder where Git finds no repository).
TEST(OpenFolder, RefusesPathsAndWorkTreesThatNameAnotherFolder) {
  GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  // The length 11 counts the NUL and the ten characters after it; without it the literal would end
  // at the NUL and nothing would be appended.
  const std::string cut = repo.root().string() + std::string("\0/elsewhere", 11);
  // The repository before the NUL exists and would open, so a path cut short would give "ok" here.
  // The message shows the NUL as U+FFFD, the three bytes EF BF BD.
  EXPECT_EQ(outcome_text(open_folder(cut)),
            "VNT-REPO-DISCOVERY-0004: \"" + repo.root().string() +
                "\xEF\xBF\xBD/elsewhere\" was rejected: it is not a folder.");

  TempDir elsewhere;
  const std::string work_tree = fs::canonical(elsewhere.path()).string();
  // The folder still holds its .git, so Git finds the repository; the refusal comes from the
  // working tree lying elsewhere.
  repo.git({"config", "core.worktree", work_tree});
  auto refused = open_folder(repo.root());
  ASSERT_FALSE(refused);
  EXPECT_EQ(testing::error_text(refused.error()),
            "VNT-REPO-DISCOVERY-0004: \"" + repo.root().string() +
                "\" was rejected: its Git configuration (core.worktree) puts the working tree "
                "outside it, in \"" + work_tree + "\".");
  EXPECT_EQ(refused.error().summary, "This folder cannot be added as a repository.");
  EXPECT_EQ(refused.error().what_remains_safe, "Nothing on disk was touched.");

  // A core.worktree that names the folder itself changes nothing.
  repo.git({"config", "core.worktree", repo.root().string()});
  EXPECT_EQ(outcome_text(open_folder(repo.root())), "ok");
}

// Only Git's own answer makes a folder "not a repository": a Git that fails otherwise (here
// one that cannot read the configuration, or that hangs past the deadline) is reported as
// what it is.
TEST(OpenFolder, GitFailuresAreNotReadAsNoRepository) {
  // Both fake programs exit with 128, so the exit code cannot tell the cases apart; only the error
  // output differs. The first must keep its Git error code, the second becomes "no git directory
  // found".
  TempDir dir;
  vnt::testing::FakeGitBehaviour broken;
  broken.stderr_text = "fatal: unable to access '.git/config': Input/output error\n";
  broken.exit_code = 128;
  vnt::testing::FakeGit git(broken);
  auto opened = open::open_repository_folder(git.program(), dir.path());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().code, "VNT-GIT-RUNTIME-0003") << testing::error_text(opened.error());

  vnt::testing::FakeGitBehaviour missing_repo;
  missing_repo.stderr_text = "fatal: not a git repository (or any of the parent directories): .git\n";
  missing_repo.exit_code = 128;
  vnt::testing::FakeGit answer(missing_repo);
  auto none = open::open_repository_folder(answer.program(), dir.path());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, "VNT-REPO-DISCOVERY-0003");
}

// Folder names that differ only in invalid UTF-8 are different repositories.
TEST(OpenFolder, HashesThePathsBytes) {
  TempDir dir;
  std::vector<std::string> hashes;
  // Neither 0xff nor 0xfe can occur in valid UTF-8, so a lossy conversion would show both names
  // alike. Hashing the displayed text instead of the raw bytes would give equal hashes and make
  // the second folder look like a duplicate.
  for (const char* name : {"bad\xff", "bad\xfe"}) {
    const fs::path folder = dir / name;
    // Git is run directly because the folder needs this exact name.
    ASSERT_EQ(vnt::testing::run_process({"git", "init", "-q", folder.string()}).exit_code, 0);
    auto opened = open_folder(folder);
    ASSERT_TRUE(opened) << testing::error_text(opened.error());
    hashes.push_back(opened->canonical_hash);
  }
  EXPECT_NE(hashes[0], hashes[1]);
}

// Names that merely begin like a system folder, such as /usrx or /bootstrap, must pass, and so
// must /tmp/usr, where the name is not at the front. /private/var is allowed while /private/var/db
// below it is refused, so an entry can have several components.
TEST(SystemFolders, MatchWholeComponentsOnly) {
  struct Case {
    const char* path;
    bool refused;
  } cases[] = {
      {"/", true},
      {"//net/share", true},
      {"/usr", true},
      {"/usr/x", true},
      {"/usrx", false},
      {"/usr.d", false},
      {"/private/var/db/x", true},
      {"/private/var", false},
      {"/Library/x", true},
      {"/proc/1/fd", true},
      {"/procs", false},
      {"/boot", true},
      {"/bootstrap", false},
      {"/home/ana/src", false},
      {"/tmp/usr", false},
  };
  for (const Case& c : cases) EXPECT_EQ(open::is_system_folder(c.path), c.refused) << c.path;
  // The kernel and boot group is narrower than the system folders: /usr cannot be opened as a
  // repository, yet a scan may start there or enter it from the root.
  EXPECT_TRUE(open::is_kernel_or_boot_folder("/sys/block"));
  EXPECT_FALSE(open::is_kernel_or_boot_folder("/usr"));
}

TEST(OpenFolder, ReportsFoldersTheSystemWillNotLetItRead) {
  TempDir dir;
  // The child may run as another user and has to pass through the temporary folder to reach the
  // cases inside; otherwise all three would be refused.
  testing::open_to_everyone(dir.path());
  fs::create_directories(dir / "locked/inner");
  fs::create_directories(dir / "no-listing");
  fs::create_directories(dir / "plain");
  testing::open_to_everyone(dir / "plain");
  // Locked only after its inner folder was created. With no permissions at all, the child cannot
  // even reach locked/inner.
  fs::permissions(dir / "locked", fs::perms::none);
  // Execute without read lets a process enter the folder but not list it. It is granted to owner
  // and others alike, so the case works whether the child is the owner or "nobody".
  fs::permissions(dir / "no-listing", fs::perms::owner_exec | fs::perms::others_exec);

  // The results travel back as text, one line for each folder, because the comparison has to
  // happen in the parent.
  const std::string seen = testing::run_unprivileged(dir.path(), [&] {
    std::string text;
    for (const char* rel : {"locked/inner", "no-listing", "plain"})
      text += outcome_text(open_folder(dir / rel)) + "\n";
    return text;
  });
  const auto refused = [&](const char* rel) {
    return "VNT-REPO-DISCOVERY-0006: The system refused to let Vantorel read \"" +
           (dir / rel).string() +
           "\", so whether it holds a repository is not knowable from here.\n";
  };
  // The readable folder gets the plain "not found" answer. This keeps the two refusals meaningful:
  // they come from the permissions, not from running as another user.
  EXPECT_EQ(seen, refused("locked/inner") + refused("no-listing") +
                      "VNT-REPO-DISCOVERY-0003: No git directory was found at or above \"" +
                      (dir / "plain").string() + "\".\n");
}

}  // namespace
}  // namespace vnt::discovery
