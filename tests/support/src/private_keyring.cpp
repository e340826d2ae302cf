/*
 * Starts a message bus and a secrets daemon that live in a temporary folder, apart from the user's
 * session. The constructor starts the bus, hands its address to start_keyring() and waits until
 * the secrets name is owned. Only then does it set address_, so a failure at an earlier step
 * leaves that field untouched. The destructor stops the keyring first, while its bus still runs.
 */
#include "vantorel/testing/private_keyring.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace vnt::testing {

PrivateKeyring::PrivateKeyring() {
  const std::string root = dir_.path().string();
  std::filesystem::create_directories(dir_ / "run");
  // This folder becomes the daemon's XDG_RUNTIME_DIR, which has to be open to its owner alone.
  std::filesystem::permissions(dir_ / "run", std::filesystem::perms::owner_all);
  // A bus of its own with no service files: nothing on it starts the user's services.
  write_file(dir_ / "bus.conf", R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=)" + root + R"(</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>)");
  auto bus = run_process({"dbus-daemon", "--config-file=" + root + "/bus.conf", "--fork",
                          "--print-address=1", "--print-pid=1"});
  if (bus.exit_code != 0) return;
  const auto newline = bus.out.find('\n');
  if (newline == std::string::npos) return;
  // The daemon prints the address, then its pid, each on a line: "unix:path=/x" and "4321" give
  // that address and pid 4321.
  bus_pid_ = std::stoi(bus.out.substr(newline + 1));
  const std::string address = bus.out.substr(0, newline);
  if (!start_keyring(address)) return;
  // The spawn returns before the daemon has claimed its name on the bus, so ask repeatedly.
  const bool serving = eventually([&] {
    const auto asked = run_process({"dbus-send", "--session", "--print-reply",
                                    "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus.NameHasOwner",
                                    "string:org.freedesktop.secrets"},
                                   {}, {{"DBUS_SESSION_BUS_ADDRESS", address}});
    return asked.exit_code == 0 && asked.out.find("boolean true") != std::string::npos;
  });
  if (serving) address_ = address;
}

PrivateKeyring::~PrivateKeyring() {
  if (keyring_pid_ > 0) {
    ::kill(keyring_pid_, SIGTERM);
    while (::waitpid(keyring_pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  // The bus forked away from us: it is no child to wait for.
  if (bus_pid_ > 0) ::kill(bus_pid_, SIGTERM);
}

bool PrivateKeyring::start_keyring(const std::string& address) {
  int in[2];
  // Close-on-exec leaves the daemon only its copy on descriptor 0. If it also held the write end,
  // it would never see its input end.
  if (::pipe2(in, O_CLOEXEC) != 0) return false;
  const std::string root = dir_.path().string();
  // This is the full environment of the daemon; nothing is inherited, so the user's own folders
  // and bus address stay out.
  std::vector<std::string> env = {"DBUS_SESSION_BUS_ADDRESS=" + address, "HOME=" + root,
                                  "XDG_DATA_HOME=" + root + "/data",
                                  "XDG_CONFIG_HOME=" + root + "/config",
                                  "XDG_RUNTIME_DIR=" + root + "/run", "PATH=/usr/bin:/bin"};
  std::vector<std::string> args = {"gnome-keyring-daemon", "--foreground", "--unlock",
                                   "--components=secrets"};
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The unlock password comes on standard input; the daemon's chatter goes nowhere.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc = ::posix_spawnp(&keyring_pid_, "gnome-keyring-daemon", &actions, nullptr,
                                argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  if (rc != 0) {
    // A failed spawn may leave the pid undefined, and the destructor signals any positive value.
    keyring_pid_ = -1;
    ::close(in[1]);
    return false;
  }
  // An array, not a pointer, so that sizeof gives the length; the minus one drops the closing null
  // byte.
  const char password[] = "vantorel-test-keyring";
  (void)!::write(in[1], password, sizeof password - 1);
  ::close(in[1]);
  return true;
}

}  // namespace vnt::testing
