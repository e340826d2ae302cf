// vnt_fake_services: the fake peers of the browser scenarios in one test-only program. Each
// service is an HTTPS server on 127.0.0.1 with an ephemeral port, its certificate signed by a CA
// made at start; a plain HTTP control server on 127.0.0.1 scripts them and reads back what they
// were sent. The services: "release" (the release host), "cloud" (the product's cloud, the
// fake of fakes/cloud_server.h, whose certificate names "api.cloud.test" and "*.cloud.test": a
// client reaches it as https://api.cloud.test with libcurl's connect-to, and an unscripted
// request answers its 404 envelope; the sharing service's, the provider gateway's and the
// hosted assistant's routes are the cloud's too, scripted by route with "{…}" for an id, and
// replayed per Idempotency-Key as the service replays a change) and "provider" (the hosting
// providers: GitHub's and GitLab's public hosts and the self-hosted example names below on one
// listener, so that a client reaches them by name with connect-to; its routes are scripted by
// path as GitHub's and GitLab's REST answers, which keep their paths apart). Once everything
// listens it prints one JSON line
//   {"control":PORT,"services":{"cloud":PORT,"provider":PORT,"release":PORT},"ca":"/path/ca.pem"}
// and it ends when its standard input closes. Never installed.
//
// Control routes (JSON bodies):
//   POST /script   {"service","method","path", and one of
//                    "answer": A        every request gets A,
//                    "answers": [A...]  the next requests get them in order, one each,
//                    "hold": true       no answer until the next reset}
//                  A = {"status","body","contentType","headers":[[name,value]],"holdAfter","cutAfter"}
//   GET  /requests?service=NAME   [{"method","target","headers":[[name,value]],"body"}]
//   POST /refuse   {"service","refuse":true|false}  the service's port refuses connections, as a
//                  server that is down, or listens again; its scripts and records stay
//   POST /reset    forgets every route, record and replay, and lets every held answer go
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "fakes/cloud_server.h"
#include "fakes/provider_server.h"
#include "fakes/test_ca.h"
#include "vantorel/json/json.h"

namespace {

using vnt::fakes::ProviderReply;
using vnt::fakes::ProviderServer;
namespace json = vnt::json;

// The hosts the provider service answers for, besides the loopback names.
constexpr std::string_view kProviderNames =
    ",DNS:github.com,DNS:api.github.com,DNS:gitlab.com,DNS:github.example.com,DNS:gitlab.example.com";

using Services = std::map<std::string, ProviderServer*, std::less<>>;

struct Refusal {
  std::string why;
};

std::optional<std::size_t> count_of(const json::Value& answer, std::string_view key) {
  const json::Value* value = answer.find(key);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_number() || value->as_double() < 0) throw Refusal{std::string(key) + " must be a count"};
  return static_cast<std::size_t>(value->as_double());
}

std::string text_of(const json::Value& object, std::string_view key, std::string fallback = {}) {
  const json::Value* value = object.find(key);
  if (!value || value->is_null()) return fallback;
  if (!value->is_string()) throw Refusal{std::string(key) + " must be a string"};
  return value->as_string();
}

ProviderReply reply_of(const json::Value& answer) {
  if (!answer.is_object()) throw Refusal{"an answer must be an object"};
  ProviderReply reply;
  if (const json::Value* status = answer.find("status"); status && !status->is_null()) {
    if (!status->is_number()) throw Refusal{"status must be a number"};
    reply.status = static_cast<int>(status->as_double());
  }
  reply.body = text_of(answer, "body");
  reply.content_type = text_of(answer, "contentType", reply.content_type);
  if (const json::Value* headers = answer.find("headers"); headers && headers->is_array()) {
    for (const json::Value& pair : headers->as_array()) {
      if (!pair.is_array() || pair.size() != 2 || !pair.as_array()[0].is_string() || !pair.as_array()[1].is_string())
        throw Refusal{"headers must be [name, value] pairs"};
      reply.headers.emplace_back(pair.as_array()[0].as_string(), pair.as_array()[1].as_string());
    }
  }
  reply.hold_after = count_of(answer, "holdAfter");
  reply.cut_after = count_of(answer, "cutAfter");
  return reply;
}

ProviderServer& service_of(Services& services, const std::string& name) {
  auto found = services.find(name);
  if (found == services.end()) throw Refusal{"no service named \"" + name + "\""};
  return *found->second;
}

// The cloud is scripted through its own server, which owns the sharing routes; the other
// services directly.
template <class Service>
void script_on(Service& service, const json::Value& request, const std::string& method,
               const std::string& path) {
  if (const json::Value* hold = request.find("hold"); hold && hold->is_bool() && hold->as_bool()) {
    ProviderReply silent;
    silent.silent = true;
    service.serve(method, path, std::move(silent));
  } else if (const json::Value* answers = request.find("answers"); answers && answers->is_array()) {
    std::vector<ProviderReply> replies;
    for (const json::Value& answer : answers->as_array()) replies.push_back(reply_of(answer));
    service.serve_sequence(method, path, std::move(replies));
  } else if (const json::Value* answer = request.find("answer")) {
    service.serve(method, path, reply_of(*answer));
  } else {
    throw Refusal{"give one of answer, answers or hold"};
  }
}

