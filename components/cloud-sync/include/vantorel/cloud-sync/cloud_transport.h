// The one road of every request to the cloud service: where it goes (the built-in API origin
// and the "/v1" path rule), what it carries, how long it may take, which redirects it
// follows, and how every failure becomes one VntError. Included through the facade.
#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <vector>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/value.h"

namespace vnt::http {
class HttpTransport;
}

namespace vnt::cloud {

// ---------------------------------------------------------------------------------------
// Where the cloud is

// The cloud's addresses. The shipped program takes `built_in()`, whose values come from
// cmake/cloud_endpoints.cmake and are empty unless the build was given them; the test fields
// below are set only by test programs and the test-only bridge, never from the environment
// or a setting.
struct CloudEndpoint {
  std::string api_origin;    // "https://" and the API host; the label "API" in messages
  std::string cloud_domain;  // the domain whose hosts may serve approval links
  // The product's web pages: the site, the web application and the main domain (hosts).
  std::string site_host;
  std::string web_app_host;
  std::string main_domain;

  // -- Test fields -----------------------------------------------------------------------
  // libcurl connect-to entries ("api.cloud.test:443:127.0.0.1:40123"): the connection goes
  // to the loopback port while the URL, the host check and the Host header keep the name.
  std::vector<std::string> connect_to{};
  // Trust anchors added to the system's (PEM); verification stays on either way.
  std::filesystem::path ca_file{};
  // The overall limit of one request.
  std::chrono::milliseconds request_limit{std::chrono::seconds(15)};

  static CloudEndpoint built_in();
};

// Returns `url` unchanged once it may receive the account's requests: an empty one fails
// with VNT-CLOUD-0503 "the {label} cloud endpoint was not included in this build"; otherwise
// the provider URL policy with no loopback exception (https only, no private or link-local
// host), whose VNT-OPERATION-0002 refusal is returned unchanged.
Result<std::string> check_cloud_endpoint(std::string_view url, std::string_view label);
// The API origin of `endpoint` once it passes `check_cloud_endpoint` with the label "API",
// every trailing '/' removed. Computed anew at each call.
Result<std::string> cloud_api_base_url(const CloudEndpoint& endpoint);
// The cloud domain of `endpoint`; an empty one fails as `check_cloud_endpoint` does, with
// the label "cloud domain".
Result<std::string> owned_cloud_domain(const CloudEndpoint& endpoint);

// ---------------------------------------------------------------------------------------
// Checks of what is sent

// The path under which an API path is sent: a '/' in front when missing, then "/v1" in
// front unless the path is "/v1" or begins with "/v1/" ("session" -> "/v1/session",
// "" -> "/v1/", "/v10/x" -> "/v1/v10/x").
std::string cloud_api_path(std::string_view path);

// None when `path` may follow the origin of a request, otherwise the first failing rule's
// reason ("must not be empty", "contains a fragment, which is never sent", ...). A query
// is allowed.
std::optional<std::string> check_request_path(std::string_view path);

// None when `text` is a bare https origin on `domain` or a host under it (compared byte for
// byte), otherwise the reason, a phrase completing "it ..." ("must be an https origin",
// "must be a bare origin: it contains a port", "must use an owned cloud.test host").
std::optional<std::string> check_owned_cloud_origin(std::string_view text, std::string_view domain);

// The key as given when it has 1 to 128 bytes, each an ASCII letter, digit, '-' or '_';
// otherwise VNT-OPERATION-0002 saying which rule it broke (the length is checked first).
Result<std::string> check_idempotency_key(std::string_view key);

// The position of the first `byte` in `bytes`; inputs of 16 bytes and more are searched a
// machine word at a time.
using text::find_byte;

// ---------------------------------------------------------------------------------------
// Requests and answers

enum class CloudMethod { get, post, put, patch, delete_ };  // `delete` is a keyword
// "GET", "POST", "PUT", "PATCH", "DELETE".
std::string_view cloud_method_text(CloudMethod method);

// A request for `CloudTransport::send_with_idempotency_key`, built only by `new_`.
class CloudRequest {
 public:
  // Refuses, with VNT-OPERATION-0002 and nothing sent, a path that `check_request_path`
  // refuses ("the request path {reason}; nothing was sent"), checked first, and a GET with
  // a body ("a GET carries no body; nothing was sent"). The key must have passed
  // `check_idempotency_key`.
  static Result<CloudRequest> new_(CloudMethod method, std::string_view path,
                                   std::optional<std::string> idempotency_key,
                                   std::optional<json::Value> body);

