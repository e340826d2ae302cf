// One Secret Service call per process, and the host of a private keyring for the integration
// test. Not part of the product.
//
//   credential_probe write <entry> <hex bytes>    prints "done", "none" or "failed: <why>"
//   credential_probe read <entry>                 prints "bytes <hex>", "none" or "failed: …"
//   credential_probe delete <entry>               prints "done", "none" or "failed: …"
//   credential_probe lock                         locks the default collection: "done" or
//                                                 "failed: …"
//   credential_probe keyring <folder> <step>...   run inside a private session bus: reads once
//       with no Secret Service, starts an unlocked gnome-keyring-daemon whose files live in
//       <folder>, runs each step ("write <entry> <hex>", "read <entry>", "delete <entry>",
//       "nobus-read <entry>", "quick-read <entry>" with a 300 ms limit) as a probe process of
//       its own, or "pause"/"resume" (the daemon stopped and continued, so that it answers
//       nothing meanwhile), prints "<step>: <answer>" per step, and stops the daemon. Exits
//       77 when the daemon cannot be started at all.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <libsecret/secret.h>

#include "vantorel/credentials/secret_service.h"

extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer (scripts/sanitize): GLib and libsecret keep no frame pointers, so
// only full unwinding shows which of their calls made a leak that the suppressions name.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

namespace {

using vnt::credentials::AccessResult;
using vnt::credentials::AccessStatus;

std::string hex_of(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string bytes_of(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string answer_of(const AccessResult& result, bool with_bytes) {
  switch (result.status) {
    case AccessStatus::done: return with_bytes ? "bytes " + hex_of(result.bytes) : "done";
    case AccessStatus::no_entry: return "none";
    case AccessStatus::failed: return "failed: " + result.detail;
    case AccessStatus::timed_out: return "timed out: " + result.detail;
  }
  return "failed";
}

// Locks the default collection, as the desktop does when the screen locks.
std::string lock_default_collection() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  SecretCollection* collection =
      service ? secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                 SECRET_COLLECTION_NONE, nullptr, &error)
              : nullptr;
  bool locked = false;
  if (collection) {
    GList* objects = g_list_append(nullptr, collection);
    locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error) != 0;
    g_list_free(objects);
    g_object_unref(collection);
  }
  if (service) g_object_unref(service);
  std::string answer = locked ? "done" : "failed";
  if (error) {
    answer += std::string(": ") + error->message;
    g_error_free(error);
  }
  return answer;
}

int one_call(const std::vector<std::string>& args) {
  if (args[0] == "lock" && args.size() == 1) {
    std::puts(lock_default_collection().c_str());
    return 0;
  }
  // VNT_PROBE_LIMIT_MS shortens the time limit of the call.
  const char* limit = std::getenv("VNT_PROBE_LIMIT_MS");
  auto access = limit ? vnt::credentials::secret_service_access(
                            std::chrono::milliseconds(std::stol(limit)))
                      : vnt::credentials::secret_service_access();
  const std::string& op = args[0];
  if (op == "write" && args.size() == 3) {
    std::puts(answer_of(access->write_secret(args[1], bytes_of(args[2])), false).c_str());
  } else if (op == "read" && args.size() == 2) {
    std::puts(answer_of(access->read_secret(args[1]), true).c_str());
  } else if (op == "delete" && args.size() == 2) {
    std::puts(answer_of(access->delete_secret(args[1]), false).c_str());
  } else {
    std::fprintf(stderr, "credential_probe: unknown call\n");
    return 2;
  }
  return 0;
}

// The environment with `changes` applied; an empty value removes the variable.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (!changes.count(name)) out.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (!value.empty()) out.push_back(name + "=" + value);
  return out;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// Runs this program with `args` and answers its first output line.
