/*
 * Performs HTTPS requests through libcurl and hands the response to the caller's handler while it
 * arrives. CurlTransport::perform leases an easy handle from a mutex-guarded pool, sets its
 * options and runs the transfer on the calling thread. During that run libcurl calls on_header and
 * on_body, which share one Transfer on perform's stack, and send_head passes the final head on at
 * most once. Around this sit helpers that read a whole body under a limit, resolve URL references
 * and pick a proxy from environment variables.
 */
#include "vantorel/http/http.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "vantorel/base/text.h"

namespace vnt::http {
namespace {

// Folds A to Z by adding 32 and compares other bytes exactly, so the result does not depend on the
// locale: "Content-Type" equals "content-type".
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// State of one request, reached by the libcurl callbacks through their user pointer. It must stay
// in place until curl_easy_perform returns.
struct Transfer {
  CURL* curl = nullptr;
  const ResponseHandler* handler = nullptr;
  ResponseHead head;
  bool head_sent = false;
  // The blank line after the headers of the latest response has arrived.
  bool head_complete = false;
  // Set when a handler refuses the head or a chunk. perform returns this text in preference to
  // libcurl's own.
  std::optional<std::string> handler_error;

  // Called from on_body at the first chunk and again by perform at the end, so the flag makes
  // later calls do nothing. Returns false when the handler refuses the head, with its text kept in
  // handler_error.
  bool send_head() {
    if (head_sent) return true;
    head_sent = true;
    long code = 0;
    // Read this late because earlier responses of a redirect chain had their own status codes.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    head.status = static_cast<int>(code);
    if (!handler->on_head) return true;
    auto accepted = handler->on_head(head);
    if (!accepted) handler_error = std::move(accepted).error();
    return accepted.has_value();
  }
};

// Receives one header line per call. "Content-Type: text/html" is stored as the pair
// "Content-Type" and "text/html"; a line without a colon is skipped. Returning the full length
// tells libcurl to go on, as any other value would abort the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // Each response of a redirect chain starts with its status line; keep only the last.
  if (line.starts_with("HTTP/")) {
    t.head.headers.clear();
    t.head_complete = false;
    return line.size();
  }
  if (line == "\r\n" || line == "\n") {
    t.head_complete = true;
    return line.size();
  }
  const auto colon = line.find(':');
  if (colon != std::string_view::npos)
    t.head.headers.emplace_back(std::string(text::trim_ascii_whitespace(line.substr(0, colon))),
                                std::string(text::trim_ascii_whitespace(line.substr(colon + 1))));
  return line.size();
}

// The first body bytes prove that the head is final, since libcurl does not pass on the body of a
// redirect it follows. Returning 0 for a non-empty chunk makes libcurl stop with a write error.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!t.send_head()) return 0;
  // Without a chunk handler the body is read and dropped, and the request can still succeed.
  if (!t.handler->on_chunk || n == 0) return n;
  auto taken = t.handler->on_chunk(std::string_view(data, n));
  if (!taken) {
    t.handler_error = std::move(taken).error();
    return 0;
  }
  return n;
}

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// Idle handles keep their open connections, TLS sessions and loaded trust store, so that
// the requests of one transport reuse them; each handle serves one request at a time.
class HandlePool {
 public:
  // Takes the handle returned most recently. With none idle it creates one outside the lock; that
  // can yield a null handle, which perform checks for.
  EasyHandle take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        EasyHandle handle = std::move(idle_.back());
        idle_.pop_back();
        return handle;
      }
    }
    return EasyHandle(curl_easy_init(), &curl_easy_cleanup);
  }

  // The reset comes before the handle is shared again, because its options still point at the
  // finished request's header list, error buffer and Transfer.
  void give_back(EasyHandle handle) {
    // Every option goes back to its default; the caches stay.
    curl_easy_reset(handle.get());
    std::lock_guard lock(mutex_);
    // With four handles already idle, a fifth is not stored, and its destruction closes its
    // connections.
    if (idle_.size() < kMaxIdle) idle_.push_back(std::move(handle));
  }

 private:
  static constexpr std::size_t kMaxIdle = 4;
  std::mutex mutex_;
  std::vector<EasyHandle> idle_;
};

// A pooled handle for the length of one request.
struct Lease {
  HandlePool& pool;
  EasyHandle handle;
  // Runs on every way out of perform. A handle that could not be created is null and is not
  // returned to the pool.
  ~Lease() {
    if (handle) pool.give_back(std::move(handle));
  }
};

