// Capture against fixture repositories and the real app.db: the exact file set of each
// kind of capsule, its JSON texts, checksums, size and row, and what only lessens it.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <gmock/gmock.h>

#include "store_fixture.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/testing/helper_process.h"
#include "vantorel/testing/repository_state.h"
#include "vantorel/testing/small_disk.h"

namespace vnt::checkpoint {
namespace {

namespace fs = std::filesystem;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;
using testing::LoggingGit;
using testing::StoreTest;
using vnt::testing::run_process;

constexpr const char* kLightDomains =
    "  \"domains\": [\n    \"refs\",\n    \"index\",\n    \"staged-changes\",\n"
    "    \"working-changes\",\n    \"operation-state\"\n  ],\n";

class CaptureTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    first_ = repo_.commit("first", "a.txt", "one\n");
  }
  std::string git_version() const { return git::detect_git_version("git").value_or("?"); }
  std::string first_;
};

TEST_F(CaptureTest, LightCheckpointWritesExactlyItsFiles) {
  repo_.write("a.txt", "staged\n");
  repo_.git({"add", "a.txt"});
  repo_.write("a.txt", "worktree\n");
  repo_.write("untracked.txt", "new\n");
  LoggingGit logging;
  auto record = capture(CapsuleType::LightCheckpoint, context(logging.program()));
  ASSERT_OK(record);

  EXPECT_THAT(record->id, ::testing::MatchesRegex("chk-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
  EXPECT_THAT(files_of(*record),
              ElementsAre("HEAD", "checksums.json", "config.sanitized", "index-metadata.json",
                          "index.original", "manifest.json", "operation-state/none",
                          "reflogs/HEAD", "reflogs/refs/heads/main", "refs/heads/main",
                          "staged.patch", "unstaged.patch"));
  EXPECT_EQ(file(*record, "HEAD"), "ref: refs/heads/main\n");
  EXPECT_EQ(file(*record, "refs/heads/main"), first_ + "\n");
  EXPECT_EQ(file(*record, "index.original"), vnt::testing::read_file(repo_ / ".git/index"));
  struct stat index_info {};
  ASSERT_EQ(::stat((repo_ / ".git/index").c_str(), &index_info), 0);
  EXPECT_EQ(file(*record, "index-metadata.json"),
            "{\n  \"present\": true,\n  \"writtenAtSeconds\": " +
                std::to_string(index_info.st_mtim.tv_sec) + "\n}");
  EXPECT_EQ(file(*record, "operation-state/none"), "no operation in progress\n");
  EXPECT_EQ(file(*record, "staged.patch"), repo_.git({"diff", "--cached", "--binary"}));
  EXPECT_EQ(file(*record, "unstaged.patch"), repo_.git({"diff", "--binary"}));

  const std::string expected_manifest =
      "{\n  \"version\": 1,\n  \"id\": \"" + record->id +
      "\",\n  \"repositoryId\": \"repo-1\",\n  \"type\": \"light-checkpoint\",\n"
      "  \"label\": \"before test\",\n  \"createdAt\": \"" + record->created_at +
      "\",\n  \"createdBy\": \"operation\",\n  \"operationId\": \"op-1\",\n"
      "  \"headRef\": \"refs/heads/main\",\n  \"headOid\": \"" + first_ + "\",\n" +
      kLightDomains + "  \"gitVersion\": \"" + git_version() +
      "\",\n  \"skippedUntracked\": [],\n  \"notes\": []\n}";
  EXPECT_EQ(file(*record, "manifest.json"), expected_manifest);

  // A light checkpoint lists no untracked files and writes no bundle.
  EXPECT_THAT(logging.log(), Not(HasSubstr("ls-files")));
  EXPECT_THAT(logging.log(), Not(HasSubstr("bundle")));

  EXPECT_EQ(record->head_ref, "refs/heads/main");
  EXPECT_EQ(record->head_oid, first_);
  EXPECT_EQ(record->integrity, CapsuleIntegrity::Unverified);
  EXPECT_FALSE(record->pinned);
  EXPECT_EQ(record->retention_expires_at, add_days_to_utc_text(record->created_at, 90));
  auto stored = store().get_capsule("repo-1", record->id);
  ASSERT_OK(stored);
  EXPECT_EQ(*stored, *record);
  EXPECT_THAT(rows("SELECT domains_json || '|' || pinned || '|' || integrity FROM capsules"),
            ElementsAre("[\"refs\",\"index\",\"staged-changes\",\"working-changes\","
                        "\"operation-state\"]|0|unverified"));
}

TEST_F(CaptureTest, ChecksumsListEveryOtherFileInByteOrderAndSizeCountsThemAll) {
  repo_.write("u.bin", std::string(1000, 'u'));
  auto record = capture(CapsuleType::Standard, context());
  ASSERT_OK(record);
  const fs::path dir = store().capsule_dir("repo-1", record->id);
  const std::string listing = file(*record, "checksums.json");
  EXPECT_EQ(record->checksum, crypto::sha256_hex(listing));
  EXPECT_TRUE(listing.starts_with("{\n  \"HEAD\": \"")) << listing;
  EXPECT_FALSE(listing.ends_with("\n"));
  EXPECT_THAT(listing, Not(HasSubstr("checksums.json")));

  std::vector<std::string> expected_keys;
  std::uint64_t size = 0;
  for (const std::string& name : files_of(*record)) {
    size += fs::file_size(dir / name);
    if (name == "checksums.json") continue;
    expected_keys.push_back(name);
    EXPECT_THAT(listing, HasSubstr("  \"" + name + "\": \"" +
                                   crypto::sha256_hex(vnt::testing::read_file(dir / name)) + "\""))
        << name;
  }
  EXPECT_EQ(record->size_bytes, size);
  std::vector<std::string> keys;
  for (std::size_t at = listing.find("\n  \""); at != std::string::npos;
       at = listing.find("\n  \"", at + 1))
    keys.push_back(listing.substr(at + 4, listing.find('"', at + 4) - at - 4));
  EXPECT_EQ(keys, expected_keys);
  EXPECT_THAT(keys, IsSupersetOf({"repository.bundle", "untracked-files.tar"}));
}

TEST_F(CaptureTest, StandardCapsuleAddsArchiveAndBundle) {
  repo_.write("notes/todo.txt", "todo\n");
  repo_.write(".gitignore", "*.log\n");
  repo_.write("debug.log", "ignored\n");
  LoggingGit logging;
  auto record = capture(CapsuleType::Standard, context(logging.program()));
  ASSERT_OK(record);
  EXPECT_THAT(record->id, ::testing::StartsWith("cap-"));
  EXPECT_THAT(logging.log(), HasSubstr("ls-files --others --exclude-standard -z"));
  EXPECT_THAT(logging.log(), HasSubstr("bundle create"));
  EXPECT_EQ(record->domains.back(), CapsuleDomain::UntrackedFiles);
  EXPECT_EQ(record->domains.size(), 6u);

  auto entries = tar::read_ustar(file(*record, "untracked-files.tar"));
  ASSERT_OK(entries);
  EXPECT_EQ(*entries, (std::vector<tar::Entry>{{".gitignore", "*.log\n"}, {"notes/todo.txt", "todo\n"}}));
  const fs::path dir = store().capsule_dir("repo-1", record->id);
  const auto verified = run_process({"git", "bundle", "verify", (dir / "repository.bundle").string()},
                                    repo_.root(), repo_.env());
  EXPECT_EQ(verified.exit_code, 0) << verified.err;
  const auto listed = run_process({"tar", "-tvf", (dir / "untracked-files.tar").string()});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr(" notes/todo.txt\n"));
  EXPECT_THAT(file(*record, "manifest.json"),
              HasSubstr("    \"untracked-files\"\n  ],\n  \"gitVersion\""));

  // Folders 0700, files 0600, the bundle that Git wrote included.
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir / "refs/heads").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const std::string& name : files_of(*record)) {
    ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

TEST_F(CaptureTest, RepositoryWithoutCommits) {
  vnt::testing::GitRepo empty;
  auto record = store().capture({"git", empty.root(), false}, "repo-2", CapsuleType::Standard,
                                "l", CapsuleCreator::User, std::nullopt, std::nullopt);
  ASSERT_OK(record);
  EXPECT_EQ(file(*record, "HEAD"), "ref: refs/heads/main\n");
  EXPECT_EQ(record->head_ref, "refs/heads/main");
  EXPECT_EQ(record->head_oid, std::nullopt);
  EXPECT_EQ(record->retention_expires_at, std::nullopt);
  EXPECT_EQ(record->operation_id, std::nullopt);
  EXPECT_EQ(file(*record, "index-metadata.json"), "{\n  \"present\": false\n}");
  EXPECT_EQ(file(*record, "repository.bundle"), "<absent>");
  EXPECT_EQ(file(*record, "index.original"), "<absent>");
  const std::string manifest = file(*record, "manifest.json");
  EXPECT_THAT(manifest, Not(HasSubstr("headOid")));
  EXPECT_THAT(manifest, Not(HasSubstr("operationId")));
  EXPECT_THAT(manifest, HasSubstr("  \"notes\": [\n    \"repository.bundle skipped (no commits yet)\"\n  ]\n}"));
  EXPECT_THAT(rows("SELECT coalesce(head_oid, 'NULL') || coalesce(operation_id, 'NULL') || "
                 "coalesce(retention_expires_at, 'NULL') FROM capsules"),
            ElementsAre("NULLNULLNULL"));
}

TEST_F(CaptureTest, DetachedHeadMergeAndRebaseStates) {
  repo_.git({"checkout", "-q", "--detach"});
  auto detached = capture(CapsuleType::LightCheckpoint, context());
  ASSERT_OK(detached);
  EXPECT_EQ(detached->head_ref, std::nullopt);
  EXPECT_EQ(detached->head_oid, first_);
  EXPECT_THAT(file(*detached, "manifest.json"), Not(HasSubstr("headRef")));

  repo_.git({"checkout", "-q", "-b", "side"});
  repo_.commit("side", "a.txt", "side\n");
  repo_.git({"checkout", "-q", "main"});
  repo_.commit("main", "a.txt", "main\n");
  ASSERT_NE(repo_.git_result({"merge", "side"}).exit_code, 0);
  auto merging = capture(CapsuleType::LightCheckpoint, context());
  ASSERT_OK(merging);
  EXPECT_EQ(file(*merging, "operation-state/MERGE_HEAD"),
            vnt::testing::read_file(repo_ / ".git/MERGE_HEAD"));
  EXPECT_EQ(file(*merging, "operation-state/MERGE_MSG"),
            vnt::testing::read_file(repo_ / ".git/MERGE_MSG"));
  EXPECT_EQ(file(*merging, "operation-state/ORIG_HEAD"),
            vnt::testing::read_file(repo_ / ".git/ORIG_HEAD"));
  EXPECT_EQ(file(*merging, "operation-state/none"), "<absent>");
  repo_.git({"merge", "--abort"});

  repo_.commit("third", "b.txt", "b\n");
  repo_.git({"-c", "sequence.editor=sed -i -e s/^pick/edit/", "rebase", "-q", "-i", "HEAD~1"});
  auto rebasing = capture(CapsuleType::LightCheckpoint, context());
  ASSERT_OK(rebasing);
  EXPECT_EQ(file(*rebasing, "operation-state/rebase-merge.dir"), "present\n");
  EXPECT_EQ(file(*rebasing, "operation-state/none"), "<absent>");
}

TEST_F(CaptureTest, ConflictedFilesAreKeptAsTheyAreBesideTheirStages) {
  vnt::testing::stop_on_conflicts(repo_, false);
  const std::string markers = vnt::testing::read_file(repo_ / "c.txt");

  auto record = capture(CapsuleType::LightCheckpoint, context());
  ASSERT_OK(record);
  auto entries = tar::read_ustar(file(*record, std::string(kConflictedFilesName)));
  ASSERT_OK(entries);
  EXPECT_EQ(*entries, (std::vector<tar::Entry>{{"b.txt", "an hour of careful resolution\n", true},
                                               {"c.txt", markers, false}}));
  repo_.git({"merge", "--abort"});
  auto clean = capture(CapsuleType::LightCheckpoint, context());
  ASSERT_OK(clean);
  EXPECT_EQ(file(*clean, std::string(kConflictedFilesName)), "<absent>");
}

TEST_F(CaptureTest, ARebaseStoppedAtAConflictKeepsItsWholeFolder) {
  vnt::testing::stop_on_conflicts(repo_, true);
  auto record = capture(CapsuleType::LightCheckpoint, context());
  ASSERT_OK(record);
  std::size_t copied = 0;
  for (const auto& entry : fs::recursive_directory_iterator(repo_ / ".git/rebase-merge")) {
    if (!entry.is_regular_file()) continue;
    const std::string name = "operation-state/" + fs::relative(entry.path(), repo_ / ".git").generic_string();
    EXPECT_EQ(file(*record, name), vnt::testing::read_file(entry.path())) << name;
    ++copied;
  }
  EXPECT_GT(copied, 3u);
  EXPECT_EQ(file(*record, "operation-state/REBASE_HEAD"), vnt::testing::read_file(repo_ / ".git/REBASE_HEAD"));
}

TEST_F(CaptureTest, TheIgnoredScopeArchivesIgnoredFilesAfterTheUntracked) {
  repo_.write(".gitignore", "*.log\n.env\n");
  repo_.write("x.log", "log\n");
  repo_.write(".env", "SECRET=1\n");
  repo_.write("new.txt", "new\n");
  auto without = capture(CapsuleType::Standard, context());
  ASSERT_OK(without);
  auto kept = tar::read_ustar(file(*without, "untracked-files.tar"));
  ASSERT_OK(kept);
  ASSERT_EQ(kept->size(), 2u);  // .gitignore and new.txt
  auto with = store().capture(context(), "repo-1", CapsuleType::Standard, "before clean",
                              CapsuleCreator::Operation, std::string("op-1"), 90,
                              CaptureOptions{UntrackedScope::WithIgnored});
  ASSERT_OK(with);
  auto all = tar::read_ustar(file(*with, "untracked-files.tar"));
  ASSERT_OK(all);
  std::vector<std::string> paths;
  for (const tar::Entry& entry : *all) paths.push_back(entry.path);
  EXPECT_THAT(paths, ElementsAre(".gitignore", "new.txt", ".env", "x.log"));
}

TEST_F(CaptureTest, ConfigurationIsSanitizedAndCopiesAreRedacted) {
  repo_.git({"config", "credential.helper", "store"});
  repo_.git({"config", "remote.origin.url", "https://alice:s3cret@example.com/r.git"});
  repo_.git({"config", "http.extraHeader", "Authorization: Bearer abc"});
  vnt::testing::write_file(repo_ / ".git/FETCH_HEAD",
                           first_ + "\t\tbranch 'main' of https://alice:s3cret@example.com/r\n");
  std::string reflog = vnt::testing::read_file(repo_ / ".git/logs/HEAD");
  vnt::testing::write_file(repo_ / ".git/logs/HEAD",
                           reflog + first_ + " " + first_ +
                               " A <a@b> 1 +0000\tclone: from https://alice:s3cret@example.com/r\n");
  auto record = capture(CapsuleType::LightCheckpoint, context());
  ASSERT_OK(record);
  const std::string config = file(*record, "config.sanitized");
  EXPECT_THAT(config, HasSubstr("remote.origin.url=https://example.com/r.git"));
  EXPECT_THAT(config, Not(HasSubstr("credential")));
  EXPECT_THAT(config, Not(HasSubstr("extraheader")));
  EXPECT_FALSE(config.ends_with("\n"));
  EXPECT_EQ(file(*record, "operation-state/FETCH_HEAD"),
            first_ + "\t\tbranch 'main' of https://example.com/r\n");
  EXPECT_THAT(file(*record, "reflogs/HEAD"), HasSubstr("clone: from https://example.com/r\n"));
  EXPECT_THAT(file(*record, "reflogs/HEAD"), Not(HasSubstr("s3cret")));
}

TEST(IndexMetadata, ReadsWhatCapturesOfEveryAgeWrote) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    bool present;
    std::optional<std::int64_t> written_at;
  };
  const Case cases[] = {
      {"no index", "{\n  \"present\": false\n}", true, false, std::nullopt},
      {"an index and its time", "{\n  \"present\": true,\n  \"writtenAtSeconds\": 1700000000\n}",
       true, true, 1700000000},
      {"made before the time was kept", "{\n  \"present\": true\n}", true, true, std::nullopt},
      {"a time that is no number", "{\"present\": true, \"writtenAtSeconds\": \"1\"}", false, false,
       std::nullopt},
      {"no presence", "{}", false, false, std::nullopt},
      {"not JSON", "present", false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto metadata = parse_index_metadata(c.text);
    ASSERT_EQ(metadata.has_value(), c.ok) << c.name;
    if (!metadata) continue;
    EXPECT_EQ(metadata->present, c.present) << c.name;
    EXPECT_EQ(metadata->written_at_seconds, c.written_at) << c.name;
    EXPECT_EQ(parse_index_metadata(index_metadata_json(*metadata))->written_at_seconds,
              c.written_at) << c.name;
  }
}

