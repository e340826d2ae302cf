// Both versions of a changed file for the media view, against real repositories.
#include <unistd.h>

#include <gmock/gmock.h>

#include "engine_test_support.h"
#include "vantorel/testing/scripted_git.h"

namespace vnt::engine {
namespace {

using testing::context_for;
using vnt::testing::GitRepo;
using vnt::testing::TempDir;

// A PNG signature and IHDR chunk (enough for sniffing and dimensions), padded to `size`.
std::string png(uint32_t width, uint32_t height, std::size_t size = 64) {
  // The length is given because the text holds NUL bytes: 8 for the signature, 4 for the chunk
  // length 13 and 4 for "IHDR".
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // PNG stores both numbers with the high byte first: 640 becomes 00 00 02 80.
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xFF);
  // Bit depth 8 and colour type 6, then three zero bytes, complete the 13 bytes of the chunk.
  bytes += std::string("\x08\x06\0\0\0", 5);
  // The header takes 29 bytes. A smaller `size` is raised to that, so the padding can never cut
  // it.
  bytes.resize(std::max(size, bytes.size()), '\0');
  return bytes;
}

// The size in the text is that of the object pointed to. The tests expect the length of the
// pointer itself.
std::string lfs_pointer() {
  return "version https://git-lfs.github.com/spec/v1\noid sha256:" + std::string(64, 'a') +
         "\nsize 12345\n";
}

TEST(MediaContent, ReadsTheTwoVersionsOfEachSide) {
  GitRepo repo;
  // The versions differ in dimensions and in length, 64 and 80 bytes, so the checks below can tell
  // which one the size and dimensions describe: the new one.
  const std::string old_png = png(3, 2);
  const std::string new_png = png(5, 4, 80);
  repo.commit("images", "img.png", old_png);
  repo.write("img.png", new_png);
  const auto ctx = context_for(repo);

  auto unstaged = media_content(ctx, "img.png", false);
  ASSERT_OK(unstaged);
  EXPECT_EQ(unstaged->media_type, "image/png");
  EXPECT_EQ(unstaged->old_bytes_base64, git::base64_encode(old_png));
  EXPECT_EQ(unstaged->new_bytes_base64, git::base64_encode(new_png));
  EXPECT_EQ(unstaged->size_bytes, new_png.size());
  EXPECT_EQ(unstaged->dimensions, (git::ImageDimensions{5, 4}));
  EXPECT_TRUE(unstaged->is_image);
  EXPECT_FALSE(unstaged->binary);
  EXPECT_FALSE(unstaged->is_lfs_pointer);
  EXPECT_FALSE(unstaged->too_large);

  // Staged: HEAD against the index, whatever the working tree holds.
  repo.git({"add", "img.png"});
  // The index still holds the new image. If the staged view read the working tree, it would return
  // this text.
  repo.write("img.png", "not an image any more");
  // A leading "./" is accepted here and names the same file.
  auto staged = media_content(ctx, "./img.png", true);
  ASSERT_OK(staged);
  EXPECT_EQ(staged->old_bytes_base64, git::base64_encode(old_png));
  EXPECT_EQ(staged->new_bytes_base64, git::base64_encode(new_png));
}

// A read Git could not answer is the error, never a file shown as added or deleted.
TEST(MediaContent, AFailedReadIsAnError) {
  GitRepo repo;
  repo.commit("images", "img.png", png(3, 2));
  repo.write("img.png", png(5, 4, 80));
  // Each case makes one git call fail: the check that the file is tracked, the read from the index
  // or the read from HEAD. The arguments have to match the call exactly, and the last case needs
  // the staged view because that is what reads HEAD.
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool staged;
  } cases[] = {
      {"tracked check", {"ls-files", "--error-unmatch", "--", "img.png"}, false},
      {"index version", {"show", "--no-textconv", "--no-ext-diff", ":img.png"}, false},
      {"head version", {"show", "--no-textconv", "--no-ext-diff", "HEAD:img.png"}, true},
  };
  for (const auto& c : cases) {
    vnt::testing::ScriptedAnswer refused;
    refused.args = c.args;
    refused.stderr_text = "fatal: index file corrupt\n";
    refused.exit_code = 129;
    const vnt::testing::ScriptedGit git({refused});
    auto ctx = context_for(repo);
    ctx.git_executable = git.program();
    auto read = media_content(ctx, "img.png", c.staged);
    ASSERT_FALSE(read) << c.name;
    // Git's own words have to reach the error. A missing version would otherwise look just like an
    // added or deleted file.
    EXPECT_THAT(read.error().what_happened, ::testing::HasSubstr("index file corrupt")) << c.name;
  }
}

