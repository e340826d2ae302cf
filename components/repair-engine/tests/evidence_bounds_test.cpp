// Each walk and list stops at its bound. The fixtures are plain files or one Git run each,
// never a Git child per entry.
#include <algorithm>

#include <gtest/gtest.h>

#include "evidence_fixture.h"

namespace vnt::repair_engine::evidence {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;

std::size_t loose_files(const GitRepo& repo) {
  std::size_t count = 0;
  for (const auto& dir : fs::directory_iterator(repo / ".git/objects"))
    if (dir.path().filename().string().size() == 2) count += std::distance(fs::directory_iterator(dir), {});
  return count;
}

// `total` loose object files in all, the ones past Git's own as plain files.
void fill_loose_objects(const GitRepo& repo, std::size_t total) {
  const std::size_t have = loose_files(repo);
  for (std::size_t i = have; i < total; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%038zx", i);
    testing::write_file(repo / ".git/objects/fe" / name, "");
  }
}

TEST(EvidenceBounds, LooseObjectsCountUpTo5000) {
  struct Case {
    std::size_t files;
    std::uint32_t count;
    bool capped;
  };
  const Case cases[] = {{4999, 4999, false}, {5000, 5000, true}, {5001, 5000, true}};
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  for (const Case& c : cases) {
    fill_loose_objects(repo, c.files);
    const RepositoryEvidence e = collect_in(repo.root());
    EXPECT_EQ(e.loose_object_count, c.count) << c.files;
    EXPECT_EQ(e.loose_count_capped, c.capped) << c.files;
  }
}

TEST(EvidenceBounds, LockFilesKeepFifty) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  for (std::size_t total : {50u, 51u}) {
    for (std::size_t i = 0; i < total; ++i) testing::write_file(repo / ".git/refs" / ("l" + std::to_string(i) + ".lock"), "");
    EXPECT_EQ(collect_in(repo.root()).lock_files.size(), 50u) << total;
  }
}

TEST(EvidenceBounds, LooseRefFilesAndObjectLookups) {
  GitRepo repo;
  const std::string tip = repo.commit("one", "a.txt", "a\n");
  // main, then 1999 more: the walk's bound; one more is left out.
  for (int i = 0; i < 1999; ++i) testing::write_file(repo / ".git/refs/heads" / ("b" + std::to_string(i)), tip + "\n");
  RepositoryEvidence e = collect_in(repo.root());
  EXPECT_EQ(e.refs.size(), 2000u);
  testing::write_file(repo / ".git/refs/heads/one-more", tip + "\n");
  e = collect_in(repo.root());
  EXPECT_EQ(e.refs.size(), 2000u);
  // Only the first 200 are looked up.
  for (std::size_t i = 0; i < e.refs.size(); ++i) {
    EXPECT_EQ(e.refs[i].object_present.has_value(), i < 200) << i;
    if (i < 200) {
      EXPECT_EQ(e.refs[i].object_type, "commit") << i;
    }
  }
}

TEST(EvidenceBounds, IndexEntriesKeepTheFirst4000) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  const std::string blob = repo.git({"rev-parse", "HEAD:a.txt"}).substr(0, 40);
  for (std::size_t total : {4000u, 4001u}) {
    std::string info;
    for (std::size_t i = 1; i < total; ++i) info += "100644 " + blob + "\tf/" + std::to_string(i) + "\n";
    repo.git({"update-index", "--index-info"}, info);
    const RepositoryEvidence e = collect_in(repo.root());
    EXPECT_EQ(e.index.entry_count, total);
    EXPECT_EQ(e.index.entries.size(), 4000u);
    EXPECT_FALSE(e.index.incomplete);
  }
}

TEST(EvidenceBounds, DetachedHistoryKeepsFiveCommits) {
  GitRepo repo;
  repo.commit("base", "a.txt", "a\n");
  repo.git({"checkout", "-q", "--detach"});
  for (int i = 1; i <= 6; ++i) {
    repo.commit("own " + std::to_string(i), "a.txt", std::to_string(i));
    const RepositoryEvidence e = collect_in(repo.root());
    if (i == 5 || i == 6) {
      ASSERT_EQ(e.detached_commits.size(), 5u) << i;
      EXPECT_EQ(e.detached_commits.front().subject, "own " + std::to_string(i));
    }
  }
}

TEST(EvidenceBounds, TheLfsWalkLooksAtTwoHundredFiles) {
  // The Git directory lies elsewhere, so the working folder holds only its ".git" file and
  // the pointers, each naming an object that is not there.
  testing::TempDir place;
  const fs::path work = place / "work";
  ASSERT_EQ(testing::run_process({"git", "init", "-q", "--separate-git-dir", (place / "git").string(), work.string()})
                .exit_code,
            0);
  auto pointers = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      testing::write_file(work / "p" / std::to_string(i),
                          "version https://git-lfs.github.com/spec/v1\noid sha256:" + std::string(64, 'c') +
                              "\nsize 1\n");
  };
  pointers(199);
  RepositoryEvidence e = collect_in(work);
  ASSERT_TRUE(e.lfs_available);
  EXPECT_EQ(e.lfs_issues.size(), 199u);
  pointers(250);
  e = collect_in(work);
  // 200 files walked, one of which may be the ".git" file.
  EXPECT_GE(e.lfs_issues.size(), 199u);
  EXPECT_LE(e.lfs_issues.size(), 200u);
}

}  // namespace
}  // namespace vnt::repair_engine::evidence
