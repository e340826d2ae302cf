// Probes of linked worktrees, remotes and upstreams, configuration that runs programs,
// submodules, Git LFS, lock files and running Git processes.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <system_error>

#include "collector.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::repair_engine::evidence {
namespace fs = std::filesystem;

namespace {

// The two walk limits count files visited, whether or not they match, so a pointer or lock that
// comes later in the walk is not reported. `kKeptLockFiles` counts matches instead and can end the
// lock walk sooner.
constexpr std::size_t kLfsWalkLimit = 200;
constexpr std::size_t kLockWalkLimit = 4000;
constexpr std::size_t kKeptLockFiles = 50;
constexpr std::size_t kConfigValueChars = 120;
constexpr std::string_view kLfsVersionLine = "version https://git-lfs.github.com/spec/v1";

// The error code overload keeps an unreadable or missing path from throwing; such a path simply
// counts as no folder.
bool folder_exists(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}


// Resolves links on both sides, so two spellings of one folder compare equal. A path that cannot
// be resolved, for instance because it no longer exists, is compared by its text after
// normalising.
bool same_path(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  fs::path ca = fs::canonical(a, ec);
  if (ec) ca = a;
  ec.clear();
  fs::path cb = fs::canonical(b, ec);
  if (ec) cb = b;
  return ca.lexically_normal() == cb.lexically_normal();
}

// Unicode white space or a character below U+0020 anywhere in the (lossy UTF-8) text.
bool has_space_or_control(std::string_view utf8) {
  // Decodes one character per round, because Unicode white space can take several bytes and a
  // bytewise test would miss it.
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For E2 80 83 the lead gives 2, and the two continuation bytes bring it to U+2003,
    // an em space.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    // The bound on `i + k` stops a sequence cut off at the end of the text from being read past
    // it.
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    if (c < 0x20 || text::is_unicode_whitespace(c)) return true;
    i += length;
  }
  return false;
}

}  // namespace