TEST(MediaContent, AStagedDeletionProbesTheHeadVersion) {
  GitRepo repo;
  const std::string image = png(7, 9, 100);
  repo.commit("image", "gone.png", image);
  // With --cached the file stays on disk, and the staged view must not pick it up as the new
  // version.
  repo.git({"rm", "-q", "--cached", "gone.png"});
  auto diff = media_content(context_for(repo), "gone.png", true);
  ASSERT_OK(diff);
  EXPECT_EQ(diff->old_bytes_base64, git::base64_encode(image));
  EXPECT_FALSE(diff->new_bytes_base64);
  // Without a new version, the type, size and dimensions are taken from the old one.
  EXPECT_EQ(diff->media_type, "image/png");
  EXPECT_EQ(diff->size_bytes, 100u);
  EXPECT_EQ(diff->dimensions, (git::ImageDimensions{7, 9}));
}

TEST(MediaContent, AnUntrackedImageHasOnlyItsWorkingTreeVersion) {
  GitRepo repo;
  repo.commit("base", "a.txt", "a\n");
  const std::string image = png(1, 1);
  repo.write("new.png", image);
  auto diff = media_content(context_for(repo), "new.png", false);
  ASSERT_OK(diff);
  // An untracked file has nothing in the index to compare with, so the old side is empty and that
  // is no error.
  EXPECT_FALSE(diff->old_bytes_base64);
  EXPECT_EQ(diff->new_bytes_base64, git::base64_encode(image));
  EXPECT_TRUE(diff->is_image);

  // With no version in the index or on disk there is nothing to show, and the request is refused.
  auto none = media_content(context_for(repo), "nowhere.png", false);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, "VNT-OPERATION-0002");
  EXPECT_EQ(none.error().what_happened, "\"nowhere.png\" has no media content in this state");
  // A path that leads out of the repository is refused with the same code.
  auto escaping = media_content(context_for(repo), "../x.png", false);
  ASSERT_FALSE(escaping);
  EXPECT_EQ(escaping.error().code, "VNT-OPERATION-0002");
}

TEST(MediaContent, LargeFilesAreMeasuredButNeverEncoded) {
  GitRepo repo;
  const std::string big = png(640, 480, 3'000'000);
  repo.write("big.png", big);
  auto worktree = media_content(context_for(repo), "big.png", false);
  ASSERT_OK(worktree);
  // The whole result is compared: it is still an image with its true size, but without bytes,
  // media type or dimensions.
  EXPECT_EQ(*worktree, (MediaDiff{std::nullopt, std::nullopt, std::nullopt, 3'000'000,
                                  std::nullopt, true, false, true, true}));

  repo.git({"add", "big.png"});
  // Staged, the size Git gives decides before any bytes are read.
  auto staged = media_content(context_for(repo), "big.png", true);
  ASSERT_OK(staged);
  // The size is known although neither version was returned, so the view can still say how large
  // the file is.
  EXPECT_EQ(staged->size_bytes, 3'000'000u);
  EXPECT_FALSE(staged->old_bytes_base64);
  EXPECT_FALSE(staged->new_bytes_base64);
  EXPECT_TRUE(staged->too_large);
}

