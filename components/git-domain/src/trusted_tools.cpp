/*
 * Locates command-line tools by two independent routes. resolve_trusted_tool tries a fixed table
 * of locations and does not consult the environment; find_tool_on_path walks PATH and accepts a
 * match only from an absolute directory. The first answers with an empty optional, the second with
 * an error that lists the directories it refused.
 */
#include "vantorel/git-domain/trusted_tools.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "trusted_tools_internal.h"
#include "vantorel/git-domain/git_errors.h"

namespace vnt {
namespace {

struct ToolLocations {
  std::string_view name;
  // Tried in order. The views point at string literals, so nothing here owns text.
  std::vector<std::string_view> candidates;
};

// A Windows location stays in the list: it is not an absolute path here and is passed over.
const std::vector<ToolLocations>& known_tools() {
  // Built once, on the first call, and shared by later ones.
  static const std::vector<ToolLocations> tools = {
      {"ssh", {"/usr/bin/ssh", "C:\\Windows\\System32\\OpenSSH\\ssh.exe"}},
      {"ps", {"/bin/ps", "/usr/bin/ps"}},
      {"open", {"/usr/bin/open"}},
      {"diskutil", {"/usr/sbin/diskutil"}},
      {"security", {"/usr/bin/security"}},
  };
  return tools;
}

// The error_code overload makes a failed lookup, such as a missing directory, count as false and
// not throw. Symbolic links are followed.
bool is_existing_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::optional<std::filesystem::path> resolve_trusted_tool(std::string_view name) {
  for (const ToolLocations& tool : known_tools()) {
    if (tool.name != name) continue;
    for (std::string_view candidate : tool.candidates) {
      std::filesystem::path path(candidate);
      if (path.is_absolute() && is_existing_file(path)) return path;
    }
    // The table has one entry per name, so there is nothing further to look for.
    return std::nullopt;
  }
  return std::nullopt;
}

namespace detail {

Result<std::filesystem::path> find_tool_in_path_value(std::string_view name,
                                                      std::optional<std::string_view> path_value) {
  const std::string tool(name);
  if (!path_value) return invalid_request_error("cannot find " + tool + ": this process has no PATH");
  // Joining an absolute name onto a directory would replace the directory altogether, and "a/b"
  // would reach below it, so only bare names may pass.
  if (name.find('/') != std::string_view::npos)
    return invalid_request_error("\"" + tool + "\" is a path, not a tool name");

  std::string refused;
  std::string_view rest = *path_value;
  // Runs once even for an empty PATH. An empty entry, as in "/usr/bin::/bin", gives a relative
  // candidate, which is looked up in the current directory.
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    const std::filesystem::path candidate = std::filesystem::path(dir) / tool;
    if (is_existing_file(candidate)) {
      // A match in a relative directory is noted and the search goes on: with "bin:/usr/bin", the
      // copy in /usr/bin can still be returned.
      if (std::filesystem::path(dir).is_absolute()) return candidate;
      if (!refused.empty()) refused += ", ";
      refused += std::string(dir) + " (not an absolute directory)";
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return invalid_request_error("cannot find a trustworthy " + tool + " on PATH" +
                               (refused.empty() ? std::string() : "; refused: " + refused));
}

}  // namespace detail

Result<std::filesystem::path> find_tool_on_path(std::string_view name) {
  // The view made from this pointer refers to the environment's own storage, so PATH must not be
  // changed during the search.
  const char* path_value = std::getenv("PATH");
  return detail::find_tool_in_path_value(
      name, path_value ? std::optional<std::string_view>(path_value) : std::nullopt);
}

}  // namespace vnt
