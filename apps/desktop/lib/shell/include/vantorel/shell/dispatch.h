// IPC command dispatch: one call from the page, its one answer, and the table of the program's
// commands that decides which run in place and which as a task of the runtime.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-core/app-core.h"
#include "vantorel/json/value.h"
#include "vantorel/tasks/tasks.h"

namespace vnt::shell {

class UpdateService;

// The one answer of a call: success with a JSON text ("null" for no value), or failure with a
// JSON value as text (a JSON string, or the error envelope object).
struct CommandReply {
  bool ok = false;
  std::string json;

  static CommandReply success(std::string json_text) { return {true, std::move(json_text)}; }
  static CommandReply failure(std::string json_value) { return {false, std::move(json_value)}; }
  // Failure with `text` as one JSON string.
  static CommandReply failure_text(std::string_view text);

  // The page reads every reply as {"ok":true,"value":<json>} or {"ok":false,"error":<json>}:
  // the text before `json` and the one after it.
  std::string_view envelope_head() const {
    return ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  }
  static constexpr std::string_view kEnvelopeTail = "}";

  friend bool operator==(const CommandReply&, const CommandReply&) = default;
};

// One-shot: carries exactly one reply to the calling page. Answering twice keeps the first
// answer. A channel dropped unanswered (an entry point that threw or forgot) still answers,
// with a JSON string naming the command, so no call of the page waits forever.
class ReplyChannel {
 public:
  using Deliver = std::function<void(CommandReply)>;

  ReplyChannel() = default;
  ReplyChannel(std::string command, Deliver deliver);
  ReplyChannel(ReplyChannel&&) noexcept;
  ReplyChannel& operator=(ReplyChannel&&) noexcept;
  ReplyChannel(const ReplyChannel&) = delete;
  ReplyChannel& operator=(const ReplyChannel&) = delete;
  ~ReplyChannel();

  void answer(CommandReply reply);
  bool answered() const { return !deliver_; }

 private:
  std::string command_;
  Deliver deliver_;
};

// One IPC call, owned by whoever handles it.
struct CommandInvocation {
  std::string command;
  // The parsed argument object (an empty body is an empty object); none for a raw byte body.
  std::optional<json::Value> arguments = json::Value::object();
  ReplyChannel reply;
};

// The window labelled "main" as the zoom command reaches it: the desktop window registers
// one; the bridge has none.
class MainWindow {
 public:
  enum class Zoom { applied, no_window, refused };
  struct ZoomResult {
    Zoom outcome = Zoom::applied;
    std::string reason;  // the web view's own text, for `refused`
  };
  virtual ~MainWindow() = default;
  // Sets the zoom factor of the main window's web view. Any thread; waits for the window.
  virtual ZoomResult set_zoom(double factor) = 0;
};

// The shared state of the shell, each value registered once and then kept for the process.
// Thread-safe.
class ShellState {
 public:
  using Clock = std::chrono::steady_clock;

  // Keeps the first value registered; later calls change nothing.
  void manage_core(std::shared_ptr<core::AppCore> core);
  void manage_launch_clock(Clock::time_point started);
  void manage_update_state(std::shared_ptr<UpdateService> updates);
  void manage_main_window(std::shared_ptr<MainWindow> window);

  std::shared_ptr<core::AppCore> core() const;
  std::optional<Clock::time_point> launch_clock() const;
  bool update_state_managed() const { return update_service() != nullptr; }
  std::shared_ptr<UpdateService> update_service() const;
  // None without a window (the bridge, tests).
  std::shared_ptr<MainWindow> main_window() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<core::AppCore> core_;
  std::optional<Clock::time_point> launch_clock_;
  std::shared_ptr<UpdateService> updates_;
  std::shared_ptr<MainWindow> main_window_;
};

// "state not managed for field `{field}` on command `{command}`. You must call `.manage()`
// before using this command"
std::string state_not_managed(std::string_view field, std::string_view command);
// "Command {name} not found"
std::string command_not_found(std::string_view name);

enum class RunsIn { place, task };

// What an entry point gets: the shell's state and the call. It answers through the call's
// reply channel exactly once.
using EntryPoint = void (*)(const ShellState& state, CommandInvocation& call);

struct CommandRow {
  std::string_view name;
  RunsIn runs = RunsIn::task;
  EntryPoint entry = nullptr;  // nullptr: the command's entry point is not built yet
};

// Every command of the program, in declaration order.
const std::vector<CommandRow>& command_table();
// The names of the table whose entry points are not built yet.
std::vector<std::string_view> commands_without_entry_point();

// Hooks for in-place commands that need more than the shared state.
struct DispatchHooks {
  // Runs after "launch_ready" has answered (the bridge releases queued events here).
  std::function<void()> after_launch_ready;
};

class Dispatcher {
 public:
  Dispatcher(std::shared_ptr<ShellState> state, std::shared_ptr<tasks::TaskPool> pool,
             DispatchHooks hooks = {});

  // True: the name is a built command, answered in place or moved into a task that answers
  // it. False: the name is unknown (exact match only); the call is handed back unanswered in
  // `call` for the framework to answer. Never waits for a task.
  bool dispatch_command(CommandInvocation& call);

  // dispatch_command, answering "Command {} not found" itself when it returns false: what the
  // window framework does around it.
  void invoke(CommandInvocation call);

  const ShellState& state() const { return *state_; }

 private:
  std::shared_ptr<ShellState> state_;
  std::shared_ptr<tasks::TaskPool> pool_;
  DispatchHooks hooks_;
};

}  // namespace vnt::shell
