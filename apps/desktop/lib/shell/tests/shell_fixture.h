// A shell over a real app.db in a temporary data folder, with an emitter that records what
// the page would receive.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/json.h"
#include "vantorel/shell/shell.h"
#include "vantorel/testing/testing.h"

namespace vnt::shell::testing {

// What a refused argument is answered with: the error envelope of a rejected input
// (VNT-OPERATION-0002) whose what-happened is the reader's text, which names the command and
// the argument.
inline CommandReply argument_refused(std::string_view text) {
  return CommandReply::failure(
      CommandErrorEnvelope::to_value(invalid_request_error(std::string(text))).dump());
}

// The reader's text of such a refusal, as the page reads it; empty for any other answer.
inline std::string refused_argument_text(std::string_view reply_json) {
  auto value = json::parse(reply_json);
  if (!value || !value->is_object()) return "";
  const json::Value* code = value->find("code");
  const json::Value* what = value->find("whatHappened");
  if (!code || !code->is_string() || code->as_string() != "VNT-OPERATION-0002") return "";
  return what && what->is_string() ? what->as_string() : "";
}

struct Emitted {
  std::string target;
  std::string event;
  std::string payload;
  friend bool operator==(const Emitted&, const Emitted&) = default;
};

class RecordingEmitter final : public EventEmitter {
 public:
  std::optional<std::string> emit(std::string_view target, std::string_view event,
                                  std::string payload) override {
    std::lock_guard lock(mutex_);
    seen_.push_back({std::string(target), std::string(event), std::move(payload)});
    return failure_;
  }
  std::vector<Emitted> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  void fail_with(std::optional<std::string> failure) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Emitted> seen_;
  std::optional<std::string> failure_;
};

// Collects the one reply of a call, from whichever thread answers it.
class ReplyBox {
 public:
  ReplyChannel channel(std::string command) {
    return ReplyChannel(std::move(command), [this](CommandReply reply) {
      std::lock_guard lock(mutex_);
      replies_.push_back(std::move(reply));
      changed_.notify_all();
    });
  }
  // Waits (bounded far above any real delay) for the first reply.
  CommandReply wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(120), [&] { return !replies_.empty(); });
    return replies_.empty() ? CommandReply{false, "<no reply>"} : replies_.front();
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return replies_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<CommandReply> replies_;
};

inline CommandInvocation invocation(std::string command, ReplyBox& box,
                                    std::optional<json::Value> arguments = json::Value::object()) {
  CommandInvocation call;
  call.command = command;
  call.arguments = std::move(arguments);
  call.reply = box.channel(std::move(command));
  return call;
}

// Calls `command` and waits for its answer.
inline CommandReply call(Dispatcher& dispatcher, std::string command,
                         std::optional<json::Value> arguments = json::Value::object()) {
  ReplyBox box;
  dispatcher.invoke(invocation(std::move(command), box, std::move(arguments)));
  return box.wait();
}

inline json::Value parsed(std::string_view text) {
  auto value = json::parse(text);
  return value ? std::move(value).value() : json::Value("<unparsable>");
}

// A shell over a fresh data folder, without a resource folder or an update check; a test
// changes the options in `adjust`.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetupOptions options;
    options.app_data_folder = dir_ / "data";
    options.resource_folder = std::optional<std::filesystem::path>();
    options.updates.start_loop = false;
    adjust(options);
    auto built = setup_app(emitter_, options);
    ASSERT_TRUE(built) << built.error();
    shell_ = std::move(built).value();
  }
  virtual void adjust(SetupOptions&) {}

  ::vnt::testing::TempDir dir_;
  std::shared_ptr<RecordingEmitter> emitter_ = std::make_shared<RecordingEmitter>();
  Shell shell_;
};

}  // namespace vnt::shell::testing
