/*
 * Checks the parts of a cloud request before anything is sent. The path and origin checks return a
 * phrase that completes a sentence begun by the caller, or nullopt when the text passes, while the
 * key check returns an error or a copy of the key. CloudRequest::new_() runs the path check and
 * takes the idempotency key as it is given.
 */
#include "vantorel/base/text.h"
#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::cloud {
namespace {

// Compares ranges directly, because std::isalnum depends on the locale and is undefined for
// negative char values.
bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string cloud_api_path(std::string_view path) {
  std::string rooted = path.empty() || path.front() != '/' ? "/" + std::string(path)
                                                           : std::string(path);
  // Only a whole /v1 segment counts as the prefix: session and /session become /v1/session,
  // /v1/session stays, and /v10/x becomes /v1/v10/x.
  if (rooted == "/v1" || rooted.starts_with("/v1/")) return rooted;
  return "/v1" + rooted;
}

std::optional<std::string> check_request_path(std::string_view path) {
  if (path.empty()) return "must not be empty";
  if (path.size() > 2048) return "must be at most 2048 characters";
  if (path.front() != '/') return "must be an absolute path beginning with /";
  if (path.starts_with("//")) return "must not begin with //, which names a different origin";
  if (find_byte('\\', path)) return "contains a backslash, which a client reads as a path separator";
  if (path.find("://") != std::string_view::npos)
    return "contains a scheme, so it is a whole URL and not a path";
  if (find_byte('#', path)) return "contains a fragment, which is never sent";
  if (text::contains_unicode_whitespace(path) || text::contains_control_character(path))
    return "contains whitespace or a control character";
  return std::nullopt;
}

std::optional<std::string> check_owned_cloud_origin(std::string_view text,
                                                    std::string_view domain) {
  // Only this view is trimmed; the caller's text keeps its whitespace and trailing slashes.
  std::string_view origin = text::trim_unicode_whitespace(text);
  while (!origin.empty() && origin.back() == '/') origin.remove_suffix(1);
  if (!origin.starts_with("https://")) return "must be an https origin";
  const std::string_view host = origin.substr(8);
  if (host.empty()) return "must be an https origin";
  static constexpr std::pair<char, std::string_view> kNotBare[] = {
      {'/', "a path"},
      {'\\', "a backslash, which a client reads as a path separator"},
      {'?', "a query"},
      {'#', "a fragment"},
      {'@', "credentials"},
      {':', "a port"},
      {' ', "whitespace"},
      {'\t', "whitespace"},
  };
  // The first character of the list that occurs decides, wherever it stands in the host.
  for (const auto& [c, name] : kNotBare)
    if (find_byte(c, host)) return "must be a bare origin: it contains " + std::string(name);
  for (char c : host)
    if (!is_ascii_alnum(c) && c != '-' && c != '.') return "must be an ASCII hostname";
  // The dot before the suffix keeps look-alikes out: for the domain b.test, a.b.test passes and
  // ab.test does not. The size is compared first, so the index cannot wrap below zero. Upper and
  // lower case count as different.
  const bool owned = host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                                        host[host.size() - domain.size() - 1] == '.');
  if (!owned) return "must use an owned " + std::string(domain) + " host";
  return std::nullopt;
}

Result<std::string> check_idempotency_key(std::string_view key) {
  if (key.empty() || key.size() > 128)
    return invalid_request_error("an idempotency key must be between 1 and 128 characters");
  // With only these characters the key can stand in a header as it is; a line break cannot get in.
  for (char c : key)
    if (!is_ascii_alnum(c) && c != '-' && c != '_')
      return invalid_request_error(
          "an idempotency key may contain only letters, digits, hyphen, and underscore");
  return std::string(key);
}

std::string_view cloud_method_text(CloudMethod method) {
  switch (method) {
    case CloudMethod::get: return "GET";
    case CloudMethod::post: return "POST";
    case CloudMethod::put: return "PUT";
    case CloudMethod::patch: return "PATCH";
    case CloudMethod::delete_: return "DELETE";
  }
  return "GET";
}

Result<CloudRequest> CloudRequest::new_(CloudMethod method, std::string_view path,
                                        std::optional<std::string> idempotency_key,
                                        std::optional<json::Value> body) {
  // Both checks run before a CloudRequest exists, so one returned from here has a valid path, and
  // a GET among them has no body.
  if (auto reason = check_request_path(path))
    return invalid_request_error("the request path " + *reason + "; nothing was sent");
  if (method == CloudMethod::get && body)
    return invalid_request_error("a GET carries no body; nothing was sent");
  CloudRequest request;
  request.method_ = method;
  request.path_ = std::string(path);
  request.idempotency_key_ = std::move(idempotency_key);
  request.body_ = std::move(body);
  return request;
}

}  // namespace vnt::cloud
