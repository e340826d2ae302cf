// Reading a capsule back: single files and the captured references.
#include <cerrno>
#include <system_error>

#include "files/capsule_io.h"
#include "vantorel/base/text.h"

namespace vnt::checkpoint {
namespace fs = std::filesystem;

// Has three outcomes: the bytes, an empty optional for a file that was not captured, and an error
// for one that is there but cannot be read. Callers must keep the last two apart.
Result<std::optional<std::string>> CheckpointStore::read_capsule_file(
    std::string_view repository_id, std::string_view capsule_id, std::string_view name) const {
  // Checked before any path is built, so that "..", or a slash in an id, cannot lead out of the
  // capsule's folder. Such a name reads as not captured, not as an error.
  if (!detail::is_single_component(repository_id) || !detail::is_single_component(capsule_id) ||
      !detail::is_relative_name(name))
    return std::optional<std::string>();
  auto bytes = detail::read_whole_file(capsule_dir(repository_id, capsule_id) / name);
  if (bytes) return std::optional<std::string>(std::move(*bytes));
  // Only a file that is not there was never captured; one that cannot be read is a capsule
  // that cannot be put back as it was.
  if (bytes.error() == ENOENT || bytes.error() == ENOTDIR) return std::optional<std::string>();
  return detail::file_error("cannot read \"" + std::string(name) + "\" of capsule " +
                                std::string(capsule_id),
                            bytes.error());
}

// Collects the loose references first and then the packed ones. A reference present in both forms
// appears twice, with the loose value, which Git prefers, ahead.
Result<std::vector<CapturedRef>> CheckpointStore::read_captured_refs(
    std::string_view repository_id, std::string_view capsule_id) const {
  std::vector<CapturedRef> refs;
  if (!detail::is_single_component(repository_id) || !detail::is_single_component(capsule_id))
    return refs;
  const fs::path loose = capsule_dir(repository_id, capsule_id) / "refs";
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(loose, ec);
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
    return detail::file_error("cannot read \"refs\" of capsule " + std::string(capsule_id),
                              ec.value());
  // When "refs" does not exist, neither branch runs and packed-refs alone supplies the result.
  if (fs::is_directory(status)) {
    VNT_TRY(const std::vector<fs::path> files, list_files_recursive(loose));
    for (const fs::path& file : files) {
      // The file heads/main below the folder becomes "refs/heads/main", which is both the
      // reference's name and the file's name in the capsule.
      std::string name = "refs/" + file.lexically_relative(loose).generic_string();
      VNT_TRY(const std::optional<std::string> bytes,
              read_capsule_file(repository_id, capsule_id, name));
      // The file went away between the listing and this read.
      if (!bytes) continue;
      const std::string decoded = text::lossy_utf8(*bytes);
      const std::string_view value = text::trim_unicode_whitespace(decoded);
      if (value.empty()) continue;
      refs.emplace_back(std::move(name), std::string(value));
    }
  } else if (fs::exists(status)) {
    // Something other than a folder stands at "refs". Returning no loose references here would
    // look like a capsule that had none.
    return detail::file_error("cannot read \"refs\" of capsule " + std::string(capsule_id),
                              ENOTDIR);
  }
  VNT_TRY(const std::optional<std::string> packed,
          read_capsule_file(repository_id, capsule_id, "packed-refs"));
  if (!packed) return refs;
  const std::string decoded = text::lossy_utf8(*packed);
  for (std::string_view line : text::split_lines(decoded)) {
    // In Git's packed-refs format, "#" starts the header and "^" gives the object that the
    // annotated tag on the line before points to; neither names a reference.
    if (line.empty() || line.front() == '#' || line.front() == '^') continue;
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    // A line holds the object id first, the pair holds the name first: "1a2b refs/tags/v1" becomes
    // {"refs/tags/v1", "1a2b"}.
    refs.emplace_back(std::string(text::trim_unicode_whitespace(line.substr(space + 1))),
                      std::string(text::trim_unicode_whitespace(line.substr(0, space))));
  }
  return refs;
}

}  // namespace vnt::checkpoint
