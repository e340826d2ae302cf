// Both versions of one changed file, for the side-by-side media view.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <initializer_list>
#include <iterator>

#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-engine/git-engine.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::engine {
namespace {

constexpr std::array<std::string_view, 5> kImageTypes = {"image/png", "image/gif", "image/bmp",
                                                         "image/jpeg", "image/webp"};

// A version Git says it does not have is absent; a read that failed is the error, never
// "added" or "deleted".
Result<std::optional<std::string>> git_version(const GitRepoContext& ctx, std::string spec) {
  return git::ops::show_object(ctx, std::move(spec));
}

struct WorktreeVersion {
  std::optional<std::string> bytes;
  std::optional<uint64_t> too_large_size;
};

std::optional<std::string> read_link_text(const std::filesystem::path& link, off_t size_hint) {
  std::string text(static_cast<std::size_t>(size_hint > 0 ? size_hint : 64) + 1, '\0');
  for (;;) {
    const ssize_t got = ::readlink(link.c_str(), text.data(), text.size());
    if (got < 0) return std::nullopt;
    if (static_cast<std::size_t>(got) < text.size()) {
      text.resize(static_cast<std::size_t>(got));
      return text;
    }
    text.resize(text.size() * 2);  // the link changed under us; try again with more room
  }
}

// The working-tree version: a regular file's bytes or a link's own target text. The folders
// above it must lie inside the working tree, and the file itself is opened without following
// a link, so nothing outside the repository is read.
WorktreeVersion read_worktree_version(const GitRepoContext& ctx, const std::string& path) {
  auto target = git::confined_worktree_path(ctx, path, "media content");
  if (!target) return {};
  struct stat st {};
  if (::lstat(target->c_str(), &st) != 0) return {};
  if (S_ISLNK(st.st_mode)) return {read_link_text(*target, st.st_size), std::nullopt};
  if (!S_ISREG(st.st_mode)) return {};
  if (static_cast<uint64_t>(st.st_size) > kMediaSizeLimit)
    return {std::nullopt, static_cast<uint64_t>(st.st_size)};

  const files::UniqueFd fd(::open(target->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return {};
  std::string bytes;
  std::array<char, 65'536> chunk{};
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {};
    if (got == 0) break;
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
    // The file grew after it was measured.
    if (bytes.size() > kMediaSizeLimit) return {std::nullopt, bytes.size()};
  }
  return {std::move(bytes), std::nullopt};
}

// A path whose folders pass through a symbolic link names what lies where the link points,
// which may be outside the repository: the media view says so rather than follow it.
Result<void> refuse_linked_folders(const GitRepoContext& ctx, const std::string& path) {
  std::filesystem::path walked = ctx.working_dir;
  const std::filesystem::path rel(path);
  for (auto it = rel.begin(); it != rel.end() && std::next(it) != rel.end(); ++it) {
    walked /= *it;
    struct stat st {};
    if (::lstat(walked.c_str(), &st) != 0) return Ok{};
    if (S_ISLNK(st.st_mode))
      return invalid_request_error("\"" + path + "\" runs through the symbolic link \"" +
                                   walked.lexically_relative(ctx.working_dir).string() +
                                   "\"; a link is shown as a link, never followed");
  }
  return Ok{};
}

MediaDiff too_large(const std::string& path, uint64_t size) {
  MediaDiff diff;
  diff.size_bytes = size;
  diff.is_image = git::is_image_path(path);
  diff.too_large = true;
  return diff;
}

// The larger of the sizes Git gives for the specs when one is over the limit; the bytes are
// then never asked for.
Result<std::optional<uint64_t>> oversized_object(const GitRepoContext& ctx,
                                                 std::initializer_list<std::string> specs) {
  std::optional<uint64_t> largest;
  for (const std::string& spec : specs) {
    VNT_TRY(const std::optional<uint64_t> size, git::ops::object_size(ctx, spec));
    if (size && *size > kMediaSizeLimit && (!largest || *size > *largest)) largest = size;
  }
  return largest;
}

std::optional<std::string> base64_within_limit(const std::optional<std::string>& bytes) {
  if (!bytes || bytes->size() > kMediaSizeLimit) return std::nullopt;
  return git::base64_encode(*bytes);
}

}  // namespace

Result<MediaDiff> media_content(const GitRepoContext& ctx, std::string_view path_in,
                                bool staged) {
  VNT_TRY(const std::string path, git::normalize_repo_relative_path(path_in));
  VNT_TRY_VOID(refuse_linked_folders(ctx, path));

  std::optional<std::string> earlier;
  std::optional<std::string> later;
  if (staged) {
    VNT_TRY(const auto oversized, oversized_object(ctx, {"HEAD:" + path, ":" + path}));
    if (oversized) return too_large(path, *oversized);
    VNT_TRY(earlier, git_version(ctx, "HEAD:" + path));
    VNT_TRY(later, git_version(ctx, ":" + path));
  } else {
    VNT_TRY(const bool tracked, git::ops::is_tracked_path(ctx, path));
    WorktreeVersion worktree = read_worktree_version(ctx, path);
    if (worktree.too_large_size) return too_large(path, *worktree.too_large_size);
    if (tracked) {
      VNT_TRY(const auto oversized, oversized_object(ctx, {":" + path}));
      if (oversized) return too_large(path, *oversized);
    }
    later = std::move(worktree.bytes);
    if (tracked) {
      VNT_TRY(earlier, git_version(ctx, ":" + path));
    }
  }
  if (!earlier && !later)
    return invalid_request_error("\"" + path + "\" has no media content in this state");

  if ((later && git::is_lfs_pointer(*later)) || (earlier && git::is_lfs_pointer(*earlier))) {
    MediaDiff diff;
    diff.is_lfs_pointer = true;
    diff.size_bytes = later ? later->size() : earlier->size();
    return diff;
  }

  const std::string& probed = later ? *later : *earlier;
  MediaDiff diff;
  diff.media_type = git::sniff_media_type(probed);
  diff.is_image = diff.media_type && std::find(kImageTypes.begin(), kImageTypes.end(),
                                               *diff.media_type) != kImageTypes.end();
  if (diff.is_image) diff.dimensions = git::image_dimensions(probed);
  diff.old_bytes_base64 = base64_within_limit(earlier);
  diff.new_bytes_base64 = base64_within_limit(later);
  diff.size_bytes = probed.size();
  diff.binary = !diff.is_image;
  return diff;
}

}  // namespace vnt::engine
