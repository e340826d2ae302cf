// Captured refs put back by compare-and-swap, symbolic refs by "symbolic-ref", and the stash's
// reflog, which holds every stash entry below the top.
#include <set>
#include <string>
#include <utility>

#include "exec/restoration.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/files/files.h"
#include "vantorel/git-native-adapter/write.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::exec::restoration {
namespace {

// Puts refs and the stash reflog back to their captured state, and removes refs an operation had
// created. The ref functions validate names first, read the present value, and skip the write when
// nothing has to change. For refs holding object ids, the value just read goes to Git as the
// expected old one, so a concurrent change is refused rather than overwritten. Restoring a ref
// also hands back the value found before the write, which tells the caller what was replaced.
constexpr std::string_view kSymbolicPrefix = "ref: ";

// The prefix test comes first and already turns away "HEAD" and anything that starts with a dash,
// which Git could read as an option.
Result<void> check_ref_name(std::string_view name, std::string_view label) {
  if (!name.starts_with("refs/"))
    return invalid_request_error("captured " + std::string(label) + " \"" + std::string(name) +
                                 "\" does not start with refs/");
  return gitops::validate_git_argument(name, label);
}

Result<RefPutBack> restore_symbolic(const git::GitContext& ctx, std::string_view name,
                                    std::string_view target, std::string_view reason) {
  // Only the target is checked here, because restore_captured_ref has checked the name before it
  // branches to this function.
  VNT_TRY_VOID(check_ref_name(target, "symbolic ref target"));
  // Missing or not symbolic is no failure; anything else Git says is.
  VNT_TRY(std::optional<std::string> now, git::ops::read_symbolic_ref(ctx, name));
  if (now && *now == target) return RefPutBack{RefRestore::AlreadyThere, std::move(now)};
  VNT_TRY_VOID(git::ops::run_write(
      ctx, {"symbolic-ref", "-m", std::string(reason), std::string(name), std::string(target)},
      git::checked_write()));
  return RefPutBack{RefRestore::Restored, std::move(now)};
}

}  // namespace

// Keeps the order and the first value of each name: (A,1), (B,2), (A,3) becomes (A,1), (B,2).
std::vector<checkpoint::CapturedRef> first_occurrences(std::vector<checkpoint::CapturedRef> refs) {
  std::set<std::string> seen;
  std::vector<checkpoint::CapturedRef> out;
  for (auto& entry : refs) {
    if (seen.insert(entry.first).second) out.push_back(std::move(entry));
  }
  return out;
}

// "ref: refs/heads/main" gives "refs/heads/main", and a plain object id gives none. The result is
// a view into `value` and must not outlive it.
std::optional<std::string_view> symbolic_target(std::string_view value) {
  if (!value.starts_with(kSymbolicPrefix)) return std::nullopt;
  return value.substr(kSymbolicPrefix.size());
}

Result<RefPutBack> restore_captured_ref(const git::GitContext& ctx, std::string_view name,
                                        std::string_view value, std::string_view reason) {
  VNT_TRY_VOID(check_ref_name(name, "reference"));
  // Symbolic values must branch off before the object-id test, which would refuse their "ref: "
  // text.
  if (auto target = symbolic_target(value)) return restore_symbolic(ctx, name, *target, reason);
  if (!git::is_full_object_id(value))
    return invalid_request_error("captured value of \"" + std::string(name) +
                                 "\" is not an object id");
  // A failed read returns its error here, so an empty `current` means that the revision did not
  // resolve.
  VNT_TRY(std::optional<std::string> current, gitops::rev_parse_verify(ctx, name));
  if (current && *current == value) return RefPutBack{RefRestore::AlreadyThere, std::move(current)};
  // The old value always goes along: an empty one makes Git refuse if the ref appeared since.
  std::vector<std::string> args = {"update-ref", "-m", std::string(reason), std::string(name),
                                   std::string(value), current.value_or(std::string())};
  VNT_TRY_VOID(git::ops::run_write(ctx, args, git::checked_write()));
  return RefPutBack{RefRestore::Restored, std::move(current)};
}

// Deletes the ref only while it still holds the value recorded at its creation. True means it was
// deleted by this call.
Result<bool> remove_created_ref(const git::GitContext& ctx, std::string_view name,
                                std::string_view created_at, std::string_view reason) {
  VNT_TRY_VOID(check_ref_name(name, "reference"));
  if (!git::is_full_object_id(created_at))
    return invalid_request_error("recorded value of \"" + std::string(name) +
                                 "\" is not an object id");
  VNT_TRY(const std::optional<std::string> current, gitops::rev_parse_verify(ctx, name));
  // A ref that is gone or has moved since is left alone and is not an error: work added on top of
  // it stays reachable.
  if (!current || *current != created_at) return false;
  // Passing the recorded value again covers the time between the read and the deletion: Git
  // refuses if the ref has moved by then.
  VNT_TRY_VOID(git::ops::run_write(
      ctx, {"update-ref", "-m", std::string(reason), "-d", std::string(name), std::string(created_at)},
      git::checked_write()));
  return true;
}

}  // namespace vnt::orchestrator::exec::restoration

namespace vnt::orchestrator::exec::restoration {

// True only when the log was written; false means either that the capsule holds no stash reflog or
// that the present one already has the same bytes.
Result<bool> restore_stash_reflog(const checkpoint::CheckpointStore& store,
                                  const git::GitContext& ctx, std::string_view repository_id,
                                  std::string_view capsule_id) {
  VNT_TRY(auto captured, store.read_capsule_file(repository_id, capsule_id, "reflogs/refs/stash"));
  if (!captured) return false;
  VNT_TRY(git::RepositoryLayout layout, git::probe_repository_layout(ctx));
  // All worktrees of a repository share one stash, so its log lies in the common folder and not in
  // a linked worktree's own.
  const std::filesystem::path log = layout.common_dir / "logs" / "refs" / "stash";
  auto now = read_file(log);
  // A log that is absent or unreadable does not end the work here; it goes on to the write.
  if (now && *now == *captured) return false;
  // The result can be ignored because a folder that is still missing makes the write below fail,
  // and that error is reported.
  std::error_code ignored;
  std::filesystem::create_directories(log.parent_path(), ignored);
  if (auto written = write_through_lock(log, *captured); !written)
    return git_operation_error("restore",
                               "cannot restore the stash reflog: " + files::error_text(written.error()));
  return true;
}

}  // namespace vnt::orchestrator::exec::restoration
