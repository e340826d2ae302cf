// 200 `get_json` calls of a 4 KiB answer through HttpCloudTransport against the same 200 GETs
// sent bare through HttpTransport::send (each on a fresh connection too, as every cloud
// request is), to the same fake cloud, alternating in one run. Goal: ratio at most 1.10; the
// envelope checks and the JSON reading add little beside the TLS handshake each request pays.
#include <benchmark/benchmark.h>

#include <string>

#include "fakes/cloud_server.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/http/http.h"

namespace {

using namespace vnt;

constexpr int kRequests = 200;

// A JSON document of about 4 KiB: an array of device records.
std::string answer_text() {
  std::string text = R"({"devices":[)";
  for (int i = 0; text.size() < 4000; ++i)
    text += (i ? "," : "") + std::string(R"({"id":"dev-)") + std::to_string(i) +
            R"(","name":"Laptop )" + std::to_string(i) + R"(","lastSeenAt":"2026-03-01T10:00:00Z"})";
  return text + "]}";
}

void BM_CloudGetJson(benchmark::State& state) {
  fakes::CloudServer server;
  server.serve("GET", "/v1/devices", fakes::cloud_json(200, answer_text()));
  const cloud::CloudEndpoint endpoint = server.endpoint();
  http::CurlOptions options;
  options.ca_file = endpoint.ca_file;
  options.connect_to = endpoint.connect_to;
  auto http = std::shared_ptr<http::HttpTransport>(http::make_curl_transport(options));
  cloud::HttpCloudTransport transport(http);
  const std::string url = endpoint.api_origin + "/v1/devices";
  bool ok = true;
  vnt::bench::alternate(
      state,
      [&] {
        for (int i = 0; i < kRequests; ++i) {
          std::string body;
          http::ResponseHandler handler;
          handler.on_chunk = [&](std::string_view chunk) -> Expected<void, std::string> {
            body.append(chunk);
            return {};
          };
          auto head = http->send({.url = url,
                                  .headers = {{"Authorization", "Bearer tok"}},
                                  .follow_redirects = false,
                                  .timeout = std::chrono::seconds(15),
                                  .fresh_connection = true,
                                  .path_as_is = true},
                                 handler);
          ok = ok && head && head->status == 200;
          benchmark::DoNotOptimize(body);
        }
      },
      [&] {
        for (int i = 0; i < kRequests; ++i) {
          auto answer = transport.get_json(endpoint.api_origin, "/v1/devices", "tok");
          if (!answer || answer->status != 200) return false;
          benchmark::DoNotOptimize(answer);
        }
        return ok;
      });
}

BENCHMARK(BM_CloudGetJson)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
