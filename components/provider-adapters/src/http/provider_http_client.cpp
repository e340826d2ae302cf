/*
 * Sends GET and form POST requests to one provider and turns the answers into a ProviderResponse
 * or a typed error. get and post_form fill a Call; run adds the common headers, checks the target
 * against the provider's origin and follows redirects; attempt_with_retry handles rate limits and
 * error statuses; attempt makes a single exchange over the transport. Each layer calls the next
 * and passes errors back unchanged. Provider and transport text placed in an error goes through
 * scrubbed first, so that credentials are masked.
 */
#include "vantorel/provider-adapters/http_client.h"

#include <algorithm>
#include <thread>

#include "http/form_urlencoded.h"
#include "http/response_headers.h"
#include "http/url_reference.h"
#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/base/text.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/log/log.h"

namespace vnt::provider_adapters {
namespace {

constexpr std::string_view kLogTarget = "provider_adapters::http";
constexpr std::size_t kErrorExcerptChars = 300;

// Other 3xx statuses, 304 for example, are not followed and reach the caller as ordinary
// responses.
bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Without the cast, bytes above 0x7F would be negative where char is signed and would be
    // rejected as control characters.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

// The first `count` scalar values of valid UTF-8.
std::string_view first_chars(std::string_view utf8, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < utf8.size(); ++end) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut never splits
    // one. With count 2, the four bytes of "aéb" yield the three bytes of "aé".
    const bool starts_char = (static_cast<unsigned char>(utf8[end]) & 0xC0) != 0x80;
    if (starts_char && seen++ == count) break;
  }
  return utf8.substr(0, end);
}

}  // namespace

// target is a view, so the string given to get or post_form must live until that call returns. run
// replaces headers with the full set, so a Call is meant for one run.
struct ProviderHttpClient::Call {
  http::Method method;
  std::string_view target;
  Headers headers;
  std::string body;
};

struct ProviderHttpClient::Answer {
  http::ResponseHead head;
  std::string body;
};

