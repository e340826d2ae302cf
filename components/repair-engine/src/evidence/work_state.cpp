// Probes of the working tree's state, the stash, detached history and object reachability.
#include <algorithm>
#include <utility>
#include <vector>

#include "collector.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/tasks/side_by_side.h"

namespace vnt::repair_engine::evidence {
namespace {

constexpr std::size_t kLookedUpRefs = 200;
constexpr std::uint32_t kDetachedCommits = 5;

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

void probe_work_state(EvidenceReads& git, const std::optional<git::PorcelainStatusAnswer>& status,
                      RepositoryEvidence& evidence) {
  if (!status) {
    evidence.status_problem = "status timed out";
    return;
  }
  if (status->refusal) {
    evidence.status_problem = git::redact_command_text(*status->refusal);
    return;
  }
  read_porcelain_status(status->records, evidence);

  // A listing Git cut short says nothing about how many stashes there are.
  const auto stashes = git.answer(Probe::Stash, git::ops::list_stash_ids(git.git()));
  if (stashes && stashes->cut_short) git.unread(Probe::Stash);
  if (stashes && !stashes->cut_short) evidence.stash_count = static_cast<std::uint32_t>(stashes->ids.size());

  if (!evidence.head_detached || !evidence.head_oid) return;
  const auto log = git.answer(Probe::DetachedCommits,
                              git::ops::newest_commits_excluding(
                                  git.git(), *evidence.head_oid, {"--branches", "--tags", "--remotes"},
                                  kDetachedCommits));
  if (!log) return;
  for (const git::CommitLine& line : *log) evidence.detached_commits.push_back({line.oid, line.subject});
}

void probe_ref_objects(EvidenceReads& git, bool deep, RepositoryEvidence& evidence) {
  // The lookups depend on nothing but their ref: they start side by side on the parts pool,
  // and their answers are taken in the refs' order, so the record does not depend on which
  // child ends first.
  using Lookup = tasks::Part<Result<std::optional<std::string>>>;
  std::vector<std::pair<std::size_t, Lookup>> lookups;
  const std::size_t looked_up = std::min(evidence.refs.size(), kLookedUpRefs);
  lookups.reserve(looked_up);
  for (std::size_t i = 0; i < looked_up; ++i) {
    RefEvidence& ref = evidence.refs[i];
    if (ref.kind == "symbolic" || ref.malformed) continue;
    // A value that begins with "-" names no object (and would be read as an option).
    if (ref.value.empty() || ref.value.front() == '-') {
      ref.object_present = false;
      continue;
    }
    lookups.emplace_back(i, tasks::side_by_side([&ctx = git.git(), value = ref.value] {
                           return git::ops::object_type(ctx, value);
                         }));
  }
  for (auto& [i, lookup] : lookups) {
    RefEvidence& ref = evidence.refs[i];
    const auto type = git.answer(Probe::ObjectLookup, lookup.get());
    // A lookup that failed says nothing about the object.
    if (!type) continue;
    ref.object_present = type->has_value();
    if (*type) ref.object_type = **type;
  }

  if (deep) {
    if (const auto problems = git.answer(Probe::Fsck, git::ops::connectivity_problems(git.fsck_git()));
        problems && *problems)
      evidence.notes.push_back("fsck connectivity: " + git::redact_command_text(**problems));
  }

  if (const auto count = git.answer(Probe::CommitCount, git::ops::count_reachable_commits(git.git())))
    evidence.commit_count = *count;
}

}  // namespace vnt::repair_engine::evidence
