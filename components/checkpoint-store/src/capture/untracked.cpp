// Which untracked files a standard capsule archives: the one rule that capture applies and
// that previews show ahead of it.
#include "capture/untracked.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iterator>

#include "files/capsule_io.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::checkpoint::detail {

Result<std::vector<std::string>> list_untracked(const git::GitContext& ctx, UntrackedScope scope) {
  VNT_TRY(std::vector<std::string> listed,
          git::ops::list_outside_index(ctx, git::ops::OutsideIndex::Untracked));
  // Ignored files come after the untracked ones, so that they never take the archive's room
  // from work the user did not mark as disposable.
  if (scope == UntrackedScope::WithIgnored) {
    VNT_TRY(std::vector<std::string> ignored,
            git::ops::list_outside_index(ctx, git::ops::OutsideIndex::Ignored));
    listed.insert(listed.end(), std::make_move_iterator(ignored.begin()),
                  std::make_move_iterator(ignored.end()));
  }
  return listed;
}

Result<UntrackedSelection> walk_untracked(const git::GitContext& ctx, UntrackedScope scope,
                                          const UntrackedTaker& take) {
  VNT_TRY(const std::vector<std::string> listed, list_untracked(ctx, scope));
  return select_listed(ctx, listed, take);
}

UntrackedSelection select_listed(const git::GitContext& ctx, const std::vector<std::string>& listed,
                                 const UntrackedTaker& take) {
  UntrackedSelection selection;
  std::uint64_t total = 0;
  for (const std::string& piece : listed) {
    UntrackedFile file;
    file.path = text::lossy_utf8(piece);
    file.raw_path = piece;
    file.absolute = ctx.working_dir / piece;
    // Never following links: a link is kept as a link, so that nothing outside the working
    // tree (a key file) can enter a capsule. Folders (nested repositories) are no entries.
    struct stat st {};
    if (::lstat(file.absolute.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    if (S_ISLNK(st.st_mode)) {
      auto target = read_link(file.absolute);
      if (!target) continue;
      if (target->size() > tar::kUstarLinkTargetLimit) {
        selection.unkept.push_back(std::move(file.path));
        selection.unkept_bytes.push_back(std::move(file.raw_path));
        continue;
      }
      file.symbolic_link = true;
      file.link_target = std::move(*target);
    } else if (!S_ISREG(st.st_mode)) {
      selection.unkept.push_back(std::move(file.path));
      selection.unkept_bytes.push_back(std::move(file.raw_path));
      continue;
    }
    file.executable = !file.symbolic_link && (st.st_mode & S_IXUSR) != 0;
    // A link is a header alone: it takes nothing from the archive's byte limits.
    if (file.symbolic_link) {
      if (take(file)) selection.archived.push_back(std::move(file));
      continue;
    }
    file.size = static_cast<std::uint64_t>(st.st_size);
    if (file.size > kUntrackedFileLimit || file.size + total > kUntrackedTotalLimit) {
      selection.skipped.push_back(std::move(file.path));
      selection.skipped_bytes.push_back(std::move(file.raw_path));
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

Result<UntrackedSelection> select_untracked_for_archive(const git::GitContext& ctx,
                                                        UntrackedScope scope) {
  return detail::walk_untracked(ctx, scope, [](const UntrackedFile& file) {
    return std::optional<std::uint64_t>(file.size);
  });
}

}  // namespace vnt::checkpoint
