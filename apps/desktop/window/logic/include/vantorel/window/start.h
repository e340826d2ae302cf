// Start-up pieces that need no display: the thread that builds the application context, the
// exit codes and the hand-off of the main window's creation to the event loop.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/base/expected.h"

namespace vnt::window {

inline constexpr std::size_t kContextThreadStack = 8u * 1024u * 1024u;  // 8,388,608 bytes

// Exit codes of the program.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitNoMainWindow = 1;
inline constexpr int kExitFatal = 101;

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it to end. Fails
// with "unable to create thread with 8MiB stack: {system error}" when the thread cannot be
// started; `work` has then not run.
Expected<void, std::string> run_on_own_stack(const std::function<void()>& work,
                                             std::size_t stack_bytes = kContextThreadStack);

// Starts a detached thread running `work`; the system's error text when it cannot.
std::optional<std::string> spawn_detached(std::function<void()> work);

// What the main-window dispatch thread talks to.
struct MainWindowDispatch {
  // Queues `task` on the event loop; the posting error on failure.
  std::function<std::optional<std::string>(std::function<void()> task)> post;
  // Builds "main" on the event loop; the framework's error on failure.
  std::function<std::optional<std::string>()> create_main;
  // Called once "main" exists: installs the focus handler and arms the splash fallback.
  std::function<void()> after_created;
  // Asks the application to end with this exit code.
  std::function<void(int)> exit;
};

// Body of "vantorel-main-window-dispatch": posts the creation of "main" and ends. A failed
// post logs "the main window creation could not be queued", a failed creation "the main
// window could not be created"; both end the application with exit code 1.
void dispatch_main_window_creation(const MainWindowDispatch& dispatch);

}  // namespace vnt::window
