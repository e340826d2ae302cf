// Which untracked files a standard capsule archives: the one rule that capture applies and
// that previews show ahead of it.
#include "untracked.h"

#include <sys/stat.h>

#include "vantorel/base/text.h"

namespace vnt::checkpoint::detail {

Result<UntrackedSelection> walk_untracked(const git::GitContext& ctx, const UntrackedTaker& take) {
  VNT_TRY(git::GitOutput listing,
          git::run_git_checked(ctx, {"ls-files", "--others", "--exclude-standard", "-z"}));
  UntrackedSelection selection;
  std::uint64_t total = 0;
  std::string_view rest = listing.stdout_bytes;
  while (!rest.empty()) {
    const std::size_t nul = rest.find('\0');
    const std::string_view piece = rest.substr(0, nul);
    rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
    if (piece.empty()) continue;
    UntrackedFile file{text::lossy_utf8(piece), ctx.working_dir / piece, 0};
    // Not following links: a link, even to a regular file, is left out like a folder, so
    // that nothing outside the working tree (a key file) can enter a capsule.
    struct stat st {};
    if (::lstat(file.absolute.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    file.size = static_cast<std::uint64_t>(st.st_size);
    if (file.size > kUntrackedFileLimit || file.size + total > kUntrackedTotalLimit) {
      selection.skipped.push_back(std::move(file.path));
      continue;
    }
    const std::optional<std::uint64_t> taken = take(file);
    if (!taken) continue;
    total += *taken;
    selection.archived.push_back(std::move(file));
  }
  return selection;
}

}  // namespace vnt::checkpoint::detail

namespace vnt::checkpoint {

Result<UntrackedSelection> select_untracked_for_archive(const git::GitContext& ctx) {
  return detail::walk_untracked(ctx, [](const UntrackedFile& file) {
    return std::optional<std::uint64_t>(file.size);
  });
}

}  // namespace vnt::checkpoint
