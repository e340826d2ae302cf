/*
 * Carries cloud requests over HTTP and turns each outcome into an answer or a VntError. The public
 * calls fill an Exchange; exchange() sends it, follows redirects itself under one deadline and
 * caps the body while it arrives. json_exchange() then maps status and body to parsed JSON, while
 * get_bytes() returns raw bytes under a size limit of its own. The bearer token goes only to the
 * first location, and a request from send_with_idempotency_key() is not redirected at all.
 */
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/http/http.h"

namespace vnt::cloud {
namespace {

using Clock = std::chrono::steady_clock;

// The fifth redirect is still followed and the sixth is refused, so one exchange sends at most six
// requests.
constexpr int kMaxRedirects = 5;

http::Method http_method(CloudMethod method) {
  switch (method) {
    case CloudMethod::get: return http::Method::get;
    case CloudMethod::post: return http::Method::post;
    case CloudMethod::put: return http::Method::put;
    case CloudMethod::patch: return http::Method::patch;
    case CloudMethod::delete_: return http::Method::delete_;
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler can
  // warn when a new method is not handled.
  return http::Method::get;
}

VntError refused_redirect(CloudMethod method, std::string_view path) {
  return cloud_sync_error("the cloud answered " + std::string(cloud_method_text(method)) + " " +
                          std::string(path) +
                          " with a redirect, and this request is not redirected: a redirect "
                          "chooses where an already-authorized request goes. Nothing was sent "
                          "to the second location and the request was not retried");
}

// Whether `url` lies on `origin`: same scheme, host and port.
bool on_origin(std::string_view url, std::string_view origin) {
  auto target = parse_provider_base_url(url);
  auto own = parse_provider_base_url(origin);
  // A URL that does not parse, on either side, counts as another origin, so the redirect is
  // refused.
  return target && own && *target == *own;
}

}  // namespace

// One request as the public calls describe it. Origin, path, token, content type and key are views
// into the caller's data, so an Exchange must not outlive the call that built it; only the body is
// owned.
struct HttpCloudTransport::Exchange {
  CloudMethod method = CloudMethod::get;
  std::string_view origin;
  std::string_view path;
  std::optional<std::string_view> bearer;
  std::optional<std::string_view> content_type;  // set when a body goes out
  std::string body;
  std::optional<std::string_view> idempotency_key;
  // Also decides in json_exchange() which empty answers are accepted without parsing.
  bool follow_redirects = true;
  // Covers the whole exchange with its redirects, not each request. Left at zero, the exchange
  // fails before anything is sent.
  std::chrono::milliseconds limit{0};
};

// The final answer of an exchange: its status, its body, and whether the body went past the
// limit (and was then cut, unread) or broke off after the head.
struct HttpCloudTransport::Answer {
  uint16_t status = 0;
  std::string body;
  bool too_long = false;
  // The transport's error text. Set only when a head with a status had arrived, so the status is
  // usable even though the body is not whole.
  std::optional<std::string> body_failure;
};

HttpCloudTransport::HttpCloudTransport(std::shared_ptr<http::HttpTransport> http, Limits limits)
    : http_(std::move(http)), limits_(limits) {}

HttpCloudTransport::HttpCloudTransport(std::shared_ptr<http::HttpTransport> http)
    : HttpCloudTransport(std::move(http), Limits{}) {}

std::shared_ptr<HttpCloudTransport> HttpCloudTransport::for_endpoint(const CloudEndpoint& endpoint) {
  http::CurlOptions options;
  options.ca_file = endpoint.ca_file;
  options.connect_to = endpoint.connect_to;
  Limits limits;
  // Only the request time comes from the endpoint; the JSON and artifact size limits keep their
  // defaults.
  limits.request = endpoint.request_limit;
  return std::make_shared<HttpCloudTransport>(
      std::shared_ptr<http::HttpTransport>(http::make_curl_transport(std::move(options))),
      limits);
}

Result<HttpCloudTransport::Answer> HttpCloudTransport::exchange(const Exchange& exchange,
                                                                std::size_t body_limit) const {
  // Fixed once, before the first send: with a limit of 30000 ms and 10000 ms spent on the first
  // hop, the second request gets at most 20000 ms.
  const auto deadline = Clock::now() + exchange.limit;
  http::Request request;
  request.url = std::string(exchange.origin) + std::string(exchange.path);
  request.method = http_method(exchange.method);
  request.body = exchange.body;
  request.follow_redirects = false;  // followed here, on the origin only
  request.fresh_connection = true;
  request.path_as_is = true;
  // The redirect code below strips headers by exact name, so the spelling of Authorization and
  // Content-Type must stay the same in both places.
  if (exchange.bearer) request.headers.emplace_back("Authorization", "Bearer " + std::string(*exchange.bearer));
  if (exchange.content_type) request.headers.emplace_back("Content-Type", std::string(*exchange.content_type));
  if (exchange.idempotency_key)
    request.headers.emplace_back("Idempotency-Key", std::string(*exchange.idempotency_key));

  for (int redirects = 0;; ++redirects) {
    // Less than one millisecond is cut to 0 and ends the exchange, so a zero timeout, which curl
    // takes as no limit, is never passed on.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
      return cloud_response_error(
          CloudFailure::without_answer("the time limit of " + std::to_string(exchange.limit.count()) +
                                       " ms ran out while following a redirect"),
          exchange.path);
    request.timeout = left;

    // New for each hop, so the body of a redirect does not count towards the limit of the answer
    // after it.
    Answer answer;
    bool head_seen = false;
    http::ResponseHandler handler;
    // A failed send() returns only an error text, so the status is noted here to tell a broken
    // body from no answer at all.
    handler.on_head = [&](const http::ResponseHead& head) -> Expected<void, std::string> {
      head_seen = true;
      answer.status = static_cast<uint16_t>(head.status);
      return {};
    };
    handler.on_chunk = [&](std::string_view chunk) -> Expected<void, std::string> {
      // The size is tested before the chunk is added: with a limit of 10 and 8 bytes held, a chunk
      // of 2 is taken and one of 3 stops the transfer. The part already held is dropped, so nobody
      // can take it for the whole body.
      if (answer.body.size() + chunk.size() > body_limit) {
        answer.too_long = true;
        answer.body.clear();
        return std::string("the answer is longer than " + std::to_string(body_limit) + " bytes");
      }
      answer.body.append(chunk);
      return {};
    };
    auto head = http_->send(request, handler);
    if (!head) {
      // The stop asked for by on_chunk also comes back as a failed send, with the head already
      // seen. It is sorted out first, or an answer that is too long would be reported as a broken
      // transfer.
      if (answer.too_long) return answer;
      // A head that arrived whole is an answer whose body then broke off.
      if (head_seen && answer.status > 0) {
        answer.body_failure = std::move(head).error();
        return answer;
      }
      return cloud_response_error(CloudFailure::without_answer(std::move(head).error()),
                                  exchange.path);
    }
    answer.status = static_cast<uint16_t>(head->status);
    if (answer.status < 300 || answer.status >= 400) return answer;
    // Refused before the Location is looked at, so for a request that must not be redirected even
    // a 3xx without one is an error.
    if (!exchange.follow_redirects) return refused_redirect(exchange.method, exchange.path);
    const auto location = head->header("Location");
    if (!location) return answer;  // no new location: an answer like any other
    // A relative Location is resolved against the URL of the current hop: /v1/b seen from /v1/a
    // stays on the origin. The result is compared with the exchange's own origin, so a chain of
    // hops cannot drift away from it.
    auto next = http::resolve_reference(request.url, *location);
    if (!next || !on_origin(*next, exchange.origin) || redirects == kMaxRedirects)
      return refused_redirect(exchange.method, exchange.path);
    request.url = std::move(*next);
    // A 303, and a 301 or 302 to a POST, are fetched with a GET, as every client does.
    if (answer.status == 303 || (request.method == http::Method::post &&
                                 (answer.status == 301 || answer.status == 302))) {
      // The Content-Type goes together with the body it describes. A PUT or DELETE answered with
      // 301 or 302, and any request answered with 307 or 308, keeps its method and body instead.
      request.method = http::Method::get;
      request.body.clear();
      std::erase_if(request.headers, [](const http::Header& h) { return h.first == "Content-Type"; });
    }
    // The token is never carried to a new location, not even on the same origin.
    std::erase_if(request.headers, [](const http::Header& h) { return h.first == "Authorization"; });
  }
}

// Judges the status before the body: errors first, then answers accepted unread, then an overlong
// or broken body, and only at the end is JSON parsed. A 3xx without a Location passes through here
// like a success.
Result<CloudAnswer> HttpCloudTransport::json_exchange(const Exchange& exchange) const {
  VNT_TRY(Answer answer, this->exchange(exchange, limits_.json_bytes));
  // A cut or broken body is replaced by an empty one, so the error is built from the status alone
  // and not from half a text.
  if (answer.status >= 400)
    return cloud_response_error(
        CloudFailure::answered(answer.status, answer.too_long || answer.body_failure
                                                  ? std::string()
                                                  : std::move(answer.body)),
        exchange.path);
  // A request that refuses redirects may be answered with 204 or 205, and a plain DELETE with 204;
  // these return the status without parsing, before the length and broken-body checks. On the
  // other calls a 204 goes on to the JSON parser like a 200.
  const bool unread = (!exchange.follow_redirects && (answer.status == 204 || answer.status == 205)) ||
                      (exchange.method == CloudMethod::delete_ && exchange.follow_redirects &&
                       answer.status == 204);
  CloudAnswer read;
  read.status = answer.status;
  if (unread) return read;
  if (answer.too_long)
    return cloud_sync_error("invalid JSON from cloud: the answer is longer than " +
                            std::to_string(limits_.json_bytes) + " bytes");
  if (answer.body_failure)
    return cloud_response_error(CloudFailure::without_answer(*answer.body_failure), exchange.path);
  VNT_TRY(read.body, read_cloud_json_answer(answer.body));
  return read;
}

Result<CloudAnswer> HttpCloudTransport::post_json(std::string_view origin, std::string_view path,
                                                  const json::Value& body,
                                                  std::optional<std::string_view> bearer) {
  return post_json_with_timeout(origin, path, body, bearer, limits_.request);
}

Result<CloudAnswer> HttpCloudTransport::get_json(std::string_view origin, std::string_view path,
                                                 std::optional<std::string_view> bearer) {
  return json_exchange({.method = CloudMethod::get, .origin = origin, .path = path,
                        .bearer = bearer, .limit = limits_.request});
}

// Takes no bearer token, so no Authorization header goes out with the bytes. The answer is still
// read as JSON.
Result<CloudAnswer> HttpCloudTransport::put_bytes(std::string_view origin, std::string_view path,
                                                  std::string_view bytes) {
  return json_exchange({.method = CloudMethod::put, .origin = origin, .path = path,
                        .content_type = "application/octet-stream", .body = std::string(bytes),
                        .limit = limits_.request});
}

Result<CloudBytes> HttpCloudTransport::get_bytes(std::string_view origin, std::string_view path) {
  const Exchange request{.method = CloudMethod::get, .origin = origin, .path = path,
                         .limit = limits_.request};
  // Goes to exchange() directly, because artifact bytes are not JSON and have their own limit.
  VNT_TRY(Answer answer, exchange(request, limits_.artifact_bytes));
  if (answer.status >= 400)
    return cloud_response_error(
        CloudFailure::answered(answer.status, answer.too_long || answer.body_failure
                                                  ? std::string()
                                                  : std::move(answer.body)),
        path);
  if (answer.too_long)
    return cloud_sync_error("cannot read artifact bytes: the answer is longer than " +
                            std::to_string(limits_.artifact_bytes) + " bytes");
  // A download that broke off is an error; the bytes that did arrive are not handed on.
  if (answer.body_failure) return cloud_sync_error("cannot read artifact bytes: " + *answer.body_failure);
  // The status goes along because everything below 400 gets here, a 3xx without a Location
  // included.
  return CloudBytes{answer.status, std::move(answer.body)};
}

Result<CloudAnswer> HttpCloudTransport::put_json(std::string_view origin, std::string_view path,
                                                 const json::Value& body,
                                                 std::optional<std::string_view> bearer) {
  return json_exchange({.method = CloudMethod::put, .origin = origin, .path = path,
                        .bearer = bearer, .content_type = "application/json", .body = body.dump(),
                        .limit = limits_.request});
}

Result<CloudAnswer> HttpCloudTransport::delete_(std::string_view origin, std::string_view path,
                                                std::optional<std::string_view> bearer) {
  return json_exchange({.method = CloudMethod::delete_, .origin = origin, .path = path,
                        .bearer = bearer, .limit = limits_.request});
}

Result<CloudAnswer> HttpCloudTransport::post_json_with_timeout(
    std::string_view origin, std::string_view path, const json::Value& body,
    std::optional<std::string_view> bearer, std::chrono::milliseconds limit) {
  return json_exchange({.method = CloudMethod::post, .origin = origin, .path = path,
                        .bearer = bearer, .content_type = "application/json", .body = body.dump(),
                        .limit = limit});
}

Result<CloudAnswer> HttpCloudTransport::send_with_idempotency_key(
    std::string_view origin, const CloudRequest& request, std::optional<std::string_view> bearer) {
  // With redirects off, a 3xx becomes the refusal error, and a 204 or 205 counts as an answer
  // without a body.
  Exchange exchange{.method = request.method(), .origin = origin, .path = request.path(),
                    .bearer = bearer, .follow_redirects = false, .limit = limits_.request};
  if (request.body()) {
    exchange.content_type = "application/json";
    exchange.body = request.body()->dump();
  }
  if (request.idempotency_key()) exchange.idempotency_key = *request.idempotency_key();
  return json_exchange(exchange);
}

// Sends {} rather than no body, so the request still carries valid JSON.
Result<CloudAnswer> post_empty_json_object(CloudTransport& transport, std::string_view origin,
                                           std::string_view path,
                                           std::optional<std::string_view> bearer) {
  return transport.post_json(origin, path, json::Value::object(), bearer);
}

}  // namespace vnt::cloud
