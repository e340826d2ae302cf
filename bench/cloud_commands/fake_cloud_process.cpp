/*
 * Runs the fake cloud as a child process and scripts its answers over HTTP. The constructor spawns
 * the program with both standard streams piped, then blocks until one JSON line on its output
 * names the ports and the CA file. Routes are then posted to the control port, while clients use
 * the cloud port through the endpoint built here. The open input pipe spans the object's life, and
 * the destructor closes it to end the child.
 */
#include "fake_cloud_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <stdexcept>

#include "vantorel/json/json.h"

extern char** environ;

namespace vnt::bench {
namespace {

// The body travels as a quoted JSON string, not as a nested object: {"a":1} is sent as
// "{\"a\":1}".
std::string answer(int status, const std::string& body) {
  return R"({"status":)" + std::to_string(status) + R"(,"body":)" + json::quote(body) + "}";
}

int port_of(const json::Value* value, std::string_view name) {
  if (!value || !value->is_number()) throw std::runtime_error("the fake services named no " + std::string(name) + " port");
  return static_cast<int>(value->as_double());
}

}  // namespace

FakeCloudProcess::FakeCloudProcess() {
  int in[2];
  int out[2];
  // Close-on-exec keeps the parent's pipe ends out of the child; the dup2 copies on its stdin and
  // stdout stay open. A child holding the write end of its own input would never see it end.
  if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  char* argv[] = {const_cast<char*>(VNT_FAKE_SERVICES_PROGRAM), nullptr};
  const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  input_ = in[1];
  // The parent's copy of the write end is closed by now, so a child that exits early ends this
  // loop instead of hanging it.
  std::string line;
  char c = 0;
  while (spawned == 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  if (spawned != 0) throw std::runtime_error("cannot start " + std::string(argv[0]));
  auto parsed = json::parse(line);
  const json::Value* ca = parsed ? parsed->find("ca") : nullptr;
  const json::Value* services = parsed ? parsed->find("services") : nullptr;
  if (!ca || !ca->is_string() || !services)
    throw std::runtime_error("the fake services did not announce themselves: " + line);
  control_port_ = port_of(parsed->find("control"), "control");
  cloud_port_ = port_of(services->find("cloud"), "cloud");
  ca_file_ = ca->as_string();
}

FakeCloudProcess::~FakeCloudProcess() {
  ::close(input_);
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

void FakeCloudProcess::script(const std::string& method, const std::string& path,
                              const std::string& answer_member) const {
  httplib::Client control("127.0.0.1", control_port_);
  const std::string body = R"({"service":"cloud","method":)" + json::quote(method) +
                           R"(,"path":)" + json::quote(path) + "," + answer_member + "}";
  auto result = control.Post("/script", body, "application/json");
  if (!result || result->status != 200)
    throw std::runtime_error("the fake cloud refused the route " + path + ": " +
                             (result ? result->body : std::string("no answer")));
}

void FakeCloudProcess::serve(const std::string& method, const std::string& path, int status,
                             const std::string& body) const {
  script(method, path, R"("answer":)" + answer(status, body));
}

void FakeCloudProcess::serve_times(const std::string& method, const std::string& path,
                                   int status, const std::string& body, int times) const {
  // With times = 2 this builds "answers":[{…},{…}], one element per request.
  std::string answers = R"("answers":[)";
  for (int i = 0; i < times; ++i) answers += (i ? "," : "") + answer(status, body);
  script(method, path, answers + "]");
}

cloud::CloudEndpoint FakeCloudProcess::endpoint() const {
  cloud::CloudEndpoint endpoint;
  endpoint.api_origin = "https://api.cloud.test";
  endpoint.cloud_domain = "cloud.test";
  endpoint.connect_to = {"api.cloud.test:443:127.0.0.1:" + std::to_string(cloud_port_)};
  endpoint.ca_file = ca_file_;
  return endpoint;
}

}  // namespace vnt::bench