void sleep_for_seconds(uint64_t seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

http::CurlOptions provider_transport_options(const http::EnvironmentReader& environment) {
  http::CurlOptions options;
  options.user_agent = std::string(kProviderUserAgent);
  options.connect_timeout = kProviderAttemptTimeout;
  options.proxy = http::proxy_from_environment(environment).value_or("");
  return options;
}

std::shared_ptr<http::HttpTransport> make_provider_transport(
    const http::EnvironmentReader& environment) {
  return http::make_curl_transport(provider_transport_options(environment));
}

// A constructor cannot return an error, so an invalid base URL just leaves origin_ empty, and run
// then refuses every request.
ProviderHttpClient::ProviderHttpClient(std::shared_ptr<http::HttpTransport> transport,
                                       std::string_view base_url,
                                       std::optional<std::string> token, Sleep sleep)
    : transport_(std::move(transport)), token_(std::move(token)), sleep_(std::move(sleep)) {
  std::string_view trimmed = base_url;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  base_url_ = trimmed;
  if (auto origin = parse_provider_base_url(base_url)) origin_ = std::move(origin).value();
}

Result<ProviderResponse> ProviderHttpClient::get(std::string_view path_or_url,
                                                 const Headers& extra_headers) const {
  Call call{http::Method::get, path_or_url, extra_headers, {}};
  return run(call);
}

Result<ProviderResponse> ProviderHttpClient::post_form(std::string_view path_or_url,
                                                       const Headers& form,
                                                       const Headers& extra_headers) const {
  Call call{http::Method::post, path_or_url, extra_headers, form_urlencode(form)};
  call.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  return run(call);
}

Result<ProviderResponse> ProviderHttpClient::run(Call& call) const {
  if (!origin_)
    return invalid_request_error(
        "this provider connection has no valid base URL, so no request can be authorized");
  Headers headers;
  if (token_) headers.emplace_back("Authorization", "Bearer " + *token_);
  headers.emplace_back("User-Agent", std::string(kProviderUserAgent));
  headers.insert(headers.end(), call.headers.begin(), call.headers.end());
  // A line break in a value (a pasted token, say) would start a header of its own.
  for (const auto& [name, value] : headers)
    if (has_control_character(name) || has_control_character(value))
      return invalid_request_error(
          "refused to send a provider request: a request header contains a control character");
  call.headers = std::move(headers);

  // The same headers, bearer token included, go out on every hop. For that reason the first target
  // and each redirect location must pass this check before anything is sent to them.
  VNT_TRY(std::string url, ensure_pinned_provider_host(base_url_, *origin_, call.target));
  for (int hops = 0;; ++hops) {
    VNT_TRY(Answer answer, attempt_with_retry(call, url));
    const auto link = answer.head.header("Link");
    ProviderResponse response{std::move(answer.body),
                              link ? parse_next_link(*link) : std::nullopt,
                              answer.head.header("Location"),
                              static_cast<uint16_t>(answer.head.status)};
    if (!is_redirect(answer.head.status)) return response;
    // Applies to all five redirect statuses, 303 included, so a form is not sent to a second
    // location.
    if (call.method == http::Method::post)
      return provider_unreachable_error(
          "the provider redirected a write request; Vantorel does not replay writes to a new "
          "location");
    if (!response.location)
      return provider_unreachable_error("the provider returned a redirect without a location");
    // Resolved against the URL that answered, then checked like any absolute target.
    VNT_TRY(url, ensure_pinned_provider_host(base_url_, *origin_,
                                             resolve_reference(url, *response.location)));
    // Tested after a redirect has been received, so the constant counts the redirects followed:
    // with a limit of 2, three requests can be sent and a third redirect is the error.
    if (hops == kProviderRedirectHops)
      return provider_unreachable_error("the provider redirected too many times");
  }
}

// Sends to one URL at most twice, the second time only after a rate limit. The flag is local, so
// each redirect hop has its own retry. A POST is repeated in the same way.
Result<ProviderHttpClient::Answer> ProviderHttpClient::attempt_with_retry(
    const Call& call, const std::string& url) const {
  bool retried = false;
  while (true) {
    VNT_TRY(Answer answer, attempt(call, url));
    const int status = answer.head.status;
    if (status < 400) return answer;

    const auto retry_after_header = answer.head.header("Retry-After");
    const auto remaining_header = answer.head.header("X-RateLimit-Remaining");
    const std::optional<uint64_t> retry_after =
        retry_after_header ? parse_retry_after(*retry_after_header) : std::nullopt;
    const bool exhausted = remaining_header && rate_limit_exhausted(*remaining_header);
    // A 403 can mean either a rate limit or a lack of rights; only an exhausted quota or a usable
    // Retry-After marks it as the former. Without such a sign, 403 becomes an authorization error
    // below and 429 takes the default branch.
    if ((status == 429 || status == 403) && (exhausted || retry_after)) {
      // The provider's own number goes into the error; only the wait is capped.
      uint64_t asked = 1;
      if (retry_after) asked = *retry_after;
      // Reports the wait asked for by the second answer, or 1 second if that one has no usable
      // Retry-After.
      if (retried) return provider_rate_limited_error(asked);
      retried = true;
      const uint64_t wait = std::min(asked, kProviderMaxRetryWaitSecs);
      log::info(kLogTarget, "provider rate limit hit; retrying once",
                {{"status", status}, {"wait_secs", wait}});
      sleep_(wait);
      continue;
    }
    switch (status) {
      case 401:
        return provider_auth_failed_error("the token was rejected (expired or revoked)");
      case 403:
        return provider_auth_failed_error("access forbidden (scope or SSO restriction)");
      case 404:
        return provider_not_found_error(
            "the requested resource does not exist (or is not visible to this token)");
      default:
        return provider_unreachable_error(
            "HTTP " + std::to_string(status) + ": " +
            scrubbed(first_chars(answer.body, kErrorExcerptChars)));
    }
  }
}

// Redirects are switched off in the transport so that run sees each one and can check its location
// first.
Result<ProviderHttpClient::Answer> ProviderHttpClient::attempt(const Call& call,
                                                               const std::string& url) const {
  http::Request request{.url = url,
                        .headers = call.headers,
                        .method = call.method,
                        .body = call.body,
                        .follow_redirects = false,
                        .timeout = kProviderAttemptTimeout,
                        .accept_gzip = true};
  std::optional<http::ResponseHead> head;
  std::string bytes;
  bool over_limit = false;
  http::ResponseHandler handler;
  handler.on_head = [&](const http::ResponseHead& received) -> Expected<void, std::string> {
    // A copy is kept because send may still fail afterwards, and the status and headers are then
    // needed for the answer.
    head = received;
    return {};
  };
  handler.on_chunk = [&](std::string_view chunk) -> Expected<void, std::string> {
    // One byte past the limit tells an over-long body from one exactly at it.
    bytes.append(chunk.substr(0, kProviderBodyLimit + 1 - bytes.size()));
    if (bytes.size() <= kProviderBodyLimit) return {};
    over_limit = true;
    return std::string("the response body is larger than the limit");
  };
  auto sent = transport_->send(request, handler);
  // Once the head is in, a body that ends early or runs over the limit is still an answer.
  if (!sent && !head) return provider_unreachable_error(scrubbed(sent.error()));
  Answer answer{sent ? std::move(sent).value() : *std::move(head), {}};
  // An over-long body is dropped whole, not cut, while status and headers survive. The conversion
  // also provides the valid UTF-8 that first_chars depends on.
  if (!over_limit) answer.body = text::lossy_utf8(bytes);
  return answer;
}

std::string ProviderHttpClient::scrubbed(std::string_view text) const {
  std::string out(text);
  // An empty token would match at every position and the loop would not end. Each search resumes
  // 10 characters on, the length of "[redacted]", so a token such as "red" is not found again
  // inside its own replacement.
  if (token_ && !token_->empty())
    for (std::size_t at = out.find(*token_); at != std::string::npos;
         at = out.find(*token_, at + 10))
      out.replace(at, token_->size(), "[redacted]");
  // What a provider says may also hold another connection's token, the cloud session's or
  // anything else shaped like a credential.
  return ai_gateway::mask_peer_text(out, broker::held_secrets());
}

}  // namespace vnt::provider_adapters
