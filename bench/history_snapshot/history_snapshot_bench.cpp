// Taking a history snapshot of a 10,000-commit repository through the real bridge program
// (HTTP call, dispatcher, core, two fingerprint reads, the log, JSON of every commit), against
// the bare git log the core runs, with the same arguments and 10,001 commits asked for.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bridge_session.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/files/files.h"
#include "vantorel/git-native-adapter/log.h"

namespace {
namespace fs = std::filesystem;

// The page benchmark reads entries 5000 to 5099 and log_args asks for 10001, so a new value here
// has to be weighed against both.
constexpr int kCommits = 10000;

using vnt::bench::git;

// Builds a fast-import stream with one commit per second and one changed file per commit. No
// commit names a parent, because fast-import puts each one on the current tip of the branch. The
// file name is i % 200, so commit 201 writes f1.txt again, as commit 1 did, and the tree never
// grows beyond 200 files.
std::string history_stream() {
  std::string s;
  for (int i = 1; i <= kCommits; ++i) {
    const std::string message = "Change number " + std::to_string(i) + "\n\nSome body text.\n";
    const std::string content = "line " + std::to_string(i) + "\n";
    s += "commit refs/heads/main\nmark :" + std::to_string(i) + "\n";
    s += "author A U Thor <author@example.com> " + std::to_string(1600000000 + i) + " +0000\n";
    s += "committer C O Mitter <committer@example.com> " + std::to_string(1600000000 + i) +
         " +0000\n";
    s += "data " + std::to_string(message.size()) + "\n" + message;
    s += "M 100644 inline f" + std::to_string(i % 200) + ".txt\ndata " +
         std::to_string(content.size()) + "\n" + content + "\n";
  }
  return s;
}

// The generated repository and the bridge session that serves it, joined by one catalogue row. The
// id "bench" in that row is the repoId which the requests send.
struct Fixture {
  Fixture() {
    // mkdtemp writes the chosen name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/vnt-bench-history-snapshot-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    git(dir, {"init", "-q", "-b", "main"});
    git(dir, {"fast-import", "--quiet"}, history_stream());
    // fast-import writes objects and refs but neither an index nor working files; without this
    // checkout every file would count as deleted.
    git(dir, {"checkout", "-q", "main"});
    bridge = std::make_unique<vnt::bridge::testing::BridgeSession>();
    if (!bridge->started()) throw std::runtime_error("bridge: " + bridge->failure());
    // The text is joined without any escaping. That works because the path comes from the fixed
    // pattern above and holds no quote of either kind, which would break the JSON or the SQL
    // literal around it.
    const std::string json =
        R"({"id":"bench","displayName":"bench","pathAlias":")" + dir.string() +
        R"(","type":"standard","objectFormat":"sha1","refFormat":"files",)"
        R"("defaultBackend":"native","workspaceId":"","pinned":false,"archived":false,)"
        R"("monitoringEnabled":false,"lastActivityAt":"2026-01-01T00:00:00Z","remotes":[]})";
    // The row goes in through the sqlite3 command line program, which must be installed, once the
    // session has started and its database path is known.
    const auto inserted = vnt::bench::run_child(
        {"sqlite3", bridge->database().string(),
         "INSERT INTO repositories (id, canonical_hash, json, last_opened_at) VALUES "
         "('bench', 'bench-hash', '" + json + "', '2026-01-01T00:00:00Z')"});
    if (inserted.exit_code != 0) throw std::runtime_error("cannot catalogue the repository");
  }
  ~Fixture() {
    // Members are destroyed only after this body, so without the reset the folder would be deleted
    // while the session still existed. The error_code overload keeps a failed removal from
    // throwing out of the destructor.
    bridge.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  std::unique_ptr<vnt::bridge::testing::BridgeSession> bridge;
};

Fixture& fixture() {
  // Built on the first call, which main makes, and then shared by all three benchmarks.
  static Fixture f;
  return f;
}

