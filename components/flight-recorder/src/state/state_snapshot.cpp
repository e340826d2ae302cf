#include "vantorel/flight-recorder/state_snapshot.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <variant>

#include "vantorel/crypto/crypto.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/tasks/side_by_side.h"

namespace vnt::flight {
namespace {

// Each read below leaves its fallback and marks its part unread when Git cannot give it:
// only an unresolvable Git directory fails the capture.
void read_head(const git::GitContext& ctx, RepositoryStateSnapshot& snapshot) {
  auto oid = git::ops::resolve_head(ctx);
  auto ref = git::ops::head_symbolic_ref(ctx);
  if (!oid || !ref) return snapshot.unread.push_back(SnapshotPart::Head);
  snapshot.head_oid = std::move(*oid);
  snapshot.head_ref = std::move(*ref);
}

// HEAD from the HEAD file where the refs just listed hold its answer, else asked of Git.
void read_head_after(const git::GitContext& ctx, const RepositoryStateSnapshot& refs,
                     RepositoryStateSnapshot& snapshot) {
  if (refs.was_read(SnapshotPart::Refs))
    if (auto told = git::ops::head_from_listing(ctx, refs.refs)) {
      snapshot.head_oid = std::move(told->commit);
      snapshot.head_ref = std::move(told->ref);
      return;
    }
  read_head(ctx, snapshot);
}

void read_refs(const git::GitContext& ctx, RepositoryStateSnapshot& snapshot) {
  auto listed = git::ops::list_ref_targets(ctx);
  if (!listed) return snapshot.unread.push_back(SnapshotPart::Refs);
  for (git::RefTarget& ref : *listed)
    snapshot.refs.insert_or_assign(std::move(ref.name), std::move(ref.object_id));
}

void read_stash(const git::GitContext& ctx, RepositoryStateSnapshot& snapshot) {
  // A listing cut short names only some of the stashes: no answer either.
  auto listed = git::ops::list_stash_ids(ctx);
  if (!listed || listed->cut_short) return snapshot.unread.push_back(SnapshotPart::Stash);
  snapshot.stash = std::move(listed->ids);
}

void read_worktrees(const git::GitContext& ctx, RepositoryStateSnapshot& snapshot) {
  // Without a linked worktree the listing is the main one alone, known without asking.
  if (auto alone = git::ops::main_worktree_alone(ctx)) {
    snapshot.worktrees = std::move(*alone);
    return;
  }
  auto listed = git::ops::list_worktree_paths(ctx);
  if (!listed) return snapshot.unread.push_back(SnapshotPart::Worktrees);
  snapshot.worktrees = std::move(*listed);
}

std::vector<std::string> read_markers(const std::filesystem::path& git_dir) {
  constexpr std::array<std::string_view, 3> kFiles = {"MERGE_HEAD", "CHERRY_PICK_HEAD",
                                                      "REVERT_HEAD"};
  constexpr std::array<std::string_view, 2> kFolders = {"rebase-merge", "rebase-apply"};
  std::vector<std::string> markers;
  std::error_code ec;
  for (std::string_view name : kFiles)
    if (std::filesystem::is_regular_file(git_dir / name, ec)) markers.emplace_back(name);
  for (std::string_view name : kFolders)
    if (std::filesystem::is_directory(git_dir / name, ec)) markers.emplace_back(name);
  std::sort(markers.begin(), markers.end());
  return markers;
}

// A read started beside the others, filling a part of its own.
using Read = void (*)(const git::GitContext&, RepositoryStateSnapshot&);
auto start_read(const git::GitContext& ctx, Read read) {
  return tasks::side_by_side([&ctx, read] {
    RepositoryStateSnapshot part;
    read(ctx, part);
    return part;
  });
}

// The first line of a small file without its line end; none when it cannot be read.
std::optional<std::string> first_line(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line) || in.bad()) return std::nullopt;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// HEAD as a status read of this request saw it, where the HEAD file and the references
// listed now say the same: the branch the file names, at the commit listed for it (none while
// it is unborn), or the detached commit the file holds. `rev-parse --verify HEAD` and
// `symbolic-ref HEAD` would then answer exactly that. False for anything else (a reference
// HEAD names through another, a HEAD kept outside the file, a move since the status read).
bool take_head(const git::RepositoryStatus& status, const std::filesystem::path& git_dir,
               const std::map<std::string, std::string>& refs, RepositoryStateSnapshot& snapshot) {
  const std::optional<std::string> file = first_line(git_dir / "HEAD");
  if (!file) return false;
  if (const auto* branch = std::get_if<git::BranchHead>(&status.head)) {
    if (*file != "ref: " + branch->ref) return false;
    const auto listed = refs.find(branch->ref);
    const std::optional<std::string> commit =
        listed == refs.end() ? std::nullopt : std::optional<std::string>(listed->second);
    if (commit != status.head_oid) return false;
    snapshot.head_ref = branch->ref;
    snapshot.head_oid = status.head_oid;
    return true;
  }
  if (!status.head_oid || *file != *status.head_oid) return false;
  snapshot.head_oid = status.head_oid;
  return true;
}

// The snapshot of capture(), with what `read` established taken from it.
RepositoryStateSnapshot capture_after(const git::GitContext& ctx, const git::StatusReadings& read) {
  auto refs_read = start_read(ctx, read_refs);
  decltype(refs_read) stash_read, worktrees_read;
  if (!read.no_stash_ref) stash_read = start_read(ctx, read_stash);
  if (!read.worktree_paths) worktrees_read = start_read(ctx, read_worktrees);
  const git::RepositoryStatus status = git::parse_porcelain_v2_status(read.porcelain_output);
  RepositoryStateSnapshot refs = refs_read.get();

  RepositoryStateSnapshot snapshot;
  if (!refs.was_read(SnapshotPart::Refs) || !take_head(status, read.git_dir, refs.refs, snapshot))
    read_head(ctx, snapshot);
  // A stash made since the status read shows in the listing: its list is asked for then.
  const bool stash_listed = refs.refs.contains("refs/stash");
  snapshot.refs = std::move(refs.refs);
  snapshot.unread.insert(snapshot.unread.end(), refs.unread.begin(), refs.unread.end());
  auto index = crypto::sha256_file_hex(read.git_dir / "index");
  snapshot.index = index ? *index : "none";
  snapshot.status = crypto::sha256_hex(git::porcelain_records_without_branch(read.porcelain_output));
  snapshot.status_entries = status_entries_fingerprint(status);
  if (stash_read.valid()) {
    RepositoryStateSnapshot stash = stash_read.get();
    snapshot.stash = std::move(stash.stash);
    snapshot.unread.insert(snapshot.unread.end(), stash.unread.begin(), stash.unread.end());
  } else if (stash_listed) {
    read_stash(ctx, snapshot);
  }
  if (worktrees_read.valid()) {
    RepositoryStateSnapshot worktrees = worktrees_read.get();
    snapshot.worktrees = std::move(worktrees.worktrees);
    snapshot.unread.insert(snapshot.unread.end(), worktrees.unread.begin(),
                           worktrees.unread.end());
  } else {
    snapshot.worktrees = *read.worktree_paths;
  }
  snapshot.markers = read_markers(read.git_dir);
  return snapshot;
}

void append_joined(std::string& out, std::string_view label,
                   const std::vector<std::string>& items) {
  out += label;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += items[i];
  }
  out += '\n';
}

}  // namespace

