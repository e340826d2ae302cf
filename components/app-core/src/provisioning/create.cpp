// Creating a repository in a new folder: starter files from built-in templates, `git init`,
// an optional initial commit. Every failure after the folder was made removes it.
#include <array>
#include <chrono>
#include <utility>

#include "vantorel/app-core/provisioning.h"
#include "vantorel/base/text.h"
#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace fs = std::filesystem;

namespace vnt::core::provisioning {
namespace {

// Makes a new repository on disk in a fixed order: check the inputs, make the folder, pick the
// starter files in memory, run init, write the files, commit if asked, then open the result as a
// last check. Each step returns early on an error, and a FolderCleanup guard declared right after
// the folder is made turns such a return into its removal. The guard is dismissed only after the
// last check, so the caller gets either a complete folder or an error. The time is passed in as
// seconds and serves only to give the licence its year.
struct GitignoreTemplate {
  std::string_view name;
  std::string_view content;
};

constexpr std::array<GitignoreTemplate, 4> kGitignoreTemplates = {{
    {"Node",
     "node_modules/\ndist/\nbuild/\ncoverage/\n.next/\n.turbo/\n*.log\n.env\n.env.local\n"
     ".DS_Store\n"},
    {"Python",
     "__pycache__/\n*.py[cod]\n.venv/\nvenv/\n.pytest_cache/\n.mypy_cache/\ndist/\nbuild/\n"
     "*.egg-info/\n.DS_Store\n"},
    {"Rust", "target/\nCargo.lock.orig\n**/*.rs.bk\n.DS_Store\n"},
    {"Go", "bin/\nvendor/\n*.exe\n*.test\n*.out\n.DS_Store\n"},
}};

constexpr std::string_view kMitBody =
    "Permission is hereby granted, free of charge, to any person obtaining a copy\n"
    "of this software and associated documentation files (the \"Software\"), to deal\n"
    "in the Software without restriction, including without limitation the rights\n"
    "to use, copy, modify, merge, publish, distribute, sublicense, and/or sell\n"
    "copies of the Software, and to permit persons to whom the Software is\n"
    "furnished to do so, subject to the following conditions:\n"
    "\n"
    "The above copyright notice and this permission notice shall be included in all\n"
    "copies or substantial portions of the Software.\n"
    "\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n"
    "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,\n"
    "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE\n"
    "AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER\n"
    "LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,\n"
    "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE\n"
    "SOFTWARE.\n";

std::string mit_license(std::string_view year, std::string_view holder) {
  std::string text = "MIT License\n\nCopyright (c) ";
  text.append(year).append(" ").append(holder).append("\n\n").append(kMitBody);
  return text;
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not, because a century year counts only
// when 400 divides it.
bool is_leap(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Trimming serves only the test for a blank holder; a holder that passes is written exactly as
// given, outer spaces included.
std::string holder_of(const CreateJobRequest& request) {
  if (request.copyright_holder &&
      !text::trim_unicode_whitespace(*request.copyright_holder).empty())
    return *request.copyright_holder;
  return "the authors";
}

}  // namespace

std::int64_t system_unix_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string utc_year(std::int64_t unix_seconds) {
  // Whole days since 1970-01-01, rounded down so that times before 1970 fall in 1969.
  std::int64_t days = unix_seconds / 86'400;
  // Integer division rounds toward zero: -1 / 86400 is 0 with remainder -1, so day 0 is corrected
  // to -1. Exactly -86400 has remainder 0 and stays at day -1.
  if (unix_seconds % 86'400 < 0) --days;
  std::int64_t year = 1970;
  // Borrows whole years until the day count is not negative: day -1 becomes year 1969 with 364
  // days, which the next loop leaves alone.
  while (days < 0) {
    --year;
    days += is_leap(year) ? 366 : 365;
  }
  while (days >= (is_leap(year) ? 366 : 365)) {
    // Subtract before moving on: the length must be that of the year being left. Day 365 gives
    // 1971 with 0 days over.
    days -= is_leap(year) ? 366 : 365;
    ++year;
  }
  return std::to_string(year);
}

// Only builds a list in memory. An absent, empty or "None" choice skips that file, while an
// unknown choice fails the whole call, so no repository is made without a file the user asked for.
Result<StarterFiles> starter_files(std::string_view folder_name, bool readme,
                                   const std::optional<std::string>& gitignore,
                                   const std::optional<std::string>& license,
                                   std::string_view year, std::string_view holder) {
  StarterFiles files;
  if (readme) files.emplace_back("README.md", "# " + std::string(folder_name) + "\n");
  if (gitignore && !gitignore->empty() && *gitignore != "None") {
    const GitignoreTemplate* found = nullptr;
    for (const GitignoreTemplate& candidate : kGitignoreTemplates) {
      if (candidate.name == *gitignore) found = &candidate;
    }
    if (found == nullptr)
      return invalid_request_error("there is no \"" + *gitignore + "\" .gitignore template");
    files.emplace_back(".gitignore", std::string(found->content));
  }
  if (license && !license->empty() && *license != "None") {
    if (*license != "MIT")
      return invalid_request_error("the full text of the " + *license +
                                   " licence is not bundled, so it cannot be written");
    files.emplace_back("LICENSE", mit_license(year, holder));
  }
  return files;
}

Result<fs::path> create_repository(const fs::path& git_program, const CreateJobRequest& request,
                                   std::int64_t unix_seconds) {
  // Comes before the folder is made, so a refused branch name leaves nothing to remove.
  VNT_TRY_VOID(git::validate_branch_name(request.initial_branch));
  VNT_TRY(fs::path parent, resolve_parent_folder(request.parent_directory));
  // Trimmed once here, so the name that is validated is also the one joined to the parent and used
  // as the README heading.
  const std::string name(text::trim_unicode_whitespace(request.name));
  VNT_TRY_VOID(validate_folder_name(name));
  VNT_TRY(fs::path folder, create_destination_folder(parent / name));
  // Must follow the successful creation: a folder that was already there makes the line above
  // return, and so never reaches the guard that would delete it.
  FolderCleanup cleanup(folder);

  VNT_TRY(StarterFiles files,
          starter_files(name, request.readme, request.gitignore, request.license,
                        utc_year(unix_seconds), holder_of(request)));
  const git::GitContext ctx{git_program, folder, false};
  VNT_TRY_VOID(git::ops::init(ctx, request.initial_branch));

  std::vector<std::string> names;
  for (const auto& [file, content] : files) {
    auto written = files::write_file_atomically(folder / file, content);
    if (!written)
      return invalid_request_error("\"" + file + "\" could not be written: " +
                                   files::error_text(written.error().error));
    // Names are kept relative to the new folder and passed on as the exact list to commit.
    names.push_back(file);
  }

  if (request.initial_commit) {
    // With no starter files there is nothing to name in a commit, so the first commit is made as
    // an empty one.
    if (names.empty()) {
      VNT_TRY_VOID(git::ops::commit_empty(ctx, "Initial commit"));
    } else {
      VNT_TRY_VOID(git::ops::commit(ctx, names, "Initial commit"));
    }
  }

  // Only success matters here; the opened repository is discarded. A failure still removes the
  // folder, even when the commit was made.
  VNT_TRY_VOID(discovery::open::open_repository_folder(git_program, folder));
  // From here on the caller is responsible for the folder.
  cleanup.dismiss();
  return folder;
}

}  // namespace vnt::core::provisioning
