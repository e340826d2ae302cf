/*
 * Builds the paths of four read requests about provider repositories and their pull requests and
 * sends them as GET through gateway_request. Each method checks its arguments first, and the first
 * failed check returns its error with nothing sent. The checks also limit ids, state and cursor to
 * characters that need no URL escaping, which is why the paths can be joined as plain text.
 */
#include "vantorel/cloud-sync/cloud-sync.h"
#include "shared_names.h"

namespace vnt::cloud {
namespace {

// Completes the refusal to "invalid provider repository id".
constexpr std::string_view kRepositoryLabel = "provider repository";

// "limit={size}", then "&cursor={cursor}" when one is given: the page size checked against
// `largest` (refused with `refusal`) before the cursor.
Result<std::string> page_query(std::uint32_t size, std::uint32_t largest, std::string_view refusal,
                               std::optional<std::string_view> cursor) {
  // Both bounds are allowed: with a largest size of 12, 1 and 12 pass while 0 and 13 are refused.
  if (size < 1 || size > largest) return invalid_request_error(refusal);
  VNT_TRY(auto page, parse_provider_page_cursor(cursor));
  std::string query = "limit=" + std::to_string(size);
  // An absent and an empty cursor both come back as none and add nothing. Size 50 gives
  // "limit=50"; with cursor "200" it gives "limit=50&cursor=200".
  if (page) query += "&cursor=" + *page;
  return query;
}

// The path of one repository of a connection, both ids checked in that order.
Result<std::string> repository_path(std::string_view connection_id,
                                    std::string_view repository_id) {
  VNT_TRY(std::string connection, validate_gateway_id(connection_id, kConnectionLabel));
  // The id stays a text: up to 32 digits are accepted, more than a 64-bit integer can hold. A
  // leading zero is refused, so "42" passes and "042" does not.
  VNT_TRY(std::string repository, validate_provider_repository_id(repository_id, kRepositoryLabel));
  return "/oauth/connections/" + connection + "/repositories/" + repository;
}

}  // namespace

Result<json::Value> CloudSync::gateway_repository_lookup(std::string_view connection_id,
                                                         std::string_view repository_id) const {
  VNT_TRY(std::string path, repository_path(connection_id, repository_id));
  return gateway_request(path, GatewaySend::get_json, nullptr, "provider repository lookup");
}

Result<json::Value> CloudSync::gateway_repository_discovery(std::string_view connection_id,
                                                            std::optional<std::string_view> cursor,
                                                            std::uint32_t page_size) const {
  // Checked here directly, since this path stops at the repository list and has no repository id
  // to give to repository_path.
  VNT_TRY(std::string connection, validate_gateway_id(connection_id, kConnectionLabel));
  VNT_TRY(std::string page, page_query(page_size, 100,
                                       "provider repository page size must be between 1 and 100",
                                       cursor));
  return gateway_request("/oauth/connections/" + connection + "/repositories?" + page,
                         GatewaySend::get_json, nullptr, "provider repository discovery");
}

Result<json::Value> CloudSync::gateway_pull_request_list(std::string_view connection_id,
                                                         std::string_view repository_id,
                                                         std::string_view state,
                                                         std::optional<std::string_view> cursor,
                                                         std::uint32_t page_size) const {
  VNT_TRY(std::string repository, repository_path(connection_id, repository_id));
  // The state must match one of four lower-case words exactly; it is put into the query below
  // without escaping.
  VNT_TRY_VOID(validate_pull_request_state(state));
  // The limit is 12 here against 100 for the other lists. The refusal text repeats the number, so
  // the two have to change together.
  VNT_TRY(std::string page, page_query(page_size, 12,
                                       "provider pull request page size must be between 1 and 12",
                                       cursor));
  return gateway_request(repository + "/pull-requests?state=" + std::string(state) + "&" + page,
                         GatewaySend::get_json, nullptr, "provider pull request list");
}

Result<json::Value> CloudSync::gateway_pull_request_activity(std::string_view connection_id,
                                                             std::string_view repository_id,
                                                             std::uint64_t number,
                                                             std::optional<std::string_view> cursor,
                                                             std::uint32_t page_size) const {
  VNT_TRY(std::string repository, repository_path(connection_id, repository_id));
  // The type is unsigned, so zero is the one value that is not positive.
  if (number == 0) return invalid_request_error("provider pull request number must be positive");
  VNT_TRY(std::string page, page_query(page_size, 100,
                                       "provider activity page size must be between 1 and 100",
                                       cursor));
  // For connection "c_1", repository "42", number 7 and size 20 without a cursor, the path is
  // "/oauth/connections/c_1/repositories/42/pull-requests/7/activity?limit=20".
  return gateway_request(
      repository + "/pull-requests/" + std::to_string(number) + "/activity?" + page,
      GatewaySend::get_json, nullptr, "provider pull request activity");
}

}  // namespace vnt::cloud
