// Reading a bisect back from Git: the bisect log for the verdicts and the first bad commit,
// HEAD for the commit under test. Nothing here checks out or changes the repository.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "bisect/bisect_log.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/history-tools/bisect_json.h"
#include "vantorel/history-tools/history-tools.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace vnt::history_tools {

// Rebuilds the state of a bisect from what Git has on disk. run_step finds the log in the Git
// directory, reads it whole and parses it, then resolves the logged revisions and HEAD to ids. A
// missing log gives a default state, while one that exists but cannot be opened or read fails the
// call. Nothing is kept between calls.
std::string_view bisect_verdict_text(BisectVerdict verdict) { return json::enum_text(verdict); }

namespace bisect {
namespace {

namespace gitops = orchestrator::gitops;

Result<std::string> read_log(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // The stream gives no reason for a failed open, so errno is taken at once, before another
    // library call can change it.
    const std::error_code error(errno, std::generic_category());
    return git_operation_error("bisect", "cannot read bisect log: " + error.message());
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return git_operation_error("bisect", "cannot read bisect log: read failed");
  return text.str();
}

}  // namespace

Result<std::filesystem::path> bisect_log_path(const git::GitContext& ctx) {
  VNT_TRY(const std::filesystem::path git_dir, git::resolve_git_dir(ctx));
  return git_dir / "BISECT_LOG";
}

bool exists_as_file(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

Result<BisectState> run_step(const BisectContext& context, std::string_view progress) {
  VNT_TRY(const std::filesystem::path log_path, bisect_log_path(context.git));
  BisectState state;
  if (!exists_as_file(log_path)) return state;
  VNT_TRY(const std::string text, read_log(log_path));
  const BisectLog log = parse_bisect_log(text);

  for (const LoggedVerdict& logged : log.verdicts) {
    VNT_TRY(const std::optional<std::string> resolved,
            gitops::rev_parse_verify(context.git, logged.revision));
    // A revision that does not resolve keeps its logged text, so no step is dropped, but oid may
    // then hold something other than an id.
    BisectStep step{resolved.value_or(logged.revision), logged.verdict};
    // The first verdict of each kind wins: after good A, bad B, good C, good_oid is A and bad_oid
    // is B, with all three in steps.
    if (step.verdict == BisectVerdict::Good && state.good_oid.empty()) state.good_oid = step.oid;
    if (step.verdict == BisectVerdict::Bad && state.bad_oid.empty()) state.bad_oid = step.oid;
    state.steps.push_back(std::move(step));
  }
  if (log.first_bad) {
    VNT_TRY(state.found_oid, gitops::rev_parse_verify(context.git, *log.first_bad));
  }
  VNT_TRY(state.current_oid, gitops::rev_parse_verify(context.git, "HEAD"));
  state.remaining_estimate = remaining_estimate(progress);
  state.active = !state.found_oid;
  return state;
}

}  // namespace bisect
}  // namespace vnt::history_tools
