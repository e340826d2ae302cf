// Helpers of the history tests: long histories made in one git fast-import run and reads of
// a stand-in's arguments (the contexts are in adapter_test_support.h).
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "adapter_test_support.h"
#include "vantorel/testing/testing.h"

namespace vnt::git::testing {

// Appends `count` commits to `branch` (created when new; from its current tip otherwise),
// each changing the file "n.txt" and with a body of `body_bytes` bytes; returns the new tip.
inline std::string append_commits(const vnt::testing::GitRepo& repo, const std::string& branch,
                                  int count, std::size_t body_bytes = 0) {
  const std::string body = body_bytes ? "\n" + std::string(body_bytes, 'b') + "\n" : "";
  const std::string ref = "refs/heads/" + branch;
  const auto tip = repo.git_result({"rev-parse", "--verify", "-q", ref});
  std::string stream;
  for (int i = 0; i < count; ++i) {
    const std::string content = branch + " " + std::to_string(i) + "\n";
    const std::string message = branch + " commit " + std::to_string(i) + "\n" + body;
    const std::string when = std::to_string(1700000000 + i) + " +0000";
    stream += "commit " + ref + "\n";
    stream += "committer C O Mitter <committer@example.com> " + when + "\n";
    stream += "data " + std::to_string(message.size()) + "\n" + message;
    if (i == 0 && tip.exit_code == 0) stream += "from " + trimmed(tip.out) + "\n";
    stream += "M 100644 inline n.txt\ndata " + std::to_string(content.size()) + "\n" + content;
    stream += "\n";
  }
  repo.git({"fast-import", "--quiet"}, stream);
  return trimmed(repo.git({"rev-parse", ref}));
}

inline bool has_arg(const std::vector<std::string>& argv, const std::string& arg) {
  for (const auto& a : argv) {
    if (a == arg) return true;
  }
  return false;
}

// The argument after `arg`, or nothing.
inline std::optional<std::string> arg_after(const std::vector<std::string>& argv,
                                            const std::string& arg) {
  for (std::size_t i = 0; i + 1 < argv.size(); ++i) {
    if (argv[i] == arg) return argv[i + 1];
  }
  return std::nullopt;
}

}  // namespace vnt::git::testing