std::string run_self(std::vector<std::string> args, const std::map<std::string, std::string>& env) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return "failed: no pipe";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  args.insert(args.begin(), "credential_probe");
  std::vector<std::string> environment = environment_with(env);
  auto argv = pointers(args);
  auto envp = pointers(environment);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  if (rc != 0) return std::string("failed: cannot run the probe: ") + std::strerror(rc);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
  // A probe that crashed or failed a check after it answered is no answer: never "failed:"
  // either, which some steps expect.
  if (WIFSIGNALED(status))
    return "the probe ended by signal " + std::to_string(WTERMSIG(status)) + " after \"" + text + "\"";
  if (WEXITSTATUS(status) != 0)
    return "the probe ended with " + std::to_string(WEXITSTATUS(status)) + " after \"" + text + "\"";
  return text;
}

std::vector<std::string> words_of(const std::string& step) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= step.size()) {
    const std::size_t end = step.find(' ', start);
    words.push_back(step.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return words;
}

int host_keyring(const std::string& folder, const std::vector<std::string>& steps) {
  const std::map<std::string, std::string> same;
  std::printf("without service: %s\n", run_self({"read", "vantorel/probe"}, same).c_str());

  const std::string run_dir = folder + "/run";
  ::mkdir(run_dir.c_str(), 0700);
  const std::map<std::string, std::string> daemon_env = {
      {"HOME", folder},
      {"XDG_DATA_HOME", folder + "/data"},
      {"XDG_CONFIG_HOME", folder + "/config"},
      {"XDG_RUNTIME_DIR", run_dir},
      {"DISPLAY", ""},
      {"WAYLAND_DISPLAY", ""}};
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return 1;
  const std::string log_path = folder + "/keyring.log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<std::string> args = {"gnome-keyring-daemon", "--foreground", "--unlock",
                                   "--components=secrets"};
  std::vector<std::string> environment = environment_with(daemon_env);
  auto argv = pointers(args);
  auto envp = pointers(environment);
  pid_t daemon = 0;
  const int rc = ::posix_spawnp(&daemon, "gnome-keyring-daemon", &actions, nullptr, argv.data(),
                                envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  if (rc != 0) {
    ::close(in[1]);
    std::printf("keyring: cannot start gnome-keyring-daemon: %s\n", std::strerror(rc));
    return 77;
  }
  // The password of the new login keyring, which --unlock reads from standard input.
  const char password[] = "vantorel-test-keyring";
  (void)!::write(in[1], password, sizeof password - 1);
  ::close(in[1]);

  auto stop_daemon = [&] {
    ::kill(daemon, SIGCONT);
    ::kill(daemon, SIGTERM);
    int status = 0;
    while (::waitpid(daemon, &status, 0) < 0 && errno == EINTR) {
    }
  };
  // Ready once the service answers a lookup at all; a daemon that ended could not start.
  bool ready = false;
  for (int attempt = 0; attempt < 1200 && !ready; ++attempt) {
    int status = 0;
    if (::waitpid(daemon, &status, WNOHANG) == daemon) {
      std::printf("keyring: gnome-keyring-daemon ended at start (status %d), see %s\n", status,
                  log_path.c_str());
      return 77;
    }
    ready = run_self({"read", "vantorel/probe"}, same) == "none";
    if (!ready) ::usleep(50 * 1000);
  }
  if (!ready) {
    std::printf("keyring: the Secret Service never answered\n");
    stop_daemon();
    return 1;
  }

  for (const std::string& step : steps) {
    std::vector<std::string> words = words_of(step);
    if (words[0] == "pause" || words[0] == "resume") {
      ::kill(daemon, words[0] == "pause" ? SIGSTOP : SIGCONT);
      std::printf("%s: done\n", step.c_str());
      std::fflush(stdout);
      continue;
    }
    std::map<std::string, std::string> env;
    if (words[0] == "quick-read") {
      words[0] = "read";
      env["VNT_PROBE_LIMIT_MS"] = "300";
    }
    if (words[0] == "nobus-read") {
      words[0] = "read";
      env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + folder + "/no-bus";
    }
    std::printf("%s: %s\n", step.c_str(), run_self(words, env).c_str());
    std::fflush(stdout);
  }
  stop_daemon();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return 2;
  if (args[0] == "keyring" && args.size() >= 2)
    return host_keyring(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  return one_call(args);
}
