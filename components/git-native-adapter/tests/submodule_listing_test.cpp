#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "status_test_support.h"
#include "vantorel/git-native-adapter/submodules.h"
#include "vantorel/testing/scripted_git.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

using status_testing::context_for;
using status_testing::RecordingGit;
using vnt::testing::GitRepo;

const SubmoduleInfo* find(const std::vector<SubmoduleInfo>& list, std::string_view path) {
  for (const auto& s : list)
    if (s.path == path) return &s;
  return nullptr;
}

TEST(SubmoduleListing, ReportsEachStateOfASubmodule) {
  GitRepo nested;
  nested.commit("nested", "n.txt", "n\n");
  GitRepo library;
  library.commit("lib", "l.txt", "l\n");
  library.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q",
               nested.root().string(), "inner"});
  library.commit_staged("add inner");

  GitRepo super;
  super.commit("base", "s.txt", "s\n");
  super.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q",
             library.root().string(), "lib"});
  super.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q",
             nested.root().string(), "lib2"});
  // lib3: recorded but never initialized.
  super.git({"update-index", "--add", "--cacheinfo", "160000," + library.head() + ",lib3"});
  super.git({"config", "-f", ".gitmodules", "submodule.lib3.path", "lib3"});
  super.git({"config", "-f", ".gitmodules", "submodule.lib3.url", "../lib3"});
  super.git({"add", ".gitmodules"});
  super.commit_staged("add submodules");
  super.git({"-c", "protocol.file.allow=always", "submodule", "update", "-q", "--init",
             "--recursive", "lib"});
  const std::string recorded = library.head();
  // lib: detached at the recorded commit, with an untracked file inside.
  super.git({"-C", "lib", "checkout", "-q", "--detach"});
  vnt::testing::write_file(super / "lib/untracked.txt", "u\n");
  // lib2: on its branch, one commit past what the superproject records.
  const std::string recorded2 = nested.head();
  GitRepo lib2 = GitRepo::adopt(super / "lib2");
  const std::string moved = lib2.commit("move", "n.txt", "moved\n");
  super.git({"config", "-f", ".gitmodules", "submodule.lib.url",
             "https://user:secret@example.com/lib.git"});

  RecordingGit git;
  auto list = ops::list_submodules(git.context(super.root()));
  ASSERT_OK(list);
  ASSERT_EQ(list->size(), 4u);

  const SubmoduleInfo* lib = find(*list, "lib");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(lib->url, "https://example.com/lib.git");
  EXPECT_EQ(lib->recorded_oid, recorded);
  EXPECT_EQ(lib->current_oid, recorded);
  EXPECT_TRUE(lib->initialized);
  EXPECT_TRUE(lib->dirty);
  EXPECT_EQ(lib->branch, std::nullopt);

  const SubmoduleInfo* inner = find(*list, "lib/inner");
  ASSERT_NE(inner, nullptr);
  // Named in lib's own .gitmodules, not in the superproject's.
  EXPECT_EQ(inner->url, nested.root().string());
  EXPECT_EQ(inner->recorded_oid, nested.head());
  EXPECT_EQ(inner->branch, std::nullopt) << "submodule update leaves it detached";
  EXPECT_FALSE(inner->dirty);

  const SubmoduleInfo* second = find(*list, "lib2");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->recorded_oid, recorded2);
  EXPECT_EQ(second->current_oid, moved);
  EXPECT_TRUE(second->dirty) << "a clean submodule at another commit";
  EXPECT_EQ(second->branch, "main");
  EXPECT_EQ(second->url, nested.root().string());

  const SubmoduleInfo* third = find(*list, "lib3");
  ASSERT_NE(third, nullptr);
  EXPECT_FALSE(third->initialized);
  EXPECT_EQ(third->current_oid, std::nullopt);
  EXPECT_EQ(third->recorded_oid, recorded);
  EXPECT_FALSE(third->dirty);
  EXPECT_EQ(third->branch, std::nullopt);
  for (const auto& run : git.runs("status")) {
    EXPECT_FALSE(run.find("/lib3|") != std::string::npos) << run;
  }
}

TEST(SubmoduleListing, ReadsGitlinksInBatchesOf128) {
  GitRepo repo;
  const std::string target = repo.commit("base", "f.txt", "f\n");
  std::string modules, index_info;
  // The first 130 in conflict, whose status lines do not name the recorded commit; the rest
  // uninitialized, whose lines do.
  for (int i = 0; i < 300; ++i) {
    const std::string path = "m" + std::to_string(i);
    modules += "[submodule \"" + path + "\"]\n\tpath = " + path + "\n\turl = ../" + path + "\n";
    for (const char* stage : i < 130 ? std::vector<const char*>{"1", "2", "3"}
                                     : std::vector<const char*>{"0"})
      index_info += "160000 " + target + " " + stage + "\t" + path + "\n";
  }
  repo.write(".gitmodules", modules);
  repo.git({"update-index", "--index-info"}, index_info);

  RecordingGit git;
  auto list = ops::list_submodules(git.context(repo.root()));
  ASSERT_OK(list);
  ASSERT_EQ(list->size(), 300u);
  std::size_t uninitialized = 0;
  for (const auto& s : *list) {
    ASSERT_EQ(s.recorded_oid, target) << s.path;
    if (!s.initialized) ++uninitialized;
  }
  EXPECT_EQ(uninitialized, 170u);
  std::vector<std::size_t> batch_sizes;
  for (const auto& run : git.runs("ls-files")) {
    std::istringstream words(run.substr(run.find(" -- ") + 4));
    std::size_t n = 0;
    for (std::string w; words >> w;) ++n;
    batch_sizes.push_back(n);
  }
  EXPECT_EQ(batch_sizes, (std::vector<std::size_t>{128, 2}));
}