void script(Services& services, vnt::fakes::CloudServer& cloud, const std::string& body) {
  auto parsed = json::parse(body);
  if (!parsed || !parsed->is_object()) throw Refusal{"the body must be a JSON object"};
  const json::Value& request = *parsed;
  const std::string name = text_of(request, "service");
  ProviderServer& service = service_of(services, name);
  const std::string method = text_of(request, "method", "GET");
  const std::string path = text_of(request, "path");
  if (path.empty() || path.front() != '/') throw Refusal{"path must begin with /"};
  try {
    if (&service == &cloud.api()) return script_on(cloud, request, method, path);
  } catch (const std::invalid_argument& unknown) {
    throw Refusal{unknown.what()};
  }
  script_on(service, request, method, path);
}

std::string recorded(const ProviderServer& service) {
  json::Writer w;
  w.put('[');
  bool first = true;
  for (const auto& request : service.requests()) {
    if (!first) w.put(',');
    first = false;
    w.put('{');
    w.key("method");
    w.string(request.method);
    w.put(',');
    w.key("target");
    w.string(request.target);
    w.put(',');
    w.key("headers");
    w.put('[');
    for (std::size_t i = 0; i < request.headers.size(); ++i) {
      if (i) w.put(',');
      w.put('[');
      w.string(request.headers[i].first);
      w.put(',');
      w.string(request.headers[i].second);
      w.put(']');
    }
    w.put(']');
    w.put(',');
    w.key("body");
    w.string(request.body);
    w.put('}');
  }
  w.put(']');
  return w.take();
}

void refuse(Services& services, const std::string& body) {
  auto parsed = json::parse(body);
  if (!parsed || !parsed->is_object()) throw Refusal{"the body must be a JSON object"};
  const json::Value* refusing = parsed->find("refuse");
  if (!refusing || !refusing->is_bool()) throw Refusal{"refuse must be true or false"};
  service_of(services, text_of(*parsed, "service")).refuse_connections(refusing->as_bool());
}

template <class Work>
void answering(httplib::Response& res, Work work) {
  try {
    res.set_content(work(), "application/json");
  } catch (const Refusal& refusal) {
    res.status = 400;
    res.set_content(json::quote(refusal.why), "application/json");
  }
}

}  // namespace

int main() {
  ::signal(SIGPIPE, SIG_IGN);
  // One certificate for every service: the loopback names, the cloud's and the providers' hosts.
  const vnt::fakes::TestCertificates certificates(std::string(vnt::fakes::kCloudNames) +
                                                  std::string(kProviderNames));
  if (!std::filesystem::exists(certificates.ca_file())) {
    std::cerr << "vnt_fake_services: the test certificates could not be made\n";
    return 1;
  }
  ProviderServer release("127.0.0.1", certificates);
  vnt::fakes::CloudServer cloud({.unscripted_fails_test = false, .certificates = &certificates});
  ProviderServer provider("127.0.0.1", certificates);
  Services services{{"release", &release}, {"cloud", &cloud.api()}, {"provider", &provider}};

  httplib::Server control;
  // One request per connection, each answer saying so: a client that kept an idle connection
  // for its next request could send it just as the server's idle time-out closes it (seen on
  // busy cores as "other side closed").
  control.set_keep_alive_max_count(1);
  control.Post("/script", [&](const httplib::Request& req, httplib::Response& res) {
    answering(res, [&] {
      script(services, cloud, req.body);
      return std::string("null");
    });
  });
  control.Get("/requests", [&](const httplib::Request& req, httplib::Response& res) {
    answering(res, [&] { return recorded(service_of(services, req.get_param_value("service"))); });
  });
  control.Post("/refuse", [&](const httplib::Request& req, httplib::Response& res) {
    answering(res, [&] {
      refuse(services, req.body);
      return std::string("null");
    });
  });
  control.Post("/reset", [&](const httplib::Request&, httplib::Response& res) {
    release.reset();
    cloud.reset();
    provider.reset();
    res.set_content("null", "application/json");
  });
  const int port = control.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::cerr << "vnt_fake_services: cannot listen on 127.0.0.1\n";
    return 1;
  }
  std::thread listener([&] { control.listen_after_bind(); });
  while (!control.is_running()) std::this_thread::yield();

  json::Writer line;
  line.put('{');
  line.key("control");
  line.unsigned_integer(static_cast<uint64_t>(port));
  line.put(',');
  line.key("services");
  line.put('{');
  bool first = true;
  for (const auto& [name, service] : services) {
    if (!first) line.put(',');
    first = false;
    line.key(name);
    line.unsigned_integer(service->port());
  }
  line.put('}');
  line.put(',');
  line.key("ca");
  line.string(certificates.ca_file().string());
  line.put('}');
  std::cout << line.take() << std::endl;

  char buffer[256];
  while (true) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  control.stop();
  listener.join();
  // The services end as they go out of scope, letting their held answers go first.
  return 0;
}