TEST(MediaContent, TextAndPdfAreBinaryWithoutDimensions) {
  GitRepo repo;
  repo.write("notes.txt", "just text\n");
  repo.write("doc.pdf", "%PDF-1.7\n...");
  auto text = media_content(context_for(repo), "notes.txt", false);
  ASSERT_OK(text);
  EXPECT_FALSE(text->media_type);
  EXPECT_FALSE(text->is_image);
  // The flag does not tell text from binary data: plain text has it too, while the PNG in the
  // first test does not.
  EXPECT_TRUE(text->binary);
  auto pdf = media_content(context_for(repo), "doc.pdf", false);
  ASSERT_OK(pdf);
  // A PDF has a media type and its bytes are returned, but no dimensions are read from it.
  EXPECT_EQ(pdf->media_type, "application/pdf");
  EXPECT_EQ(pdf->new_bytes_base64, git::base64_encode("%PDF-1.7\n..."));
  EXPECT_FALSE(pdf->dimensions);
  EXPECT_TRUE(pdf->binary);
}

TEST(MediaContent, AnLfsPointerOnEitherSideHidesTheBytes) {
  const std::string pointer = lfs_pointer();
  const std::string image = png(2, 2);
  struct Case {
    const char* name;
    std::string committed;  // in HEAD and, unless replaced, in the index
    std::string staged;     // in the index
    std::string worktree;
    // True compares HEAD with the index, false the index with the working tree.
    bool staged_side;
    // The size of the newer version in that comparison, even where the pointer is on the older
    // side.
    uint64_t size;
  };
  const std::vector<Case> cases = {
      {"pointer staged over an image", image, pointer, pointer, true, pointer.size()},
      {"image staged over a pointer", pointer, image, image, true, image.size()},
      {"pointer in the index, image on disk", pointer, pointer, image, false, image.size()},
      {"image in the index, pointer on disk", image, image, pointer, false, pointer.size()},
  };
  GitRepo repo;
  auto name = [](std::size_t i) { return "asset" + std::to_string(i) + ".png"; };
  // Each case has a file of its own in one repository, so the three layers can be written for all
  // cases at once: first HEAD, then the index, then the working tree.
  for (std::size_t i = 0; i < cases.size(); ++i) repo.write(name(i), cases[i].committed);
  repo.git({"add", "."});
  repo.commit_staged("base");
  for (std::size_t i = 0; i < cases.size(); ++i) repo.write(name(i), cases[i].staged);
  repo.git({"add", "."});
  // No add follows, so the index keeps the versions staged before.
  for (std::size_t i = 0; i < cases.size(); ++i) repo.write(name(i), cases[i].worktree);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    auto diff = media_content(context_for(repo), name(i), c.staged_side);
    ASSERT_OK(diff) << c.name;
    // One pointer is enough to drop the bytes, type and dimensions of both sides, and the file no
    // longer counts as an image even if the other side is one.
    EXPECT_EQ(*diff, (MediaDiff{std::nullopt, std::nullopt, std::nullopt, c.size, std::nullopt,
                                false, true, true, std::nullopt}))
        << c.name;
  }
}

TEST(MediaContent, AWorkingTreeLinkIsItsOwnTextNeverItsTarget) {
  GitRepo repo;
  TempDir outside;
  vnt::testing::write_file(outside / "secret.png", png(9, 9));
  repo.commit("base", "a.txt", "a\n");
  // The link is inside the repository and its target outside. Following it would return the bytes
  // of a file that is not part of the repository.
  ASSERT_EQ(::symlink((outside / "secret.png").c_str(), (repo / "link.png").c_str()), 0);
  auto diff = media_content(context_for(repo), "link.png", false);
  ASSERT_OK(diff);
  const std::string target = (outside / "secret.png").string();
  // The content is the path stored in the link, which is also what Git records for one. It is no
  // image, so the .png in the name yields no media type.
  EXPECT_EQ(diff->new_bytes_base64, git::base64_encode(target));
  EXPECT_EQ(diff->size_bytes, target.size());
  EXPECT_FALSE(diff->media_type);

  // Nor is a file reached through a linked folder read.
  ASSERT_EQ(::symlink(outside.path().c_str(), (repo / "out").c_str()), 0);
  // The last segment is an ordinary file and the link is a folder above it, so checking the file
  // alone would not be enough.
  auto through = media_content(context_for(repo), "out/secret.png", false);
  ASSERT_FALSE(through);
  EXPECT_THAT(through.error().what_happened,
              ::testing::HasSubstr("\"out/secret.png\" runs through the symbolic link"));
}

}  // namespace
}  // namespace vnt::engine
