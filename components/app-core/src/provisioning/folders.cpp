// The destination folder rules shared by cloning and creation: the parent folder, "~"
// expansion, folder names, and making exactly one new folder.
#include <cstdlib>
#include <system_error>

#include "vantorel/app-core/provisioning.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"

namespace fs = std::filesystem;

namespace vnt::core::provisioning {
namespace {

// Holds the checks a destination passes before anything is written to it, and the guard that takes
// a new folder away again. Text from the user is trimmed and "~" expanded, the parent must exist,
// and the last name must be a single plain component. Creation then makes that one folder, and the
// caller hands it to FolderCleanup until its work is complete.
std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

}  // namespace

fs::path expand_home_dir(std::string_view text) {
  const std::string_view trimmed = text::trim_unicode_whitespace(text);
  const char* home = std::getenv("HOME");
  if (home == nullptr) home = std::getenv("USERPROFILE");
  if (home != nullptr) {
    if (trimmed == "~") return fs::path(home);
    // Both characters are dropped because joining "/docs" would replace the home folder instead of
    // extending it; "~/docs" joins "docs". Forms such as "~name" are left unexpanded.
    if (trimmed.starts_with("~/")) return fs::path(home) / trimmed.substr(2);
  }
  return fs::path(trimmed);
}

Result<void> require_existing_folder(const fs::path& path, std::string_view message) {
  std::error_code ec;
  // Does not follow a link in last place, so a link to a folder is refused like a file or a
  // missing path.
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec == std::errc::permission_denied) return folder_unreadable_error(path.string(), ec.message());
  if (!ec && status.type() == fs::file_type::directory) return Ok{};
  return invalid_request_error(message);
}

Result<fs::path> resolve_parent_folder(std::string_view text) {
  if (text::trim_unicode_whitespace(text).empty())
    return invalid_request_error("choose a folder to clone into");
  const fs::path expanded = expand_home_dir(text);
  VNT_TRY_VOID(require_existing_folder(expanded, quoted(expanded) + " is not an existing folder"));
  std::error_code ec;
  fs::path canonical = fs::canonical(expanded, ec);
  return ec ? expanded : canonical;
}

// Judges the trimmed name but does not hand it back, so a caller must trim the name itself before
// using it.
Result<void> validate_folder_name(std::string_view name) {
  const std::string_view trimmed = text::trim_unicode_whitespace(name);
  if (trimmed.empty()) return invalid_request_error("a folder name is required");
  if (trimmed == "." || trimmed == "..") return invalid_request_error("that folder name is not usable");
  if (trimmed.find_first_of("/\\") != std::string_view::npos || fs::path(trimmed).is_absolute())
    return invalid_request_error("the folder name must be a single name, not a path");
  if (trimmed.starts_with('-')) return invalid_request_error("a folder name cannot start with \"-\"");
  return Ok{};
}

Result<std::string> folder_name_from_url(std::string_view url) {
  std::string_view rest = text::trim_unicode_whitespace(url);
  while (rest.ends_with('/')) rest.remove_suffix(1);
  // The colon covers the short form without slashes: "host:app.git" is cut to "app.git" and then
  // to "app".
  const std::size_t cut = rest.find_last_of("/:");
  if (cut != std::string_view::npos) rest.remove_prefix(cut + 1);
  while (rest.ends_with(".git")) rest.remove_suffix(4);
  if (rest.empty() || rest.starts_with('.') || rest.find_first_of("/\\") != std::string_view::npos)
    return invalid_request_error("a folder name could not be derived from that URL; enter one");
  return std::string(rest);
}

Result<fs::path> create_destination_folder(const fs::path& path) {
  std::error_code ec;
  // Creates one level only and returns false without an error when the folder exists. Creation is
  // thus itself the test for existence, with no gap between the two.
  if (fs::create_directory(path, ec)) return path;
  if (!ec || ec == std::errc::file_exists)
    return invalid_request_error(quoted(path) +
                                 " already exists; choose another name or remove it first");
  return invalid_request_error(quoted(path) + " could not be created: " + ec.message());
}

FolderCleanup::~FolderCleanup() {
  if (folder_.empty()) return;
  // The error code form keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

}  // namespace vnt::core::provisioning