TEST(SanitizeLocalConfig, DropsSecretKeysAndRedactsTheRest) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"kept lines joined without final break", "core.bare=false\nuser.name=A\n",
       "core.bare=false\nuser.name=A"},
      {"secret words anywhere in the key, any case",
       "credential.helper=store\nremote.origin.password=x\nuser.TOKEN=y\n"
       "http.https://h.extraHeader=z\nx.helperish=1\nkeep=credential\n",
       "keep=credential"},
      {"CRLF and a last line without break", "a=1\r\nb=2", "a=1\nb=2"},
      {"line without =", "tokenline\nplain", "plain"},
      {"URL credentials redacted",
       "remote.o.url=https://u:p@h/r\n", "remote.o.url=https://h/r"},
      {"invalid UTF-8 replaced", "a=\xff", "a=\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_local_config(c.input), c.expected) << c.name;
}

// One staged file, one binary file and one unstaged change, under settings that would make
// Git's patches unusable if the capture did not pin them.
TEST_F(CaptureTest, PatchesApplyWhateverTheDiffSettings) {
  repo_.commit("second", "b.txt", "b\n");
  repo_.git({"config", "color.diff", "always"});
  repo_.git({"config", "color.ui", "always"});
  repo_.git({"config", "diff.noprefix", "true"});
  repo_.git({"config", "diff.mnemonicPrefix", "true"});
  repo_.write("a.txt", "staged\n");
  repo_.write("bin.dat", std::string("\0\1\2binary\0", 10));
  repo_.git({"add", "a.txt", "bin.dat"});
  repo_.write("b.txt", "unstaged\n");
  auto record = capture(CapsuleType::LightCheckpoint, context());
  ASSERT_OK(record);
  const fs::path dir = store().capsule_dir("repo-1", record->id);
  EXPECT_THAT(file(*record, "staged.patch"), HasSubstr("diff --git a/a.txt b/a.txt"));
  EXPECT_THAT(file(*record, "staged.patch"), HasSubstr("GIT binary patch"));
  EXPECT_THAT(file(*record, "staged.patch"), Not(HasSubstr("\x1b[")));
  repo_.git({"reset", "-q", "--hard"});
  for (const char* patch : {"staged.patch", "unstaged.patch"}) {
    const auto check = repo_.git_result({"apply", "--check", "--index", (dir / patch).string()});
    EXPECT_EQ(check.exit_code, 0) << patch << ": " << check.err;
  }
}

