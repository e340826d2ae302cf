#include "bridge_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <httplib.h>
#include <thread>

extern char** environ;

namespace vnt::bridge::testing {
namespace {

std::map<std::string, std::string> inherited_environment() {
  std::map<std::string, std::string> out;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text(*entry);
    auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    out.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return out;
}

std::string field_text(const json::Value& object, std::string_view key) {
  const json::Value* found = object.find(key);
  return found && found->is_string() ? found->as_string() : std::string();
}

constexpr const char* kUnshare = "/usr/bin/unshare";
const std::vector<std::string> kOwnProcessNamespace = {kUnshare, "--pid", "--fork", "--mount-proc",
                                                       "--kill-child", "--"};

// Whether unshare may make a process namespace here: it needs the rights a container or an
// unprivileged user may lack.
bool process_namespaces_allowed() {
  static const bool allowed = [] {
    if (::access(kUnshare, X_OK) != 0) return false;
    std::vector<std::string> texts = kOwnProcessNamespace;
    texts.push_back("/bin/true");
    std::vector<char*> argv;
    for (auto& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }();
  return allowed;
}

}  // namespace

std::filesystem::path bridge_program() { return VNT_BRIDGE_PROGRAM; }

std::filesystem::path source_script(std::string_view name) {
  return std::filesystem::path(VNT_SOURCE_DIR) / "scripts" / name;
}

std::filesystem::path announcement_for(const std::map<std::string, std::string>& environment) {
  if (auto chosen = environment.find("VANTOREL_BRIDGE_FILE");
      chosen != environment.end() && !chosen->second.empty())
    return chosen->second;
  auto runtime = environment.find("XDG_RUNTIME_DIR");
  if (runtime != environment.end() && std::filesystem::path(runtime->second).is_absolute())
    return std::filesystem::path(runtime->second) / "dev.vantorel.app" / "bridge.json";
  return std::filesystem::path("/tmp") / ("dev.vantorel.app-" + std::to_string(::getuid())) /
         "bridge.json";
}

BridgeSession::BridgeSession(BridgeOptions options) {
  home_ = dir_ / "home";
  data_home_ = dir_ / "data";
  std::filesystem::create_directories(home_ / ".config");
  std::filesystem::create_directories(home_ / "runtime");
  std::filesystem::create_directories(data_home_);
  std::filesystem::permissions(home_ / "runtime", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  announcement_ = dir_ / "bridge.json";

  auto environment = inherited_environment();
  environment["HOME"] = home_.string();
  environment["XDG_CONFIG_HOME"] = (home_ / ".config").string();
  environment["XDG_DATA_HOME"] = data_home_.string();
  environment["XDG_RUNTIME_DIR"] = (home_ / "runtime").string();
  environment.erase("GIT_CONFIG_GLOBAL");
  environment.erase("GIT_DIR");
  for (auto& [key, value] : options.environment) environment[key] = value;
  std::vector<std::string> argv_texts = {bridge_program().string(), "--announce",
                                         announcement_.string()};
  if (options.through_scripts) {
    // scripts/bridge finds the program in its build folder, beside which this test is built.
    environment["VNT_BUILD_DIR"] = bridge_program().parent_path().parent_path().parent_path()
                                       .parent_path().string();
    argv_texts = {"/bin/bash", source_script("bridge").string()};
    announcement_ = announcement_for(environment);
  }
  argv_texts.insert(argv_texts.end(), {"--port", "0", "--stdin-lifeline"});
  environment_ = environment;
  std::vector<std::string> env_texts;
  for (auto& [key, value] : environment) env_texts.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);

  for (auto& arg : options.extra_arguments) argv_texts.push_back(arg);
  if (options.own_process_namespace && process_namespaces_allowed())
    argv_texts.insert(argv_texts.begin(), kOwnProcessNamespace.begin(), kOwnProcessNamespace.end());
  std::vector<char*> argv;
  for (auto& text : argv_texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  // The child reads the pipe's end as its stdin: closing our end stops it.
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    failure_ = "pipe failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (!options.stderr_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.stderr_file.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
  }
  if (!options.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());
  }
  const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[0]);
  lifeline_ = pipe_fds[1];
  if (spawned != 0) {
    pid_ = -1;
    failure_ = "cannot start " + argv_texts[0];
    return;
  }