  CloudMethod method() const { return method_; }
  const std::string& path() const { return path_; }
  const std::optional<std::string>& idempotency_key() const { return idempotency_key_; }
  const std::optional<json::Value>& body() const { return body_; }

 private:
  CloudRequest() = default;
  CloudMethod method_ = CloudMethod::get;
  std::string path_;
  std::optional<std::string> idempotency_key_;
  std::optional<json::Value> body_;
};

// An answer below 400: its status and its body as one JSON value (null where it is not read).
struct CloudAnswer {
  uint16_t status = 0;
  json::Value body;
};

// An answer to `get_bytes`.
struct CloudBytes {
  uint16_t status = 0;
  std::string bytes;
};

// How a request failed before `cloud_response_error` names it: no answer at all (in the HTTP
// client's words), or an answer with its status and raw body.
struct CloudFailure {
  std::optional<std::string> no_answer;
  uint16_t status = 0;
  std::string body;

  static CloudFailure without_answer(std::string why) { return {std::move(why), 0, {}}; }
  static CloudFailure answered(uint16_t status, std::string body) {
    return {std::nullopt, status, std::move(body)};
  }
};

// The VntError of a request that got no answer, or one with status 400 or above; the first
// matching row decides: no answer (VNT-CLOUD-0503 "{path}: {why}"), a "VNT-PROVIDER-…" code,
// "VNT-CLOUD-GATEWAY-TRUST", 401 or the code VNT-CLOUD-0401, 404, a 409 refresh race, the
// code VNT-CLOUD-0404, 5xx or the code VNT-CLOUD-0503, and else the service's own envelope or
// VNT-CLOUD-0510 "{path}: {summary or HTTP status}". `path` only names the request.
VntError cloud_response_error(const CloudFailure& failure, std::string_view path);

// The service's explanation of a refusal: an object with a "code" text beginning "VNT-" and
// a "summary" text; the other texts default ("whatHappened" to the summary), "details" is
// kept when present and not null. None for anything else.
struct CloudErrorEnvelope {
  static std::optional<VntError> parse(const json::Value& value);
};

// The body of an answer below 400 as one JSON value; anything else (an empty body included)
// fails with VNT-CLOUD-0510 "invalid JSON from cloud: {reason}".
Result<json::Value> read_cloud_json_answer(std::string_view body);

// ---------------------------------------------------------------------------------------
// The transport

// Every request to the cloud service. `origin` comes from `cloud_api_base_url` and `path`
// from `cloud_api_path`; the URL is the one followed by the other, nothing normalised. A
// bearer token, when given, goes out as "Authorization: Bearer {token}". Each call fails
// with `cloud_response_error` for no answer or a status of 400 or above; an answer below 400
// succeeds, the callers checking for 2xx where they need it. Calls may run on any thread at
// once and share nothing.
class CloudTransport {
 public:
  virtual ~CloudTransport() = default;

