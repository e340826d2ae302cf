// Folder listings served in pages from `git ls-tree` children kept alive between pages. Each
// page reads only the entries it returns plus one read ahead, so the last page is known to be
// the last without another call. A cursor is bound to its session's tree (and the id the
// caller named it by), folder, position, repository and account, and works once.
#include <algorithm>
#include <filesystem>
#include <mutex>

#include "tree/pinned.h"
#include "tree/process.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-engine/tree.h"

namespace vnt::engine::tree {
// The sessions are held by the registry's State, a type the public header declares: theirs
// has linkage too (a named namespace, not the anonymous one), as a member's type must.
namespace listing {

using Instant = std::chrono::steady_clock::time_point;

struct TreeSession {
  std::string session_id;
  std::string last_request_id;
  std::filesystem::path repository_dir;
  std::string account_id;
  std::string root_tree_id;
  std::string pinned_id;
  std::string folder_digest;
  // What Git prints before each entry's name: the folder path and a slash.
  std::string prefix;
  TreeGitProcess process;
  std::optional<TreeEntry> peeked;
  Instant created;
  Instant last_used;
  uint64_t delivered = 0;
};

using Sessions = std::vector<std::unique_ptr<TreeSession>>;

}  // namespace listing

namespace {

using listing::Instant;
using listing::Sessions;
using listing::TreeSession;

VntError moved_on() {
  return invalid_request_error(
      "this folder listing has moved on or expired; reopen the folder to list it again");
}

VntError poisoned_error() {
  return git_operation_error("folder listing",
                             "the tree session registry is poisoned; restart the application");
}

// Removing a session from the list ends its child and reaps it.
template <class Pred>
std::size_t close_if(Sessions& sessions, Pred pred) {
  return std::erase_if(sessions, [&](const std::unique_ptr<TreeSession>& s) { return pred(*s); });
}

// The least recently used session among those `pred` accepts; the first opened on a tie.
template <class Pred>
void close_least_recent(Sessions& sessions, Pred pred) {
  auto oldest = sessions.end();
  for (auto it = sessions.begin(); it != sessions.end(); ++it) {
    if (pred(**it) && (oldest == sessions.end() || (*it)->last_used < (*oldest)->last_used))
      oldest = it;
  }
  if (oldest != sessions.end()) sessions.erase(oldest);
}

void make_room(Sessions& sessions, const TreeReadLimits& limits,
               const std::filesystem::path& repository_dir) {
  auto same_repository = [&](const TreeSession& s) { return s.repository_dir == repository_dir; };
  while (static_cast<std::size_t>(std::count_if(
             sessions.begin(), sessions.end(),
             [&](const std::unique_ptr<TreeSession>& s) { return same_repository(*s); })) >=
         limits.sessions_per_repository)
    close_least_recent(sessions, same_repository);
  while (sessions.size() >= limits.sessions_total)
    close_least_recent(sessions, [](const TreeSession&) { return true; });
}

bool binds(const TreeSession& s, const DecodedCursor& cursor, const GitRepoContext& ctx,
           const FolderListingRequest& request, std::string_view digest) {
  return s.root_tree_id == cursor.tree_id && s.root_tree_id == request.tree_id &&
         s.pinned_id == request.pinned_id && s.folder_digest == cursor.folder_digest && s.folder_digest == digest &&
         s.delivered == cursor.delivered && s.repository_dir == ctx.working_dir &&
         s.account_id == request.account_id;
}

Result<TreeEntry> next_entry(TreeSession& s, const TreeReadLimits& limits, uint64_t position,
                             bool& complete) {
  VNT_TRY(std::optional<std::string_view> raw,
          read_entry(s.process, limits.max_pending_entry, std::nullopt));
  if (!raw) {
    // The listing is whole only if Git, having closed its output, also says it succeeded.
    const ChildEnd end = ProcessAccess::wait_for_exit(s.process, std::nullopt);
    if (end.kind != ChildEndKind::Exited || end.exit_code != 0)
      return git_command_failed_error(s.process.command_text(), end.exit_code,
                                      "the tree listing ended before Git finished writing it");
    complete = true;
    return TreeEntry{};
  }
  VNT_TRY(TreeEntry entry, parse_entry(*raw, position, false));
  if (entry.path.size() <= s.prefix.size() || !entry.path.starts_with(s.prefix))
    return git_command_failed_error(s.process.command_text(), std::nullopt,
                                    "Git listed an entry outside the folder it was asked for");
  entry.path.erase(0, s.prefix.size());
  return entry;
}

// Fills one page from the session; on failure the caller ends the session.
Result<std::vector<TreeEntry>> read_page(TreeSession& s, const TreeReadLimits& limits,
                                         uint32_t page_size, bool& complete) {
  std::vector<TreeEntry> entries;
  entries.reserve(page_size);
  while (entries.size() < page_size) {
    if (s.peeked) {
      entries.push_back(std::move(*s.peeked));
      s.peeked.reset();
      continue;
    }
    VNT_TRY(TreeEntry entry, next_entry(s, limits, s.delivered + entries.size(), complete));
    if (complete) return entries;
    entries.push_back(std::move(entry));
  }
  VNT_TRY(TreeEntry ahead, next_entry(s, limits, s.delivered + page_size, complete));
  if (!complete) s.peeked = std::move(ahead);
  return entries;
}

}  // namespace

struct TreeSessionRegistry::State {
  TreeReadLimits limits;
  MonotonicClock clock;
  mutable std::mutex mutex;
  bool poisoned = false;
  Sessions sessions;  // in opening order
};

TreeSessionRegistry::TreeSessionRegistry(TreeReadLimits limits, MonotonicClock clock)
    : state_(std::make_unique<State>()) {
  state_->limits = limits;
  state_->clock = clock ? std::move(clock) : MonotonicClock(&std::chrono::steady_clock::now);
}

TreeSessionRegistry::~TreeSessionRegistry() = default;

const TreeReadLimits& TreeSessionRegistry::limits() const { return state_->limits; }

std::size_t TreeSessionRegistry::cancel_request(std::string_view request_id) {
  std::lock_guard lock(state_->mutex);
  if (state_->poisoned) return 0;
  return close_if(state_->sessions,
                  [&](const TreeSession& s) { return s.last_request_id == request_id; });
}

void TreeSessionRegistry::close_all() {
  std::lock_guard lock(state_->mutex);
  if (!state_->poisoned) state_->sessions.clear();
}

std::size_t TreeSessionRegistry::session_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->sessions.size();
}

