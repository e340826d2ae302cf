// Starts a program that outlives the call and is not ours to wait for: a browser through
// xdg-open, a file manager, a terminal, an editor.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vantorel/base/expected.h"

namespace vnt::launch {

struct LaunchOptions {
  // The child's working folder; "/" when empty, so that a long-lived child holds no folder
  // of ours (a repository the user may want to move or unmount).
  std::filesystem::path working_directory;
};

struct LaunchFailure {
  int error = 0;        // the errno value
  std::string message;  // for the user: cannot start "/usr/bin/xdg-open": No such file or directory
};

// Starts argv[0], which must be an absolute path (nothing is searched on PATH), with argv as its
// argument vector: no shell, so every element reaches the program as one argument, whatever
// it holds. The child gets a session and process group of its own, /dev/null as its standard
// streams, no other descriptor of ours, default signal handling and our environment. It is
// not waited for: a thread of ours reaps it when it ends, so it never lingers as a zombie.
//
// Fails, with nothing started, when argv is empty, argv[0] is not absolute, an element holds
// a NUL byte (EINVAL), or the program cannot be executed (its errno, ENOENT for a missing one).
// On success returns the child's process id, for logging; the caller must not wait for it.
Expected<pid_t, LaunchFailure> launch_detached(const std::vector<std::string>& argv,
                                               const LaunchOptions& options = {});

// Starts argv as launch_detached does, then waits for it, for a short helper whose answer
// matters (a desktop message sent with dbus-send). Its exit status, or none when a signal
// ended it or it outlived `limit` (then its process group is killed). Start failures as above.
Expected<std::optional<int>, LaunchFailure> run_briefly(const std::vector<std::string>& argv,
                                                        std::chrono::milliseconds limit);

}  // namespace vnt::launch
