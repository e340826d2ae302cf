// vantorel-bridge: the back end behind a loopback HTTP server, for driving the page from a
// browser in tests and, until the window exists, for running the program. Never shipped.
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "announce.h"
#include "assets.h"
#include "connections.h"
#include "framework_commands.h"
#include "ui_pages.h"
#include "cloud_flags.h"
#include "provider_flags.h"
#include "update_flags.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"
#include "vantorel/shell/shell.h"

namespace vnt::bridge {
namespace {

constexpr std::string_view kTarget = "vantorel_bridge";
constexpr std::string_view kTokenCookie = "vantorel_token";
constexpr std::string_view kPageShimCookie = "vantorel_page_shim";

// Commands whose next answer is lost on the way back: the command still runs to its end, the
// page's call fails with no answer at all.
class LostReplies {
 public:
  void add(std::string command) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(command));
  }
  bool take(const std::string& command) {
    std::lock_guard lock(mutex_);
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (*it != command) continue;
      pending_.erase(it);
      return true;
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::deque<std::string> pending_;
};

// The longest answer copied into its envelope: each write of a body is a send of its own,
// which costs far more than copying a short text.
constexpr std::size_t kCopiedAnswer = 64 * 1024;

// Sends {"ok":…,"value"|"error":<answer>}: a short answer as one text, a longer one straight
// from the answer's own text, since a history snapshot answer runs to megabytes and every
// copy of it costs more than the writing.
void send_envelope(httplib::Response& res, shell::CommandReply reply) {
  if (reply.json.size() <= kCopiedAnswer) {
    std::string body(reply.envelope_head());
    body += reply.json;
    body += shell::CommandReply::kEnvelopeTail;
    res.set_content(body, "application/json");
    return;
  }
  auto answer = std::make_shared<const shell::CommandReply>(std::move(reply));
  const std::string_view head = answer->envelope_head();
  constexpr std::string_view tail = shell::CommandReply::kEnvelopeTail;
  const std::size_t length = head.size() + answer->json.size() + tail.size();
  res.set_content_provider(
      length, "application/json",
      [answer, head, tail](std::size_t offset, std::size_t wanted, httplib::DataSink& sink) {
        // Each call goes on from where the last write stopped, within the part it falls in.
        for (std::string_view part : {head, std::string_view(answer->json), tail}) {
          if (offset >= part.size()) {
            offset -= part.size();
            continue;
          }
          return sink.write(part.data() + offset, std::min(part.size() - offset, wanted));
        }
        return true;
      });
}

struct Options {
  int port = 0;
  std::optional<std::filesystem::path> announce;
  std::optional<std::filesystem::path> assets;
  std::vector<std::filesystem::path> git_candidates;
  std::optional<std::filesystem::path> resources;
  bool stdin_lifeline = false;
  UpdateFlags updates;
  CloudFlags cloud;
  ProviderFlags providers;
};

Options parse_options(int argc, char** argv) {
  Options out;
  auto value = [&](int& i) -> std::string {
    if (i + 1 >= argc) {
      std::cerr << "vantorel-bridge: " << argv[i] << " needs a value\n";
      std::exit(2);
    }
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--port") out.port = std::stoi(value(i));
    else if (arg == "--announce") out.announce = value(i);
    else if (arg == "--assets") out.assets = value(i);
    else if (arg == "--git-candidate") out.git_candidates.emplace_back(value(i));
    else if (arg == "--resources") out.resources = value(i);
    else if (arg == "--stdin-lifeline") out.stdin_lifeline = true;
    else if (out.updates.take(arg, [&] { return value(i); })) continue;
    else if (out.cloud.take(arg, [&] { return value(i); })) continue;
    else if (out.providers.take(arg, [&] { return value(i); })) continue;
    else {
      std::cerr << "vantorel-bridge: unknown option " << arg << "\n"
                << "usage: vantorel-bridge [--port N] [--announce FILE] [--assets DIR] "
                   "[--git-candidate PATH]... [--resources DIR] [--stdin-lifeline] "
                   "[--update-manifest URL] [--update-ca FILE] [--update-pubkey FILE] "
                   "[--cloud-connect-to PORT] [--cloud-ca FILE] [--provider-connect-to PORT] "
                   "[--provider-ca FILE]\n";
      std::exit(2);
    }
  }
  return out;
}

// Every event the sink sent, numbered from start; the SSE streams read from here.
class EventLog final : public shell::EventEmitter {
 public:
  struct Entry {
    std::string target;  // empty: every window
    std::string text;    // {"event":…,"payload":…}
  };

