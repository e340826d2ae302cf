#include <algorithm>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ops/status/state_token_fs.h"
#include "ops/status/status_capture.h"
#include "ops/status/status_snapshot.h"
#include "status_support.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/config.h"
#include "vantorel/git-native-adapter/commit.h"
#include "vantorel/git-native-adapter/probe.h"
#include "vantorel/git-native-adapter/state_token.h"
#include "vantorel/git-native-adapter/status.h"
#include "vantorel/tasks/side_by_side.h"

namespace vnt::git {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxCaptureAttempts = 3;
constexpr std::size_t kMaxCountedEntries = 1000;
constexpr std::string_view kLabel = "status";

const std::vector<std::string> kStatusArgs = {"status", "--porcelain=v2", "--branch",
                                              "--untracked-files=all", "-z"};

// Status reads include update-index on a private index, which is no read-only subcommand:
// every run gets the read-only pins.
RunOptions without_optional_locks() {
  RunOptions options = pinned_read_options();
  options.env = {{"GIT_OPTIONAL_LOCKS", "0"}};
  return options;
}

using status_support::UnstagedIndexSide;

// A reading, with the index side of each unstaged entry for its line counts, the output it
// was parsed from, and the copy of the index taken with it, which the unstaged counts are
// taken against: the live index may have moved on since (a file staged meanwhile would count
// 0 and 0 in a reading that lists it as modified). None only where no copy could be taken
// beside an unmerged reading; the counts then read the live index.
struct Reading {
  RepositoryStatus status;
  std::vector<UnstagedIndexSide> unstaged_index;
  std::string output;
  std::shared_ptr<IndexReading> index;
};

Result<Reading> read_status(const GitContext& ctx) {
  VNT_TRY(GitOutput out, run_git(ctx, kStatusArgs, without_optional_locks()));
  Reading reading;
  reading.status =
      status_support::parse_porcelain_v2_status_with_index(out.stdout_bytes, reading.unstaged_index);
  reading.output = std::move(out.stdout_bytes);
  return reading;
}

// The readings agree on everything that an index or HEAD change would move. Unstaged and
// untracked files may change freely in between: they are not part of the fingerprint.
bool same_index_state(const RepositoryStatus& a, const RepositoryStatus& b) {
  return a.head == b.head && a.head_oid == b.head_oid && a.staged == b.staged;
}

// A branch whose configured remote is "." tracks a local branch, which Git reports by its
// short name like a remote one.
Result<void> correct_local_upstream(const GitContext& ctx, RepositoryStatus& status) {
  const auto* branch = std::get_if<BranchHead>(&status.head);
  constexpr std::string_view kHeads = "refs/heads/";
  if (!branch || !status.upstream || !branch->ref.starts_with(kHeads)) return Ok{};
  const std::string name = branch->ref.substr(kHeads.size());
  VNT_TRY(auto remote, read_config_value(ctx, "branch." + name + ".remote"));
  if (remote != ".") return Ok{};
  std::string_view rest = status.upstream->ref;
  constexpr std::string_view kRemotes = "refs/remotes/";
  if (rest.starts_with(kRemotes)) rest.remove_prefix(kRemotes.size());
  status.upstream->ref = std::string(kHeads) + std::string(rest);
  return Ok{};
}

// Changed paths whose working-tree entry is a FIFO, socket or device: Git refuses to read
// them for a diff, and one of them must not fail the counts of all the others.
std::vector<std::string> special_files(const GitContext& ctx,
                                       const std::vector<StatusEntry>& entries) {
  std::vector<std::string> special;
  for (const StatusEntry& entry : entries) {
    auto inspected = detail::inspect_entry(ctx.working_dir / fs::path(entry.path));
    const auto* info = std::get_if<detail::EntryInfo>(&inspected);
    if (info && info->kind == detail::EntryKind::Other) special.push_back(entry.path);
  }
  return special;
}

bool is_zero_id(std::string_view oid) { return oid.find_first_not_of('0') == std::string_view::npos; }

// The index lines of the listed entries for `update-index -z --index-info`; nothing when an
// entry cannot be rebuilt from its side: an intent-to-add entry has no object, a rename pairs
// two paths, a decoded path is not the index's.
std::optional<std::string> listed_index_info(const std::vector<StatusEntry>& entries,
                                             const std::vector<UnstagedIndexSide>& sides) {
  if (sides.size() != entries.size()) return std::nullopt;
  std::string info;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const UnstagedIndexSide& side = sides[i];
    if (entries[i].old_path || side.path != entries[i].path || side.mode.size() != 6 ||
        is_zero_id(side.mode) || !is_full_object_id(side.oid) || is_zero_id(side.oid))
      return std::nullopt;
    info += side.mode + ' ' + side.oid + '\t' + side.path + '\0';
  }
  return info;
}

