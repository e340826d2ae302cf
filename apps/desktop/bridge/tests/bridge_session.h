// The real bridge program in a child process, on a temporary HOME and data folder, driven over
// its loopback HTTP API as the page would drive it. Stopped when destroyed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "vantorel/json/json.h"
#include "vantorel/testing/testing.h"

namespace vnt::bridge::testing {

struct BridgeOptions {
  std::vector<std::string> extra_arguments;  // after --announce, --port 0 and --stdin-lifeline
  std::map<std::string, std::string> environment;  // added to (or replacing) the defaults
  std::filesystem::path working_directory;  // empty: the test's own
  // Started as a user starts it, through scripts/bridge without --announce; the session then
  // finds the announcement where scripts/ipc looks for it.
  bool through_scripts = false;
  // Started in a process namespace of its own where this machine allows one (unshare), so a
  // listing of the machine's processes shows only the program's own: a doctor precondition
  // such as "no git process is alive" then does not depend on other tests running Git.
  bool own_process_namespace = false;
  // Where the program's standard error goes (appended); empty: the test's own.
  std::filesystem::path stderr_file;
};

// One answer of /ipc/<command>: ok with its value, or the failure value (an envelope object
// or a text).
struct IpcAnswer {
  bool ok = false;
  json::Value value;
  std::string body;  // the reply exactly as sent
  std::string reply;  // the command's own answer text inside the body, byte for byte
  int http_status = 0;
};

// One entry of the bridge's numbered event log.
struct LoggedEvent {
  std::size_t seq = 0;
  std::string target;  // empty: broadcast
  std::string event;
  json::Value payload;
};

class BridgeSession {
 public:
  explicit BridgeSession(BridgeOptions options = {});
  ~BridgeSession();
  BridgeSession(const BridgeSession&) = delete;
  BridgeSession& operator=(const BridgeSession&) = delete;

  // False when the program did not start or announce itself; `failure()` says why.
  bool started() const { return !origin_.empty(); }
  const std::string& failure() const { return failure_; }

  // Waits at most `wait` for the answer (a bound only a hang reaches).
  IpcAnswer call(const std::string& command, const std::string& arguments_json = "{}",
                 std::chrono::seconds wait = std::chrono::seconds(300));
  // The same call made as a user makes it, through scripts/ipc and the announcement where
  // scripts/bridge left it (`through_scripts`); `body` is what the script printed.
  IpcAnswer call_through_script(const std::string& command,
                                const std::string& arguments_json = "{}") const;
  // The events logged from number `since` on.
  std::vector<LoggedEvent> events(std::size_t since = 0);

  // The child's HOME (also holding XDG_CONFIG_HOME and the runtime folder) and its
  // XDG_DATA_HOME, where app.db lives under "dev.vantorel.app/vantorel".
  const std::filesystem::path& home() const { return home_; }
  const std::filesystem::path& data_home() const { return data_home_; }
  std::filesystem::path database() const;
  const std::string& origin() const { return origin_; }
  int port() const;
  // The file the program announced itself in.
  const std::filesystem::path& announcement() const { return announcement_; }
  // The environment the program runs with (HOME, XDG_* and the caller's additions).
  const std::map<std::string, std::string>& environment() const { return environment_; }
  const std::string& token() const { return token_; }
  pid_t pid() const { return pid_; }

 private:
  vnt::testing::TempDir dir_;
  std::filesystem::path home_;
  std::filesystem::path data_home_;
  std::filesystem::path announcement_;
  std::map<std::string, std::string> environment_;
  std::string origin_;
  std::string token_;
  std::string failure_;
  pid_t pid_ = -1;
  int lifeline_ = -1;
};

// A reply body {"ok":…,"value"|"error":…} taken apart.
IpcAnswer answer_of(std::string body);

// The reader's text of a refused argument, the what-happened of its rejected-input envelope
// (VNT-OPERATION-0002), which names the command and the argument; empty for any other answer.
std::string refused_argument_text(const IpcAnswer& answer);

// The bridge program built beside this test.
std::filesystem::path bridge_program();
// A script of the source tree's scripts/ folder.
std::filesystem::path source_script(std::string_view name);
// Where scripts/bridge and scripts/ipc agree the announcement lies for this environment.
std::filesystem::path announcement_for(const std::map<std::string, std::string>& environment);

}  // namespace vnt::bridge::testing
