/*
 * Gives tests a directory that lives as long as its TempDir, helpers that write and read whole
 * files, and a gtest result built from an error pointer. Creating the directory throws on failure,
 * while removing it ignores errors.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "vantorel/testing/testing.h"

namespace vnt::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vnt-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer, and the pointer it returns
  // points into pattern.
  char* made = ::mkdtemp(pattern.data());
  if (!made) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  // Canonical, so that comparisons with paths Git prints (which resolves links) hold.
  path_ = std::filesystem::canonical(made);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable so removal succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory follows links, so without the second test a link's target outside the tree
    // would be changed. Permissions are added before increment opens the folder, which lets the
    // walk go into it.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, std::string_view contents) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened reads as an empty string, which process_ended relies on.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

::testing::AssertionResult is_ok(const VntError* error) {
  // A null pointer means success.
  if (!error) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << error->fmt_display() << "\n  what happened: " << error->what_happened;
  if (error->details) failure << "\n  details: " << *error->details;
  return failure;
}

}  // namespace vnt::testing
