// Probes of what lies in the Git directory itself: HEAD, loose and packed refs, the reflog
// of HEAD, the object store, the index and the markers of operations in progress.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <system_error>

#include "collector.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::repair_engine::evidence {
namespace fs = std::filesystem;

namespace {

// Bounds the loose ref files that probe_refs records; packed refs are added after the walk and do
// not count towards it.
constexpr std::size_t kRefFileLimit = 2000;
constexpr std::uint32_t kLooseObjectCap = 5000;
constexpr std::size_t kKeptIndexEntries = 4000;

// An open folder listing, closed when it goes.
struct CloseListing {
  // unique_ptr does not call its deleter on a null pointer, so a failed opendir can be stored in a
  // Listing and simply tested.
  void operator()(DIR* listing) const { ::closedir(listing); }
};
using Listing = std::unique_ptr<DIR, CloseListing>;

bool path_exists(const fs::path& path) {
  std::error_code ec;
  // With the error code given, a failed check comes back as false instead of throwing. Links are
  // followed, so a dangling link also counts as absent.
  return fs::exists(path, ec);
}

std::optional<std::string> read_text(const fs::path& path) {
  auto bytes = read_bytes(path);
  if (!bytes) return std::nullopt;
  return git::lossy_utf8_string(*bytes);
}

// Whether packed-refs lists `target` (a line of an object id, a space and the name).
bool packed_ref_listed(const fs::path& git_dir, std::string_view target) {
  // A file that gives no bytes is treated as listing nothing, since a repository may have no
  // packed refs at all.
  const auto packed = read_bytes(git_dir / "packed-refs");
  if (!packed) return false;
  for (const std::string& line : text_lines(*packed)) {
    const std::size_t space = line.find(' ');
    // Lines starting with '#' are the header, and those starting with '^' hold the peeled object
    // of the tag above them; neither names a ref.
    if (line.empty() || line[0] == '#' || line[0] == '^' || space == std::string::npos) continue;
    if (trimmed(std::string_view(line).substr(space + 1)) == target) return true;
  }
  return false;
}

// A HEAD that names a branch with a valid name that does not exist yet (neither a loose ref
// file nor a packed ref) is an unborn branch, not a problem: a new repository, or an orphan
// branch beside others. A branch that exists and does not resolve is damage. A read that
// fails leaves HEAD unjudged (the probe is then unread).
bool unborn_branch(EvidenceReads& git, const fs::path& working_dir, const fs::path& git_dir,
                   const std::string& target) {
  // The name has to pass Git's own format check first: a HEAD naming an invalid ref could not
  // become a branch with the next commit, so it stays a problem.
  if (!git.answer(Probe::Head, git::ops::ref_format_accepted(git.git(), {target})).value_or(false))
    return false;
  const auto path = git.answer(Probe::Head, git::ops::git_path(git.git(), target));
  if (!path) return false;
  const fs::path file(*path);
  std::error_code ec;
  // symlink_status looks at the entry itself, so a dangling link at the ref's path still counts as
  // an existing ref. An error other than "not found" also counts as existing, which keeps a ref
  // that could not be examined from passing as unborn.
  const bool loose = fs::symlink_status(file.is_absolute() ? file : working_dir / file, ec).type() !=
                     fs::file_type::not_found;
  if (loose) return false;
  // packed-refs lies in the common folder; a linked worktree's HEAD names a branch there.
  const auto common = git.answer(Probe::Head, git::ops::git_path(git.git(), "packed-refs"));
  if (!common) return false;
  const fs::path packed(*common);
  // parent_path drops the file name that Git's answer ends in, because packed_ref_listed appends
  // "packed-refs" itself.
  return !packed_ref_listed((packed.is_absolute() ? packed : working_dir / packed).parent_path(),
                            target) &&
         !packed_ref_listed(git_dir, target);
}

}  // namespace

