// The repositories Git itself refuses to read: a format this Git does not know, and a folder
// that belongs to another user. Both say Git's reason and the fix that reason calls for.
#include <string>
#include <string_view>
#include <vector>

#include "error_texts.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/area_errors.h"

namespace vnt {

using detail::quoted;

namespace {

constexpr std::string_view kNothingRun = "Nothing was run in it; the repository is unchanged.";

std::vector<std::string_view> trimmed_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::string_view line : text::split_lines(text)) {
    line = text::trim_unicode_whitespace(line);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The lines after `at` that hold one name each (Git lists the extensions it does not know
// one per line, indented), joined by ", ".
std::string names_after(const std::vector<std::string_view>& lines, std::size_t at) {
  std::string names;
  for (std::size_t i = at + 1; i < lines.size(); ++i) {
    const std::string_view name = lines[i];
    if (name.find(' ') != std::string_view::npos || name.find(':') != std::string_view::npos) break;
    if (!names.empty()) names += ", ";
    names += name;
  }
  return names;
}

std::string in_backquotes(std::string_view command) { return "`" + std::string(command) + "`"; }

VntError format_refused(std::string_view command, std::string_view cause) {
  return VntError::from_texts(
      "VNT-REPO-DISCOVERY-0007", "This Git cannot read the repository's format.",
      in_backquotes(command) + " was refused by Git: " + std::string(cause) + ".",
      std::string(kNothingRun),
      "Open the repository with a Git that knows this format (a newer Git, or the one that "
      "made it), or, if the setting was made by mistake, set core.repositoryformatversion and "
      "the extensions.* keys in its .git/config back to what this Git reads. Then retry.");
}

}  // namespace

std::optional<VntError> repository_refused_error(std::string_view command,
                                                 std::string_view git_text) {
  const std::vector<std::string_view> lines = trimmed_lines(git_text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Git's words may follow a text of ours on the same line ("… failed with exit code 128:
    // fatal: …"), so they are looked for anywhere in it.
    const std::string_view line = lines[i];
    if (line.find("unknown repository extension found:") != std::string_view::npos ||
        line.find("-only extension found:") != std::string_view::npos) {
      const std::string names = names_after(lines, i);
      return format_refused(command, names.empty() ? std::string(line)
                                                   : "it uses the repository extension " +
                                                         names + ", which this Git does not know");
    }
    if (const std::size_t at = line.find("Expected git repo version <="); at != std::string_view::npos) {
      return format_refused(command, "the repository's format version is newer than this Git "
                                     "reads (" + std::string(line.substr(at)) + ")");
    }
    constexpr std::string_view kOwnership = "detected dubious ownership in repository at ";
    if (const std::size_t at = line.find(kOwnership); at != std::string_view::npos) {
      std::string_view folder = line.substr(at + kOwnership.size());
      if (folder.size() >= 2 && folder.front() == '\'' && folder.back() == '\'')
        folder = folder.substr(1, folder.size() - 2);
      // Git prints the exact command that records the exception; it is kept as Git wrote it.
      std::string fix;
      for (std::size_t j = i + 1; j < lines.size(); ++j)
        if (lines[j].starts_with("git config --global --add safe.directory")) fix = lines[j];
      if (fix.empty())
        fix = "git config --global --add safe.directory " + std::string(folder);
      return VntError::from_texts(
          "VNT-REPO-DISCOVERY-0008", "Git refuses this repository: it belongs to another user.",
          in_backquotes(command) + " was refused by Git: the folder " + quoted(folder) +
              " is owned by another user, and Git reads such a repository only where the user "
              "has said it is safe.",
          std::string(kNothingRun),
          "If you trust this repository, tell Git so with its own command, then retry: " + fix);
    }
  }
  return std::nullopt;
}

bool is_repository_refused_error(const VntError& error) {
  return error.code == "VNT-REPO-DISCOVERY-0007" || error.code == "VNT-REPO-DISCOVERY-0008";
}

}  // namespace vnt