TEST_F(CaptureTest, StagedPatchAboveTheMemoryCapIsCapturedWhole) {
  std::string big;
  for (int line = 0; big.size() < 9 * 1024 * 1024; ++line)
    big += "line " + std::to_string(line) + " of a large staged file\n";
  repo_.write("big.txt", big);
  repo_.git({"add", "big.txt"});
  auto record = capture(CapsuleType::LightCheckpoint, context());
  ASSERT_OK(record);
  const fs::path patch = store().capsule_dir("repo-1", record->id) / "staged.patch";
  EXPECT_GT(fs::file_size(patch), 9u * 1024 * 1024);
  repo_.git({"reset", "-q", "--hard"});
  const auto check = repo_.git_result({"apply", "--check", "--index", patch.string()});
  EXPECT_EQ(check.exit_code, 0) << check.err;
}

TEST_F(CaptureTest, FailedStagedDiffLeavesAnEmptyPatchAndANote) {
  // Over 120 characters, some of them two bytes long, and credentials in a URL.
  const std::string middle = std::string(30, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" +
                             std::string(41, 'e');
  LoggingGit failing("  *\"diff --no-textconv --no-ext-diff --cached\"*) printf '%s\\n' '" +
                     std::string("fatal: could not read https://bob:pw@example.com/x ") + middle +
                     "tail-beyond-120' >&2; exit 128;;\n");
  auto record = capture(CapsuleType::LightCheckpoint, context(failing.program()));
  ASSERT_OK(record);
  EXPECT_EQ(file(*record, "staged.patch"), "");
  const std::string redacted = "fatal: could not read https://example.com/x " + middle;
  ASSERT_EQ(redacted.size(), 120u + 5u);
  EXPECT_THAT(file(*record, "manifest.json"),
              HasSubstr("\"staged.patch could not be computed (" + redacted +
                        "); staged state is preserved via index.original only\""));
  EXPECT_THAT(file(*record, "checksums.json"),
              HasSubstr("\"staged.patch\": \"" + crypto::sha256_hex("") + "\""));
}

// Nothing could find or prune a folder without its row; on a full disk it would hold the room
// the rest of the program needs.
TEST_F(CaptureTest, AFailedCaptureRemovesItsFolderAndInsertsNoRow) {
  LoggingGit failing("  *ls-files*) echo 'fatal: broken' >&2; exit 3;;\n");
  auto record = capture(CapsuleType::Standard, context(failing.program()));
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_TRUE(rows("SELECT id FROM capsules").empty());
  EXPECT_TRUE(fs::is_empty(store().root() / "repo-1"));
}

// A file larger than the archive may grow, for the capture that runs out of room.
void write_incompressible(vnt::testing::GitRepo& repo) {
  std::string incompressible;
  for (int i = 0; incompressible.size() < 3u * 1024 * 1024; ++i)
    incompressible += crypto::sha256_hex(std::to_string(i));
  repo.write("big.bin", incompressible);
}

// The untracked archive outgrows the disk (a 2 MiB tmpfs) or, where no file system can be
// mounted, the file-size limit of a helper process that captures.
TEST_F(CaptureTest, ACaptureThatRunsOutOfDiskLeavesNoPartialFolder) {
  write_incompressible(repo_);
  vnt::testing::SmallDisk disk(2u * 1024 * 1024);
  if (disk.mounted()) {
    const CheckpointStore on_disk(disk.path() / "capsules", app_);
    const std::uint64_t free_before = disk.free_bytes();
    auto record = on_disk.capture(context(), "repo-1", CapsuleType::Standard, "before test",
                                  CapsuleCreator::Operation, std::string("op-1"), 90);
    ASSERT_FALSE(record);
    EXPECT_THAT(record.error().what_happened, HasSubstr("untracked-files.tar"));
    EXPECT_TRUE(fs::is_empty(disk.path() / "capsules" / "repo-1"));
    EXPECT_EQ(disk.free_bytes(), free_before);
    EXPECT_TRUE(rows("SELECT id FROM capsules").empty());
    return;
  }
  vnt::testing::TempDir folder;
  vnt::testing::HelperProcess helper("CaptureTest.CapturesOutOfDiskInTheRoleOfAHelper", "capture", folder.path());
  const auto ending = helper.wait();
  ASSERT_TRUE(ending.code) << disk.why();
  EXPECT_EQ(*ending.code, 0) << "2: the capture succeeded, 3: it left its folder";
}

// The helper of the test above: a process of its own, started afresh (never a fork of the
// threaded test program), whose file-size limit its Git children share. It captures into its
// own fixture and exits 0 when the capture failed and left no folder behind.
TEST_F(CaptureTest, CapturesOutOfDiskInTheRoleOfAHelper) {
  if (!vnt::testing::helper_role()) GTEST_SKIP() << "only a helper process runs this";
  write_incompressible(repo_);
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{1024 * 1024, 1024 * 1024};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  auto record = capture(CapsuleType::Standard, context());
  const bool partial_left = !fs::is_empty(store().root() / "repo-1");
  vnt::testing::end_helper(record ? 2 : partial_left ? 3 : 0);
}

TEST_F(CaptureTest, UntrackedCapsAtTheirBoundaries) {
  constexpr std::uint64_t kMiB32 = 33'554'432;
  auto sparse = [&](const char* name, std::uint64_t size) {
    repo_.write(name, "");
    fs::resize_file(repo_ / name, size);
  };
  sparse("u1", kMiB32);       // taken: exactly the per-file limit
  sparse("u2", kMiB32 + 1);   // skipped: one byte over it
  sparse("u3", kMiB32);       // taken after a skipped file
  sparse("u4", kMiB32);
  sparse("u5", kMiB32 - 10);  // total now 128 MiB less 10 bytes
  sparse("u6", 11);           // skipped: one byte past the total
  sparse("u7", 10);           // taken: the total reaches 128 MiB exactly
  vnt::testing::GitRepo nested_origin;
  nested_origin.commit("n", "n.txt", "n\n");
  fs::create_directory(repo_ / "nested");
  run_process({"git", "init", "-q", (repo_ / "nested").string()});
  repo_.write("nested/inner.txt", "inner\n");
  vnt::testing::TempDir outside;
  vnt::testing::write_file(outside / "id_rsa", "PRIVATE KEY\n");
  fs::create_symlink(outside / "id_rsa", repo_ / "key-link");
  fs::create_directory_symlink(outside.path(), repo_ / "dir-link");

  auto selection = select_untracked_for_archive(context());
  ASSERT_OK(selection);
  std::vector<std::string> archived;
  for (const UntrackedFile& f : selection->archived) archived.push_back(f.path);
  // Links are kept as links, outside the byte limits, never with what they point to.
  EXPECT_THAT(archived, ElementsAre("dir-link", "key-link", "u1", "u3", "u4", "u5", "u7"));
  EXPECT_THAT(selection->skipped, ElementsAre("u2", "u6"));

  auto record = capture(CapsuleType::Standard, context());
  ASSERT_OK(record);
  const std::string manifest = file(*record, "manifest.json");
  EXPECT_THAT(manifest, HasSubstr("  \"skippedUntracked\": [\n    \"u2\",\n    \"u6\"\n  ],\n"));
  EXPECT_THAT(manifest, HasSubstr("    \"2 untracked files exceeded archive caps and were skipped\"\n"));
  const fs::path tar_path = store().capsule_dir("repo-1", record->id) / "untracked-files.tar";
  const auto listed = run_process({"tar", "-tf", tar_path.string()});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_EQ(listed.out, "dir-link\nkey-link\nu1\nu3\nu4\nu5\nu7\n");
  EXPECT_EQ(fs::file_size(tar_path), 7 * 512 + 134'217'728u + 512 + 1024);
  const auto links = run_process({"tar", "-tvf", tar_path.string(), "key-link"});
  ASSERT_EQ(links.exit_code, 0) << links.err;
  EXPECT_THAT(links.out, HasSubstr("key-link -> " + (outside / "id_rsa").string()));
}

TEST_F(CaptureTest, UntrackedEntriesKeepTheirModeLinkAndExactName) {
  repo_.write("run.sh", "#!/bin/sh\n");
  fs::permissions(repo_ / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
  repo_.write("caf\xff.txt", "bytes\n");
  fs::create_symlink("run.sh", repo_ / "run-link");
  // Git lists no pipe or socket; a link whose target a ustar header cannot hold is named.
  ASSERT_EQ(::mkfifo((repo_ / "pipe").c_str(), 0600), 0);
  fs::create_symlink(std::string(101, 't'), repo_ / "long-link");
  // Over the size limit, with a name that is not UTF-8: the manifest keeps its exact bytes.
  repo_.write("big\xfe", "");
  fs::resize_file(repo_ / "big\xfe", 33'554'433);

  auto selection = select_untracked_for_archive(context());
  ASSERT_OK(selection);
  EXPECT_THAT(selection->unkept, ElementsAre("long-link"));
  auto record = capture(CapsuleType::Standard, context());
  ASSERT_OK(record);
  auto entries = tar::read_ustar(file(*record, "untracked-files.tar"));
  ASSERT_OK(entries);
  EXPECT_EQ(*entries,
            (std::vector<tar::Entry>{{"caf\xff.txt", "bytes\n", false},
                                     {"run-link", "", false, tar::EntryKind::SymbolicLink, "run.sh"},
                                     {"run.sh", "#!/bin/sh\n", true}}));
  const std::string manifest = file(*record, "manifest.json");
  EXPECT_THAT(manifest, HasSubstr("  \"skippedUntracked\": [\n    \"big\xEF\xBF\xBD\"\n  ],\n"
                                  "  \"skippedUntrackedBytes\": [\n    \"626967fe\"\n  ],\n"));
  EXPECT_THAT(manifest, HasSubstr("\"1 untracked special files or long links were not archived\""));
}

TEST_F(CaptureTest, LinkedWorktreeTakesSharedRefsFromTheCommonFolder) {
  repo_.git({"pack-refs", "--all"});
  vnt::testing::TempDir holder;
  const fs::path wt = holder / "wt";
  repo_.git({"worktree", "add", "-q", "-b", "feature", wt.string()});
  repo_.git({"-C", wt.string(), "commit", "-q", "--allow-empty", "-m", "on feature"});
  const std::string feature = repo_.git({"rev-parse", "feature"}).substr(0, 40);

  auto record = store().capture({"git", wt, false}, "repo-1", CapsuleType::Standard, "wt",
                                CapsuleCreator::User, std::nullopt, 90);
  ASSERT_OK(record);
  EXPECT_EQ(file(*record, "HEAD"), "ref: refs/heads/feature\n");
  EXPECT_EQ(record->head_ref, "refs/heads/feature");
  EXPECT_THAT(file(*record, "packed-refs"), HasSubstr(first_ + " refs/heads/main\n"));
  EXPECT_EQ(file(*record, "refs/heads/feature"), feature + "\n");
  EXPECT_THAT(file(*record, "reflogs/HEAD"), HasSubstr("on feature"));
  EXPECT_THAT(file(*record, "reflogs/refs/heads/feature"), HasSubstr("on feature"));
  EXPECT_EQ(file(*record, "index.original"),
            vnt::testing::read_file(repo_ / ".git/worktrees/wt/index"));
  EXPECT_THAT(file(*record, "manifest.json"), Not(HasSubstr("repository.bundle skipped")));
  auto refs = store().read_captured_refs("repo-1", record->id);
  ASSERT_OK(refs);
  EXPECT_THAT(*refs, ::testing::Contains(CapturedRef{"refs/heads/feature", feature}));
  EXPECT_THAT(*refs, ::testing::Contains(CapturedRef{"refs/heads/main", first_}));
  // The shared reflogs are listed under their own names, not over the refs of the same name.
  auto verdict = store().verify_integrity("repo-1", record->id);
  ASSERT_OK(verdict);
  EXPECT_EQ(*verdict, CapsuleIntegrity::Verified);
}

TEST_F(CaptureTest, LinksInTheRefsFolderAreNotFollowed) {
  vnt::testing::TempDir outside;
  vnt::testing::write_file(outside / "secret", "outside\n");
  fs::create_symlink(outside / "secret", repo_ / ".git/refs/heads/file-link");
  fs::create_directory_symlink(outside.path(), repo_ / ".git/refs/dir-link");
  fs::create_directory_symlink(repo_ / ".git/refs", repo_ / ".git/refs/heads/loop");
  auto record = capture(CapsuleType::LightCheckpoint, context());
  ASSERT_OK(record);
  for (const std::string& name : files_of(*record)) EXPECT_THAT(name, Not(HasSubstr("link"))) << name;
  EXPECT_THAT(files_of(*record), ::testing::Contains("refs/heads/main"));
}

TEST_F(CaptureTest, RefusedTypesAndIdsTouchNothing) {
  struct Case {
    CapsuleType type;
    const char* repository;
    const char* detail;
  };
  const Case cases[] = {
      {CapsuleType::Full, "repo-1", "capsule type Full is reserved for a later phase"},
      {CapsuleType::RepairEvidence, "repo-1", "capsule type RepairEvidence is reserved for a later phase"},
      {CapsuleType::TeamSupport, "repo-1", "capsule type TeamSupport is reserved for a later phase"},
      {CapsuleType::Standard, "../escape", nullptr},
      {CapsuleType::Standard, "..", nullptr},
      {CapsuleType::Standard, "", nullptr},
      {CapsuleType::Standard, "a\\b", nullptr},
  };
  for (const Case& c : cases) {
    auto record = capture(c.type, context(), c.repository);
    ASSERT_FALSE(record) << c.repository;
    EXPECT_EQ(record.error().code, "VNT-OPERATION-0002") << c.repository;
    if (c.detail) {
      EXPECT_EQ(record.error().what_happened, c.detail);
    }
  }
  EXPECT_FALSE(fs::exists(store().root()));
  EXPECT_FALSE(fs::exists(data_ / "escape"));
}

TEST_F(CaptureTest, TwoCapturesOfOneRepositoryGetTheirOwnFolders) {
  auto a = capture(CapsuleType::LightCheckpoint, context());
  auto b = capture(CapsuleType::LightCheckpoint, context());
  ASSERT_OK(a);
  ASSERT_OK(b);
  EXPECT_NE(a->id, b->id);
  EXPECT_EQ(rows("SELECT CAST(count(*) AS TEXT) FROM capsules").front(), "2");
}

}  // namespace
}  // namespace vnt::checkpoint