// Judges the form alone and contacts nothing. The order matters: once "://" is found the scheme
// decides the answer, and the looser path and host rules below are not tried.
bool remote_url_is_valid(std::string_view url) {
  if (url.empty() || has_space_or_control(url)) return false;
  if (const std::size_t scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
    const std::string_view scheme = url.substr(0, scheme_end);
    return !scheme.empty() && std::all_of(scheme.begin(), scheme.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
  }
  // Absolute and explicitly relative paths are valid remotes for Git, and relative ones are common
  // in .gitmodules.
  if (url[0] == '/' || url.rfind("./", 0) == 0 || url.rfind("../", 0) == 0) return true;
  // Accepts a drive letter such as "C:/repo". It needs three characters, so "C:" alone falls
  // through to the last rules and is refused.
  if (url.size() >= 3 && url[1] == ':' && std::isalpha(static_cast<unsigned char>(url[0]))) return true;
  // The short SSH form: something before the "@" and a ":" after it. "git@host:team/repo" passes,
  // "@host:repo" and "git@host" do not.
  if (const std::size_t at = url.find('@'); at != std::string_view::npos)
    return at > 0 && url.substr(at + 1).find(':') != std::string_view::npos;
  return url.find('/') != std::string_view::npos;
}

// Joins two views of the worktrees: Git's listing first, then the registration folders on disk,
// which can reveal broken links the listing does not show.
void probe_worktrees(EvidenceReads& git, const fs::path& common_dir, RepositoryEvidence& evidence) {
  // A listing Git could not give is no answer that there are none: the probe is unread,
  // and the registrations on disk are still looked at.
  auto listed = git::ops::list_worktrees(git.git());
  if (!listed) {
    git.unread(Probe::WorktreeList);
  } else {
    for (const git::WorktreeInfo& info : *listed) {
      WorktreeEvidence entry;
      entry.path = git::redact_command_text(info.path);
      entry.is_main = info.is_main;
      entry.head = info.head_oid;
      entry.locked = info.locked;
      entry.prunable = info.prunable_reason.has_value();
      // The existence check takes the raw path, since a redacted one might name a folder that does
      // not exist.
      entry.exists = folder_exists(info.path);
      evidence.worktrees.push_back(std::move(entry));
    }
  }
  // Has to follow the listing, because the scan marks entries already listed before it adds new
  // ones.
  scan_worktree_admin(common_dir, evidence);
}

// Checks the link in both directions: a registration's "gitdir" file names the worktree, and the
// worktree's ".git" file must point back at that registration. A missing "worktrees" folder sets
// `ec`, so the loop does not start.
void scan_worktree_admin(const fs::path& git_dir, RepositoryEvidence& evidence) {
  std::error_code ec;
  for (fs::directory_iterator it(git_dir / "worktrees", ec), end; !ec && it != end; it.increment(ec)) {
    if (!folder_exists(it->path())) continue;
    const fs::path registration = it->path();
    auto gitdir = read_bytes(registration / "gitdir");
    if (!gitdir) continue;
    std::string worktree = trimmed(git::lossy_utf8_string(*gitdir));
    // The file names the ".git" entry inside the worktree, so "/work/a/.git" becomes "/work/a".
    while (worktree.size() >= 5 && worktree.compare(worktree.size() - 5, 5, "/.git") == 0)
      worktree.erase(worktree.size() - 5);
    // A worktree folder that is gone has no back link to examine, so it is passed over here.
    if (worktree.empty() || !folder_exists(worktree)) continue;

    const fs::path dot_git = fs::path(worktree) / ".git";
    const auto link = read_bytes(dot_git);
    // Broken until proven otherwise: an unreadable ".git", one that is a folder, or one without a
    // "gitdir:" line leaves this true.
    bool broken = true;
    if (link) {
      const std::string text = trimmed(git::lossy_utf8_string(*link));
      if (text.rfind("gitdir:", 0) == 0) {
        const fs::path target(trimmed(std::string_view(text).substr(7)));
        // A relative target is taken from the worktree folder, where the link file lies, and not
        // from the process's current folder.
        broken = !same_path(target.is_absolute() ? target : fs::path(worktree) / target, registration);
      }
    }
    std::error_code exists_ec;
    if (!broken && fs::exists(dot_git, exists_ec)) continue;

    auto listed = std::find_if(evidence.worktrees.begin(), evidence.worktrees.end(),
                               [&](const WorktreeEvidence& w) { return w.path == worktree; });
    // A worktree Git already listed is marked in place, which keeps what the listing said about
    // its head and lock.
    if (listed != evidence.worktrees.end() && !listed->admin_link_broken) {
      listed->admin_link_broken = true;
      continue;
    }
    WorktreeEvidence added;
    added.path = git::redact_command_text(worktree);
    added.exists = true;
    added.prunable = true;
    added.admin_link_broken = true;
    evidence.worktrees.push_back(std::move(added));
  }
}

void probe_remotes_and_upstreams(EvidenceReads& git, RepositoryEvidence& evidence) {
  if (const auto remotes = git.answer(Probe::Remotes, git::ops::list_remote_urls(git.git()))) {
    for (const git::RemoteUrlLine& line : *remotes) {
      RemoteEvidence remote{line.name, git::redact_command_text(line.url)};
      // Compares name and redacted URL together, so a remote whose fetch and push lines carry the
      // same URL appears once, while one with a separate push URL keeps both.
      if (std::find(evidence.remotes.begin(), evidence.remotes.end(), remote) == evidence.remotes.end())
        evidence.remotes.push_back(std::move(remote));
    }
  }

  // Upstreams are built in three steps: the branch settings are gathered, Git's own derived names
  // are fetched, and each resulting ref is checked. A failure in either of the first two ends the
  // probe with no upstreams recorded.
  const auto settings = git.answer(
      Probe::Upstreams, git::ops::config_get_regexp(git.git(), "^branch\\..*\\.(remote|merge)$"));
  if (!settings) return;
  struct Tracking {
    std::optional<std::string> remote;
    std::optional<std::string> merge;
  };
  std::map<std::string, Tracking> branches;
  for (const git::ConfigEntry& entry : *settings) {
    if (!entry.value) continue;
    const std::string& key = entry.key;
    const std::string value = trimmed(*entry.value);
    if (key.size() < 7 || key.rfind("branch.", 0) != 0) continue;
    const std::string_view tail = std::string_view(key).substr(7);
    // The suffix is cut from the end because branch names may contain dots: "branch.v1.2.remote"
    // gives branch "v1.2". If a key is repeated, its last value stays.
    if (tail.size() >= 7 && tail.substr(tail.size() - 7) == ".remote") {
      branches[std::string(tail.substr(0, tail.size() - 7))].remote = value;
    } else if (tail.size() >= 6 && tail.substr(tail.size() - 6) == ".merge") {
      branches[std::string(tail.substr(0, tail.size() - 6))].merge = value;
    }
  }

  // What Git itself derives (a local "." remote, a fetch refspec of its own) wins over the
  // plain template, which remains for a branch Git derives nothing for, such as one whose
  // remote was deleted. Without Git's listing the template could name a ref that is not the
  // upstream, and a repair would unset an upstream that works.
  auto listed = git.answer(Probe::Upstreams, git::ops::list_branch_upstreams(git.git()));
  if (!listed) return;
  std::map<std::string, std::string> derived;
  for (git::BranchUpstream& upstream : *listed)
    derived.emplace(std::move(upstream.branch_ref), std::move(upstream.upstream_ref));

  for (const auto& [branch, tracking] : branches) {
    // Half a setting names no upstream, so both the remote and the merge ref are required.
    if (!tracking.remote || !tracking.merge) continue;
    const std::string branch_ref = "refs/heads/" + branch;
    std::string upstream;
    if (auto found = derived.find(branch_ref); found != derived.end()) {
      upstream = found->second;
    } else {
      // The template turns remote "origin" and merge "refs/heads/main" into
      // "refs/remotes/origin/main".
      std::string short_name = *tracking.merge;
      if (short_name.rfind("refs/heads/", 0) == 0) short_name.erase(0, 11);
      upstream = "refs/remotes/" + *tracking.remote + "/" + short_name;
    }
    // An upstream whose check failed is no evidence that it is gone: a repair would unset it.
    const auto verified = git.answer(Probe::Upstreams, git::ops::resolve_revision(git.git(), upstream));
    if (!verified) continue;
    // A check that succeeded but found no object is recorded as false, which is what marks an
    // upstream as gone.
    evidence.upstreams.push_back({branch_ref, git::redact_command_text(upstream), verified->has_value()});
  }
}

// Reads the repository's own file directly, without asking Git. An unreadable file adds no entries
// and marks no probe.
void probe_config_file(const fs::path& git_dir, RepositoryEvidence& evidence) {
  if (auto bytes = read_bytes(git_dir / "config")) read_config_commands(git::lossy_utf8_string(*bytes), evidence);
}

// A value as Git reads it: double quotes removed, backslash escapes resolved, and a "#" or
// ";" outside quotes starting a comment; blanks at the end outside quotes dropped.
static std::string config_value(std::string_view raw) {
  // `out` may hold trailing blanks while the loop runs, since a blank can still turn out to be
  // inside the value; `kept` marks where the value ends so far. For `"run me" ; note`, the blank
  // after the quote is appended, the ";" ends the loop, and the resize leaves `run me`.
  std::string out;
  bool quoted = false;
  std::size_t kept = 0;  // length up to the last character that is not a trailing blank
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '"') {
      quoted = !quoted;
      kept = out.size();
      continue;
    }
    if (!quoted && (c == '#' || c == ';')) break;
    if (c == '\\' && i + 1 < raw.size()) {
      const char next = raw[++i];
      out += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'b' ? '\b' : next;
      kept = out.size();
      continue;
    }
    // Leading blanks are skipped only outside quotes, so `"  x"` keeps its two.
    if (!quoted && (c == ' ' || c == '\t') && out.empty()) continue;
    out += c;
    if (quoted || (c != ' ' && c != '\t' && c != '\r')) kept = out.size();
  }
  out.resize(kept);
  return out;
}

