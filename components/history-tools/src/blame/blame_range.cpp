// Blame of one file: the path and the revision checked and resolved here, so that nothing
// the user typed reaches Git's blame as an option.
#include <filesystem>
#include <string>
#include <system_error>

#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/history-tools/history-tools.h"

namespace vnt::history_tools {
namespace {

// Blames one file and returns its lines already parsed. blame_range fills a request with the
// normalized path, the line range and, if a revision is given, its full commit id, then hands
// Git's output to parse_blame_porcelain. A path or revision that fails its check returns before
// the blame runs.
constexpr std::string_view kUnresolved = "Git could not resolve the blame revision to a commit.";

Result<std::string> resolve_blame_commit(const git::GitContext& git, std::string_view revision) {
  // The suffix peels an annotated tag to its commit and makes a revision that names a tree or a
  // blob fail.
  VNT_TRY(const std::optional<std::string> resolved,
          git::ops::resolve_revision(git, std::string(revision) + "^{commit}"));
  if (!resolved) return invalid_request_error(kUnresolved);
  std::string_view id = *resolved;
  // Keeps the first line only; with no LF, find gives npos and the whole text stays.
  id = id.substr(0, id.find('\n'));
  if (!id.empty() && id.back() == '\r') id.remove_suffix(1);
  id = text::trim_unicode_whitespace(id);
  if (!git::is_full_object_id(id)) return invalid_request_error(kUnresolved);
  return std::string(id);
}

}  // namespace

Result<std::vector<BlameLine>> blame_range(const git::GitContext& git, std::string_view path,
                                           std::optional<std::pair<uint64_t, uint64_t>> range,
                                           const std::optional<std::string>& revision) {
  git::ops::BlameRequest request;
  VNT_TRY(request.path, git::normalize_repo_relative_path(path));
  request.lines = range;
  std::error_code ignored;
  // A lookup that fails counts as no such file instead of failing the blame.
  request.ignore_revs_file =
      std::filesystem::exists(git.working_dir / ".git-blame-ignore-revs", ignored);
  if (revision) {
    VNT_TRY(request.commit, resolve_blame_commit(git, *revision));
  }
  VNT_TRY(const std::string output, git::ops::blame_porcelain(git, request));
  return parse_blame_porcelain(output);
}

}  // namespace vnt::history_tools