// The log command as the core's history read gives it to the runner, for 10,001 commits.
std::vector<std::string> log_args() {
  // The limit is one above the 10,000 commits that exist, so it cuts nothing off. The closing "--"
  // makes Git read HEAD as a revision and not as a path.
  return {"log",       "--no-textconv", "--no-ext-diff",   "--topo-order",
          "--branches", "--remotes",     "--tags",          "--decorate=full",
          "--format=" + std::string(vnt::git::COMMIT_RECORD_FORMAT),
          "-n",        "10001",         "HEAD",            "--"};
}

// One call read the way the bare side reads git's output: a plain socket drained in 64 KiB
// reads into one growing text, every byte of the reply, its status and the envelope's opening
// checked, but no parse into a value tree (the bare side does not parse git's output either).
// Empty when the call failed; what came back then lands in `failure`.
std::string reply_bytes(vnt::bridge::testing::BridgeSession& bridge, const std::string& command,
                        const std::string& arguments, std::string& failure) {
  const std::string origin = bridge.origin();  // http://127.0.0.1:<port>
  const int port = std::stoi(origin.substr(origin.rfind(':') + 1));
  vnt::files::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (socket.get() < 0 ||
      ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    failure = "cannot connect to " + origin;
    return {};
  }
  // The read loop below ends only when the peer closes, so "Connection: close" is needed: on a
  // connection kept open the last read would block.
  const std::string request = "POST /ipc/" + command + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(port) + "\r\n" +
                              "Authorization: Bearer " + bridge.token() +
                              "\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(arguments.size()) +
                              "\r\nConnection: close\r\n\r\n" + arguments;
  if (!vnt::files::write_all(socket.get(), request)) {
    failure = "cannot send the request";
    return {};
  }
  std::string reply;
  // Kept off the stack and reused by later calls, so that no round pays for setting up 64 KiB.
  static thread_local char buffer[65536];
  while (true) {
    const ssize_t got = ::read(socket.get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      // A signal interrupted the read before any byte came; nothing is lost by reading again.
      if (errno == EINTR) continue;
      failure = "cannot read the reply";
      return {};
    }
    reply.append(buffer, static_cast<std::size_t>(got));
  }
  // Without the blank line that ends the headers the body stays empty, and the check of its
  // opening then rejects the reply.
  const std::size_t head_end = reply.find("\r\n\r\n");
  const std::string_view body =
      head_end == std::string::npos ? std::string_view() : std::string_view(reply).substr(head_end + 4);
  constexpr std::string_view kAnswered = R"({"ok":true,"value":{"snapshotId":")";
  // The header is rebuilt from the bytes that arrived, which catches a truncated reply: if 5000
  // bytes were announced and 4096 came, "Content-Length: 4096" is not found, find gives npos, and
  // npos is greater than head_end. The same comparison rejects a match inside the body.
  const std::string length_header = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  if (!reply.starts_with("HTTP/1.1 200 ") || !body.starts_with(kAnswered) ||
      !body.ends_with("}}") || reply.find(length_header) > head_end) {
    failure = reply.substr(0, 2000);
    return {};
  }
  // The status line and headers are included, so a good reply is never empty and the reply_bytes
  // counter covers more than the JSON.
  return reply;
}

// CPU of the bridge program itself and of the Git children it has waited for, in ms.
struct BridgeCpu {
  double own = 0;
  double git = 0;
};

// Reads running totals since the program started, so a cost is always the difference between two
// calls.
BridgeCpu bridge_cpu(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command name, which may hold spaces, start at the last ')'.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  // The extra parentheses make this a variable; without them it could be read as a function
  // declaration.
  std::vector<std::string> field((std::istream_iterator<std::string>(fields)),
                                 std::istream_iterator<std::string>());
  // Element 0 is field 3 of the line, so field n sits at n - 3: utime, field 14, is field[11], and
  // cstime, field 17, is field[14], which takes 15 elements. A shorter line gives zeros.
  if (field.size() < 15) return {};
  // At 100 ticks per second one tick is 10 ms, so short runs give coarse figures.
  const double tick_ms = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  // utime, stime, cutime and cstime are fields 14 to 17 of the whole line.
  return {(std::stod(field[11]) + std::stod(field[12])) * tick_ms,
          (std::stod(field[13]) + std::stod(field[14])) * tick_ms};
}