class CurlTransport final : public HttpTransport {
 public:
  explicit CurlTransport(CurlOptions options) : options_(std::move(options)) {
    // The flag is shared by all CurlTransport objects, so libcurl's global setup runs once however
    // many are built or from whichever threads.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  Expected<ResponseHead, std::string> get(const Request& request,
                                         const ResponseHandler& handler) override {
    return perform(request, Method::get, handler);
  }

  Expected<ResponseHead, std::string> send(const Request& request,
                                          const ResponseHandler& handler) override {
    return perform(request, request.method, handler);
  }

 private:
  Expected<ResponseHead, std::string> perform(const Request& request, Method method,
                                              const ResponseHandler& handler) {
    // Declared first and therefore destroyed last: the handle goes back to the pool after the
    // lists and the Transfer below are gone.
    Lease lease{pool_, pool_.take()};
    if (!lease.handle) return std::string("could not start an HTTP request");
    CURL* curl = lease.handle.get();
    struct curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
      headers = curl_slist_append(headers, (name + ": " + value).c_str());
    // A DELETE without a body is set up like a GET and differs from it just by the method name set
    // below.
    const bool with_body = method == Method::post || method == Method::put ||
                           method == Method::patch ||
                           (method == Method::delete_ && !request.body.empty());
    // A small body needs no "100-continue" round trip.
    if (with_body) headers = curl_slist_append(headers, "Expect:");
    // libcurl keeps a pointer to the list rather than a copy, so this owner must outlive the
    // transfer. It also frees the list on each return.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers,
                                                                            &curl_slist_free_all);
    struct curl_slist* connect_to = nullptr;
    for (const std::string& entry : options_.connect_to)
      connect_to = curl_slist_append(connect_to, entry.c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> connect_to_list(
        connect_to, &curl_slist_free_all);

    Transfer t;
    t.curl = curl;
    t.handler = &handler;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    if (with_body) {
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      // The explicit size lets the body contain zero bytes and makes an empty body go out with
      // length 0.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
      // libcurl does not copy these bytes; request.body has to stay unchanged until the transfer
      // ends.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    } else {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    // The body goes out as a POST's would; only the method's name differs.
    if (method != Method::get && method != Method::post)
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method_name(method));
    if (connect_to) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connect_to);
    if (request.path_as_is) curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    // The first option ignores connections cached in the pooled handle, and the second closes the
    // new one afterwards. Both are needed for a connection that is not shared in either direction.
    if (request.fresh_connection) {
      curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
      curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options_.user_agent.c_str());
    // A URL with another scheme fails before anything is sent; the next option applies the same
    // rule to redirect targets.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    // An eleventh redirect fails the request, which ends a redirect loop.
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name in the URL.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    if (!options_.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options_.ca_file.c_str());
    // An empty proxy text switches proxies off, which differs from leaving the option unset. The
    // empty no-proxy list keeps libcurl from reading that variable.
    if (options_.proxy) {
      curl_easy_setopt(curl, CURLOPT_PROXY, options_.proxy->c_str());
      curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    }
    if (request.accept_gzip) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    // Zero leaves the option unset, so the connect timeout and the low-speed rule remain as
    // limits.
    if (request.timeout.count() > 0)
      curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options_.connect_timeout.count()));
    // These two work together: with the defaults, a transfer that stays below 1024 bytes per
    // second for 60 seconds is cut.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, options_.low_speed_limit);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.low_speed_time.count()));
    // Stops libcurl from using signals for its timeouts, which would not suit a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);

    const CURLcode code = curl_easy_perform(curl);
    // Checked before the code, because a handler's refusal also surfaces as a libcurl write error
    // whose general text would hide the handler's.
    if (t.handler_error) return *std::move(t.handler_error);
    // An interim response such as 100 also sets head_complete, hence the lower bound of 200. With
    // redirects not followed, a 302 counts as final and is delivered. The result of send_head is
    // ignored, so libcurl's text is still what the caller gets.
    if (code != CURLE_OK) {
      // A final head that arrived whole still reaches the handler (a redirect being followed
      // is not final), so that the caller can keep what it read of the body.
      if (t.head_complete && !(request.follow_redirects && is_redirect(current_status(curl))) &&
          current_status(curl) >= 200)
        (void)t.send_head();
      // The buffer starts out empty and libcurl may leave it so; the general text for the code
      // then stands in.
      return std::string(error[0] ? error : curl_easy_strerror(code));
    }
    // Delivers the head of a response without a body, such as a 204, for which on_body had no
    // bytes to trigger it.
    if (!t.send_head()) return *std::move(t.handler_error);
    return std::move(t.head);
  }

  static const char* method_name(Method method) {
    switch (method) {
      case Method::get: return "GET";
      case Method::post: return "POST";
      case Method::put: return "PUT";
      case Method::patch: return "PATCH";
      case Method::delete_: return "DELETE";
    }
    return "GET";
  }

  // Gives the latest response's status, or 0 when none has arrived.
  static long current_status(CURL* curl) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }
  static bool is_redirect(long status) { return status >= 300 && status < 400; }

  CurlOptions options_;
  // Shared by concurrent calls to perform. It guards itself with its mutex, while options_ is just
  // read after construction.
  HandlePool pool_;
};

}  // namespace