  std::optional<std::string> emit(std::string_view target, std::string_view event,
                                  std::string payload) override {
    json::Writer w;
    w.put('{');
    w.key("event");
    w.string(event);
    w.put(',');
    w.key("payload");
    w.raw(payload);  // already JSON text written by our own writers
    w.put('}');
    std::lock_guard lock(mutex_);
    entries_.push_back({std::string(target), w.take()});
    changed_.notify_all();
    return std::nullopt;
  }

  // Waits up to `wait` for an entry at `index`; false on time-out or stop.
  bool wait_for(std::size_t index, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, wait, [&] { return stopping_ || entries_.size() > index; }) &&
           !stopping_;
  }
  std::vector<Entry> since(std::size_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= entries_.size()) return {};
    return {entries_.begin() + static_cast<std::ptrdiff_t>(index), entries_.end()};
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }
  void stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
  bool stopping_ = false;
};

// The value of the named cookie, empty when the request carries none.
std::string cookie_value(const httplib::Request& req, std::string_view cookie) {
  const std::string cookies = req.get_header_value("Cookie");
  const std::string name = std::string(cookie) + "=";
  std::size_t at = 0;
  while (at < cookies.size()) {
    std::size_t end = cookies.find(';', at);
    if (end == std::string::npos) end = cookies.size();
    std::string_view part(cookies.data() + at, end - at);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (part.starts_with(name)) return std::string(part.substr(name.size()));
    at = end + 1;
  }
  return {};
}

std::atomic<bool> g_stop{false};
void on_signal(int) { g_stop = true; }

}  // namespace