// The worktree diff of the listed entries alone: against an index that holds just their index
// sides, built in a private folder, so that Git examines those paths instead of every path of
// the index. A count depends only on the index object, the worktree file and the attributes,
// so each comes out as the whole diff gives it. Nothing where that index cannot stand in for
// the repository's: see listed_index_info, and a sparse checkout, whose attribute files may
// be in the index only.
Result<std::optional<GitOutput>> listed_numstat(const GitContext& ctx, const fs::path& git_dir,
                                                const std::vector<StatusEntry>& entries,
                                                const std::vector<UnstagedIndexSide>& sides) {
  std::optional<std::string> info = listed_index_info(entries, sides);
  if (!info || status_support::is_marker_file(git_dir / "info" / "sparse-checkout"))
    return std::optional<GitOutput>();
  VNT_TRY(IndexSnapshot folder, create_index_folder());
  const std::string index_file = folder.index_file().string();
  if (!text::is_valid_utf8(index_file)) return std::optional<GitOutput>();
  RunOptions options = without_optional_locks();
  options.env.emplace_back("GIT_INDEX_FILE", index_file);
  // A split index would put its shared part into the repository's Git directory.
  const std::vector<std::string> build = {"-c", "core.splitIndex=false", "update-index", "-z",
                                           "--index-info"};
  VNT_TRY(GitOutput built, run_git_with_stdin(ctx, build, *info, options));
  if (built.exit_code != 0) {
    return git_command_failed_error(command_display_text(build), built.exit_code,
                                    stderr_tail(built.stderr_text));
  }
  VNT_TRY(GitOutput counted,
          run_git(ctx, {"-c", "diff.autoRefreshIndex=false", "diff", "--numstat", "-z"}, options));
  return std::optional<GitOutput>(std::move(counted));
}

// Up to this many index entries the whole worktree diff examines little more than the listed
// entries would, and it is one Git run where the listed diff is two.
constexpr std::uint32_t kMaxWholeDiffEntries = 500;

// The entry count of the index's header ("DIRC", version, count, big-endian); 0 without an
// index, none when the header cannot be read.
std::optional<std::uint32_t> index_entry_count(const fs::path& index) {
  std::error_code ec;
  if (!fs::exists(index, ec) && !ec) return 0;
  std::ifstream in(index, std::ios::binary);
  unsigned char header[12] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
  if (std::string_view(reinterpret_cast<const char*>(header), 4) != "DIRC") return std::nullopt;
  return std::uint32_t{header[8]} << 24 | std::uint32_t{header[9]} << 16 |
         std::uint32_t{header[10]} << 8 | std::uint32_t{header[11]};
}