namespace vnt::checkpoint::testing {
namespace {

// Real capsules whose rows are gone (an older program emptied the table at a cloud sign-out)
// are listed again from their manifests, with a fresh retention and left unverified; folders
// that hold no whole capsule stay unlisted, for pruning to reclaim; the sweep's pruning then
// leaves every found capsule in place.
TEST_F(CaptureTest, CapsulesWithoutARowAreFoundAgainFromTheirManifests) {
  auto light = capture(CapsuleType::LightCheckpoint, context());
  ASSERT_OK(light);
  auto standard = capture(CapsuleType::Standard, context(), "repo-2");
  ASSERT_OK(standard);
  {
    auto guard = store::lock_app_db(store().app_store());
    ASSERT_OK(guard);
    ASSERT_TRUE((*guard)->execute_batch("DELETE FROM capsules"));
  }
  // A capture cut before its checksum list, and a manifest naming another folder.
  const fs::path cut = store().capsule_dir("repo-1", "cap-cut");
  fs::create_directories(cut);
  fs::copy_file(store().capsule_dir("repo-1", light->id) / "manifest.json", cut / "manifest.json");
  const fs::path moved = store().capsule_dir("repo-1", "chk-moved");
  fs::copy(store().capsule_dir("repo-1", light->id), moved);

  auto found = store().index_found_capsules(30, "2026-03-01T00:00:00Z");
  ASSERT_OK(found);
  EXPECT_THAT(*found, ::testing::UnorderedElementsAre(light->id, standard->id));
  for (const CapsuleRecord& before : {*light, *standard}) {
    auto listed = store().get_capsule(before.repository_id, before.id);
    ASSERT_OK(listed);
    ASSERT_TRUE(listed->has_value()) << before.id;
    CapsuleRecord expected = before;
    expected.retention_expires_at = "2026-03-31T00:00:00Z";
    EXPECT_EQ(**listed, expected);
  }
  // Found once: a second look indexes nothing.
  auto again = store().index_found_capsules(30, "2026-03-01T00:00:00Z");
  ASSERT_OK(again);
  EXPECT_TRUE(again->empty());
  auto pruned = store().prune_orphan_dirs("repo-1");
  ASSERT_OK(pruned);
  EXPECT_THAT(*pruned, ::testing::UnorderedElementsAre("cap-cut", "chk-moved"));
  EXPECT_TRUE(fs::exists(store().capsule_dir("repo-1", light->id) / "manifest.json"));
  auto verified = store().verify_integrity("repo-2", standard->id);
  ASSERT_OK(verified);
  EXPECT_EQ(*verified, CapsuleIntegrity::Verified);
}

}  // namespace
}  // namespace vnt::checkpoint::testing
