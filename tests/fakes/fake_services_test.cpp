// The fake-services program as the browser scenarios drive it: its first line, a route scripted
// through the control server and answered over TLS that the program's CA verifies, the request
// read back, an unscripted request listed with its 404, and the end when its input closes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/http/http.h"
#include "vantorel/json/json.h"
#include "vantorel/testing/testing.h"

namespace {

namespace json = vnt::json;

// One run of the fake-services program as a child process, tied to the object's lifetime. The
// constructor starts it and blocks for its first line, close_input asks it to end, exit_status
// collects it, and the destructor kills whatever was not collected, so a test that returns early
// from a failed ASSERT leaves no process behind.
class FakeServices {
 public:
  FakeServices() {
    int in[2];
    int out[2];
    // Close-on-exec keeps the child from inheriting the raw pipe ends; it keeps only the two
    // copies dup2 makes, which do not carry the flag. A child that still held in[1] would be a
    // writer of its own standard input and would never see it end. When no pipe can be made, the
    // line stays empty and the tests stop at their first ASSERT.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    // The child leaves by _exit when the program cannot be started, so it neither runs the test
    // process's exit handlers nor flushes its copied output buffers. 127 then shows up as the exit
    // status.
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::execl(VNT_FAKE_SERVICES_PROGRAM, VNT_FAKE_SERVICES_PROGRAM, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    // The line is read byte by byte up to the newline, with no time limit. Since the program
    // prints it only once its servers listen, the ports in it can be used as soon as the
    // constructor returns. The parent closed its copy of the write end above, so a child that dies
    // early ends the loop with a short line instead of blocking it.
    char c = 0;
    while (::read(output_, &c, 1) == 1 && c != '\n') line_ += c;
  }
  ~FakeServices() {
    close_input();
    // The test on pid_ matters: after a failed fork it is -1, and kill(-1) would signal every
    // process the user may signal. A child already collected is skipped too, because its process
    // id may belong to another process by then. The waitpid after the kill clears the zombie.
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
  }

  const std::string& line() const { return line_; }
  // Closes the only write end of the child's standard input, which its read loop sees as end of
  // file and takes as the order to stop. The reset to -1 makes a second call do nothing; the
  // destructor makes that call after each test that closed the input itself.
  void close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  // The exit status once the program ended within `wait`, or -1.
  int exit_status(std::chrono::seconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      // WNOHANG makes waitpid return 0 while the child still runs, so the loop looks every 20 ms
      // and returns soon after the exit rather than after the whole wait.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // Death by a signal gives -1, the same as running out of time, so a test that expects 0
        // rules out both, as well as the 127 of a failed start.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  // True once waitpid has collected the child; from then on pid_ must not be signalled or waited
  // for.
  bool exited_ = false;
  std::string line_;
};

TEST(FakeServices, ServesScriptedRoutesOverVerifiedTlsAndRecordsWhatItWasSent) {
  FakeServices program;
  auto announced = json::parse(program.line());
  // A program that failed to start leaves an empty line, which is no JSON object, so the test ends
  // here and prints what was read.
  ASSERT_TRUE(announced && announced->is_object()) << program.line();
  const json::Value* control_port = announced->find("control");
  // The inner find runs only if "services" is there; otherwise the port is null and the ASSERT
  // below reports the line.
  const json::Value* release_port = announced->find("services") ? announced->find("services")->find("release") : nullptr;
  const json::Value* ca = announced->find("ca");
  ASSERT_TRUE(control_port && release_port && ca && ca->is_string()) << program.line();

  httplib::Client control("127.0.0.1", static_cast<int>(control_port->as_double()));
  auto scripted = control.Post("/script",
                               R"({"service":"release","method":"GET","path":"/releases/stable/latest.json",)"
                               R"("answer":{"status":200,"body":"{\"version\":\"9.9.0\"}","contentType":"application/json"}})",
                               "application/json");
  ASSERT_TRUE(scripted);
  ASSERT_EQ(scripted->status, 200) << scripted->body;
  // The script also lacks an answer, but the service name is looked up before the path and the
  // answer are examined, so the unknown name is what gets reported. The reason comes back as a
  // JSON string, hence the quotes in the expected body.
  auto refused = control.Post("/script", R"({"service":"nowhere","path":"/"})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(refused->body, R"("no service named \"nowhere\"")");

  httplib::SSLClient release("127.0.0.1", static_cast<int>(release_port->as_double()));
  release.set_ca_cert_path(ca->as_string().c_str());
  release.enable_server_certificate_verification(true);
  auto manifest = release.Get("/releases/stable/latest.json", httplib::Headers{{"Accept", "application/json"}});
  ASSERT_TRUE(manifest) << httplib::to_string(manifest.error());
  EXPECT_EQ(manifest->status, 200);
  EXPECT_EQ(manifest->body, R"({"version":"9.9.0"})");
  // No route was scripted for this path. The request must still be recorded, with its query and
  // body, which the list read below checks.
  auto unscripted = release.Post("/pkg/none?x=1", "payload", "text/plain");
  ASSERT_TRUE(unscripted);
  EXPECT_EQ(unscripted->status, 404);

  // A client that trusts only the system's authorities refuses the server.
  httplib::SSLClient stranger("127.0.0.1", static_cast<int>(release_port->as_double()));
  stranger.enable_server_certificate_verification(true);
  // The handshake fails before any HTTP is sent, so this attempt must leave no record.
  EXPECT_FALSE(stranger.Get("/releases/stable/latest.json"));

  auto requests = control.Get("/requests?service=release");
  ASSERT_TRUE(requests);
  auto listed = json::parse(requests->body);
  // Two records: the scripted GET and the unscripted POST. The stranger's attempt would make a
  // third if it had got past the handshake.
  ASSERT_TRUE(listed && listed->is_array() && listed->size() == 2) << requests->body;
  const json::Value& first = listed->as_array()[0];
  EXPECT_EQ(first.find("method")->as_string(), "GET");
  EXPECT_EQ(first.find("target")->as_string(), "/releases/stable/latest.json");
  // The client adds headers of its own, so the pair is searched for among all of them rather than
  // expected at a fixed position.
  bool accept = false;
  for (const json::Value& header : first.find("headers")->as_array())
    accept = accept || (header.as_array()[0].as_string() == "Accept" && header.as_array()[1].as_string() == "application/json");
  EXPECT_TRUE(accept) << requests->body;
  const json::Value& second = listed->as_array()[1];
  EXPECT_EQ(second.find("method")->as_string(), "POST");
  EXPECT_EQ(second.find("target")->as_string(), "/pkg/none?x=1");
  EXPECT_EQ(second.find("body")->as_string(), "payload");

  // A reset forgets the route and the records.
  ASSERT_TRUE(control.Post("/reset", "", "application/json"));
  auto forgotten = release.Get("/releases/stable/latest.json");
  ASSERT_TRUE(forgotten);
  EXPECT_EQ(forgotten->status, 404);
  auto after = control.Get("/requests?service=release");
  ASSERT_TRUE(after);
  // The one record is the GET just answered with 404: the two from before the reset are gone, and
  // recording goes on after it.
  EXPECT_EQ(json::parse(after->body)->size(), 1u) << after->body;

  program.close_input();
  EXPECT_EQ(program.exit_status(std::chrono::seconds(30)), 0);
}

// Scripts eight bytes with holdAfter 3, reads on a second thread until "abc" has arrived, then
// resets and checks that the other five bytes never came.
TEST(FakeServices, AHeldAnswerGoesAtTheReset) {
  FakeServices program;
  auto announced = json::parse(program.line());
  ASSERT_TRUE(announced && announced->is_object()) << program.line();
  httplib::Client control("127.0.0.1", static_cast<int>(announced->find("control")->as_double()));
  // The script names no method, which the control server takes as GET.
  ASSERT_EQ(control.Post("/script", R"({"service":"release","path":"/pkg","answer":{"body":"abcdefgh","holdAfter":3}})",
                         "application/json")->status, 200);

  httplib::SSLClient release("127.0.0.1", static_cast<int>(announced->find("services")->find("release")->as_double()));
  release.set_ca_cert_path(announced->find("ca")->as_string().c_str());
  release.enable_server_certificate_verification(true);
  std::mutex mutex;
  std::string received;
  // Get blocks until the answer ends, and only the reset ends it, so the request needs its own
  // thread while this one polls and resets.
  std::thread reader([&] {
    (void)release.Get("/pkg", [&](const char* data, size_t length) {
      // The callback appends on the reader thread while the test thread polls the size, so both
      // take the lock.
      std::lock_guard lock(mutex);
      received.append(data, length);
      return true;
    });
  });
  // The first three bytes come at once; the rest only after the reset, which closes the
  // connection short instead.
  const bool three = vnt::testing::eventually([&] {
    std::lock_guard lock(mutex);
    return received.size() == 3;
  });
  // The reset is sent even if the three bytes never came, since the reader could otherwise stay
  // blocked in join. The check is an EXPECT because a failed ASSERT would return with the thread
  // still joinable, and destroying it then terminates the process.
  EXPECT_TRUE(control.Post("/reset", "", "application/json"));
  reader.join();
  EXPECT_TRUE(three);
  // No lock is needed once join has returned.
  EXPECT_EQ(received, "abc");
}

// The cloud listener as a client of the cloud reaches it: the API origin by its name, the
// socket sent to the loopback port, the certificate checked against the program's CA.
TEST(FakeServices, TheCloudAnswersItsScriptedRoutesUnderItsOwnNameAndRefusesTheRest) {
  FakeServices program;
  auto announced = json::parse(program.line());
  ASSERT_TRUE(announced && announced->is_object()) << program.line();
  const json::Value* cloud_port = announced->find("services") ? announced->find("services")->find("cloud") : nullptr;
  ASSERT_TRUE(cloud_port) << program.line();
  httplib::Client control("127.0.0.1", static_cast<int>(announced->find("control")->as_double()));
  auto scripted = control.Post(
      "/script",
      R"({"service":"cloud","method":"POST","path":"/v1/session/refresh",)"
      R"("answer":{"status":200,"body":"{\"ok\":true}","contentType":"application/json"}})",
      "application/json");
  ASSERT_TRUE(scripted);
  ASSERT_EQ(scripted->status, 200) << scripted->body;