std::optional<std::string> ResponseHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (iequals(key, name)) return value;
  return std::nullopt;
}

// A transport that overrides just `get` still answers `send` for GET requests; any other method is
// refused before anything goes out.
Expected<ResponseHead, std::string> HttpTransport::send(const Request& request,
                                                       const ResponseHandler& handler) {
  if (request.method != Method::get) return std::string("this transport sends only GET requests");
  return get(request, handler);
}

EnvironmentReader process_environment() {
  // The value is copied at once, since getenv's pointer may not survive a later change of the
  // environment. A variable set to nothing yields an empty string, not none.
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

namespace {

// Parses the value with libcurl's URL parser, then accepts it by scheme and host. "proxy:3128" is
// checked as an http URL with host "proxy", while an ftp URL parses but is refused by the scheme
// list.
bool is_usable_proxy(const std::string& value) {
  if (value.empty()) return false;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url) return false;
  // libcurl takes a proxy without a scheme as http.
  const std::string full = value.find("://") == std::string::npos ? "http://" + value : value;
  if (curl_url_set(url.get(), CURLUPART_URL, full.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return false;
  // Both start as null so that the two curl_free calls below are valid even when one of the reads
  // fails.
  char* scheme = nullptr;
  char* host = nullptr;
  bool usable = false;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0] != '\0') {
    const std::string_view s(scheme);
    usable = s == "http" || s == "https" || s == "socks4" || s == "socks4a" || s == "socks5" ||
             s == "socks5h";
  }
  curl_free(scheme);
  curl_free(host);
  return usable;
}

}  // namespace

// Loads the base first and the reference second into one URL handle. With a base path of /x/y, the
// reference "z" gives /x/z, and an absolute reference replaces the base.
std::optional<std::string> resolve_reference(std::string_view base, std::string_view reference) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url) return std::nullopt;
  // libcurl needs zero-terminated text, which a string_view does not promise.
  const std::string base_text(base);
  const std::string reference_text(reference);
  if (curl_url_set(url.get(), CURLUPART_URL, base_text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // Set on a URL already held, a relative reference is resolved against it.
  if (curl_url_set(url.get(), CURLUPART_URL, reference_text.c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  char* resolved = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK) return std::nullopt;
  // Copied first because libcurl allocated the text and it has to be released with curl_free.
  std::string out(resolved);
  curl_free(resolved);
  return out;
}

// The list order is the precedence. An empty or unusable value does not end the search: with
// ALL_PROXY empty and HTTPS_PROXY valid, the latter is returned, unchanged and without an added
// scheme.
std::optional<std::string> proxy_from_environment(const EnvironmentReader& read) {
  for (const char* name :
       {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
    auto value = read(name);
    if (value && is_usable_proxy(*value)) return value;
  }
  return std::nullopt;
}

// Goes through `get`, so the request's own method is not used. on_head stays unset, as the head
// comes back as the return value.
Expected<Response, std::string> get_whole(HttpTransport& transport, const Request& request,
                                          std::size_t limit) {
  std::string body;
  ResponseHandler handler;
  handler.on_chunk = [&](std::string_view chunk) -> Expected<void, std::string> {
    // Tested before appending, so the stored body never exceeds the limit. With a limit of 10 and
    // 8 bytes held, a chunk of 2 fits and a chunk of 3 ends the transfer.
    if (body.size() + chunk.size() > limit)
      return std::string("the response from " + request.url + " is larger than " +
                         std::to_string(limit) + " bytes");
    body.append(chunk);
    return {};
  };
  auto head = transport.get(request, handler);
  if (!head) return std::move(head).error();
  return Response{std::move(head).value(), std::move(body)};
}

// The views refer to string literals and stay valid for the life of the program. A status not
// listed, such as 418, gives an empty view.
std::string_view reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

std::unique_ptr<HttpTransport> make_curl_transport(CurlOptions options) {
  return std::make_unique<CurlTransport>(std::move(options));
}

}  // namespace vnt::http