// `index` is the reading's copy of the index, or none for the live one.
Result<GitOutput> unstaged_numstat(const GitContext& ctx, const fs::path& git_dir,
                                   const std::vector<StatusEntry>& entries,
                                   const std::vector<UnstagedIndexSide>& sides,
                                   const IndexSnapshot* index) {
  // Where the listed entries' own diff fails (a FIFO among them, say), the whole diff below
  // decides.
  const std::optional<std::uint32_t> indexed =
      index_entry_count(index ? index->index_file() : git_dir / "index");
  if (!indexed || *indexed > kMaxWholeDiffEntries)
    if (auto listed = listed_numstat(ctx, git_dir, entries, sides); listed && *listed)
      return std::move(**listed);
  RunOptions options = without_optional_locks();
  if (index) {
    const std::string index_file = index->index_file().string();
    if (!text::is_valid_utf8(index_file))
      return git_operation_error(kLabel, "The temporary index snapshot path is not valid UTF-8.");
    options.env.emplace_back("GIT_INDEX_FILE", index_file);
  }
  // A worktree diff refreshes and rewrites the index whenever it meets stat-only changes,
  // GIT_OPTIONAL_LOCKS notwithstanding; the capture must leave the index alone.
  std::vector<std::string> args = {"-c", "diff.autoRefreshIndex=false", "diff", "--numstat", "-z"};
  auto counted = run_git(ctx, args, options);
  if (counted) return counted;
  const std::vector<std::string> skipped = special_files(ctx, entries);
  if (skipped.empty()) return counted;
  // Those entries stay listed, uncounted.
  args.insert(args.end(), {"--", ":(top)"});
  for (const std::string& path : skipped) args.push_back(":(exclude,top,literal)" + path);
  return run_git(ctx, args, options);
}

// The tree Git knows without storing it, in the object format of `like`.
std::string empty_tree_like(std::string_view like) {
  return like.size() == 64 ? "6ef19b41225c5369f1c104d45d8d85efa9b057b53b14b4b9b939dd74decc5321"
                           : "4b825dc642cb6eb9a060e54bf8d69288fbee4904";
}

// The staged counts of the reading's own state: HEAD against the tree the reading's index
// was written to, so a staging change that lands after the reading cannot lend it counts of
// another state. The live index only where the reading has no tree (unmerged entries).
Result<GitOutput> staged_numstat(const GitContext& ctx, const RepositoryStatus& status) {
  if (!status.index_tree_oid)
    return run_git(ctx, {"diff", "--cached", "--numstat", "-z"}, without_optional_locks());
  const std::string& tree = *status.index_tree_oid;
  const std::string base = status.head_oid ? *status.head_oid : empty_tree_like(tree);
  return run_git(ctx, {"diff", "--numstat", "-z", base, tree}, without_optional_locks());
}

constexpr std::string_view kUnsettled =
    "The index or HEAD changed repeatedly while Git was capturing status; refresh once repository "
    "activity settles.";

// One record per entry, each entry matched by its path or its old path.
bool counts_every_entry(const std::vector<StatusEntry>& entries, const std::vector<DiffstatEntry>& records) {
  if (records.size() != entries.size()) return false;
  std::unordered_map<std::string_view, int> paths;
  for (const DiffstatEntry& record : records) {
    ++paths[record.path];
    if (record.old_path) ++paths[*record.old_path];
  }
  return std::all_of(entries.begin(), entries.end(), [&](const StatusEntry& entry) {
    return paths.contains(entry.path) || (entry.old_path && paths.contains(*entry.old_path));
  });
}

Result<void> add_line_counts(const GitContext& ctx, const fs::path& git_dir, Reading& reading) {
  RepositoryStatus& status = reading.status;
  if (status.staged.size() + status.unstaged.size() > kMaxCountedEntries) {
    status.diffstat_omitted = true;
    return Ok{};
  }
  // A list without entries has nothing to count; its diff run is skipped. The two counts are
  // independent, so the staged one runs beside the other.
  const IndexSnapshot* index = nullptr;
  if (reading.index && !status.unstaged.empty()) {
    VNT_TRY(index, reading.index->snapshot());
  }
  tasks::Part<Result<GitOutput>> staged;
  if (!status.staged.empty())
    staged = tasks::side_by_side([&ctx, &status] { return staged_numstat(ctx, status); });
  if (!status.unstaged.empty()) {
    auto unstaged = unstaged_numstat(ctx, git_dir, status.unstaged, reading.unstaged_index, index);
    if (staged.valid()) staged.wait();
    VNT_TRY(GitOutput counted, std::move(unstaged));
    apply_numstat(status.unstaged, parse_numstat_z(counted.stdout_bytes));
  }
  if (staged.valid()) {
    VNT_TRY(GitOutput counted, staged.get());
    const std::vector<DiffstatEntry> records = parse_numstat_z(counted.stdout_bytes);
    // The tree and the reading were taken at different moments; when they disagree on what
    // is staged, the index moved between them and the capture is not one state.
    if (status.index_tree_oid && !counts_every_entry(status.staged, records))
      return git_operation_error(kLabel, std::string(kUnsettled));
    apply_numstat(status.staged, records);
  }
  return Ok{};
}

