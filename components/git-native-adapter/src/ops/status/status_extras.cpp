#include <fcntl.h>
#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/command.h"
#include "cli/pump.h"
#include "cli/repo_config_guard.h"
#include "ops/worktrees/worktree_counts.h"
#include "ops/status/status_capture.h"
#include "status_support.h"
#include "vantorel/base/text.h"
#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/config.h"
#include "vantorel/git-native-adapter/probe.h"
#include "vantorel/git-native-adapter/stashes.h"
#include "vantorel/git-native-adapter/status.h"
#include "vantorel/git-native-adapter/submodules.h"
#include "vantorel/git-native-adapter/worktrees.h"
#include "vantorel/tasks/side_by_side.h"

namespace vnt::git::ops {
namespace {

namespace fs = std::filesystem;
using status_support::is_marker_file;

std::string trimmed_text(const GitOutput& out) {
  return std::string(text::trim_unicode_whitespace(text::lossy_utf8(out.stdout_bytes)));
}

// Git's own reading of a boolean configuration value ("yes", "on" and non-zero numbers are
// true as well).
bool config_true(std::string_view value) {
  const std::string lower = text::ascii_lowercase(value);
  if (lower == "true" || lower == "yes" || lower == "on") return true;
  long long number = 0;
  auto [end, ec] = std::from_chars(lower.data(), lower.data() + lower.size(), number);
  return ec == std::errc() && end == lower.data() + lower.size() && number != 0;
}

Result<bool> read_is_shallow(const GitContext& ctx) {
  VNT_TRY(GitOutput out, run_git(ctx, {"rev-parse", "--is-shallow-repository"}, RunOptions{}));
  return trimmed_text(out) == "true";
}

fs::path canonical_or_same(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  return ec ? path : canonical;
}

struct Layout {
  RepositoryLayout paths;
  bool is_shallow = false;
};

// What the runs' guard keeps of the repository (see kept_reading); where it cannot be had,
// Git answers the caller's own question, failures included.
std::optional<KeptReading> guard_reading(const GitContext& ctx) {
  return kept_reading_for(ctx, "git config --list");
}

// Git's own test: a "shallow" file in the common folder that it can open for reading (a
// folder is not one).
bool has_shallow_file(const fs::path& common_dir) {
  files::UniqueFd fd(::open((common_dir / "shallow").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  return fd && ::fstat(fd.get(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The layout the runs' guard read, where the context is the top level (kept_top_level_folders).
// The shallow flag is read as Git reads it.
std::optional<Layout> kept_layout(const GitContext& ctx) {
  const std::optional<KeptFolders> kept = kept_top_level_folders(ctx, "git config --list");
  if (!kept) return std::nullopt;
  Layout layout;
  layout.paths.top_level = canonical_or_same(kept->top_level);
  layout.paths.git_dir = canonical_or_same(kept->git_dir);
  layout.paths.common_dir = canonical_or_same(kept->common_dir);
  layout.is_shallow = has_shallow_file(layout.paths.common_dir);
  return layout;
}

// The Git directories, the top level and the shallow flag from one Git run; where that run
// cannot answer (no working tree), the Git directory and the shallow flag on their own. A
// run that cannot be completed is an error.
Result<Layout> read_layout(const GitContext& ctx) {
  if (std::optional<Layout> kept = kept_layout(ctx)) return std::move(*kept);
  Layout layout;
  RunOptions options;
  options.allow_nonzero_exit = true;
  VNT_TRY(GitOutput out, run_git(ctx,
                                 {"rev-parse", "--absolute-git-dir", "--git-common-dir",
                                  "--show-toplevel", "--is-shallow-repository"},
                                 options));
  if (out.exit_code == 0) {
    std::vector<std::string> lines;
    const std::string text = text::lossy_utf8(out.stdout_bytes);
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      lines.emplace_back(text.substr(pos, end - pos));
      pos = end + 1;
    }
    if (lines.size() == 4 && fs::path(lines[0]).is_absolute()) {
      fs::path common(lines[1]);
      if (common.is_relative()) common = ctx.working_dir / common;
      layout.paths.git_dir = canonical_or_same(lines[0]);
      layout.paths.common_dir = canonical_or_same(common);
      layout.paths.top_level = canonical_or_same(lines[2]);
      layout.is_shallow = lines[3] == "true";
      return layout;
    }
  }
  // A repository without a working tree: the common directory and the top level stay
  // unknown, so every listing runs.
  VNT_TRY(layout.paths.git_dir, resolve_git_dir(ctx));
  VNT_TRY(layout.is_shallow, read_is_shallow(ctx));
  return layout;
}

bool may_exist(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// Without a stash ref, loose, packed or in a reftable, the stash list is known to be empty.
bool may_have_stashes(const fs::path& common_dir) {
  if (common_dir.empty()) return true;
  if (may_exist(common_dir / "refs" / "stash") ||
      may_exist(common_dir / "logs" / "refs" / "stash") || may_exist(common_dir / "reftable")) {
    return true;
  }
  const fs::path packed = common_dir / "packed-refs";
  if (!may_exist(packed)) return false;
  std::ifstream in(packed, std::ios::binary);
  if (!in) return true;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return in.bad() || text.find(" refs/stash\n") != std::string::npos;
}

// Git reads submodules from ".gitmodules" in the worktree, else from the index or HEAD; with
// no such file in the worktree, only a staged or unstaged deletion of it can still name some.
bool lists_gitmodules(const RepositoryStatus& status) {
  for (const auto* list : {&status.staged, &status.unstaged, &status.conflicted}) {
    for (const StatusEntry& entry : *list) {
      if (entry.path == ".gitmodules") return true;
    }
  }
  return false;
}

// The configuration behind the partial-clone and sparse-checkout flags, read in one run:
// `config --get-regexp` names each key as Git writes it (section and variable in lower case,
// the subsection as written) and, like `config --get`, a key set more than once counts by its
// last value. A key set without "=" reads as the empty value, as `config --get` prints it.
struct ShapeSettings {
  std::optional<std::string> partial_clone;
  std::optional<std::string> promisor;
  std::optional<std::string> sparse_checkout;
  // Known from the whole configuration only: core.bare is not true and core.worktree is not
  // set, so Git takes the main worktree to be the folder holding the ".git" folder.
  bool plain_main_worktree = false;
};

constexpr std::string_view kShapeKeys =
    "^(extensions\\.partialclone|remote\\.origin\\.promisor|core\\.sparsecheckout)$";

void take_shape_key(ShapeSettings& settings, std::string_view key, std::string_view raw) {
  std::string value(text::trim_unicode_whitespace(raw));
  if (key == "extensions.partialclone")
    settings.partial_clone = std::move(value);
  else if (key == "remote.origin.promisor")
    settings.promisor = std::move(value);
  else if (key == "core.sparsecheckout")
    settings.sparse_checkout = std::move(value);
}

// The configuration the runs' guard keeps answers as `config --get-regexp` would: that prints
// a value's first line as its entry (the rest cannot name these keys).
ShapeSettings shape_from(const KeptConfiguration& configuration) {
  ShapeSettings settings;
  bool bare = false, worktree = false;
  for (const auto& [key, value] : configuration) {
    const std::string first_line = text::lossy_utf8(std::string_view(value).substr(0, value.find('\n')));
    if (key == "core.bare") bare = config_true(text::trim_unicode_whitespace(first_line));
    if (key == "core.worktree") worktree = true;
    take_shape_key(settings, key, first_line);
  }
  settings.plain_main_worktree = !bare && !worktree;
  return settings;
}

Result<ShapeSettings> read_shape_settings(const GitContext& ctx) {
  if (const std::optional<KeptReading> kept = guard_reading(ctx); kept && kept->configuration)
    return shape_from(*kept->configuration);
  VNT_TRY(std::vector<ConfigEntry> entries, config_get_regexp(ctx, kShapeKeys));
  ShapeSettings settings;
  for (const ConfigEntry& entry : entries)
    take_shape_key(settings, entry.key, entry.value.value_or(""));
  return settings;
}

// extensions.partialClone set to anything, or an origin that is a promisor remote.
bool is_partial_clone(const ShapeSettings& settings) {
  return settings.partial_clone || (settings.promisor && config_true(*settings.promisor));
}

// core.sparseCheckout decides whenever it is set: `git sparse-checkout disable` turns it off
// but leaves the patterns file behind.
bool is_sparse_checkout(const ShapeSettings& settings, const fs::path& git_dir) {
  if (settings.sparse_checkout) return config_true(*settings.sparse_checkout);
  return is_marker_file(git_dir / "info" / "sparse-checkout");
}

// The completion's listings and queries, each a part of its own. They depend neither on each
// other nor on the capture, so they run while it does; what needs the captured status (the
// count of its own worktree, and whether a deleted ".gitmodules" still names submodules) is
// settled once it is there.
struct Completion {
  // No part where the stash list is known to be empty.
  tasks::Part<Result<std::vector<StashEntry>>> stashes;
  // No part where only the capture can tell whether there is anything to list.
  tasks::Part<Result<std::vector<SubmoduleInfo>>> submodules;
  tasks::Part<Result<ShapeSettings>> shape;
  tasks::Part<Result<std::vector<WorktreeInfo>>> worktrees;
};

// The worktree at the layout's top level, whose status is captured, not run again.
detail::KnownWorktree captured_worktree(const Layout& layout,
                                        std::function<const RepositoryStatus*()> status) {
  return {layout.paths.top_level ? &layout.paths : nullptr, std::move(status)};
}

// A worktree whose changes Git cannot count fails the answer rather than show it clean.
tasks::Part<Result<std::vector<WorktreeInfo>>> start_worktree_listing(const GitContext& ctx,
                                                                      const Layout& layout) {
  return tasks::side_by_side([&ctx, &layout] {
    return detail::list_worktrees_counting(
        ctx, captured_worktree(layout, [] { return nullptr; }), detail::FailedCount::Error);
  });
}

// The repository has no linked worktree (Git registers each in the common folder's
// "worktrees"), and its Git folder is the ".git" folder at the top level: `worktree list`
// would list the top level alone.
bool may_list_main_worktree_alone(const Layout& layout) {
  const RepositoryLayout& paths = layout.paths;
  if (!paths.top_level || paths.common_dir.empty() || may_exist(paths.common_dir / "worktrees") ||
      may_exist(paths.common_dir / "reftable"))
    return false;
  const fs::path dot_git = *paths.top_level / ".git";
  return paths.git_dir == dot_git && paths.common_dir == dot_git;
}

// The one line of a small file, without its line end; none when it cannot be read.
std::optional<std::string> small_file_line(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line) || in.bad()) return std::nullopt;
  return std::string(text::trim_end_unicode_whitespace(line));
}

// The entry `worktree list` gives the main worktree, from what Git reads for it: HEAD as its
// file names it, the branch's commit as the capture read it. None where the answer would
// take more than these (HEAD unborn, a branch that is itself a symbolic ref, a HEAD that the
// capture does not agree with): Git is asked then.
std::optional<WorktreeInfo> lone_main_worktree(const Layout& layout, const RepositoryStatus& status) {
  const RepositoryLayout& paths = layout.paths;
  const std::optional<std::string> head = small_file_line(paths.git_dir / "HEAD");
  if (!head || !status.head_oid) return std::nullopt;
  WorktreeInfo main;
  main.path = text::lossy_utf8(paths.top_level->string());
  main.id = main.path;
  main.is_main = true;
  main.head_oid = *status.head_oid;
  constexpr std::string_view kRef = "ref: ";
  if (head->starts_with(kRef)) {
    const std::string ref = head->substr(kRef.size());
    const auto* branch = std::get_if<BranchHead>(&status.head);
    if (!ref.starts_with("refs/heads/") || !branch || branch->ref != ref) return std::nullopt;
    const std::optional<std::string> target = small_file_line(paths.common_dir / ref);
    if (target && target->starts_with(kRef)) return std::nullopt;
    main.branch_ref = ref;
  } else {
    const auto* detached = std::get_if<DetachedHead>(&status.head);
    if (!detached || *head != *status.head_oid || detached->oid != *head) return std::nullopt;
  }
  return main;
}

// `ctx` and `layout` must outlive the completion.
Completion start_completion(const GitContext& ctx, const Layout& layout) {
  Completion c;
  // A listing known to be empty is not run at all.
  if (may_have_stashes(layout.paths.common_dir))
    c.stashes = tasks::side_by_side([&ctx] { return list_stashes(ctx); });
  // Without a ".gitmodules" in the worktree, only the capture's lists can tell a deleted one.
  const auto& top = layout.paths.top_level;
  if (!top || may_exist(*top / ".gitmodules"))
    c.submodules = tasks::side_by_side([&ctx] { return list_submodules(ctx); });
  c.shape = tasks::side_by_side([&ctx] { return read_shape_settings(ctx); });
  // The captured worktree is left uncounted here and counted from the capture at the end.
  // Without any linked worktree, the listing is known once the capture is there.
  if (!may_list_main_worktree_alone(layout)) c.worktrees = start_worktree_listing(ctx, layout);
  return c;
}

// Waits for every part, then fills `status` with them; the first failure is the answer.
// `readings`, when given, learns which listings were settled without Git.
Result<void> finish_completion(const GitContext& ctx, Completion& c, const Layout& layout,
                               RepositoryStatus& status, StatusReadings* readings = nullptr) {
  if (readings) readings->no_stash_ref = !c.stashes.valid();
  auto stashes = c.stashes.valid() ? c.stashes.get()
                                   : Result<std::vector<StashEntry>>(std::vector<StashEntry>());
  auto submodules = c.submodules.valid() ? c.submodules.get()
                    : lists_gitmodules(status)
                        ? list_submodules(ctx)
                        : Result<std::vector<SubmoduleInfo>>(std::vector<SubmoduleInfo>());
  auto shape = c.shape.get();
  Result<std::vector<WorktreeInfo>> worktrees = std::vector<WorktreeInfo>();
  if (c.worktrees.valid()) {
    worktrees = c.worktrees.get();
  } else {
    std::optional<WorktreeInfo> alone;
    if (shape && shape->plain_main_worktree) alone = lone_main_worktree(layout, status);
    if (alone) {
      if (readings) readings->worktree_paths = std::vector<std::string>{alone->path};
      worktrees = std::vector<WorktreeInfo>{std::move(*alone)};
    } else
      worktrees = start_worktree_listing(ctx, layout).get();
  }
  VNT_TRY(status.stashes, std::move(stashes));
  VNT_TRY(status.worktrees, std::move(worktrees));
  if (WorktreeInfo* own = detail::find_known_worktree(
          captured_worktree(layout, [&status] { return &status; }), status.worktrees))
    own->dirty_files = detail::changed_path_count(status);
  VNT_TRY(status.submodules, std::move(submodules));
  VNT_TRY(const ShapeSettings settings, std::move(shape));
  status.is_partial_clone = is_partial_clone(settings);
  status.sparse_checkout = is_sparse_checkout(settings, layout.paths.git_dir);
  status.in_progress = build_operation_in_progress(detect_operation_marker(layout.paths.git_dir),
                                                   status.conflicted);
  status.is_shallow = layout.is_shallow;
  return Ok{};
}

}  // namespace

std::optional<std::vector<std::string>> main_worktree_alone(const GitContext& ctx) {
  const std::optional<KeptReading> kept = guard_reading(ctx);
  if (!kept || !kept->configuration || !shape_from(*kept->configuration).plain_main_worktree)
    return std::nullopt;
  const std::optional<Layout> layout = kept_layout(ctx);
  if (!layout || !may_list_main_worktree_alone(*layout)) return std::nullopt;
  // Git prints the main worktree as the real path of its Git directory without "/.git": the
  // top level, as Git's bytes, the way parse_worktree_paths reads the listing.
  return std::vector<std::string>{layout->paths.top_level->native()};
}

Result<void> sparse_shallow_info(const GitContext& ctx, RepositoryStatus& status) {
  VNT_TRY(Layout layout, read_layout(ctx));
  Completion completion = start_completion(ctx, layout);
  return finish_completion(ctx, completion, layout, status);
}

Result<RepositoryStatus> repository_status(const GitContext& ctx, StatusReadings* readings) {
  // The layout is read while the capture's first reading runs; the listings start as soon
  // as it is there.
  std::optional<Layout> layout;
  Completion completion;
  const GitDirLookup lookup = [&]() -> Result<fs::path> {
    VNT_TRY(Layout read, read_layout(ctx));
    layout = std::move(read);
    completion = start_completion(ctx, *layout);
    return layout->paths.git_dir;
  };
  StatusReadings read;
  Result<RepositoryStatus> status =
      capture_status_beside(ctx, lookup, readings ? &read.porcelain_output : nullptr);
  if (!status) return status;
  VNT_TRY_VOID(finish_completion(ctx, completion, *layout, *status, readings ? &read : nullptr));
  if (readings) {
    read.git_dir = layout->paths.git_dir;
    *readings = std::move(read);
  }
  return status;
}

}  // namespace vnt::git::ops