Result<RepositoryStateSnapshot> RepositoryStateSnapshot::capture(const git::GitContext& ctx,
                                                                 const git::StatusReadings* readings) {
  if (readings) return capture_after(ctx, *readings);
  // The reads do not depend on each other (the stash's on the refs' listing alone): each
  // starts at once, and the snapshot costs its slowest read (the status) instead of their
  // sum. Each fills a part of its own.
  // The status is by far the slowest: it is queued first, so that a worker takes it at once.
  auto status_read = tasks::side_by_side([&ctx] { return git::ops::status_porcelain_v2(ctx, false); });
  // The stash is the reflog of "refs/stash": without that ref, which the listing of every
  // ref names when it exists, Git lists no stash at all, so it is asked only then.
  auto refs_read = start_read(ctx, [](const git::GitContext& c, RepositoryStateSnapshot& part) {
    read_refs(c, part);
    if (!part.was_read(SnapshotPart::Refs) || part.refs.contains("refs/stash"))
      read_stash(c, part);
  });
  auto worktrees_read = start_read(ctx, read_worktrees);
  Result<std::filesystem::path> git_dir = git::resolve_git_dir(ctx);
  RepositoryStateSnapshot refs = refs_read.get();
  // Where HEAD points is read once the references are listed, which mostly answer it.
  RepositoryStateSnapshot head;
  read_head_after(ctx, refs, head);
  RepositoryStateSnapshot worktrees = worktrees_read.get();
  Result<git::GitOutput> status = status_read.get();
  if (!git_dir) return std::move(git_dir).error();

  RepositoryStateSnapshot snapshot;
  // The parts in the order the text names them; each unread part as its read left it.
  snapshot.head_oid = std::move(head.head_oid);
  snapshot.head_ref = std::move(head.head_ref);
  snapshot.refs = std::move(refs.refs);
  // The refs part read the stash as well: its mark keeps the place the stash has below.
  const bool stash_unread = !refs.was_read(SnapshotPart::Stash);
  std::erase(refs.unread, SnapshotPart::Stash);
  for (const RepositoryStateSnapshot* read : {&head, &refs})
    snapshot.unread.insert(snapshot.unread.end(), read->unread.begin(), read->unread.end());
  auto index = crypto::sha256_file_hex(*git_dir / "index");
  snapshot.index = index ? *index : "none";
  if (status) {
    snapshot.status = crypto::sha256_hex(status->stdout_bytes);
    snapshot.status_entries =
        status_entries_fingerprint(git::parse_porcelain_v2_status(status->stdout_bytes));
  } else
    snapshot.unread.push_back(SnapshotPart::Status);
  snapshot.stash = std::move(refs.stash);
  if (stash_unread) snapshot.unread.push_back(SnapshotPart::Stash);
  snapshot.worktrees = std::move(worktrees.worktrees);
  snapshot.unread.insert(snapshot.unread.end(), worktrees.unread.begin(), worktrees.unread.end());
  snapshot.markers = read_markers(*git_dir);
  return snapshot;
}

