/*
 * Binds search, blame, bisect and lost-work commands to the History object. Blame is the one that
 * needs more than the stock readers: its line range comes from two keys, so LineRange reads both
 * and hands the method a single value.
 */
#include "history_tools.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "binder.h"
#include "vantorel/app-core/history.h"
#include "vantorel/history-tools/bisect_json.h"
#include "vantorel/history-tools/blame_json.h"
#include "vantorel/history-tools/indexer_json.h"
#include "vantorel/lost-work/lost_work_json.h"

namespace vnt::shell::entry {
namespace {

// "startLine" then "endLine", both optional: a range only with both ends, so one end alone
// blames the whole file.
struct LineRange {
  using type = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  // The outer optional tells whether reading worked, the inner one whether there is a range. An
  // empty outer result stops the command; an empty range is a valid argument.
  static std::optional<type> read(CommandInvocation& call) {
    auto start = read_optional_argument<std::uint64_t>(call, "startLine");
    if (!start) return std::nullopt;
    auto end = read_optional_argument<std::uint64_t>(call, "endLine");
    if (!end) return std::nullopt;
    type range;
    if (*start && *end) range.emplace(**start, **end);
    return range;
  }
};

}  // namespace

using core::AppCore;

constinit const EntryPoint history_search =
    command<&AppCore::history, &core::History::history_search, Text<"repoId">, Text<"query">>;
// Read as repository, path, revision, range; CallOrder<0, 1, 3, 2> swaps the last two, so the
// method gets the range before the revision.
constinit const EntryPoint history_blame =
    command_in<CallOrder<0, 1, 3, 2>, &AppCore::history, &core::History::history_blame,
               Text<"repoId">, RepoPath, Optional<std::string, "revision">, LineRange>;
constinit const EntryPoint bisect_start = command<&AppCore::history, &core::History::bisect_start,
                                                  Text<"repoId">, Text<"good">, Text<"bad">>;
// No session id is read: the repository alone tells which bisect the verdict belongs to, and the
// same holds for the reset.
constinit const EntryPoint bisect_next =
    command<&AppCore::history, &core::History::bisect_next, Text<"repoId">,
            Arg<requests::BisectVerdict, "verdict">>;
constinit const EntryPoint bisect_reset =
    command<&AppCore::history, &core::History::bisect_reset, Text<"repoId">>;
// Not given means the quick scan.
constinit const EntryPoint lostwork_list = command<&AppCore::history, &core::History::lostwork_list,
                                                   Text<"repoId">, OrDefault<bool, "deep", false>>;
constinit const EntryPoint lostwork_recover =
    command<&AppCore::history, &core::History::lostwork_recover, Text<"repoId">,
            Text<"candidateOid">, Text<"branchName">>;

}  // namespace vnt::shell::entry