void probe_head(EvidenceReads& git, const fs::path& working_dir, const fs::path& git_dir,
                RepositoryEvidence& evidence) {
  auto text = read_text(git_dir / "HEAD");
  if (!text) {
    evidence.head_problem = "HEAD file is missing";
    return;
  }
  const std::string head = trimmed(*text);
  // The stored text is the redacted one, while the decisions below use the raw `head`, so
  // redaction cannot change how HEAD is classified.
  evidence.head_text = git::redact_command_text(head);
  // Whatever does not start with "ref:" counts as detached, an empty file included.
  evidence.head_detached = head.size() < 4 || head.rfind("ref:", 0) != 0;

  // Only Git's own "names nothing" is a HEAD that does not resolve; a read that failed leaves
  // HEAD unjudged.
  const auto resolved = git.answer(Probe::Head, git::ops::resolve_head(git.git()));
  // There are two levels here: an empty outer value means no answer was obtained, and an empty
  // inner one means Git answered that HEAD names nothing.
  if (!resolved) return;
  if (*resolved) {
    evidence.head_oid = **resolved;
    return;
  }
  if (head.rfind("ref: ", 0) == 0) {
    const std::string target = trimmed(std::string_view(head).substr(5));
    // "refs/heads/" is 11 characters long. A symbolic HEAD pointing elsewhere cannot be excused as
    // an unborn branch.
    if (target.size() >= 11 && target.rfind("refs/heads/", 0) == 0 &&
        unborn_branch(git, working_dir, git_dir, target))
      return;
  }
  // unborn_branch returns false both for a branch that exists and for a question that got no
  // answer. Asking was_read after that call tells the two apart, so this check has to stay last.
  if (evidence.was_read(Probe::Head)) evidence.head_problem = "HEAD does not resolve to a commit";
}

void probe_refs(const fs::path& git_dir, RepositoryEvidence& evidence) {
  walk_files(git_dir / "refs", kRefFileLimit, [&](const WalkedFile& file) {
    RefEvidence ref;
    ref.name = git::lossy_utf8_string("refs/" + std::string(file.below));
    // The file is read relative to the folder the walk holds open. A failed read becomes empty
    // text, which ends up below as a malformed loose ref.
    const std::string text =
        trimmed(git::lossy_utf8_string(read_bytes_in(file.folder_fd, file.name).value_or("")));
    if (text.size() >= 4 && text.rfind("ref:", 0) == 0) {
      ref.kind = "symbolic";
      ref.value = text;
    } else {
      ref.kind = "loose";
      ref.value = first_chars(text, 64);
      // The first 40 characters must be hexadecimal: an empty file or 39 digits is malformed,
      // while 40 digits followed by other text is not.
      ref.malformed = text.size() < 40 || !::vnt::text::is_hex(std::string_view(text).substr(0, 40));
    }
    evidence.refs.push_back(std::move(ref));
    return true;
  });

  // Packed refs are appended without looking for the same name among the loose ones, so a ref
  // stored both ways has two records, told apart by `kind`.
  if (auto packed = read_text(git_dir / "packed-refs")) {
    for (const std::string& line : text_lines(*packed)) {
      if (line.empty() || line[0] == '#' || line[0] == '^') continue;
      const std::size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      RefEvidence ref;
      ref.value = trimmed(std::string_view(line).substr(0, space));
      ref.name = trimmed(std::string_view(line).substr(space + 1));
      ref.kind = "packed";
      evidence.refs.push_back(std::move(ref));
    }
  }
  // This counts records under refs/heads/, not distinct names: a branch that is both loose and
  // packed adds two.
  evidence.local_branch_ref_count = static_cast<std::uint32_t>(
      std::count_if(evidence.refs.begin(), evidence.refs.end(),
                    [](const RefEvidence& r) { return r.name.rfind("refs/heads/", 0) == 0; }));
}

// Returns the branches HEAD was moved away from, each with the commit HEAD held just before the
// move. A line starting with id A whose message is "checkout: moving from main to dev" gives
// refs/heads/main with A.
std::vector<CheckoutMove> read_checkout_history(const fs::path& git_dir) {
  std::vector<CheckoutMove> moves;
  auto text = read_text(git_dir / "logs" / "HEAD");
  if (!text) return moves;
  constexpr std::string_view kPrefix = "checkout: moving from ";
  for (const std::string& line : text_lines(*text)) {
    const std::size_t tab = line.find('\t');
    const std::size_t space = line.find(' ');
    // The ids and the identity stand before the tab and the message after it. A first space beyond
    // the tab would mean the line does not start with an id field.
    if (tab == std::string::npos || space == std::string::npos || space > tab) continue;
    const std::string_view message = std::string_view(line).substr(tab + 1);
    if (message.size() < 22 || message.substr(0, kPrefix.size()) != kPrefix) continue;
    const std::string_view rest = message.substr(kPrefix.size());
    // Ref names cannot contain spaces, so the first " to " is the separator.
    const std::size_t to = rest.find(" to ");
    if (to == std::string_view::npos) continue;
    CheckoutMove move{"refs/heads/" + std::string(rest.substr(0, to)), line.substr(0, space)};
    // Dropping the earlier move from the same branch before appending keeps one move per branch,
    // the latest, and orders the list by when each branch was last left, oldest first.
    std::erase_if(moves, [&](const CheckoutMove& m) { return m.branch_ref == move.branch_ref; });
    moves.push_back(std::move(move));
  }
  return moves;
}

