// A dispatcher over a started core whose sharing client reaches the fake cloud on 127.0.0.1
// over HTTPS: a real app.db with account "acct-1" signed in (session token "tok-1"), one
// repository of real Git catalogued, and the secret store in memory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/cloud_server.h"
#include "shell_fixture.h"
#include "vantorel/app-core/app-core.h"
#include "vantorel/credentials/memory_access.h"

namespace vnt::shell::testing {

// A reply as a test compares it: "ok " or "failed ", then the JSON text.
inline std::string shown(const CommandReply& reply) {
  return (reply.ok ? "ok " : "failed ") + reply.json;
}
// The frame's own refusal with `text`, as `shown` writes it.
inline std::string refused(std::string_view text) {
  return shown(CommandReply::failure_text(text));
}
// A refused argument whose reader said `text`, as `shown` writes it.
inline std::string refused_argument(std::string_view text) {
  return shown(argument_refused(text));
}

class ShareEntryTest : public ::testing::Test {
 protected:
  void SetUp() override;

  CommandReply call(std::string command, std::string_view arguments = "{}");
  // Every request the fake received, as `fakes::recorded_text` writes it.
  std::vector<std::string> sent();

  ::vnt::testing::TempDir dir_;
  ::vnt::testing::GitRepo repo_;
  std::string repo_id_;
  fakes::CloudServer server_;
  std::shared_ptr<credentials::MemoryCredentialAccess> secrets_ =
      std::make_shared<credentials::MemoryCredentialAccess>();
  std::shared_ptr<core::AppCore> core_;
  std::shared_ptr<ShellState> state_ = std::make_shared<ShellState>();
  std::shared_ptr<Dispatcher> dispatcher_;
};

}  // namespace vnt::shell::testing
