// The history, bisect and lost-work commands: each resolves first, so an unknown id fails
// before any Git runs, then hands the work to the history tools or the lost-work service.
#include "vantorel/app-core/history.h"

#include <string>
#include <utility>

#include "vantorel/app-core/app-core.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace vnt::core {
namespace {

// Git's bisect checks out the commits to test: each command is the program's own work, which
// the watcher must not report as outside work, and is announced once from here, whatever
// Git answered (a refused step may still have moved HEAD, or reset what it began).
template <class Command>
auto bisect_command(const AppCore& core, const ResolvedRepository& resolved,
                    std::string_view repository_id, Command command) {
  auto answer = [&] {
    const flight::OwnWorkScope own_work(&core.flight_recorder(), resolved.context,
                                std::string(repository_id), "a bisect command");
    return command(history_tools::BisectContext{resolved.context, std::string(repository_id),
                                                core.flight_recorder(), core.orchestrator()});
  }();
  core.emit_repository_changed(repository_id, std::nullopt);
  return answer;
}

// How many hits a search answers at most.
constexpr int32_t kSearchLimit = 100;
// Each term becomes a pattern of its own for the database, whose patterns are bounded; a
// query this long is no search a person types.
constexpr std::size_t kSearchQueryBytes = 1024;
constexpr std::size_t kSearchTerms = 32;

Result<history_tools::SearchQuery> bounded_query(std::string_view text) {
  if (text.size() > kSearchQueryBytes)
    return invalid_request_error("the search query is longer than " + std::to_string(kSearchQueryBytes) +
                                 " bytes; shorten it");
  history_tools::SearchQuery query = history_tools::indexer::parse_query(text);
  if (query.terms.size() > kSearchTerms)
    return invalid_request_error("the search query holds more than " + std::to_string(kSearchTerms) +
                                 " terms; search for fewer words");
  return query;
}

}  // namespace

Result<std::vector<history_tools::IndexedCommit>> History::history_search(
    std::string_view repository_id, std::string_view query_text) const {
  VNT_TRY(history_tools::SearchQuery query, bounded_query(query_text));
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  // An index whose refresh failed would answer "no results" for commits it never saw: the
  // search says why it could not run instead.
  auto refreshed = history_tools::indexer::index_commits(store_, resolved.context, repository_id);
  if (!refreshed) {
    VntError error = std::move(refreshed).error();
    error.what_happened = "The commit index could not be refreshed, so the search did not run: " +
                          error.what_happened;
    return error;
  }
  return history_tools::indexer::search(store_, repository_id, query, kSearchLimit);
}

Result<std::vector<history_tools::BlameLine>> History::history_blame(
    std::string_view repository_id, std::string_view path,
    std::optional<std::pair<std::uint64_t, std::uint64_t>> range,
    const std::optional<std::string>& revision) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return history_tools::blame_range(resolved.context, path, range, revision);
}

Result<history_tools::BisectState> History::bisect_start(std::string_view repository_id,
                                                         std::string_view good,
                                                         std::string_view bad) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return bisect_command(core_, resolved, repository_id, [&](const auto& context) {
    return history_tools::bisect::start(context, good, bad);
  });
}

Result<history_tools::BisectState> History::bisect_next(
    std::string_view repository_id, history_tools::BisectVerdict verdict) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return bisect_command(core_, resolved, repository_id, [&](const auto& context) {
    return history_tools::bisect::mark(context, verdict);
  });
}

Result<void> History::bisect_reset(std::string_view repository_id) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return bisect_command(core_, resolved, repository_id,
                        [](const auto& context) { return history_tools::bisect::reset(context); });
}

Result<std::vector<lost_work::LostWorkCandidate>> History::lostwork_list(
    std::string_view repository_id, bool deep) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return lost_work::scan(resolved.context, repository_id, flight_recorder_,
                         orchestrator_->checkpoint_store(), deep);
}

Result<std::string> History::lostwork_recover(std::string_view repository_id,
                                              std::string_view candidate_oid,
                                              std::string_view branch_name) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  VNT_TRY(std::string oid, lost_work::recover(*orchestrator_, resolved.context, repository_id,
                                              candidate_oid, branch_name));
  // The recovery runs as a journaled operation, whose ending announces the change once.
  return oid;
}

}  // namespace vnt::core