// A Git whose helper does not know the status command is asked through `git submodule`.
TEST(SubmoduleListing, GitWithoutTheStatusHelperIsAskedThroughThePorcelain) {
  GitRepo repo;
  const std::string head = repo.commit("base", "f.txt", "f\n");
  repo.git({"update-index", "--add", "--cacheinfo", "160000," + head + ",sub"});
  repo.write(".gitmodules", "[submodule \"sub\"]\n\tpath = sub\n\turl = ../sub\n");
  vnt::testing::ScriptedAnswer usage;
  usage.args = {"submodule--helper", "status", "--recursive", "--"};
  usage.stderr_text = "usage: git submodule--helper <command>\n";
  usage.exit_code = 129;
  vnt::testing::ScriptedGit git({usage});
  auto list = ops::list_submodules({git.program(), repo.root(), false});
  ASSERT_OK(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front().recorded_oid, head);
  EXPECT_FALSE(list->front().initialized);
  EXPECT_THAT(git.calls(), ::testing::Contains(std::vector<std::string>{
                               "submodule", "status", "--recursive"}));
}

TEST(SubmoduleListing, NoSubmodulesGiveAnEmptyListAndAFailedReadingAnError) {
  GitRepo plain;
  const std::string head = plain.commit("base", "f.txt", "f\n");
  auto none = ops::list_submodules(context_for(plain));
  ASSERT_OK(none);
  EXPECT_TRUE(none->empty());

  plain.git({"update-index", "--add", "--cacheinfo", "160000," + head + ",sub"});
  plain.write(".gitmodules", "[submodule \"sub\"\n\tpath = sub\n");
  auto broken = ops::list_submodules(context_for(plain));
  ASSERT_FALSE(broken) << "a broken .gitmodules is not the absence of submodules";
  EXPECT_EQ(broken.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_THAT(broken.error().what_happened, ::testing::HasSubstr("submodule--helper status"));
}

// The commit recorded for a conflicted submodule comes from the index; a failed index read
// leaves it unknown, which is an error rather than the commit of the status line.
TEST(SubmoduleListing, AFailedGitlinkReadingIsAnError) {
  GitRepo repo;
  const std::string head = repo.commit("base", "f.txt", "f\n");
  repo.write(".gitmodules", "[submodule \"sub\"]\n\tpath = sub\n\turl = ../sub\n");
  std::string index_info;
  for (const char* stage : {"1", "2", "3"}) index_info += "160000 " + head + " " + stage + "\tsub\n";
  repo.git({"update-index", "--index-info"}, index_info);
  vnt::testing::ScriptedAnswer failing;
  failing.args = {"ls-files", "--stage", "-z", "--", "sub"};
  failing.stderr_text = "fatal: index file corrupt\n";
  failing.exit_code = 128;
  vnt::testing::ScriptedGit git({failing});
  auto list = ops::list_submodules({git.program(), repo.root(), false});
  ASSERT_FALSE(list);
  EXPECT_THAT(list.error().what_happened, ::testing::HasSubstr("ls-files"));
}

// An initialized submodule whose own status Git cannot give has unknown changes: the
// listing fails rather than show it clean. One never initialized runs no status at all.
TEST(SubmoduleListing, AnInitializedSubmoduleGitCannotReadFailsTheListing) {
  GitRepo inner;
  inner.commit("inner", "i.txt", "i\n");
  GitRepo super;
  super.commit("base", "s.txt", "s\n");
  super.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q",
             inner.root().string(), "sub"});
  super.commit_staged("add sub");
  vnt::testing::ScriptedAnswer failing;
  failing.args = {"status", "--porcelain=v2", "--branch", "--untracked-files=all", "-z"};
  failing.stderr_text = "fatal: index file corrupt\n";
  failing.exit_code = 128;
  vnt::testing::ScriptedGit git({failing});

  auto list = ops::list_submodules({git.program(), super.root(), false});
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_THAT(list.error().what_happened, ::testing::HasSubstr("index file corrupt"));

  super.git({"submodule", "deinit", "-q", "--", "sub"});
  git.clear_calls();
  auto uninitialized = ops::list_submodules({git.program(), super.root(), false});
  ASSERT_OK(uninitialized);
  ASSERT_EQ(uninitialized->size(), 1u);
  EXPECT_FALSE(uninitialized->front().initialized);
  EXPECT_THAT(git.calls(), ::testing::Not(::testing::Contains(failing.args)));
}

}  // namespace
}  // namespace vnt::git
