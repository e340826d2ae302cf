// The media view's path rules through the real bridge program: nothing of the Git folder, no
// path cut at a NUL, a version over the size cap said to be too large whichever side holds it,
// and a path through a link said to be one.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>

#include "catalogued_bridge.h"

namespace vnt::bridge::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A PNG signature and header chunk padded to `size` bytes.
std::string png_of_size(std::size_t size) {
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x02\0\0\0\x03\x08\x06\0\0\0", 29);
  bytes.resize(size, '\x11');
  return bytes;
}

class MediaPathsTest : public CataloguedBridgeTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bridge_.started()) << bridge_.failure();
    repo_.commit("first", "art/logo.png", png_of_size(64));
    repo_.git({"remote", "add", "origin", "https://bob:TOKEN-remote@example.com/r.git"});
    id_ = catalogue(repo_);
  }

  IpcAnswer media(const std::string& file_id_json, bool staged) {
    return bridge_.call("diff_media", with_repo(id_, R"(,"fileId":)" + file_id_json +
                                                         R"(,"staged":)" + (staged ? "true" : "false")));
  }

  ::vnt::testing::GitRepo repo_;
  std::string id_;
};

TEST_F(MediaPathsTest, NothingOfTheGitFolderIsRead) {
  fs::create_symlink(".git", repo_ / "meta");
  for (const char* path : {R"(".git/config")", R"("./.git/config")", R"(".GIT/logs/HEAD")",
                           R"("sub/.Git/config")", R"("meta/config")"}) {
    for (const bool staged : {false, true}) {
      IpcAnswer answer = media(path, staged);
      ASSERT_FALSE(answer.ok) << path << ": " << answer.body;
      EXPECT_EQ(text_member(answer.value, "code"), "VNT-OPERATION-0002") << path;
      EXPECT_EQ(text_member(answer.value, "whatHappened"),
                "that path lies inside a Git folder, which holds no changes of the working tree")
          << path;
      EXPECT_THAT(answer.body, Not(HasSubstr("TOKEN"))) << path;
    }
  }
}

TEST_F(MediaPathsTest, APathWithANulIsRefusedWhole) {
  ::vnt::testing::write_file(repo_ / "art/logo.png", png_of_size(80));
  IpcAnswer answer = media(R"("art/logo.png\u0000.txt")", false);
  ASSERT_FALSE(answer.ok) << answer.body;
  EXPECT_EQ(text_member(answer.value, "code"), "VNT-OPERATION-0002");
  EXPECT_EQ(text_member(answer.value, "whatHappened"), "a repository path cannot hold a NUL character");
}

TEST_F(MediaPathsTest, AVersionOverTheCapIsTooLargeOnEitherSide) {
  const std::size_t big = 3u << 20;
  struct Case {
    const char* name;
    std::size_t index_size;
    std::size_t worktree_size;
    bool staged;
  };
  const Case cases[] = {
      {"staged large image", big, big, true},
      {"large staged, small in the working tree", big, 90, false},
      {"large in the working tree only", 64, big, false},
  };
  for (const Case& c : cases) {
    ::vnt::testing::write_file(repo_ / "art/logo.png", png_of_size(c.index_size));
    repo_.git({"add", "art/logo.png"});
    ::vnt::testing::write_file(repo_ / "art/logo.png", png_of_size(c.worktree_size));
    IpcAnswer answer = media(R"("art/logo.png")", c.staged);
    ASSERT_TRUE(answer.ok) << c.name << ": " << answer.body;
    EXPECT_TRUE(member(answer.value, "tooLarge").is_bool() && member(answer.value, "tooLarge").as_bool())
        << c.name << ": " << answer.body;
    EXPECT_EQ(member(answer.value, "sizeBytes").dump(), std::to_string(big)) << c.name;
    EXPECT_TRUE(member(answer.value, "isImage").as_bool()) << c.name;
  }
}

TEST_F(MediaPathsTest, APathThroughALinkIsSaidToBeOne) {
  fs::create_symlink("/etc", repo_ / "system");
  for (const bool staged : {false, true}) {
    IpcAnswer answer = media(R"("system/hostname")", staged);
    ASSERT_FALSE(answer.ok) << answer.body;
    EXPECT_EQ(text_member(answer.value, "code"), "VNT-OPERATION-0002");
    EXPECT_EQ(text_member(answer.value, "whatHappened"),
              "\"system/hostname\" runs through the symbolic link \"system\"; a link is shown as a "
              "link, never followed");
  }
}

}  // namespace
}  // namespace vnt::bridge::testing