  vnt::cloud::CloudEndpoint endpoint;
  endpoint.api_origin = "https://api.cloud.test";
  // The form is host:port:connect-host:connect-port. The origin gives no port, so it matches 443,
  // the https default; only the socket's destination changes, while the Host header and the name
  // checked in the certificate stay api.cloud.test.
  endpoint.connect_to = {"api.cloud.test:443:127.0.0.1:" +
                         std::to_string(static_cast<int>(cloud_port->as_double()))};
  endpoint.ca_file = announced->find("ca")->as_string();
  auto transport = vnt::cloud::HttpCloudTransport::for_endpoint(endpoint);
  json::Value body = json::Value::object();
  body.set("refreshToken", "rt-1");
  auto answer = transport->post_json(endpoint.api_origin, "/v1/session/refresh", body, std::nullopt);
  ASSERT_TRUE(answer) << answer.error().what_happened;
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body.dump(), R"({"ok":true})");

  // The transport reports the 404 envelope as an error instead of an answer, so the code and
  // summary are read from error().
  auto unscripted = transport->get_json(endpoint.api_origin, "/v1/devices", "token");
  ASSERT_FALSE(unscripted);
  EXPECT_EQ(unscripted.error().code, "VNT-CLOUD-0404");
  EXPECT_EQ(unscripted.error().summary, "The fake cloud has no scripted answer for this request.");

  auto requests = control.Get("/requests?service=cloud");
  ASSERT_TRUE(requests);
  auto listed = json::parse(requests->body);
  ASSERT_TRUE(listed && listed->is_array() && listed->size() == 2) << requests->body;
  const json::Value& first = listed->as_array()[0];
  EXPECT_EQ(first.find("method")->as_string(), "POST");
  EXPECT_EQ(first.find("target")->as_string(), "/v1/session/refresh");
  EXPECT_EQ(first.find("body")->as_string(), R"({"refreshToken":"rt-1"})");
  // The Host value proves the request was made under the cloud's name; a client that had used the
  // loopback address in its URL would have sent that instead.
  bool host = false;
  for (const json::Value& header : first.find("headers")->as_array())
    host = host || (header.as_array()[0].as_string() == "Host" && header.as_array()[1].as_string() == "api.cloud.test");
  EXPECT_TRUE(host) << requests->body;
  EXPECT_EQ(listed->as_array()[1].find("target")->as_string(), "/v1/devices");

  program.close_input();
  EXPECT_EQ(program.exit_status(std::chrono::seconds(30)), 0);
}

