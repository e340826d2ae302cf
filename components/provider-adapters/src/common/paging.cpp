#include "common/paging.h"

#include <algorithm>

#include "common/json_terms.h"

namespace vnt::provider_adapters {

uint32_t page_from_cursor(const std::optional<std::string>& cursor) {
  if (!cursor || cursor->empty()) return 1;
  const auto page = parse_plain_decimal(*cursor, UINT32_MAX);
  if (!page || *page < 2) return 1;
  return static_cast<uint32_t>(*page);
}

uint32_t discovery_page_size(uint32_t limit) {
  return limit == 0 ? 1 : std::min(limit, kLargestPageSize);
}

std::optional<std::string> next_page_cursor(const ProviderResponse& response, uint32_t page) {
  if (!response.next_link) return std::nullopt;
  return std::to_string(static_cast<uint64_t>(page) + 1);
}

Result<ProviderRepositoryPage> read_repository_page(
    const ProviderHttpClient& api, std::string_view query,
    const std::optional<std::string>& cursor, uint32_t limit,
    ProviderRepository (*convert)(const json::Value&)) {
  const uint32_t page = page_from_cursor(cursor);
  VNT_TRY(ProviderResponse response,
          api.get(std::string(query) + "&per_page=" + std::to_string(discovery_page_size(limit)) +
                  "&page=" + std::to_string(page)));
  VNT_TRY(json::Value value, parse_provider_json(response.body));
  ProviderRepositoryPage out;
  for (const auto& element : elements_of(value)) out.repositories.push_back(convert(element));
  out.next_cursor = next_page_cursor(response, page);
  return out;
}

Result<uint64_t> one_more_page_size(uint64_t limit, std::string_view refusal) {
  if (limit == 0 || limit > kLargestPageSize) return invalid_request_error(refusal);
  return std::min<uint64_t>(limit + 1, kLargestPageSize);
}

Result<bool> cut_to_limit(const ProviderHttpClient& api, const ProviderResponse& response,
                          std::vector<json::Value>& items, uint64_t limit) {
  bool has_more = items.size() > limit;
  if (response.next_link) {
    if (!api.origin())
      return invalid_request_error(
          "this provider connection has no valid base URL, so no request can be authorized");
    VNT_TRY(std::string accepted,
            ensure_pinned_provider_host(api.base_url(), *api.origin(), *response.next_link));
    (void)accepted;
    has_more = true;
  }
  if (items.size() > limit) items.resize(limit);
  return has_more;
}

Result<LimitedList> read_limited_list(const ProviderHttpClient& api, uint64_t limit,
                                      std::string_view refusal,
                                      const std::function<std::string(uint64_t)>& path_for) {
  VNT_TRY(uint64_t per_page, one_more_page_size(limit, refusal));
  VNT_TRY(ProviderResponse response, api.get(path_for(per_page)));
  VNT_TRY(json::Value value, parse_provider_json(response.body));
  LimitedList list;
  list.items = elements_of(value);
  VNT_TRY(list.has_more, cut_to_limit(api, response, list.items, limit));
  return list;
}

}  // namespace vnt::provider_adapters