// Rebuilds full keys from section headers and the lines under them, and keeps those that start a
// program. State is just the current section, so the lines must be read in file order.
void read_config_commands(const std::string& text, RepositoryEvidence& evidence) {
  std::string section;
  for (const std::string& raw : text_lines(text)) {
    const std::string line = trimmed(raw);
    if (!line.empty() && line[0] == '[') {
      std::string header = line;
      while (!header.empty() && header.front() == '[') header.erase(0, 1);
      while (!header.empty() && header.back() == ']') header.pop_back();
      const std::size_t space = header.find(' ');
      // Section and variable names are lowercased because Git ignores their case, but a subsection
      // keeps its case: `[Filter "LFS"]` followed by `Smudge = x` gives "filter.LFS.smudge".
      section = text::ascii_lowercase(header.substr(0, space));
      if (space != std::string::npos) {
        std::string sub = header.substr(space + 1);
        while (!sub.empty() && sub.front() == '"') sub.erase(0, 1);
        while (!sub.empty() && sub.back() == '"') sub.pop_back();
        if (!sub.empty()) section += "." + sub;
      }
      continue;
    }
    const std::size_t eq = line.find('=');
    // A line without "=" carries no value that could name a program.
    if (eq == std::string::npos) continue;
    const std::string variable = text::ascii_lowercase(trimmed(std::string_view(line).substr(0, eq)));
    const std::string value = config_value(std::string_view(line).substr(eq + 1));
    const std::string key = section.empty() ? variable : section + "." + variable;
    // The adapter's own list of what keeps programs out of its runs says which entries start
    // one, so that the doctor lists every key a plain Git would run.
    if (git::config_entry_starts_program(key, value))
      evidence.config_commands.push_back({key, git::redact_config_value(key, first_chars(value, kConfigValueChars))});
  }
}

