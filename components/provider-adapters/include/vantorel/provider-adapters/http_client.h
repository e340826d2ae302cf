// The one HTTP client of every hosting-provider call. It binds each request and each
// redirect hop to the origin the connection is pinned to, sends the bearer token only there,
// follows the redirects of reads itself (never those of writes), waits once and retries when
// the provider signals a rate limit, caps the body, and reports every failure as an error of
// the provider area. The token never reaches a log line or an error text.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel/base/version.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/http/http.h"

namespace vnt::provider_adapters {

// "Vantorel/<version>": the product word and the program's version.
inline const std::string kProviderUserAgent = "Vantorel/" + std::string(product_version());
// The limit of one attempt: resolving, connecting, sending and reading the whole body.
inline constexpr std::chrono::seconds kProviderAttemptTimeout{20};
// The largest body kept; a longer one is reported as empty.
inline constexpr std::size_t kProviderBodyLimit = 8u << 20;
// Redirect hops that a read follows; the next redirect answer fails.
inline constexpr int kProviderRedirectHops = 3;
// The longest wait before the single rate-limit retry of a hop.
inline constexpr uint64_t kProviderMaxRetryWaitSecs = 2;

// A successful answer, always of a status below 400. For `get` it is never a redirect
// status (301, 302, 303, 307, 308); other 3xx answers are returned as they are.
struct ProviderResponse {
  // UTF-8 with ill-formed bytes replaced by U+FFFD; empty when the body was over the limit.
  // A body cut short by the connection is kept as far as it arrived.
  std::string body;
  std::optional<std::string> next_link;  // from the "Link" header's rel="next" entry
  std::optional<std::string> location;   // the "Location" header
  uint16_t status = 0;
};

// Blocks the calling thread for that many seconds; 0 returns at once.
void sleep_for_seconds(uint64_t seconds);

// The options of the libcurl transport for provider calls: the product's User-Agent, and the
// proxy of `environment` (see http::proxy_from_environment), set on every handle even when
// there is none, so that libcurl never reads a proxy variable itself. `ca_file` stays empty:
// the system's trusted roots.
http::CurlOptions provider_transport_options(
    const http::EnvironmentReader& environment = http::process_environment());

// The libcurl transport with those options, for the clients of one connection.
std::shared_ptr<http::HttpTransport> make_provider_transport(
    const http::EnvironmentReader& environment = http::process_environment());

class ProviderHttpClient {
 public:
  using Sleep = std::function<void(uint64_t seconds)>;
  using Headers = std::vector<http::Header>;

  // Never fails: a base URL that the provider URL rules refuse makes every call fail with
  // VNT-OPERATION-0002 instead, without sending anything. Every trailing '/' of the base is
  // dropped. `sleep` waits before a rate-limit retry.
  ProviderHttpClient(std::shared_ptr<http::HttpTransport> transport, std::string_view base_url,
                     std::optional<std::string> token, Sleep sleep = sleep_for_seconds);

  // A read of `path_or_url`: a path beginning with a single "/" is appended to the base URL;
  // a text containing "://" is an absolute URL (a next link, say) that must lie on the pinned
  // origin. Redirects are followed for at most three hops, each checked against the pinned
  // origin (a relative Location is resolved against the URL that answered) and sent with the
  // same headers. Errors: VNT-OPERATION-0002 for a target or Location off the pinned origin
  // (nothing is sent there), VNT-PROVIDER-0001 for an unreachable provider, an unexpected
  // status or a redirect problem, -0002 for 401 and a forbidding 403, -0003 for a rate limit
  // that persists after the one retry, -0004 for 404.
  Result<ProviderResponse> get(std::string_view path_or_url, const Headers& extra_headers = {}) const;

  // A write of `form` (application/x-www-form-urlencoded, pairs in the given order) with the
  // same target rules and errors. A redirect answer fails with VNT-PROVIDER-0001: a write is
  // never sent to a new location. A rate limit is retried once with the same form.
  Result<ProviderResponse> post_form(std::string_view path_or_url, const Headers& form,
                                     const Headers& extra_headers = {}) const;

  const std::string& base_url() const { return base_url_; }
  // The origin every request is pinned to; absent when the base URL was refused.
  const std::optional<ProviderOrigin>& origin() const { return origin_; }

 private:
  struct Call;
  struct Answer;
  Result<ProviderResponse> run(Call& call) const;
  Result<Answer> attempt_with_retry(const Call& call, const std::string& url) const;
  Result<Answer> attempt(const Call& call, const std::string& url) const;
  std::string scrubbed(std::string_view text) const;

  std::shared_ptr<http::HttpTransport> transport_;
  std::string base_url_;
  std::optional<ProviderOrigin> origin_;
  std::optional<std::string> token_;
  Sleep sleep_;
};

}  // namespace vnt::provider_adapters
