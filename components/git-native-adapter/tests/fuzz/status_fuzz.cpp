// Fuzz target of the status-family parsers (porcelain v2 status, worktree list, submodule
// status, stash list and stash file lists). The first byte picks the parser; none may crash,
// every entry must sit in the list its kind belongs to, and a status must read back from its
// JSON form unchanged.
// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/stashes.h"
#include "vantorel/git-native-adapter/status.h"
#include "vantorel/git-native-adapter/status_json.h"
#include "vantorel/git-native-adapter/submodules.h"
#include "vantorel/git-native-adapter/worktrees.h"

namespace {

void check_status(std::string_view input) {
  using vnt::git::ChangeKind;
  const vnt::git::RepositoryStatus status = vnt::git::parse_porcelain_v2_status(input);
  for (const auto& e : status.staged) {
    if (!e.staged || e.id != e.path) std::abort();
  }
  for (const auto& e : status.unstaged) {
    if (e.staged || e.id != e.path) std::abort();
  }
  for (const auto& e : status.untracked) {
    if (e.kind != ChangeKind::Untracked) std::abort();
  }
  for (const auto& e : status.conflicted) {
    if (e.kind != ChangeKind::Conflicted) std::abort();
  }
  auto back = vnt::json::from_json<vnt::git::RepositoryStatus>(vnt::json::to_json(status));
  if (!back || !(*back == status)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: check_status(input); break;
    case 1: {
      const auto worktrees = vnt::git::parse_worktree_list(input);
      for (std::size_t i = 0; i < worktrees.size(); ++i) {
        if (worktrees[i].path.empty() || worktrees[i].is_main != (i == 0)) std::abort();
      }
      break;
    }
    case 2:
      for (const auto& line : vnt::git::parse_submodule_status(vnt::text::lossy_utf8(input))) {
        if (line.path.empty() || line.oid.empty()) std::abort();
      }
      break;
    case 3: vnt::git::parse_stash_entries(vnt::text::lossy_utf8(input)); break;
    default: vnt::git::parse_stash_file_counts(vnt::text::lossy_utf8(input)); break;
  }
  return 0;
}
#endif
