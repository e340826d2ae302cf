// The paging rules both provider clients share: page cursors of repository discovery, and the
// list of at most a limit read as one page of limit + 1.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/value.h"
#include "vantorel/provider-adapters/http_client.h"
#include "vantorel/provider-adapters/records.h"

namespace vnt::provider_adapters {

inline constexpr uint32_t kLargestPageSize = 100;

// The page a cursor names: an optional '+' and digits within 32 bits, at least 2; any other
// cursor (absent, empty, unreadable, 0 or 1) is page 1.
uint32_t page_from_cursor(const std::optional<std::string>& cursor);
// 0 asks for 1, above 100 for 100.
uint32_t discovery_page_size(uint32_t limit);
// The next page's cursor when the answer has a next link; the link itself is not used.
std::optional<std::string> next_page_cursor(const ProviderResponse& response, uint32_t page);

// One page of repository discovery: GET `query` followed by "&per_page={}&page={}", every
// element of an array answer through `convert`.
Result<ProviderRepositoryPage> read_repository_page(
    const ProviderHttpClient& api, std::string_view query,
    const std::optional<std::string>& cursor, uint32_t limit,
    ProviderRepository (*convert)(const json::Value&));

// The per_page of a list of at most `limit`: one more, never above 100. A limit outside 1 to
// 100 is refused with `refusal` before anything is sent.
Result<uint64_t> one_more_page_size(uint64_t limit, std::string_view refusal);

// Whether more items exist than `limit`, and `items` cut to it. A next link counts only when
// it lies on the origin `api` is pinned to; another one is refused.
Result<bool> cut_to_limit(const ProviderHttpClient& api, const ProviderResponse& response,
                          std::vector<json::Value>& items, uint64_t limit);

struct LimitedList {
  std::vector<json::Value> items;
  bool has_more = false;
};

// A list of at most `limit` read as one page from the path `path_for(per_page)`.
Result<LimitedList> read_limited_list(const ProviderHttpClient& api, uint64_t limit,
                                      std::string_view refusal,
                                      const std::function<std::string(uint64_t)>& path_for);

}  // namespace vnt::provider_adapters