// The sharing routes come through the program unchanged: scripted by route, and a preview and
// the apply of one change (one request id, two paths) each get their own document, the apply
// repeated gets its first one.
TEST(FakeServices, TheCloudReplaysSharingChangesPerPathAndKey) {
  FakeServices program;
  auto announced = json::parse(program.line());
  ASSERT_TRUE(announced && announced->is_object()) << program.line();
  httplib::Client control("127.0.0.1", static_cast<int>(announced->find("control")->as_double()));
  // The revoke route gets two different answers on purpose: if the repeated apply were served as a
  // new request it would receive "apply-2", so a replay can be told from a second run.
  for (const char* script :
       {R"({"service":"cloud","method":"POST","path":"/v1/organizations/{orgId}/shares/{shareId}/preview/revoke",)"
        R"("answers":[{"status":200,"body":"{\"n\":\"preview\"}"}]})",
        R"({"service":"cloud","method":"POST","path":"/v1/organizations/{orgId}/shares/{shareId}/revoke",)"
        R"("answers":[{"status":202,"body":"{\"n\":\"apply-1\"}"},{"status":202,"body":"{\"n\":\"apply-2\"}"}]})"}) {
    auto scripted = control.Post("/script", script, "application/json");
    ASSERT_TRUE(scripted);
    ASSERT_EQ(scripted->status, 200) << scripted->body;
  }
  // The cloud accepts only route templates it knows. For another one it throws invalid_argument,
  // which the control server turns into a 400.
  auto unknown = control.Post(
      "/script", R"({"service":"cloud","method":"GET","path":"/v1/{nothing}","answer":{"status":200}})",
      "application/json");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 400) << unknown->body;

  vnt::cloud::CloudEndpoint endpoint;
  endpoint.api_origin = "https://api.cloud.test";
  endpoint.connect_to = {"api.cloud.test:443:127.0.0.1:" +
                         std::to_string(static_cast<int>(announced->find("services")->find("cloud")->as_double()))};
  endpoint.ca_file = announced->find("ca")->as_string();
  auto transport = vnt::cloud::HttpCloudTransport::for_endpoint(endpoint);
  // Sends one POST with the same request id and body each time, so that only the path varies.
  // Failures come back as text too, and a failed comparison then shows whether the request was
  // refused before sending or which error code it got.
  auto send = [&](std::string_view path) {
    auto request = vnt::cloud::CloudRequest::new_(vnt::cloud::CloudMethod::post, path, "req-1",
                                                  *json::parse(R"({"requestId":"req-1"})"));
    if (!request) return std::string("refused locally");
    auto answer = transport->send_with_idempotency_key(endpoint.api_origin, *request, "tok");
    return answer ? answer->body.dump() : answer.error().code;
  };
  EXPECT_EQ(send("/v1/organizations/o1/shares/s1/preview/revoke"), R"({"n":"preview"})");
  EXPECT_EQ(send("/v1/organizations/o1/shares/s1/revoke"), R"({"n":"apply-1"})");
  // Same path and same request id as the line before, so the first document returns and "apply-2"
  // stays unused. The preview shared the id but not the path, and so did not stand in for the
  // apply.
  EXPECT_EQ(send("/v1/organizations/o1/shares/s1/revoke"), R"({"n":"apply-1"})");

  program.close_input();
  EXPECT_EQ(program.exit_status(std::chrono::seconds(30)), 0);
}

