// Where HEAD points, read from the files Git keeps it in where a listing of the references
// taken just before already holds the answer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>

#include "cli/repo_config_guard.h"
#include "vantorel/base/text.h"
#include "vantorel/files/files.h"
#include "vantorel/git-native-adapter/refs.h"

namespace vnt::git::ops {
namespace {

// The bytes of a small regular file (not a link); none when it is anything else or longer
// than a reference file can be.
std::optional<std::string> small_regular_file(const std::filesystem::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 512)
    return std::nullopt;
  files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::array<char, 513> buffer{};
  const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
  if (got < 0 || got > 512) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(got));
}

// The one line a file of Git's holds, without its line feed; none for anything else.
std::optional<std::string> single_line(std::optional<std::string> bytes) {
  if (!bytes || bytes->empty() || bytes->back() != '\n') return std::nullopt;
  bytes->pop_back();
  if (bytes->find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<HeadAnswers> head_from_listing(const GitContext& ctx,
                                             const std::map<std::string, std::string>& listed) {
  const std::optional<KeptFolders> kept = kept_top_level_folders(ctx, "git symbolic-ref --quiet HEAD");
  if (!kept) return std::nullopt;
  const std::optional<std::string> head = single_line(small_regular_file(kept->git_dir / "HEAD"));
  constexpr std::string_view kLink = "ref: refs/heads/";
  if (!head || !head->starts_with(kLink) || head->size() == kLink.size()) return std::nullopt;
  const std::string ref = head->substr(5);
  if (ref.find("..") != std::string::npos || ref.find(' ') != std::string::npos) return std::nullopt;
  const auto found = listed.find(ref);
  if (found == listed.end()) return std::nullopt;
  // A packed branch is no link; a loose one must hold the listed id, not "ref: …".
  const std::filesystem::path loose = kept->common_dir / ref;
  struct stat st{};
  if (::lstat(loose.c_str(), &st) == 0) {
    const std::optional<std::string> id = single_line(small_regular_file(loose));
    if (!id || *id != found->second) return std::nullopt;
  } else if (errno != ENOENT) {
    return std::nullopt;
  }
  return HeadAnswers{found->second, ref};
}

}  // namespace vnt::git::ops