// Line counts taken from the first reading of a capture, while the second one runs.
using EarlyCounts = tasks::Part<Result<Reading>>;

// `early` is given the first reading of each attempt that goes on to a second one.
bool same_entries(const std::vector<StatusEntry>& a, const std::vector<StatusEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const StatusEntry& x, const StatusEntry& y) {
                      return x.path == y.path && x.old_path == y.old_path;
                    });
}

// Moves the counts of `counted` into `status` where both list the same entries.
bool take_counts(const RepositoryStatus& counted, RepositoryStatus& status) {
  if (!same_entries(counted.staged, status.staged) ||
      !same_entries(counted.unstaged, status.unstaged))
    return false;
  auto copy = [](const std::vector<StatusEntry>& from, std::vector<StatusEntry>& to) {
    for (std::size_t i = 0; i < from.size(); ++i) {
      to[i].additions = from[i].additions;
      to[i].deletions = from[i].deletions;
      to[i].is_binary = from[i].is_binary;
    }
  };
  copy(counted.staged, status.staged);
  copy(counted.unstaged, status.unstaged);
  status.diffstat_omitted = counted.diffstat_omitted;
  return true;
}

// The trees Git wrote for the indexes of earlier captures. Git writes one tree for one index,
// so an index with the same bytes has the same tree, for as long as that tree is stored: a
// kept tree is given again only while its object is there. Small indexes only, kept whole.
class WrittenTrees {
 public:
  static constexpr std::uintmax_t kMaxIndexBytes = 1 << 20;
  static constexpr std::size_t kMaxRepositories = 64;

  std::optional<std::string> find(const std::string& repository, const std::string& bytes) {
    std::lock_guard lock(mutex_);
    const auto found = trees_.find(repository);
    if (found == trees_.end() || found->second.index != bytes) return std::nullopt;
    return found->second.tree;
  }
  void keep(const std::string& repository, std::string bytes, std::string tree) {
    std::lock_guard lock(mutex_);
    if (trees_.size() >= kMaxRepositories && !trees_.contains(repository)) trees_.clear();
    trees_[repository] = {std::move(bytes), std::move(tree)};
  }