  const bool announced = vnt::testing::eventually(
      [&] {
        return std::filesystem::exists(announcement_) || ::waitpid(pid_, nullptr, WNOHANG) == pid_;
      },
      std::chrono::seconds(60));
  if (!announced || !std::filesystem::exists(announcement_)) {
    failure_ = "the bridge did not announce itself";
    return;
  }
  auto parsed = json::parse(vnt::testing::read_file(announcement_));
  if (!parsed) {
    failure_ = "unreadable announcement: " + parsed.error().message;
    return;
  }
  token_ = field_text(*parsed, "token");
  origin_ = field_text(*parsed, "url");
}

BridgeSession::~BridgeSession() {
  if (lifeline_ >= 0) ::close(lifeline_);
  if (pid_ > 0) {
    if (!vnt::testing::process_ended(pid_)) ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::filesystem::path BridgeSession::database() const {
  return data_home_ / "dev.vantorel.app" / "vantorel" / "app.db";
}

int BridgeSession::port() const {
  const std::size_t colon = origin_.rfind(':');
  return colon == std::string::npos ? 0 : std::atoi(origin_.c_str() + colon + 1);
}

IpcAnswer BridgeSession::call(const std::string& command, const std::string& arguments_json,
                              std::chrono::seconds wait) {
  IpcAnswer answer;
  if (!started()) {
    answer.body = failure_;
    return answer;
  }
  httplib::Client client(origin_);
  client.set_read_timeout(wait);
  client.set_write_timeout(wait);
  httplib::Headers headers = {{"Authorization", "Bearer " + token_}};
  auto result = client.Post("/ipc/" + command, headers, arguments_json, "application/json");
  if (!result) {
    answer.body = "no HTTP answer: " + httplib::to_string(result.error());
    return answer;
  }
  IpcAnswer read = answer_of(result->body);
  read.http_status = result->status;
  return read;
}

IpcAnswer BridgeSession::call_through_script(const std::string& command,
                                             const std::string& arguments_json) const {
  auto run = vnt::testing::run_process(
      {"bash", source_script("ipc").string(), command, arguments_json}, {},
      {{"XDG_RUNTIME_DIR", environment_.at("XDG_RUNTIME_DIR")}, {"VANTOREL_BRIDGE_FILE", std::nullopt}});
  std::string printed = run.out;
  while (!printed.empty() && printed.back() == '\n') printed.pop_back();
  IpcAnswer answer = answer_of(printed);
  answer.ok = answer.ok && run.exit_code == 0;
  return answer;
}

IpcAnswer answer_of(std::string body) {
  IpcAnswer answer;
  answer.body = std::move(body);
  auto parsed = json::parse(answer.body);
  if (!parsed || !parsed->is_object()) return answer;
  const json::Value* ok = parsed->find("ok");
  answer.ok = ok && ok->is_bool() && ok->as_bool();
  if (const json::Value* value = parsed->find(answer.ok ? "value" : "error")) answer.value = *value;
  // The bridge wraps the answer text unchanged, so the keys keep the order they were sent in.
  const std::string_view prefix = answer.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  if (answer.body.starts_with(prefix) && answer.body.ends_with('}')) {
    answer.reply = answer.body.substr(prefix.size(), answer.body.size() - prefix.size() - 1);
  }
  return answer;
}

std::vector<LoggedEvent> BridgeSession::events(std::size_t since) {
  std::vector<LoggedEvent> out;
  if (!started()) return out;
  httplib::Client client(origin_);
  httplib::Headers headers = {{"Authorization", "Bearer " + token_}};
  auto result = client.Get("/__vantorel/test/events?since=" + std::to_string(since), headers);
  if (!result || result->status != 200) return out;
  auto parsed = json::parse(result->body);
  if (!parsed || !parsed->is_array()) return out;
  for (const json::Value& entry : parsed->as_array()) {
    LoggedEvent event;
    if (const json::Value* seq = entry.find("seq"); seq && seq->is_number())
      event.seq = static_cast<std::size_t>(seq->as_double());
    event.target = field_text(entry, "target");
    if (const json::Value* body = entry.find("event")) {
      event.event = field_text(*body, "event");
      if (const json::Value* payload = body->find("payload")) event.payload = *payload;
    }
    out.push_back(std::move(event));
  }
  return out;
}

std::string refused_argument_text(const IpcAnswer& answer) {
  if (answer.ok || !answer.value.is_object()) return "";
  const json::Value* code = answer.value.find("code");
  const json::Value* what = answer.value.find("whatHappened");
  if (!code || !code->is_string() || code->as_string() != "VNT-OPERATION-0002") return "";
  return what && what->is_string() ? what->as_string() : "";
}

}  // namespace vnt::bridge::testing
