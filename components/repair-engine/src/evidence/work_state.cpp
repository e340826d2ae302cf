// Probes of the working tree's state, the stash, detached history and object reachability.
#include <algorithm>
#include <charconv>

#include "collector.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::repair_engine::evidence {
namespace {

constexpr std::size_t kLookedUpRefs = 200;

// The path after `fields` space-separated fields.
std::string path_after(const std::string& record, int fields) {
  std::size_t at = 0;
  for (int i = 0; i < fields && at != std::string::npos; ++i) {
    at = record.find(' ', at);
    if (at != std::string::npos) ++at;
  }
  return at == std::string::npos ? std::string() : record.substr(at);
}

}  // namespace

void read_porcelain_status(std::string_view bytes, RepositoryEvidence& evidence) {
  bool skip_source = false;
  while (!bytes.empty()) {
    const std::size_t nul = bytes.find('\0');
    const std::string_view raw = bytes.substr(0, nul);
    bytes = nul == std::string_view::npos ? std::string_view() : bytes.substr(nul + 1);
    // The source path of a rename or copy is its own NUL-separated record.
    if (skip_source) {
      skip_source = false;
      continue;
    }
    if (raw.size() < 3) continue;
    const std::string record = git::lossy_utf8_string(raw);
    switch (record[0]) {
      case '1':
      case '2': {
        const bool renamed = record[0] == '2';
        const std::string path = path_after(record, renamed ? 9 : 8);
        const char x = record[2];
        const char y = record.size() > 3 ? record[3] : '.';
        if (x != '.') evidence.staged_paths.push_back(path);
        if (y != '.') evidence.unstaged_paths.push_back(path);
        skip_source = renamed;
        break;
      }
      case 'u':
        evidence.conflicted_paths.push_back(path_after(record, 10));
        break;
      case '?':
        ++evidence.untracked_count;
        break;
      default:
        break;
    }
  }
}

void probe_work_state(EvidenceGit& git, const std::optional<git::GitOutput>& status,
                      RepositoryEvidence& evidence) {
  if (!status) {
    evidence.status_problem = "status timed out";
    return;
  }
  if (status->exit_code != 0) {
    evidence.status_problem = git::redact_command_text(status->stderr_text);
    return;
  }
  read_porcelain_status(status->stdout_bytes, evidence);

  if (auto stash = git.answer(Probe::Stash, {"stash", "list"})) {
    const std::string text = git::lossy_utf8_string(stash->stdout_bytes);
    const auto lines = text_lines(text);
    evidence.stash_count = static_cast<std::uint32_t>(
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return !l.empty(); }));
  }

  if (!evidence.head_detached || !evidence.head_oid) return;
  auto log = git.answer(Probe::DetachedCommits, {"log", "--format=%H%x1f%s", "-n", "5", *evidence.head_oid,
                                                 "--not", "--branches", "--tags", "--remotes"});
  if (!log) return;
  for (const std::string& line : text_lines(output_text(*log))) {
    const std::size_t sep = line.find('\x1f');
    if (sep == std::string::npos) continue;
    evidence.detached_commits.push_back({line.substr(0, sep), line.substr(sep + 1)});
    if (evidence.detached_commits.size() == 5) break;
  }
}

void probe_ref_objects(EvidenceGit& git, bool deep, RepositoryEvidence& evidence) {
  const std::size_t looked_up = std::min(evidence.refs.size(), kLookedUpRefs);
  for (std::size_t i = 0; i < looked_up; ++i) {
    RefEvidence& ref = evidence.refs[i];
    if (ref.kind == "symbolic" || ref.malformed) continue;
    auto type = git.run(Probe::ObjectLookup, {"cat-file", "-t", ref.value});
    // A lookup that could not run says nothing about the object.
    if (!type) continue;
    ref.object_present = type->exit_code == 0;
    if (*ref.object_present) ref.object_type = output_text(*type);
  }

  if (deep) {
    auto fsck = git.run(Probe::Fsck, {"fsck", "--connectivity-only"}, EvidenceGit::kFsckLimit);
    if (fsck && fsck->exit_code != 0)
      evidence.notes.push_back("fsck connectivity: " + git::redact_command_text(fsck->stderr_text));
  }

  if (auto count = git.answer(Probe::CommitCount, {"rev-list", "--count", "--all"})) {
    std::string text = output_text(*count);
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size() && !text.empty())
      evidence.commit_count = value;
    else
      git.unread(Probe::CommitCount);
  }
}

}  // namespace vnt::repair_engine::evidence