void probe_object_store(EvidenceReads& git, const fs::path& git_dir, RepositoryEvidence& evidence) {
  const fs::path objects = git_dir / "objects";
  // The loose objects' folders are the entries of two characters; only their entries count.
  if (const Listing listing(::opendir(objects.c_str())); listing) {
    while (const dirent* entry = ::readdir(listing.get())) {
      // The break at the cap leaves just the inner loop; this test ends the outer one.
      if (evidence.loose_count_capped) break;
      // The length test already passes over ".", "info" and "pack"; ".." has two characters and
      // needs its own test.
      if (std::strlen(entry->d_name) != 2 || std::strcmp(entry->d_name, "..") == 0) continue;
      const int inner_fd = ::openat(::dirfd(listing.get()), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (inner_fd < 0) continue;
      // On success the listing owns the descriptor and closes it; on failure ownership stays here,
      // hence the explicit close below.
      const Listing inner(::fdopendir(inner_fd));
      if (!inner) {
        ::close(inner_fd);
        continue;
      }
      while (const dirent* object = ::readdir(inner.get())) {
        if (std::strcmp(object->d_name, ".") == 0 || std::strcmp(object->d_name, "..") == 0) continue;
        if (++evidence.loose_object_count >= kLooseObjectCap) {
          evidence.loose_count_capped = true;
          break;
        }
      }
    }
  }

  std::error_code ec;
  // A missing pack folder sets `ec`, so the loop does not run and the counts stay as they were.
  for (fs::directory_iterator it(objects / "pack", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < 5 || name.compare(name.size() - 5, 5, ".pack") != 0) continue;
    ++evidence.pack_count;
    // A separate error code lets one unreadable size pass without ending the loop. The pack is
    // still counted, but its size is left out, as file_size returns the largest possible value on
    // error.
    std::error_code size_ec;
    const auto size = fs::file_size(it->path(), size_ec);
    if (!size_ec) evidence.pack_bytes += size;
  }
  evidence.multi_pack_index = path_exists(objects / "pack" / "multi-pack-index");
  std::error_code dir_ec;
  evidence.commit_graph = path_exists(objects / "info" / "commit-graph") ||
                          fs::is_directory(objects / "info" / "commit-graphs", dir_ec);
  evidence.alternates = path_exists(objects / "info" / "alternates");
  const auto promisor =
      git.answer(Probe::Promisor, git::ops::config_get(git.git(), "remote.origin.promisor"));
  evidence.promisor_remote = promisor && *promisor == "true";
}

void probe_index(EvidenceReads& git, const fs::path& git_dir,
                 const std::optional<git::PorcelainStatusAnswer>& status, RepositoryEvidence& evidence) {
  IndexEvidence& index = evidence.index;
  if (auto bytes = read_bytes(git_dir / "index")) {
    index.present = true;
    // The id size sets where the fields after the id lie, so evidence.object_format has to be
    // filled in before this probe. Any format other than "sha256" is read with 20-byte ids.
    const git::IndexFileRead parsed = git::read_index_file(
        *bytes, {.id_size = object_id_size(evidence.object_format), .keep = kKeptIndexEntries, .check_checksum = true});
    index.version = parsed.version;
    index.entry_count = parsed.read;
    index.incomplete = parsed.incomplete;
    // Taken from the raw bytes, so it does not depend on how far the parser got.
    index.signature_ok = bytes->size() >= 4 && bytes->compare(0, 4, "DIRC") == 0;
    // Only a known object format tells how long the trailer is.
    if (evidence.object_format == "sha256" || evidence.object_format == "sha1") index.checksum_ok = parsed.checksum_ok;
    index.entries = index_entry_evidence(parsed.index);

    // Git's own count; the parsed file's when Git could not give one.
    const auto unmerged = git.answer(Probe::UnmergedCount, git::ops::unmerged_entry_count(git.git()));
    index.unmerged_count = unmerged.value_or(parsed.unmerged);
  }
  // Outside the block above, so a refused status is recorded even when there is no index file to
  // read.
  if (status && status->refusal) index.status_error = git::redact_command_text(*status->refusal);
}

void probe_operation_markers(const fs::path& git_dir, RepositoryEvidence& evidence) {
  for (const char* marker : {"MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD"})
    if (path_exists(git_dir / marker)) evidence.operation_markers.emplace_back(marker);
  // Either file is enough, and both together still give a single marker.
  if (path_exists(git_dir / "BISECT_LOG") || path_exists(git_dir / "BISECT_START"))
    evidence.operation_markers.emplace_back("BISECT");
  for (const char* dir : {"rebase-merge", "rebase-apply"}) {
    if (!path_exists(git_dir / dir)) continue;
    evidence.rebase_dir = dir;
    evidence.rebase_progress = RebaseProgress{read_u32_file(git_dir, dir, "msgnum"),
                                              read_u32_file(git_dir, dir, "end")};
  }
}

// Reads a small decimal file, with 0 standing for missing, malformed or too large. "+12" gives 12,
// "12a" gives 0 and "4294967296", one past the 32-bit maximum, gives 0. A caller cannot tell these
// failures from a real zero.
std::uint32_t read_u32_file(const fs::path& folder, std::string_view first, std::string_view second) {
  auto bytes = read_bytes(folder / first / second);
  if (!bytes) return 0;
  std::string text = trimmed(*bytes);
  if (!text.empty() && text[0] == '+') text.erase(0, 1);
  // At most ten digits reach stoull, so it cannot throw, and the 64-bit value can then be compared
  // with the 32-bit limit.
  if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
      }))
    return 0;
  const std::uint64_t value = std::stoull(text);
  return value > UINT32_MAX ? 0 : static_cast<std::uint32_t>(value);
}

