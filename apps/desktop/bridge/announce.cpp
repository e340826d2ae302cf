/*
 * Chooses the announcement file, writes it and removes it again. A write makes the missing folders
 * first, then checks the folder's owner and mode if asked to, and only then writes the text, so a
 * refused folder never receives the token. Write failures come back as text, while withdrawal
 * reports nothing.
 */
#include "announce.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "vantorel/files/files.h"
#include "vantorel/json/json.h"
#include "vantorel/window/window.h"

namespace vnt::bridge {
namespace {

std::string system_text(std::string_view what, const std::filesystem::path& path, int error) {
  return std::string(what) + " '" + path.string() + "': " + files::error_text(error);
}

// Every missing folder on the way is made with mode 0700 (before the umask).
Expected<void, std::string> make_folders(const std::filesystem::path& folder) {
  // The recursion ends at an empty path or at the first ancestor that exists: for a relative "a/b"
  // with neither present it reaches "", then makes "a", then "b".
  if (folder.empty()) return {};
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return {};
  if (auto parent = make_folders(folder.parent_path()); !parent) return parent;
  // EEXIST counts as success, since another process may make the same folder after the stat above.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return unexpected(system_text("cannot create the announcement folder", folder, errno));
  return {};
}

Expected<void, std::string> check_private(const std::filesystem::path& folder) {
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link fails the S_ISDIR test even if it points
  // to a private folder.
  if (::lstat(folder.c_str(), &st) != 0)
    return unexpected(system_text("cannot inspect the announcement folder", folder, errno));
  // Any group or other permission bit refuses the folder: 0750 & 077 leaves 050, while 0700 leaves
  // 0.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return unexpected("the announcement folder '" + folder.string() +
                      "' is not a private folder of this user (mode 0700); remove it and start again");
  return {};
}

}  // namespace

AnnounceFile default_announce_file() {
  if (const char* chosen = std::getenv("VANTOREL_BRIDGE_FILE"); chosen && *chosen)
    return {chosen, false};
  return {window::single_instance_folder() / "bridge.json", true};
}

Expected<void, std::string> write_announcement(const std::filesystem::path& file,
                                               std::string_view text, bool private_folder) {
  const std::filesystem::path folder = file.parent_path();
  if (auto made = make_folders(folder); !made) return made;
  if (private_folder) {
    if (auto checked = check_private(folder); !checked) return checked;
  }
  files::AtomicWriteOptions options;
  options.mode = 0600;
  auto written = files::write_file_atomically(file, text, options);
  if (!written)
    return unexpected(system_text("cannot write the announcement (" +
                                      std::string(written.error().step) + ")",
                                  file, written.error().error));
  return {};
}

void withdraw_announcement(const std::filesystem::path& file, std::string_view token) {
  std::ifstream in(file);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  auto parsed = json::parse(text.str());
  // Text that is not a JSON object leaves the file in place, as nothing then shows that this
  // bridge wrote it.
  if (!parsed || !parsed->is_object()) return;
  const json::Value* held = parsed->find("token");
  if (!held || !held->is_string() || held->as_string() != token) return;
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

}  // namespace vnt::bridge