int run(int argc, char** argv) {
  const auto started = shell::ShellState::Clock::now();
  Options options = parse_options(argc, argv);
  ::signal(SIGPIPE, SIG_IGN);

  auto events = std::make_shared<EventLog>();
  shell::SetupOptions setup;
  setup.started = started;
  setup.git_candidates = options.git_candidates;
  if (options.resources) setup.resource_folder = std::optional<std::filesystem::path>(*options.resources);
  // The arguments after the program path: an installed update starts itself with them.
  setup.program_arguments.assign(argv + 1, argv + argc);
  if (auto bad = options.updates.apply(setup)) {
    std::cerr << "vantorel-bridge: " << *bad << "\n";
    return 2;
  }
  if (auto bad = options.cloud.apply(setup)) {
    std::cerr << "vantorel-bridge: " << *bad << "\n";
    return 2;
  }
  if (auto bad = options.providers.apply(setup)) {
    std::cerr << "vantorel-bridge: " << *bad << "\n";
    return 2;
  }
  auto built = shell::setup_app(events, setup);
  if (!built) {
    std::cerr << "Failed to setup app: " << built.error() << "\n";
    return 101;
  }
  shell::Shell app = std::move(built).value();

  std::array<std::uint8_t, 32> secret{};
  crypto::random_bytes(secret);
  const std::string token = crypto::hex_lower(std::span<const std::uint8_t>(secret));

  const PageServer pages(options.assets);

  BridgeServer server;
  server.set_payload_max_length(kMaxBody);
  // Small answers go out at once instead of waiting on the peer's delayed acknowledgement.
  server.set_tcp_nodelay(true);
  BridgeFramework framework;
  framework.add_routes(server);
  const int port = server.bind_loopback(options.port);
  if (port <= 0) {
    std::cerr << "vantorel-bridge: cannot listen on 127.0.0.1:" << options.port << "\n";
    return 1;
  }
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  const std::string hosts[] = {"127.0.0.1:" + std::to_string(port),
                               "localhost:" + std::to_string(port)};
  const std::string origins[] = {origin, "http://localhost:" + std::to_string(port)};

  auto refuse = [](httplib::Response& res, int status, std::string_view why) {
    res.status = status;
    res.set_content(json::quote(why), "application/json");
    return httplib::Server::HandlerResponse::Handled;
  };
  // Guards before any handler: the Host and Origin of this server only, then the token.
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    const std::string host = req.get_header_value("Host");
    if (host != hosts[0] && host != hosts[1]) return refuse(res, 421, "unexpected Host");
    if (req.has_header("Origin")) {
      const std::string from = req.get_header_value("Origin");
      if (from != origins[0] && from != origins[1]) return refuse(res, 403, "foreign Origin");
    }
    if (req.path == "/__vantorel/enter") return httplib::Server::HandlerResponse::Unhandled;
    std::string given = cookie_value(req, kTokenCookie);
    const std::string authorization = req.get_header_value("Authorization");
    if (authorization.starts_with("Bearer ")) given = authorization.substr(7);
    if (!crypto::equal_in_constant_time(given, token)) return refuse(res, 401, "missing or wrong token");
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.Get("/__vantorel/enter", [&](const httplib::Request& req, httplib::Response& res) {
    if (!crypto::equal_in_constant_time(req.get_param_value("token"), token)) {
      refuse(res, 401, "missing or wrong token");
      return;
    }
    res.set_header("Set-Cookie", std::string(kTokenCookie) + "=" + token +
                                     "; Path=/; HttpOnly; SameSite=Strict");
    // A session entered through the link is a browser standing in for the window: its pages
    // get the shell's object, as the window gives its own.
    res.set_header("Set-Cookie", std::string(kPageShimCookie) + "=1; Path=/; HttpOnly; SameSite=Strict");
    res.set_redirect("/");
  });

  LostReplies lost_replies;
  server.Post("/__vantorel/test/lose-next-answer", [&](const httplib::Request& req, httplib::Response& res) {
    auto parsed = json::parse(req.body);
    if (!parsed || !parsed->is_string() || parsed->as_string().empty()) {
      refuse(res, 400, "the body must be a JSON string naming a command");
      return;
    }
    lost_replies.add(parsed->as_string());
    res.set_content("null", "application/json");
  });

  // An event sent to the page as the shell sends its own (the application menu's "app-menu",
  // for one), so a scenario can raise what only the window would.
  server.Post("/__vantorel/test/emit", [&](const httplib::Request& req, httplib::Response& res) {
    auto parsed = json::parse(req.body);
    const json::Value* event = parsed && parsed->is_object() ? parsed->find("event") : nullptr;
    if (!event || !event->is_string() || event->as_string().empty()) {
      refuse(res, 400, "the body must be {\"event\": name, \"payload\": value}");
      return;
    }
    const json::Value* payload = parsed->find("payload");
    (void)events->emit("main", event->as_string(), payload ? payload->dump() : "null");
    res.set_content("null", "application/json");
  });

  // The commands whose entry points are built, so a test can hold the interface's table of
  // what it may count on against them without calling any.
  server.Get("/__vantorel/test/commands", [](const httplib::Request&, httplib::Response& res) {
    json::Writer w;
    w.put('[');
    bool first = true;
    for (const shell::CommandRow& row : shell::command_table()) {
      if (!row.entry) continue;
      if (!first) w.put(',');
      first = false;
      w.string(row.name);
    }
    w.put(']');
    res.set_content(w.take(), "application/json");
  });

  server.Post(R"(/ipc/([a-zA-Z0-9_:|. -]+))", [&](const httplib::Request& req,
                                                   httplib::Response& res) {
    shell::CommandInvocation call;
    call.command = req.matches[1];
    const std::string call_name = call.command;
    std::optional<json::Value> arguments = json::Value::object();
    if (!req.body.empty()) {
      auto parsed = json::parse(req.body);
      if (!parsed) {
        res.status = 400;
        res.set_content(R"({"ok":false,"error":)" + json::quote(parsed.error().message) + "}",
                        "application/json");
        return;
      }
      arguments = std::move(parsed).value();
    }
    call.arguments = std::move(arguments);
    auto answered = std::make_shared<std::promise<shell::CommandReply>>();
    auto reply = answered->get_future();
    call.reply = shell::ReplyChannel(call.command, [answered](shell::CommandReply r) {
      answered->set_value(std::move(r));
    });
    const std::string label = req.has_param("label") ? req.get_param_value("label") : "main";
    if (!framework.take(label, call)) app.dispatcher->invoke(std::move(call));
    shell::CommandReply r = reply.get();
    if (lost_replies.take(call_name)) {
      res.status = 502;
      return;
    }
    send_envelope(res, std::move(r));
  });

  EventStreamSlots stream_slots;
  server.Get("/events", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string label = req.has_param("label") ? req.get_param_value("label") : "main";
    if (label != "main" && label != "splashscreen") {
      refuse(res, 400, "unknown window label");
      return;
    }
    auto slot = stream_slots.take();
    if (!slot) {
      refuse(res, 503, "too many event streams");
      return;
    }
    // Each frame's id is the number of events sent up to and including it, so a stream
    // that reconnects (EventSource sends the last id it saw) resumes right after it and
    // loses nothing emitted in between. A new stream starts at the end of the log, and says
    // so at once with an id of its own, which also opens the stream for the page.
    std::size_t start = events->size();
    if (req.has_header("Last-Event-ID")) {
      const std::string seen = req.get_header_value("Last-Event-ID");
      char* end = nullptr;
      const unsigned long long resumed = std::strtoull(seen.c_str(), &end, 10);
      if (!seen.empty() && end && *end == '\0' && resumed <= start) start = resumed;
    }
    auto next = std::make_shared<std::size_t>(start);
    auto greeted = std::make_shared<bool>(false);
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [events, label, next, greeted, slot](std::size_t, httplib::DataSink& sink) {
          if (g_stop) return false;
          if (!*greeted) {
            *greeted = true;
            const std::string hello = "id: " + std::to_string(*next) + "\n\n";
            return sink.write(hello.data(), hello.size());
          }
          if (!events->wait_for(*next, std::chrono::milliseconds(500))) {
            return sink.write(": keep-alive\n\n", 14) || !g_stop;
          }
          for (const auto& entry : events->since(*next)) {
            ++*next;
            if (!entry.target.empty() && entry.target != label) continue;
            const std::string frame =
                "id: " + std::to_string(*next) + "\ndata: " + entry.text + "\n\n";
            if (!sink.write(frame.data(), frame.size())) return false;
          }
          return true;
        });
  });

  server.Get("/__vantorel/test/events", [&](const httplib::Request& req, httplib::Response& res) {
    std::size_t since = 0;
    if (req.has_param("since")) since = std::strtoull(req.get_param_value("since").c_str(), nullptr, 10);
    std::string out = "[";
    std::size_t number = since;
    for (const auto& entry : events->since(since)) {
      if (out.size() > 1) out += ',';
      out += R"({"seq":)" + std::to_string(number++) + R"(,"target":)" + json::quote(entry.target) +
             R"(,"event":)" + entry.text + "}";
    }
    out += "]";
    res.set_content(out, "application/json");
  });

  server.Get(std::string(kPageShimPath), [&](const httplib::Request&, httplib::Response& res) {
    pages.answer_page_shim(res);
  });

  server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    pages.answer(req, res, origin, cookie_value(req, kPageShimCookie) == "1");
  });

  // Announce only once the socket listens, so a reader of the file can connect at once.
  json::Writer announcement;
  announcement.put('{');
  announcement.key("url");
  announcement.string(origin);
  announcement.put(',');
  announcement.key("token");
  announcement.string(token);
  announcement.put(',');
  announcement.key("pid");
  announcement.unsigned_integer(static_cast<std::uint64_t>(::getpid()));
  announcement.put('}');
  AnnounceFile announce = default_announce_file();
  if (options.announce) announce = {*options.announce, false};
  if (auto written = write_announcement(announce.path, announcement.text() + "\n", announce.private_folder);
      !written) {
    std::cerr << "vantorel-bridge: " << written.error() << "\n";
    return 1;
  }

  ::signal(SIGTERM, on_signal);
  ::signal(SIGINT, on_signal);
  std::thread listener([&] { server.listen_after_bind(); });
  std::cout << "VANTOREL_BRIDGE=" << origin << " TOKEN=" << token << "\n"
            << "vantorel-bridge: open " << origin << "/__vantorel/enter?token=" << token
            << " in a browser" << std::endl;

  while (!g_stop) {
    if (options.stdin_lifeline) {
      pollfd fd{STDIN_FILENO, POLLIN, 0};
      if (::poll(&fd, 1, 200) > 0) {
        char byte[256];
        if (::read(STDIN_FILENO, byte, sizeof byte) <= 0) break;
      }
    } else {
      ::usleep(200 * 1000);
    }
  }
  // Event streams end with the server, whatever ended the loop.
  g_stop = true;
  events->stop();
  server.stop();
  listener.join();
  withdraw_announcement(announce.path, token);
  return 0;
}

}  // namespace vnt::bridge

int main(int argc, char** argv) { return vnt::bridge::run(argc, argv); }