  virtual Result<CloudAnswer> post_json(std::string_view origin, std::string_view path,
                                        const json::Value& body,
                                        std::optional<std::string_view> bearer) = 0;
  virtual Result<CloudAnswer> get_json(std::string_view origin, std::string_view path,
                                       std::optional<std::string_view> bearer) = 0;
  // Never carries a token.
  virtual Result<CloudAnswer> put_bytes(std::string_view origin, std::string_view path,
                                        std::string_view bytes) = 0;
  virtual Result<CloudBytes> get_bytes(std::string_view origin, std::string_view path) = 0;
  virtual Result<CloudAnswer> put_json(std::string_view origin, std::string_view path,
                                       const json::Value& body,
                                       std::optional<std::string_view> bearer) = 0;
  // A 204 answer succeeds with a null body, unread.
  virtual Result<CloudAnswer> delete_(std::string_view origin, std::string_view path,
                                      std::optional<std::string_view> bearer) = 0;
  virtual Result<CloudAnswer> post_json_with_timeout(std::string_view origin,
                                                     std::string_view path,
                                                     const json::Value& body,
                                                     std::optional<std::string_view> bearer,
                                                     std::chrono::milliseconds limit) = 0;
  // Follows no redirect: a 3xx fails with VNT-CLOUD-0510 and nothing goes to the second
  // location. Sends "Idempotency-Key" when the request has one; 204 and 205 answers succeed
  // with a null body, unread.
  virtual Result<CloudAnswer> send_with_idempotency_key(std::string_view origin,
                                                        const CloudRequest& request,
                                                        std::optional<std::string_view> bearer) = 0;
};

// ---------------------------------------------------------------------------------------
// The service's texts

// The secrets this device holds (session and refresh token, provider tokens, as the
// credential broker has handled them), taken when a text is to be masked.
using DeviceSecrets = std::function<std::vector<std::string>()>;

// `text` with every occurrence of each secret of 8 bytes or more replaced by
// "[REDACTED:device-secret]", then every credential-shaped text (bearer tokens, URL
// passwords, vendor tokens, secret-like assignments) by the assistant's redaction.
std::string mask_peer_text(std::string_view text, std::span<const std::string> secrets);
// The error's four texts and its details (every string in them) masked so.
VntError mask_peer_error(VntError error, std::span<const std::string> secrets);
// Every string of `value` with the secrets masked (and nothing else: an answer's links and
// identifiers are the caller's to use).
json::Value mask_device_secrets(json::Value value, std::span<const std::string> secrets);
// Every string of `value` through `mask_peer_text`: for a document of free texts, such as the
// assistant's answer.
json::Value mask_peer_json(json::Value value, std::span<const std::string> secrets);
// `inner` whose every failure comes back masked for the request's own bearer and body
// tokens and for `secrets()`; answers pass unchanged (their bodies are the caller's to mask
// where it passes them on).
std::shared_ptr<CloudTransport> masking_transport(std::shared_ptr<CloudTransport> inner,
                                                  DeviceSecrets secrets);

// `post_json` with the empty object {} as its body.
Result<CloudAnswer> post_empty_json_object(CloudTransport& transport, std::string_view origin,
                                           std::string_view path,
                                           std::optional<std::string_view> bearer);

// The transport over HTTPS. Every request has a connection of its own, nothing kept between
// requests. Slots 1 to 7 follow a redirect only to the request's own origin (scheme, host
// and port), at most 5 in a row, without the "Authorization" header; any other redirect
// fails as slot 8's does. A JSON answer is read up to `json_limit` bytes (and the JSON
// reader's nesting limit), an artifact up to `artifact_limit`; beyond, the request fails.
// No log line or error text carries a body, a token or the "Authorization" value.
class HttpCloudTransport final : public CloudTransport {
 public:
  struct Limits {
    std::chrono::milliseconds request{std::chrono::seconds(15)};
    std::size_t json_bytes = std::size_t{32} << 20;
    std::size_t artifact_bytes = std::size_t{512} << 20;
  };

  explicit HttpCloudTransport(std::shared_ptr<http::HttpTransport> http, Limits limits);
  explicit HttpCloudTransport(std::shared_ptr<http::HttpTransport> http);
  // Over libcurl with the endpoint's test fields (CA file, connect-to entries, limit).
  static std::shared_ptr<HttpCloudTransport> for_endpoint(const CloudEndpoint& endpoint);

  Result<CloudAnswer> post_json(std::string_view origin, std::string_view path,
                                const json::Value& body,
                                std::optional<std::string_view> bearer) override;
  Result<CloudAnswer> get_json(std::string_view origin, std::string_view path,
                               std::optional<std::string_view> bearer) override;
  Result<CloudAnswer> put_bytes(std::string_view origin, std::string_view path,
                                std::string_view bytes) override;
  Result<CloudBytes> get_bytes(std::string_view origin, std::string_view path) override;
  Result<CloudAnswer> put_json(std::string_view origin, std::string_view path,
                               const json::Value& body,
                               std::optional<std::string_view> bearer) override;
  Result<CloudAnswer> delete_(std::string_view origin, std::string_view path,
                              std::optional<std::string_view> bearer) override;
  Result<CloudAnswer> post_json_with_timeout(std::string_view origin, std::string_view path,
                                             const json::Value& body,
                                             std::optional<std::string_view> bearer,
                                             std::chrono::milliseconds limit) override;
  Result<CloudAnswer> send_with_idempotency_key(std::string_view origin,
                                                const CloudRequest& request,
                                                std::optional<std::string_view> bearer) override;

 private:
  struct Exchange;
  struct Answer;
  Result<Answer> exchange(const Exchange& exchange, std::size_t body_limit) const;
  Result<CloudAnswer> json_exchange(const Exchange& exchange) const;

  std::shared_ptr<http::HttpTransport> http_;
  Limits limits_;
};

}  // namespace vnt::cloud
