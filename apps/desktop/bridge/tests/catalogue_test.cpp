// The catalogue commands and the environment report, driven through the real bridge program
// on real repositories.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "answer_members.h"
#include "bridge_session.h"
#include "vantorel/testing/testing.h"

namespace vnt::bridge::testing {
namespace {

namespace fs = std::filesystem;
using ::vnt::testing::GitRepo;

std::string quoted_path(const fs::path& path) { return json::quote(path.string()); }

class CatalogueBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bridge_.started()) << bridge_.failure(); }

  IpcAnswer add(const fs::path& folder) {
    return bridge_.call("catalogue_add", R"({"path":)" + quoted_path(folder) + "}");
  }

  BridgeSession bridge_;
};

TEST_F(CatalogueBridgeTest, AddsListsAndRemovesEntriesAndAnswersAsStoredWhenAFolderIsGone) {
  EXPECT_EQ(bridge_.call("catalogue_list").reply, "[]");

  auto repo = std::make_unique<GitRepo>();
  repo->commit("base", "a.txt", "a\n");
  repo->git({"remote", "add", "origin", "https://ann:tok3n@example.com/team/app.git"});

  IpcAnswer added = add(repo->root());
  ASSERT_TRUE(added.ok) << added.body;
  EXPECT_EQ(text_member(added.value, "type"), "standard");
  const json::Value& remotes = member(added.value, "remotes");
  ASSERT_EQ(remotes.size(), 1u) << added.body;
  EXPECT_EQ(text_member(remotes.as_array()[0], "name"), "origin");
  EXPECT_EQ(added.body.find("tok3n"), std::string::npos) << added.body;

  IpcAnswer again = add(repo->root());
  ASSERT_FALSE(again.ok);
  EXPECT_EQ(text_member(again.value, "code"), "VNT-REPO-DISCOVERY-0002");
  EXPECT_EQ(member(again.value, "details"), added.value) << again.body;

  IpcAnswer file = add(repo->root() / "a.txt");
  EXPECT_EQ(text_member(file.value, "code"), "VNT-REPO-DISCOVERY-0004") << file.body;
  IpcAnswer no_path = bridge_.call("catalogue_add", "{}");
  ASSERT_FALSE(refused_argument_text(no_path).empty()) << no_path.body;
  EXPECT_EQ(refused_argument_text(no_path),
            "invalid args `path` for command `catalogue_add`: command catalogue_add missing "
            "required key path");

  IpcAnswer listed = bridge_.call("catalogue_list");
  ASSERT_TRUE(listed.ok) << listed.body;
  ASSERT_EQ(listed.value.size(), 1u);
  EXPECT_EQ(listed.value.as_array()[0], added.value);

  // A folder that is gone cannot be listed by Git, so the entry keeps what was stored.
  const std::string id = text_member(added.value, "id");
  repo.reset();
  IpcAnswer after = bridge_.call("catalogue_list");
  ASSERT_TRUE(after.ok) << after.body;
  ASSERT_EQ(after.value.size(), 1u);
  EXPECT_EQ(member(after.value.as_array()[0], "remotes"), remotes) << after.body;

  const std::string by_id = R"({"repoId":)" + json::quote(id) + "}";
  EXPECT_EQ(bridge_.call("catalogue_remove", by_id).reply, "true");
  EXPECT_EQ(bridge_.call("catalogue_remove", by_id).reply, "false");
  EXPECT_EQ(bridge_.call("catalogue_list").reply, "[]");
}

TEST_F(CatalogueBridgeTest, OpensADeclaredSubmoduleAsAnEntryOfItsOwn) {
  GitRepo library;
  library.commit("lib", "lib.txt", "lib\n");
  GitRepo parent;
  parent.commit("base", "a.txt", "a\n");
  parent.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q",
              library.root().string(), "libs/core"});
  parent.git({"commit", "-q", "-m", "add submodule"});
  IpcAnswer added = add(parent.root());
  ASSERT_TRUE(added.ok) << added.body;
  const std::string parent_id = json::quote(text_member(added.value, "id"));

  IpcAnswer neither = bridge_.call("catalogue_open_submodule", "{}");
  ASSERT_FALSE(refused_argument_text(neither).empty()) << neither.body;
  EXPECT_NE(refused_argument_text(neither).find("invalid args `parentRepoId`"), std::string::npos);

  IpcAnswer escaping = bridge_.call("catalogue_open_submodule",
                                    R"({"parentRepoId":)" + parent_id + R"(,"path":"../libs"})");
  EXPECT_EQ(text_member(escaping.value, "code"), "VNT-OPERATION-0002");
  EXPECT_EQ(text_member(escaping.value, "whatHappened"),
            "submodule path must stay inside its parent repository");

  IpcAnswer opened = bridge_.call("catalogue_open_submodule",
                                  R"({"parentRepoId":)" + parent_id + R"(,"path":"libs/core"})");
  ASSERT_TRUE(opened.ok) << opened.body;
  EXPECT_EQ(text_member(opened.value, "type"), "submodule");
  EXPECT_EQ(json::quote(text_member(opened.value, "parentRepositoryId")), parent_id);
  EXPECT_EQ(text_member(opened.value, "parentSubmodulePath"), "libs/core");
  EXPECT_EQ(bridge_.call("catalogue_list").value.size(), 2u);
}

TEST_F(CatalogueBridgeTest, TheEnvironmentReportNamesHelpersByLabelOnly) {
  std::ofstream(bridge_.home() / ".gitconfig")
      << "[credential]\n\thelper = \"!f() { echo password=s3cret; }; f\"\n";

  IpcAnswer report = bridge_.call("environment_get", R"({"ignored":true})");
  ASSERT_TRUE(report.ok) << report.body;
  EXPECT_EQ(report.reply.rfind(R"({"gitRuntimes":[)", 0), 0u) << report.body;
  EXPECT_EQ(member(report.value, "credentialHelpers").dump(), R"(["custom helper"])");
  EXPECT_EQ(report.body.find("s3cret"), std::string::npos) << report.body;
  EXPECT_EQ(member(report.value, "editors").size(), 3u) << report.body;
  EXPECT_TRUE(member(report.value, "selectedGitRuntime").is_object()) << report.body;
  // Started without its resources, the program says why no shipped runtime was used.
  EXPECT_TRUE(member(report.value, "gitRuntimeProblem").is_object()) << report.body;
}

}  // namespace
}  // namespace vnt::bridge::testing
