// File-system steps of the store: private folders and files, whole-file reads, and the
// checks that keep ids and names inside the store root.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/base/expected.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/files/files.h"

namespace vnt::checkpoint::detail {

// Creates the folder and its missing ancestors, each new one with mode 0700. The error is
// the errno value.
Expected<void, int> make_private_dirs(const std::filesystem::path& folder);

// Creates or truncates the file for writing, mode 0600, never through a final symbolic link;
// an invalid descriptor (errno set) on failure.
files::UniqueFd open_private_file(const std::filesystem::path& path);

// Creates or replaces the file with exactly `bytes`, mode 0600, never through a final
// symbolic link.
Expected<void, int> write_private_file(const std::filesystem::path& path, std::string_view bytes);

// The whole content of a regular file, not following a final symbolic link and never waiting
// on a FIFO or device.
Expected<std::string, int> read_whole_file(const std::filesystem::path& path);
// The same into `buffer`, whose capacity is kept for the next file.
Expected<void, int> read_whole_file_into(const std::filesystem::path& path, std::string& buffer);

// The link's target as bytes, or none when it cannot be read (it went away).
std::optional<std::string> read_link(const std::filesystem::path& link);

// "{context}: {errno text}" as a store error.
VntError file_error(std::string_view context, int error);

// copy_tree_tracked with every copied file's bytes passed through `transform` first, each
// recorded under its name relative to `capsule_dir`, however deep `destination` lies in it.
using ByteTransform = std::function<std::string(std::string_view)>;
Result<void> copy_tree_tracked_with(const std::filesystem::path& source,
                                    const std::filesystem::path& destination,
                                    const std::filesystem::path& capsule_dir,
                                    ChecksumList& checksums, const ByteTransform& transform);

// True for a name that is exactly one path component: not empty, not "." or "..", and
// without "/", "\\" or NUL.
bool is_single_component(std::string_view name);
// True for a relative name whose parts ("/" between them) are all single components.
bool is_relative_name(std::string_view name);

// VNT-OPERATION-0002 for an id that cannot name one folder of the store.
Result<void> check_folder_id(std::string_view what, std::string_view id);

// The first `count` characters of valid UTF-8 text.
std::string first_chars(std::string_view text, std::size_t count);

}  // namespace vnt::checkpoint::detail
