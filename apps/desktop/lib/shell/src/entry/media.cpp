#include "media.h"

#include <string>

#include "support.h"
#include "vantorel/git-engine/media_diff_json.h"

namespace vnt::shell::entry {

void diff_media(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repository_id = read_argument<std::string>(call, "repoId");
  if (!repository_id) return;
  auto file_id = read_argument<std::string>(call, "fileId");
  if (!file_id) return;
  auto staged = read_argument<bool>(call, "staged");
  if (!staged) return;
  answer_result(call, core->diff_media(*repository_id, *file_id, *staged));
}

}  // namespace vnt::shell::entry