namespace {

Result<FolderPage> list_locked(const GitRepoContext& ctx, const TreeReadLimits& limits,
                               const MonotonicClock& clock, Sessions& sessions,
                               const FolderListingRequest& request, uint32_t page_size,
                               const std::string& digest) {
  const Instant now = clock();
  close_if(sessions, [&](const TreeSession& s) {
    return now - s.last_used > limits.session_idle || now - s.created > limits.session_age;
  });
  close_if(sessions, [&](const TreeSession& s) { return s.account_id != request.account_id; });

  TreeSession* session = nullptr;
  if (request.cursor) {
    VNT_TRY(DecodedCursor cursor, decode_cursor(*request.cursor));
    auto found = std::find_if(sessions.begin(), sessions.end(), [&](const auto& s) {
      return s->session_id == cursor.session_id;
    });
    if (found == sessions.end() || !binds(**found, cursor, ctx, request, digest)) return moved_on();
    session = found->get();
  } else {
    // Git finds the folder itself: the pinned tree listed for the folder path with a slash
    // prints the folder's entries under that path, and nothing at all for a path that is
    // missing or names a file (a submodule prints itself). Only a first page that holds no
    // entry of the folder asks what the path names (see below).
    std::vector<std::string> args = {"ls-tree", "-z", "--full-tree", "--end-of-options",
                                     request.tree_id};
    std::string prefix;
    if (!request.folder_path.empty()) {
      prefix = request.folder_path + "/";
      args.insert(args.end(), {"--", prefix});
    }
    VNT_TRY(TreeGitProcess process, spawn_git(ctx, args, /*literal_pathspecs=*/true));
    make_room(sessions, limits, ctx.working_dir);
    sessions.push_back(std::make_unique<TreeSession>(
        TreeSession{crypto::uuid_v4(), request.request_id, ctx.working_dir, request.account_id,
                    request.tree_id, request.pinned_id, digest, std::move(prefix),
                    std::move(process),
                    std::nullopt, now, now, 0}));
    session = sessions.back().get();
  }

  session->last_request_id = request.request_id;
  session->last_used = now;
  bool complete = false;
  auto entries = read_page(*session, limits, page_size, complete);
  if (!request.cursor && (!entries || entries->empty())) {
    // Nothing of the folder came: the path may name no folder, whose error is the answer.
    close_if(sessions, [&](const TreeSession& s) { return &s == session; });
    VNT_TRY_VOID(folder_object(ctx, request.tree_id, request.folder_path));
    if (!entries) return std::move(entries).error();
    return FolderPage{request.tree_id, {}, std::nullopt};
  }
  if (!entries) {
    close_if(sessions, [&](const TreeSession& s) { return &s == session; });
    return std::move(entries).error();
  }
  session->delivered += entries->size();

  FolderPage page{request.tree_id, std::move(*entries), std::nullopt};
  if (complete)
    close_if(sessions, [&](const TreeSession& s) { return &s == session; });
  else
    page.next_cursor = encode_cursor(session->session_id, session->root_tree_id,
                                     session->folder_digest, session->delivered);
  return page;
}

}  // namespace

Result<FolderPage> list_folder(const GitRepoContext& ctx, TreeSessionRegistry& registry,
                               const FolderListingRequest& request) {
  TreeSessionRegistry::State& state = *registry.state_;
  const TreeReadLimits& limits = state.limits;
  if (request.limit && *request.limit == 0)
    return invalid_request_error("a folder listing page has to ask for at least one entry");
  const uint32_t page_size =
      request.limit ? std::min(*request.limit, limits.max_page_size) : limits.default_page_size;
  VNT_TRY_VOID(check_pinned(request.tree_id));
  if (!request.folder_path.empty()) VNT_TRY_VOID(validate_folder_path(request.folder_path));
  const std::string digest = truncated_framed_sha256_hex({"dir", request.folder_path});

  std::lock_guard lock(state.mutex);
  if (state.poisoned) return poisoned_error();
  try {
    return list_locked(ctx, limits, state.clock, state.sessions, request, page_size, digest);
  } catch (...) {
    // Nothing may be trusted about sessions a fault left half-changed.
    state.poisoned = true;
    return poisoned_error();
  }
}

}  // namespace vnt::engine::tree
