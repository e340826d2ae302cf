// Outgoing HTTPS requests behind one small interface, so that callers can be tested against
// their own transport and the product only ever talks to hosts whose certificate checks out.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel/base/expected.h"

namespace vnt::http {

using Header = std::pair<std::string, std::string>;

// `delete_` because `delete` is a keyword.
enum class Method { get, post, put, patch, delete_ };

struct Request {
  std::string url;
  std::vector<Header> headers{};  // sent as given, in order
  Method method = Method::get;
  // Sent as given with a POST, PUT or PATCH (empty: a body of length 0), and with a DELETE
  // when not empty; never with a GET. The caller names its type in the headers.
  std::string body{};
  // Off: a 3xx answer is handed over as it is, for a caller that follows redirects itself.
  bool follow_redirects = true;
  // Ends an attempt unfinished after this long: resolving, connecting, sending and reading
  // the whole body. Zero: no overall limit (the low-speed cut of CurlOptions still applies).
  std::chrono::milliseconds timeout{0};
  // Asks for gzip and hands a gzip answer over decompressed, so a limit that the handler
  // counts is on decompressed bytes and an endless stream stops there.
  bool accept_gzip = false;
  // A connection of its own, opened for this request and closed after it: nothing that an
  // earlier request left open is used, and nothing is left open for a later one.
  bool fresh_connection = false;
  // The URL's path goes out exactly as given: no "." or ".." segment is merged away.
  bool path_as_is = false;
};

// The status line and headers of the final response (after redirects).
struct ResponseHead {
  int status = 0;
  std::vector<Header> headers;
  // The first header of that name, compared without regard to ASCII case.
  std::optional<std::string> header(std::string_view name) const;
};

// Called once with the head before any body bytes, then once per received chunk. An error
// returned by either ends the transfer, and the request fails with that very text. A head
// that arrived whole is handed over even when the body then fails, so that a caller can keep
// a body cut short; the request still fails with the transport's text.
struct ResponseHandler {
  std::function<Expected<void, std::string>(const ResponseHead&)> on_head;
  std::function<Expected<void, std::string>(std::string_view chunk)> on_chunk;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Sends the request as a GET, whatever its method. Fails with the HTTP client's text on a
  // transport or TLS failure, or with a handler's text; a status outside 2xx is not a
  // failure here, the caller decides.
  virtual Expected<ResponseHead, std::string> get(const Request& request,
                                                 const ResponseHandler& handler) = 0;
  // Sends the request with its method, body and options, failing as `get` does. The default
  // serves a GET through `get` and refuses other methods, for transports that only read.
  virtual Expected<ResponseHead, std::string> send(const Request& request,
                                                  const ResponseHandler& handler);
};

// A whole response in memory, for small documents.
struct Response {
  ResponseHead head;
  std::string body;
};
// Fails, as `get` does, and also when the body grows beyond `limit` bytes.
Expected<Response, std::string> get_whole(HttpTransport& transport, const Request& request,
                                          std::size_t limit = 16u << 20);

// The standard reason phrase of a status ("Not Found" for 404), empty when unknown.
std::string_view reason_phrase(int status);

struct CurlOptions {
  std::string user_agent = "vantorel";
  // Extra trust anchors (PEM); the system's store is used when empty. Verification of the
  // peer's certificate and host name stays on either way.
  std::filesystem::path ca_file;
  std::chrono::seconds connect_timeout{30};
  // A transfer slower than this many bytes per second for `low_speed_time` is cut.
  long low_speed_limit = 1024;
  std::chrono::seconds low_speed_time{60};
  // Absent: libcurl's own proxy defaults, which read the proxy variables of the process.
  // Present: the proxy of every request, an empty text meaning none, with nothing exempted
  // (an empty no-proxy list), so that libcurl reads no variable itself.
  std::optional<std::string> proxy{};
  // For tests only: "host:port:address:port" entries (libcurl's connect-to form) that send
  // the connections of a named host and port to another address, while the URL, the TLS
  // name check and the Host header keep the name. Empty in every shipped transport.
  std::vector<std::string> connect_to{};
};

// `reference` (a Location value: absolute, or relative to `base`) resolved against the
// absolute URL `base`, as RFC 3986 resolves references; none when either cannot be read.
std::optional<std::string> resolve_reference(std::string_view base, std::string_view reference);

// Reads one environment variable; none when it is not set.
using EnvironmentReader = std::function<std::optional<std::string>(const std::string& name)>;
// The process's own environment.
EnvironmentReader process_environment();

// The first of ALL_PROXY, all_proxy, HTTPS_PROXY, https_proxy, HTTP_PROXY and http_proxy
// whose value is a usable proxy URL (an http, https or socks URL with a host; a bare
// host[:port] counts as http); none when no variable holds one.
std::optional<std::string> proxy_from_environment(const EnvironmentReader& read);

// libcurl, HTTPS only (redirects included), certificate and host checks always on, never
// verbose (its trace would carry the request headers). Safe to use from several threads; its
// idle handles keep their connections for the next requests.
std::unique_ptr<HttpTransport> make_curl_transport(CurlOptions options = {});

}  // namespace vnt::http
