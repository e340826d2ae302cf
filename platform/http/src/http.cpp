#include "vantorel/http/http.h"

#include <curl/curl.h>

#include <mutex>

#include "vantorel/base/text.h"

namespace vnt::http {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

struct Transfer {
  CURL* curl = nullptr;
  const ResponseHandler* handler = nullptr;
  ResponseHead head;
  bool head_sent = false;
  std::optional<std::string> handler_error;

  bool send_head() {
    if (head_sent) return true;
    head_sent = true;
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    head.status = static_cast<int>(code);
    if (!handler->on_head) return true;
    auto accepted = handler->on_head(head);
    if (!accepted) handler_error = std::move(accepted).error();
    return accepted.has_value();
  }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // Each response of a redirect chain starts with its status line; keep only the last.
  if (line.starts_with("HTTP/")) {
    t.head.headers.clear();
    return line.size();
  }
  const auto colon = line.find(':');
  if (colon != std::string_view::npos)
    t.head.headers.emplace_back(std::string(text::trim_ascii_whitespace(line.substr(0, colon))),
                                std::string(text::trim_ascii_whitespace(line.substr(colon + 1))));
  return line.size();
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!t.send_head()) return 0;
  if (!t.handler->on_chunk || n == 0) return n;
  auto taken = t.handler->on_chunk(std::string_view(data, n));
  if (!taken) {
    t.handler_error = std::move(taken).error();
    return 0;
  }
  return n;
}

class CurlTransport final : public HttpTransport {
 public:
  explicit CurlTransport(CurlOptions options) : options_(std::move(options)) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  Expected<ResponseHead, std::string> get(const Request& request,
                                         const ResponseHandler& handler) override {
    CURL* curl = curl_easy_init();
    if (!curl) return std::string("could not start an HTTP request");
    struct curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
      headers = curl_slist_append(headers, (name + ": " + value).c_str());

    Transfer t;
    t.curl = curl;
    t.handler = &handler;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options_.ca_file.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options_.connect_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, options_.low_speed_limit);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.low_speed_time.count()));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);

    const CURLcode code = curl_easy_perform(curl);
    Expected<ResponseHead, std::string> result = std::string();
    if (t.handler_error) {
      result = *std::move(t.handler_error);
    } else if (code != CURLE_OK) {
      result = std::string(error[0] ? error : curl_easy_strerror(code));
    } else if (!t.send_head()) {
      result = *std::move(t.handler_error);
    } else {
      result = std::move(t.head);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
  }

 private:
  CurlOptions options_;
};

}  // namespace

std::optional<std::string> ResponseHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (iequals(key, name)) return value;
  return std::nullopt;
}

Expected<Response, std::string> get_whole(HttpTransport& transport, const Request& request,
                                          std::size_t limit) {
  std::string body;
  ResponseHandler handler;
  handler.on_chunk = [&](std::string_view chunk) -> Expected<void, std::string> {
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
