#include "history_tools.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "support.h"
#include "vantorel/history-tools/bisect_json.h"
#include "vantorel/history-tools/blame_json.h"
#include "vantorel/history-tools/indexer_json.h"
#include "vantorel/lost-work/lost_work_json.h"

namespace vnt::shell::entry {

void history_search(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repository_id = read_argument<std::string>(call, "repoId");
  if (!repository_id) return;
  auto query = read_argument<std::string>(call, "query");
  if (!query) return;
  answer_result(call, core->history_search(*repository_id, *query));
}

void history_blame(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repository_id = read_argument<std::string>(call, "repoId");
  if (!repository_id) return;
  auto path = read_path_argument(call);
  if (!path) return;
  auto revision = read_optional_argument<std::string>(call, "revision");
  if (!revision) return;
  auto start_line = read_optional_argument<std::uint64_t>(call, "startLine");
  if (!start_line) return;
  auto end_line = read_optional_argument<std::uint64_t>(call, "endLine");
  if (!end_line) return;
  // A range only with both ends; one end alone blames the whole file.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> range;
  if (*start_line && *end_line) range.emplace(**start_line, **end_line);
  answer_result(call, core->history_blame(*repository_id, *path, range, *revision));
}

void bisect_start(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repository_id = read_argument<std::string>(call, "repoId");
  if (!repository_id) return;
  auto good = read_argument<std::string>(call, "good");
  if (!good) return;
  auto bad = read_argument<std::string>(call, "bad");
  if (!bad) return;
  answer_result(call, core->bisect_start(*repository_id, *good, *bad));
}

void bisect_next(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repository_id = read_argument<std::string>(call, "repoId");
  if (!repository_id) return;
  auto verdict = read_argument<requests::BisectVerdict>(call, "verdict");
  if (!verdict) return;
  answer_result(call, core->bisect_next(*repository_id, *verdict));
}

void bisect_reset(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::bisect_reset);
}

void lostwork_list(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repository_id = read_argument<std::string>(call, "repoId");
  if (!repository_id) return;
  auto deep = read_optional_argument<bool>(call, "deep");
  if (!deep) return;
  // Not given means the quick scan.
  answer_result(call, core->lostwork_list(*repository_id, deep->value_or(false)));
}

void lostwork_recover(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repository_id = read_argument<std::string>(call, "repoId");
  if (!repository_id) return;
  auto candidate_oid = read_argument<std::string>(call, "candidateOid");
  if (!candidate_oid) return;
  auto branch_name = read_argument<std::string>(call, "branchName");
  if (!branch_name) return;
  answer_result(call, core->lostwork_recover(*repository_id, *candidate_oid, *branch_name));
}

}  // namespace vnt::shell::entry