// Averages over the finished rounds. The caller takes `before` right ahead of its loop, and
// whatever else the bridge does in between is counted too.
void report_bridge_cpu(benchmark::State& state, const BridgeCpu& before) {
  const BridgeCpu after = bridge_cpu(fixture().bridge->pid());
  const auto n = static_cast<double>(state.iterations());
  state.counters["bridge_cpu_ms"] = (after.own - before.own) / n;
  state.counters["bridge_git_cpu_ms"] = (after.git - before.git) / n;
}

// RUSAGE_CHILDREN covers only children that have ended and been waited for; one still running adds
// nothing.
double children_cpu_ms() { return vnt::bench::cpu_ms(RUSAGE_CHILDREN); }

void BM_BareGitLog(benchmark::State& state) {
  const auto args = log_args();
  const double before = children_cpu_ms();
  for (auto _ : state) benchmark::DoNotOptimize(git(fixture().dir, args));
  state.counters["git_cpu_ms"] =
      (children_cpu_ms() - before) / static_cast<double>(state.iterations());
}

// A limit of 0 sets no limit, so the reply carries every commit. A failed call ends the benchmark
// at once, before any counter is set.
void BM_SnapshotStartThroughBridge(benchmark::State& state) {
  auto& bridge = *fixture().bridge;
  std::size_t bytes = 0;
  // Taken after the fixture is up, so the CPU of starting the bridge stays out of the figure.
  const BridgeCpu before = bridge_cpu(bridge.pid());
  for (auto _ : state) {
    std::string failure;
    const std::string body = reply_bytes(bridge, "repository_history_snapshot_start",
                                         R"({"repoId":"bench","limit":0})", failure);
    if (body.empty()) {
      state.SkipWithError(failure.c_str());
      return;
    }
    // Overwritten in each round; the counter shows the size of the last reply.
    bytes = body.size();
    benchmark::DoNotOptimize(body.data());
  }
  report_bridge_cpu(state, before);
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}

// The snapshot is started once, outside the timing, with a limit of 1 to keep that reply small.
// The timed calls then read 100 commits from the middle of the held snapshot by its id.
void BM_SnapshotPageOfAHeldSnapshot(benchmark::State& state) {
  auto& bridge = *fixture().bridge;
  auto started = bridge.call("repository_history_snapshot_start", R"({"repoId":"bench","limit":1})");
  // The pointer is null when the call failed or the field is absent; either way the raw reply
  // becomes the error text.
  const vnt::json::Value* id = started.ok ? started.value.find("snapshotId") : nullptr;
  if (!id || !id->is_string()) {
    state.SkipWithError(started.body.c_str());
    return;
  }
  const std::string request = R"({"repoId":"bench","snapshotId":")" + id->as_string() +
                              R"(","offset":5000,"limit":100})";
  const BridgeCpu before = bridge_cpu(bridge.pid());
  for (auto _ : state) {
    std::string failure;
    const std::string body = reply_bytes(bridge, "repository_history_snapshot_page", request, failure);
    if (body.empty()) {
      state.SkipWithError(failure.c_str());
      return;
    }
    benchmark::DoNotOptimize(body.data());
  }
  report_bridge_cpu(state, before);
}

BENCHMARK(BM_BareGitLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotStartThroughBridge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotPageOfAHeldSnapshot)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Checked before the first use of fixture(), so a mistyped flag does not cost a generated
  // repository.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Generated and started before any timing starts.
  std::fprintf(stderr, "generated %d commits in %s\n", kCommits, fixture().dir.c_str());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