 private:
  struct Written {
    std::string index;
    std::string tree;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Written> trees_;
};

WrittenTrees& written_trees() {
  static WrittenTrees* trees = new WrittenTrees();
  return *trees;
}

// The folder of the repository's objects: the common Git directory's, which a linked
// worktree's Git directory names in "commondir".
fs::path objects_folder(const fs::path& git_dir) {
  std::ifstream in(git_dir / "commondir", std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return git_dir / "objects";
  const fs::path common(std::string(text::trim_end_unicode_whitespace(line)));
  return (common.is_absolute() ? common : git_dir / common) / "objects";
}

// Whether the object is stored loose (a packed one is not looked for: Git is asked then).
bool stored_loose(const fs::path& git_dir, const std::string& oid) {
  std::error_code ec;
  return fs::is_regular_file(objects_folder(git_dir) / oid.substr(0, 2) / oid.substr(2), ec);
}

// write_snapshot_tree on the reading's private copy, or the tree Git wrote for the same index
// bytes before, which then needs no copy at all.
Result<std::string> snapshot_tree(const GitContext& ctx, const fs::path& git_dir,
                                  IndexReading& reading) {
  if (!reading.bytes()) {
    VNT_TRY(const IndexSnapshot* copy, reading.snapshot());
    return write_snapshot_tree(ctx, *copy);
  }
  const std::string& bytes = *reading.bytes();
  const std::string repository = ctx.git_executable.string() + '\0' + git_dir.string();
  if (std::optional<std::string> tree = written_trees().find(repository, bytes))
    if (stored_loose(git_dir, *tree)) return std::move(*tree);
  VNT_TRY(const IndexSnapshot* copy, reading.snapshot());
  VNT_TRY(std::string tree, write_snapshot_tree(ctx, *copy));
  written_trees().keep(repository, bytes, tree);
  return tree;
}

// The Git directory once the lookup has found it; looked up on the first call only.
class GitDir {
 public:
  explicit GitDir(const GitDirLookup& lookup) : lookup_(lookup) {}
  Result<const fs::path*> get() {
    if (!dir_) {
      VNT_TRY(fs::path found, lookup_());
      dir_ = std::move(found);
    }
    return &*dir_;
  }

 private:
  const GitDirLookup& lookup_;
  std::optional<fs::path> dir_;
};

Result<Reading> read_stable_status(const GitContext& ctx, GitDir& dir, EarlyCounts& early) {
  for (int attempt = 0; attempt < kMaxCaptureAttempts; ++attempt) {
    // The first reading needs no Git directory: it runs while the directory is looked up and
    // the index is copied beside it.
    tasks::Part<Result<Reading>> first_run = tasks::side_by_side([&ctx] { return read_status(ctx); });
    VNT_TRY(const fs::path* git_dir, dir.get());
    Result<IndexReading> taken = IndexReading::take(*git_dir, WrittenTrees::kMaxIndexBytes);
    VNT_TRY(Reading first, first_run.get());
    if (taken) first.index = std::make_shared<IndexReading>(std::move(*taken));
    // A conflicted index is shown as read (write-tree would refuse its unmerged entries).
    if (!first.status.conflicted.empty()) return first;
    if (!taken) return std::move(taken).error();
    IndexReading& first_index = *first.index;
    // The staged counts are taken against the first reading's tree, so it is written now;
    // without staged entries nothing needs it before the second copy of the index is there.
    std::optional<std::string> first_tree;
    if (!first.status.staged.empty()) {
      VNT_TRY(first_tree, snapshot_tree(ctx, *git_dir, first_index));
    }
    // The counts below read the copy while this thread may still write a tree from it: it
    // is made here, once, and only read from then on.
    if (!first.status.unstaged.empty()) VNT_TRY_VOID(first_index.snapshot());
    // Counted from the first reading: the answer is given only when the second reading
    // wrote the same tree.
    early = tasks::side_by_side([&ctx, git_dir, tree = first_tree,
                                 counted = Reading{first.status, first.unstaged_index, {},
                                                   first.index}]() mutable -> Result<Reading> {
      // The copy of the index goes when the counts are done, not whenever the pool lets go
      // of this part: the capture leaves no snapshot folder behind.
      Reading mine = std::move(counted);
      mine.status.index_tree_oid = std::move(tree);
      VNT_TRY_VOID(add_line_counts(ctx, *git_dir, mine));
      mine.index.reset();
      return mine;
    });
    VNT_TRY(Reading second, read_status(ctx));
    if (!second.status.conflicted.empty()) continue;
    VNT_TRY(IndexReading second_taken, IndexReading::take(*git_dir, WrittenTrees::kMaxIndexBytes));
    second.index = std::make_shared<IndexReading>(std::move(second_taken));
    IndexReading& second_index = *second.index;
    VNT_TRY(std::string second_tree, snapshot_tree(ctx, *git_dir, second_index));
    // Git writes one tree for one index: two copies with the same bytes need one write-tree.
    if (!first_tree) {
      if (first_index.same_as(second_index)) {
        first_tree = second_tree;
      } else {
        VNT_TRY(first_tree, snapshot_tree(ctx, *git_dir, first_index));
      }
    }
    if (*first_tree == second_tree && same_index_state(first.status, second.status)) {
      second.status.index_tree_oid = std::move(second_tree);
      return second;
    }
  }
  return git_operation_error(kLabel, std::string(kUnsettled));
}

}  // namespace

Result<std::string> write_index_snapshot_tree_in(const GitContext& ctx, const fs::path& git_dir) {
  VNT_TRY(IndexSnapshot snapshot, create_index_snapshot(git_dir));
  return write_snapshot_tree(ctx, snapshot);
}

Result<std::string> write_snapshot_tree(const GitContext& ctx, const IndexSnapshot& snapshot) {
  const std::string index_file = snapshot.index_file().string();
  if (!text::is_valid_utf8(index_file)) {
    return git_operation_error(kLabel, "The temporary index snapshot path is not valid UTF-8.");
  }
  RunOptions options;
  options.env = {{"GIT_INDEX_FILE", index_file}, {"GIT_OPTIONAL_LOCKS", "0"}};
  VNT_TRY(GitOutput out, run_git(ctx, {"write-tree"}, options));
  std::string tree(text::trim_unicode_whitespace(text::lossy_utf8(out.stdout_bytes)));
  if (!is_full_object_id(tree)) {
    return git_operation_error(kLabel, "Git did not return a full index tree object id.");
  }
  return tree;
}

void apply_numstat(std::vector<StatusEntry>& entries, const std::vector<DiffstatEntry>& records) {
  // The first record that matches by path or by old path, found through two maps instead of
  // a scan per entry, so that a thousand entries stay cheap.
  std::unordered_map<std::string_view, std::size_t> by_path, by_old_path;
  for (std::size_t i = 0; i < records.size(); ++i) {
    by_path.try_emplace(records[i].path, i);
    if (records[i].old_path) by_old_path.try_emplace(*records[i].old_path, i);
  }
  for (StatusEntry& entry : entries) {
    std::size_t match = records.size();
    if (auto it = by_path.find(entry.path); it != by_path.end()) match = it->second;
    if (entry.old_path) {
      if (auto it = by_old_path.find(*entry.old_path); it != by_old_path.end()) {
        match = std::min(match, it->second);
      }
    }
    if (match == records.size()) continue;
    const DiffstatEntry& record = records[match];
    entry.additions = record.additions.value_or(0);
    entry.deletions = record.deletions.value_or(0);
    entry.is_binary = !record.additions.has_value();
  }
}

Result<RepositoryStatus> capture_status_beside(const GitContext& shared, const GitDirLookup& lookup,
                                               std::string* output) {
  // Its readings are taken twice to see that nothing moved in between: they must never be one
  // answer shared with an earlier reader of a read-sharing scope.
  GitContext ctx = shared;
  ctx.shared_reads.reset();
  // The line counts do not wait for the second reading: they are taken from the first and
  // kept where the final reading lists the same entries. Unstaged changes are free to move
  // between the readings anyway; a count that failed, or that counted other entries, is
  // taken again from the final reading.
  // A capture whose counts disagree with its reading is taken again.
  GitDir dir(lookup);
  for (int attempt = 0;; ++attempt) {
    EarlyCounts early;
    VNT_TRY(Reading reading, read_stable_status(ctx, dir, early));
    if (output) *output = std::move(reading.output);
    RepositoryStatus& status = reading.status;
    VNT_TRY_VOID(correct_local_upstream(ctx, status));
    if (early.valid()) {
      Result<Reading> counted = early.get();
      // Counts without staged entries were taken against no tree: the stable reading's
      // entries decide alone.
      if (counted &&
          (counted->status.staged.empty() ||
           counted->status.index_tree_oid == status.index_tree_oid) &&
          take_counts(counted->status, status))
        return std::move(status);
    }
    VNT_TRY(const fs::path* git_dir, dir.get());
    Result<void> counted = add_line_counts(ctx, *git_dir, reading);
    if (counted) return std::move(status);
    if (counted.error().what_happened != kUnsettled || attempt + 1 >= kMaxCaptureAttempts)
      return counted.error();
  }
}

Result<RepositoryStatus> capture_status_in(const GitContext& ctx, const fs::path& git_dir) {
  return capture_status_beside(ctx, [&git_dir]() -> Result<fs::path> { return git_dir; });
}

namespace ops {

Result<RepositoryStatus> capture_status(const GitContext& ctx) {
  // The Git directory cannot move during a capture; it is looked up once for all snapshots.
  VNT_TRY(fs::path git_dir, resolve_git_dir(ctx));
  return capture_status_in(ctx, git_dir);
}

Result<std::string> write_index_snapshot_tree(const GitContext& ctx) {
  VNT_TRY(fs::path git_dir, resolve_git_dir(ctx));
  return write_index_snapshot_tree_in(ctx, git_dir);
}

}  // namespace ops
}  // namespace vnt::git