void walk_files(const fs::path& root, std::size_t limit, const std::function<bool(const WalkedFile&)>& visit) {
  // The limit is checked after a visit, so without this line a limit of 0 would still visit one
  // file.
  if (limit == 0) return;
  struct Folder {
    std::string full;
    std::string below;  // "" for the root, else its path below the root and a "/"
  };
  // Folders wait on a stack as paths, not open descriptors, so one listing is open at a time
  // however deep the tree is.
  std::vector<Folder> folders{{root.native(), {}}};
  std::size_t found = 0;
  std::string full, below;
  while (!folders.empty()) {
    const Folder folder = std::move(folders.back());
    folders.pop_back();
    const Listing listing(::opendir(folder.full.c_str()));
    if (!listing) continue;
    const int folder_fd = ::dirfd(listing.get());
    const bool slash = !folder.full.empty() && folder.full.back() == '/';
    while (const dirent* entry = ::readdir(listing.get())) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      full.assign(folder.full);
      if (!slash) full += '/';
      full += name;
      unsigned char type = entry->d_type;
      // Some file systems do not report the type in the listing, so it is looked up without
      // following links. What is neither folder nor link is then handled as a file.
      if (type == DT_UNKNOWN) {
        struct stat own {};
        if (::fstatat(folder_fd, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(own.st_mode) ? DT_DIR : S_ISLNK(own.st_mode) ? DT_LNK : DT_REG;
      }
      if (type == DT_DIR) {
        folders.push_back({full, folder.below + std::string(name) + "/"});
        continue;
      }
      if (type == DT_LNK) {
        // A link to a folder would lead the walk out of the tree.
        struct stat target {};
        // A link whose target cannot be examined, such as a dangling one, is still visited.
        if (::fstatat(folder_fd, entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode)) continue;
      }
      below.assign(folder.below);
      below += name;
      // A visitor returning false ends the whole walk, not just this folder. The descriptor closes
      // with its listing and both path buffers are reused for the next entry, so a visitor must
      // copy what it keeps.
      if (!visit(WalkedFile{folder_fd, entry->d_name, full, below}) || ++found >= limit) return;
    }
  }
}

// Paths come in directory order, which is unspecified, so a caller needing a stable order must
// sort them; with more files than `limit`, which ones are returned is equally unspecified.
std::vector<fs::path> list_files(const fs::path& root, std::size_t limit) {
  std::vector<fs::path> files;
  walk_files(root, limit, [&](const WalkedFile& file) {
    files.emplace_back(file.full);
    return true;
  });
  return files;
}

}  // namespace vnt::repair_engine::evidence