// The provider service as the bridge reaches it: every provider host sent to its one port,
// the certificate checked by name against the program's CA; a GitHub path and a GitLab path
// scripted side by side; its port refusing connections, then listening again.
TEST(FakeServices, TheProviderAnswersUnderThePublicHostNamesAndCanRefuseConnections) {
  FakeServices program;
  auto announced = json::parse(program.line());
  ASSERT_TRUE(announced && announced->is_object()) << program.line();
  const json::Value* provider_port = announced->find("services") ? announced->find("services")->find("provider") : nullptr;
  ASSERT_TRUE(provider_port) << program.line();
  httplib::Client control("127.0.0.1", static_cast<int>(announced->find("control")->as_double()));
  // The last three routes share one path and differ only in their query, which sets up the choice
  // between them tested below.
  for (const char* script :
       {R"({"service":"provider","path":"/user","answer":{"body":"{\"login\":\"octo\"}"}})",
        R"({"service":"provider","path":"/api/v4/user","answer":{"body":"{\"username\":\"ann\"}"}})",
        R"({"service":"provider","path":"/user/repos","answer":{"body":"[1]"}})",
        R"({"service":"provider","path":"/user/repos?page=2","answer":{"body":"[2]"}})",
        R"({"service":"provider","path":"/user/repos?page=2&per_page=9","answer":{"body":"[29]"}})"}) {
    auto scripted = control.Post("/script", script, "application/json");
    ASSERT_TRUE(scripted);
    ASSERT_EQ(scripted->status, 200) << scripted->body;
  }

  vnt::http::CurlOptions options;
  options.ca_file = announced->find("ca")->as_string();
  options.proxy = "";
  // With its first two fields empty, a connect-to entry matches any host and any port, so one
  // entry covers all the provider names.
  options.connect_to = {"::127.0.0.1:" + std::to_string(static_cast<int>(provider_port->as_double()))};
  auto transport = vnt::http::make_curl_transport(options);
  auto body_of = [&](const std::string& url) {
    // Each request opens its own connection and so does its own handshake and name check. A
    // connection kept from an earlier request could hide that the port has stopped accepting new
    // ones.
    auto answer = vnt::http::get_whole(*transport, {.url = url, .fresh_connection = true});
    return answer ? answer->body : "failed: " + answer.error();
  };
  EXPECT_EQ(body_of("https://api.github.com/user"), R"({"login":"octo"})");
  EXPECT_EQ(body_of("https://gitlab.com/api/v4/user"), R"({"username":"ann"})");
  EXPECT_EQ(body_of("https://gitlab.example.com/api/v4/user"), R"({"username":"ann"})");
  // The connection goes to the same port and /user is scripted, so the name check is what has to
  // fail here.
  EXPECT_TRUE(body_of("https://elsewhere.example.org/user").starts_with("failed: ")) << "a name the certificate lacks";
  // A route with a query answers the requests whose query holds it, the one naming most first.
  EXPECT_EQ(body_of("https://api.github.com/user/repos?sort=updated&page=1"), "[1]");
  // This query holds page=2, so that route wins over the plain one; the extra sort parameter does
  // not prevent the match. With page=1 above, only the plain route fitted.
  EXPECT_EQ(body_of("https://api.github.com/user/repos?sort=updated&page=2"), "[2]");
  // Both page=2 routes fit, and the one that names two parameters wins. The parameters come in the
  // opposite order from the script, so they are matched one by one and not as a single text.
  EXPECT_EQ(body_of("https://api.github.com/user/repos?per_page=9&page=2"), "[29]");

  auto refusing = control.Post("/refuse", R"({"service":"provider","refuse":true})", "application/json");
  ASSERT_TRUE(refusing);
  ASSERT_EQ(refusing->status, 200) << refusing->body;
  EXPECT_TRUE(body_of("https://api.github.com/user").starts_with("failed: "));
  ASSERT_EQ(control.Post("/refuse", R"({"service":"provider","refuse":false})", "application/json")->status, 200);
  EXPECT_EQ(body_of("https://api.github.com/user"), R"({"login":"octo"})") << "the scripts stay";
  // A missing "refuse" is an error, not a false, and it is found before the service is touched.
  EXPECT_EQ(control.Post("/refuse", R"({"service":"provider"})", "application/json")->status, 400);

  auto requests = control.Get("/requests?service=provider");
  ASSERT_TRUE(requests);
  auto listed = json::parse(requests->body);
  ASSERT_TRUE(listed && listed->is_array()) << requests->body;
  // Seven hosts are expected, in order of arrival: three /user requests, three for /user/repos and
  // the one after the port listened again. The host with the wrong name and the refused connection
  // sent no request, and the records from before the refusal are still there.
  std::vector<std::string> hosts;
  for (const json::Value& request : listed->as_array())
    for (const json::Value& header : request.find("headers")->as_array())
      if (header.as_array()[0].as_string() == "Host") hosts.push_back(header.as_array()[1].as_string());
  EXPECT_EQ(hosts, (std::vector<std::string>{"api.github.com", "gitlab.com", "gitlab.example.com", "api.github.com",
                                             "api.github.com", "api.github.com", "api.github.com"}));

  program.close_input();
  EXPECT_EQ(program.exit_status(std::chrono::seconds(30)), 0);
}

}  // namespace