// A section can be judged only once it has ended, so `close` runs at each header and once more
// after the last line; without that final call the last section would go unchecked.
void read_gitmodules(const std::string& text, RepositoryEvidence& evidence) {
  bool in_submodule = false, path_seen = false, url_seen = false;
  int sections = 0;
  auto close = [&] {
    if (in_submodule && !(path_seen && url_seen))
      evidence.submodule_issues.emplace_back("submodule section missing path or url");
  };
  auto value_after = [](const std::string& line, std::size_t prefix) {
    std::string_view rest = std::string_view(line).substr(prefix);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '='))
      rest.remove_prefix(1);
    return trimmed(rest);
  };
  for (const std::string& raw : text_lines(text)) {
    const std::string line = trimmed(raw);
    if (line.empty()) continue;
    if (line[0] == '[') {
      close();
      // Another kind of section switches this off, so its lines are ignored and its missing path
      // or url is no issue.
      in_submodule = line.size() >= 10 && line.rfind("[submodule", 0) == 0;
      if (in_submodule) ++sections;
      path_seen = url_seen = false;
      continue;
    }
    if (!in_submodule) continue;
    if (line.rfind("path", 0) == 0) {
      path_seen = !value_after(line, 4).empty();
    } else if (line.rfind("url", 0) == 0) {
      const std::string url = value_after(line, 3);
      url_seen = !url.empty();
      if (url.empty()) continue;
      const std::size_t scheme_end = url.find("://");
      // Without "://" the search gives npos and the whole URL stands in for the scheme, so the
      // message then shows the full lowercased text.
      const std::string scheme = text::ascii_lowercase(url.substr(0, scheme_end));
      // ext, data and javascript are well-formed schemes that pass the syntax test, so they have
      // to be named here to be reported.
      if (!remote_url_is_valid(url) || scheme == "ext" || scheme == "data" || scheme == "javascript")
        evidence.submodule_issues.push_back("suspicious submodule url scheme (" + scheme + ")");
    }
  }
  close();
  // Text that is only white space is accepted; other text without a submodule section is an issue.
  if (sections == 0 && !trimmed(text).empty())
    evidence.submodule_issues.emplace_back("no [submodule] section parses");
}


