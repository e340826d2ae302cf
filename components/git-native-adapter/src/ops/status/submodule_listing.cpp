#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "status_support.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/redact.h"
#include "vantorel/git-native-adapter/status.h"
#include "vantorel/git-native-adapter/submodules.h"

namespace vnt::git::ops {
namespace {

constexpr std::size_t kGitlinkBatch = 128;

using PathMap = std::unordered_map<std::string, std::string>;

// Calls `fn` with each non-empty piece of NUL-separated output, as Git's bytes: a path need
// not be UTF-8.
template <class Fn>
void for_each_piece(std::string_view bytes, Fn&& fn) {
  status_support::NulPieces pieces(bytes);
  while (auto piece = pieces.next()) {
    if (!piece->empty()) fn(*piece);
  }
}

// Redacted URLs by submodule path, from ".gitmodules" read through Git's configuration reader.
Result<PathMap> read_urls_by_path(const GitContext& ctx) {
  RunOptions options;
  options.allow_nonzero_exit = true;
  VNT_TRY(GitOutput out, run_git(ctx, {"config", "-f", ".gitmodules", "-z", "--list"}, options));
  PathMap path_by_name, url_by_name;
  for_each_piece(out.stdout_bytes, [&](std::string_view piece) {
    std::size_t nl = piece.find('\n');
    if (nl == std::string_view::npos) return;
    std::string_view key = piece.substr(0, nl);
    std::string_view value = piece.substr(nl + 1);
    constexpr std::string_view kPrefix = "submodule.";
    if (!key.starts_with(kPrefix)) return;
    key.remove_prefix(kPrefix.size());
    if (key.ends_with(".path")) {
      path_by_name[std::string(key.substr(0, key.size() - 5))] = std::string(value);
    } else if (key.ends_with(".url")) {
      url_by_name[std::string(key.substr(0, key.size() - 4))] = std::string(value);
    }
  });
  PathMap url_by_path;
  for (const auto& [name, path] : path_by_name) {
    if (auto url = url_by_name.find(name); url != url_by_name.end()) {
      url_by_path[path] = redact_command_text(url->second);
    }
  }
  return url_by_path;
}

// The status line names the recorded commit itself unless the submodule is checked out at
// another one ('+') or in conflict ('U').
bool names_recorded_commit(const SubmoduleStatusLine& line) {
  return line.status == ' ' || line.status == '-';
}

// The gitlink ids the index records for the lines that do not name them, read for many
// paths per Git run.
Result<PathMap> read_gitlinks(const GitContext& ctx,
                              const std::vector<SubmoduleStatusLine>& lines) {
  std::vector<std::string_view> wanted;
  for (const SubmoduleStatusLine& line : lines)
    if (!names_recorded_commit(line)) wanted.push_back(line.path);
  PathMap recorded;
  RunOptions options;
  options.literal_pathspecs = true;
  for (std::size_t start = 0; start < wanted.size(); start += kGitlinkBatch) {
    std::vector<std::string> args = {"ls-files", "--stage", "-z", "--"};
    const std::size_t end = std::min(wanted.size(), start + kGitlinkBatch);
    for (std::size_t i = start; i < end; ++i) args.emplace_back(wanted[i]);
    VNT_TRY(GitOutput out, run_git(ctx, args, options));
    for_each_piece(out.stdout_bytes, [&](std::string_view piece) {
      std::size_t tab = piece.find('\t');
      if (tab == std::string_view::npos) return;
      auto fields = status_support::split_words(piece.substr(0, tab));
      if (fields.size() < 2) return;
      recorded[std::string(piece.substr(tab + 1))] = std::string(fields[1]);
    });
  }
  return recorded;
}

struct InnerState {
  bool has_changes = false;
  std::optional<std::string> branch;
};

// The changes and branch of an initialized submodule. A status Git could not give is an
// error: its changes are unknown, and none would show it clean.
Result<InnerState> read_inner_state(const GitContext& ctx, const std::string& path) {
  GitContext inner{ctx.git_executable, ctx.working_dir / path, false};
  VNT_TRY(GitOutput out, status_porcelain_v2(inner, true));
  RepositoryStatus status = parse_porcelain_v2_status(out.stdout_bytes);
  InnerState state;
  state.has_changes = !status.staged.empty() || !status.unstaged.empty() ||
                      !status.untracked.empty() || !status.conflicted.empty();
  if (const auto* branch = std::get_if<BranchHead>(&status.head)) {
    std::string_view ref = branch->ref;
    if (ref.starts_with("refs/heads/")) ref.remove_prefix(11);
    state.branch = std::string(ref);
  }
  return state;
}

// `git submodule status` is a shell script that starts a shell and four rev-parse runs
// before it hands over to this command, which gives the same lines; a Git whose helper lacks
// it (usage, exit 129) is asked through the script. Any other failure, a broken
// ".gitmodules" included, is an error: the listing cannot be known.
Result<GitOutput> submodule_status_lines(const GitContext& ctx) {
  RunOptions tolerant = pinned_read_options();
  tolerant.allow_nonzero_exit = true;
  const std::vector<std::string> args = {"submodule--helper", "status", "--recursive", "--"};
  VNT_TRY(GitOutput helper, run_git(ctx, args, tolerant));
  if (helper.exit_code == 0) return helper;
  if (helper.exit_code != 129) {
    return git_command_failed_error(command_display_text(args), helper.exit_code,
                                    stderr_tail(helper.stderr_text));
  }
  return run_git(ctx, {"submodule", "status", "--recursive"}, pinned_read_options());
}

// A nested submodule ("outer/inner") is named in the ".gitmodules" of the submodule that
// holds it, not in the superproject's: its URL comes from there, read once per holder.
Result<void> fill_nested_urls(const GitContext& ctx, std::vector<SubmoduleInfo>& submodules) {
  std::unordered_map<std::string, PathMap> urls_of_holder;
  for (SubmoduleInfo& nested : submodules) {
    if (!nested.url.empty()) continue;
    const SubmoduleInfo* holder = nullptr;
    for (const SubmoduleInfo& candidate : submodules) {
      const std::string& p = candidate.path;
      if (&candidate == &nested || !candidate.initialized || p.size() >= nested.path.size() ||
          nested.path.compare(0, p.size(), p) != 0 || nested.path[p.size()] != '/')
        continue;
      if (!holder || p.size() > holder->path.size()) holder = &candidate;
    }
    if (!holder) continue;
    auto found = urls_of_holder.find(holder->path);
    if (found == urls_of_holder.end()) {
      const GitContext inner{ctx.git_executable, ctx.working_dir / holder->path, false};
      VNT_TRY(PathMap urls, read_urls_by_path(inner));
      found = urls_of_holder.emplace(holder->path, std::move(urls)).first;
    }
    const std::string below = nested.path.substr(holder->path.size() + 1);
    if (auto url = found->second.find(below); url != found->second.end()) nested.url = url->second;
  }
  return Ok{};
}

}  // namespace

Result<std::vector<SubmoduleInfo>> list_submodules(const GitContext& ctx) {
  VNT_TRY(GitOutput status_out, submodule_status_lines(ctx));
  VNT_TRY(PathMap url_by_path, read_urls_by_path(ctx));
  // Read as Git's bytes, the paths with them.
  const std::vector<SubmoduleStatusLine> lines = parse_submodule_status(status_out.stdout_bytes);
  VNT_TRY(PathMap recorded, read_gitlinks(ctx, lines));

  std::vector<SubmoduleInfo> submodules;
  submodules.reserve(lines.size());
  for (const SubmoduleStatusLine& line : lines) {
    SubmoduleInfo info;
    info.path = line.path;
    info.raw_path = byte_form_where_needed(line.path);
    info.initialized = line.status != '-';
    if (info.initialized) info.current_oid = line.oid;
    auto gitlink = recorded.find(line.path);
    info.recorded_oid = gitlink != recorded.end() ? gitlink->second : line.oid;
    InnerState inner;
    // A conflicted submodule may have no checkout at all, and then no changes of its own.
    if (info.initialized && status_support::holds_checkout(ctx.working_dir / line.path)) {
      VNT_TRY(inner, read_inner_state(ctx, line.path));
    }
    info.dirty = inner.has_changes || line.status == '+';
    info.branch = std::move(inner.branch);
    if (auto url = url_by_path.find(line.path); url != url_by_path.end()) info.url = url->second;
    submodules.push_back(std::move(info));
  }
  VNT_TRY_VOID(fill_nested_urls(ctx, submodules));
  return submodules;
}

}  // namespace vnt::git::ops