Result<RepositoryStateSnapshot> RepositoryStateSnapshot::capture_references(
    const git::GitContext& ctx) {
  auto refs_read = start_read(ctx, read_refs);
  Result<std::filesystem::path> git_dir = git::resolve_git_dir(ctx);
  RepositoryStateSnapshot snapshot = refs_read.get();
  RepositoryStateSnapshot head;
  read_head_after(ctx, snapshot, head);
  if (!git_dir) return std::move(git_dir).error();
  snapshot.head_oid = std::move(head.head_oid);
  snapshot.head_ref = std::move(head.head_ref);
  snapshot.unread.insert(snapshot.unread.begin(), head.unread.begin(), head.unread.end());
  auto index = crypto::sha256_file_hex(*git_dir / "index");
  snapshot.index = index ? *index : "none";
  for (const SnapshotPart part : {SnapshotPart::Status, SnapshotPart::Stash, SnapshotPart::Worktrees})
    snapshot.unread.push_back(part);
  snapshot.markers = read_markers(*git_dir);
  return snapshot;
}

std::string status_entries_fingerprint(const git::RepositoryStatus& status) {
  std::vector<std::string> lines;
  auto add = [&lines](char list, const std::vector<git::StatusEntry>& entries) {
    for (const git::StatusEntry& entry : entries) {
      std::string line(1, list);
      line += '\0';
      line += entry.path;
      line += '\0';
      line += entry.old_path.value_or("");
      line += '\0';
      line += git::change_kind_text(entry.kind);
      line += '\0';
      if (entry.conflict_kind) line += git::conflict_kind_text(*entry.conflict_kind);
      lines.push_back(std::move(line));
    }
  };
  add('s', status.staged);
  add('u', status.unstaged);
  add('n', status.untracked);
  add('c', status.conflicted);
  // Both reads list the same records; the order they keep them in is theirs.
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return crypto::sha256_hex(text);
}

std::vector<RefMovement> RepositoryStateSnapshot::movements_reached(
    const std::vector<RefMovement>& planned) const {
  std::vector<RefMovement> reached;
  for (const RefMovement& movement : planned) {
    const bool head = movement.ref == "HEAD";
    if (!was_read(head ? SnapshotPart::Head : SnapshotPart::Refs)) {
      reached.push_back(movement);
      continue;
    }
    std::optional<std::string> now;
    if (head) {
      now = head_oid;
    } else if (auto found = refs.find(movement.ref); found != refs.end()) {
      now = found->second;
    }
    if (now == movement.before) continue;
    reached.push_back({movement.ref, movement.before, std::move(now)});
  }
  return reached;
}

bool RepositoryStateSnapshot::was_read(SnapshotPart part) const {
  return std::find(unread.begin(), unread.end(), part) == unread.end();
}

RepositoryStateSnapshot RepositoryStateSnapshot::over(const RepositoryStateSnapshot& baseline) const {
  RepositoryStateSnapshot kept = *this;
  kept.unread.clear();
  for (const SnapshotPart part : unread) {
    if (!baseline.was_read(part)) kept.unread.push_back(part);
    switch (part) {
      case SnapshotPart::Head:
        kept.head_oid = baseline.head_oid;
        kept.head_ref = baseline.head_ref;
        break;
      case SnapshotPart::Refs:
        kept.refs = baseline.refs;
        break;
      case SnapshotPart::Status:
        kept.status = baseline.status;
        kept.status_entries = baseline.status_entries;
        break;
      case SnapshotPart::Stash:
        kept.stash = baseline.stash;
        break;
      case SnapshotPart::Worktrees:
        kept.worktrees = baseline.worktrees;
        break;
    }
  }
  return kept;
}

std::string RepositoryStateSnapshot::canonical_text() const {
  std::string out = "v1\n";
  out += head_oid.value_or("none");
  out += '\n';
  out += head_ref.value_or("detached");
  out += '\n';
  for (const auto& [name, oid] : refs) {
    out += name;
    out += '=';
    out += oid;
    out += '\n';
  }
  out += "index=" + index + '\n';
  out += "status=" + status + '\n';
  append_joined(out, "stash=", stash);
  append_joined(out, "worktrees=", worktrees);
  append_joined(out, "markers=", markers);
  return out;
}

std::string RepositoryStateSnapshot::state_hash() const {
  return crypto::sha256_hex(canonical_text());
}

}  // namespace vnt::flight