void probe_submodules_and_lfs(EvidenceReads& git, const fs::path& working_dir, const fs::path& common_dir,
                              RepositoryEvidence& evidence) {
  std::error_code ec;
  evidence.gitmodules_present = fs::exists(working_dir / ".gitmodules", ec);
  // `git lfs env` would create the lfs folders of the Git directory; `git lfs version`
  // answers the same question (is a working git-lfs there) without writing.
  if (const auto version = git.answer(Probe::Lfs, git::ops::lfs_version(git.git())))
    evidence.lfs_available = *version && (*version)->find("git-lfs") != std::string::npos;
  if (evidence.gitmodules_present)
    read_gitmodules(git::lossy_utf8_string(read_bytes(working_dir / ".gitmodules").value_or("")), evidence);
  // The .gitmodules check comes before this return, so it also runs on machines without git-lfs.
  if (!evidence.lfs_available) return;

  // Objects live in the common Git directory, which a linked worktree shares.
  const fs::path objects = common_dir / "lfs" / "objects";
  walk_files(working_dir, kLfsWalkLimit, [&](const WalkedFile& file) {
    struct stat info {};
    // Pointers are tiny text files, so the size test spares opening larger ones. Flag 0 follows
    // symbolic links.
    if (::fstatat(file.folder_fd, file.name, &info, 0) != 0 || !S_ISREG(info.st_mode) || info.st_size < 1 ||
        info.st_size > 400)
      return true;
    auto bytes = read_bytes_in(file.folder_fd, file.name);
    // 42 is the length of `kLfsVersionLine`; a shorter file cannot begin with it. Files failing
    // here are ordinary content, not malformed pointers, so they raise no issue.
    if (!bytes || bytes->size() < 42 || !text::is_valid_utf8(*bytes) || bytes->rfind(kLfsVersionLine, 0) != 0)
      return true;
    std::string path = git::lossy_utf8_string(file.below);
    std::replace(path.begin(), path.end(), '\\', '/');
    const auto lines = text_lines(*bytes);
    auto oid_line = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.size() >= 11 && l.rfind("oid sha256:", 0) == 0;
    });
    if (oid_line == lines.end()) {
      evidence.lfs_issues.push_back({path, "malformed-pointer"});
      return true;
    }
    std::string_view oid = *oid_line;
    while (oid.substr(0, 11) == "oid sha256:") oid.remove_prefix(11);
    const std::string id = trimmed(oid);
    // From here on the file has declared itself a pointer, so a bad id counts as malformed. A
    // SHA-256 id is 64 hexadecimal digits, and the check also guarantees that the two `substr`
    // calls below stay in range.
    if (id.size() != 64 || !text::is_hex(id)) {
      evidence.lfs_issues.push_back({path, "malformed-pointer"});
      return true;
    }
    std::error_code exists_ec;
    // Objects are stored under the first two pairs of digits, so an id starting "abcd" is looked
    // for in ab/cd/ under its full id.
    if (!fs::exists(objects / id.substr(0, 2) / id.substr(2, 2) / id, exists_ec))
      evidence.lfs_issues.push_back({path, "missing-object"});
    return true;
  });
}

namespace {

// AT_SYMLINK_NOFOLLOW reads the entry itself, so a link named like a lock reports its own time.
std::optional<std::int64_t> modified_ns(int folder_fd, const char* name) {
  struct stat info {};
  if (::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

}  // namespace

// AT_FDCWD makes a relative path start at the current folder and is ignored for an absolute one.
std::optional<std::int64_t> lock_modified_ns(const fs::path& file) { return modified_ns(AT_FDCWD, file.c_str()); }

void probe_lock_files(const fs::path& git_dir, RepositoryEvidence& evidence) {
  // One reading of the clock, in nanoseconds: ages are rounded once, at the end.
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  walk_files(git_dir, kLockWalkLimit, [&](const WalkedFile& file) {
    const std::string_view name = file.name;
    const std::size_t dot = name.rfind('.');
    // A file called just ".lock" has its dot at 0 and is left out, as it guards no named file;
    // "index.lock" qualifies.
    if (dot == std::string_view::npos || dot == 0 || name.substr(dot + 1) != "lock") return true;
    LockFileEvidence lock;
    if (const auto modified = modified_ns(file.folder_fd, file.name)) {
      lock.modified_ns = *modified;
      // A time in the future leaves the age at its default, because the negative difference would
      // become a huge unsigned number. An age of 2.9 seconds is stored as 2.
      if (*modified <= now) lock.age_seconds = static_cast<std::uint64_t>((now - *modified) / 1'000'000'000);
    }
    lock.path = git::lossy_utf8_string(file.below);
    evidence.lock_files.push_back(std::move(lock));
    // Tested after the push, so the walk ends once the fiftieth lock has been stored.
    return evidence.lock_files.size() < kKeptLockFiles;
  });
}

}  // namespace vnt::repair_engine::evidence
