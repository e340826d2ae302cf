/*
 * Runs work on new threads and queues the creation of the main window. run_on_own_stack() uses
 * pthreads because std::thread cannot set a stack size, and it waits for the thread, which
 * spawn_detached() does not. The dispatch posts one task that creates the window and then runs the
 * follow-up step, or asks for exit code 1.
 */
#include "vantorel/window/start.h"

#include <pthread.h>

#include <cstring>
#include <memory>
#include <thread>

#include "vantorel/log/log.h"

namespace vnt::window {
namespace {

constexpr std::string_view kTarget = "vantorel_desktop_lib";

// Borrows the caller's function by pointer, which holds because run_on_own_stack() joins before it
// returns.
void* run_work(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

Expected<void, std::string> run_on_own_stack(const std::function<void()>& work,
                                             std::size_t stack_bytes) {
  auto fail = [](int code) {
    return std::string("unable to create thread with 8MiB stack: ") + std::strerror(code);
  };
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return fail(rc);
  // pthread calls return their error code instead of setting errno. A refused stack size skips the
  // creation and is reported through the same path.
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  if (rc == 0)
    rc = pthread_create(&thread, &attr, &run_work, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail(rc);
  pthread_join(thread, nullptr);
  return {};
}

std::optional<std::string> spawn_detached(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
    return std::nullopt;
  } catch (const std::system_error& e) {
    return std::string(e.what());
  }
}

void dispatch_main_window_creation(const MainWindowDispatch& dispatch) {
  // Captures a copy, since the task may run after the caller's `dispatch` is gone.
  auto queued = dispatch.post([dispatch] {
    if (auto failed = dispatch.create_main()) {
      log::error(kTarget, "the main window could not be created",
                 {{"message", "the main window could not be created"}, {"error", *failed}});
      dispatch.exit(kExitNoMainWindow);
      return;
    }
    dispatch.after_created();
  });
  if (queued) {
    log::error(kTarget, "the main window creation could not be queued",
               {{"message", "the main window creation could not be queued"}, {"error", *queued}});
    dispatch.exit(kExitNoMainWindow);
  }
}

}  // namespace vnt::window
