// What the tree reader does with a child beyond reading it: ending it and waiting for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "vantorel/git-engine/tree.h"
#include "vantorel/git-native-adapter/stream_child.h"

namespace vnt::engine::tree {

enum class ChildEndKind { Exited, WaitFailed, TimedOut };

struct ChildEnd {
  ChildEndKind kind = ChildEndKind::Exited;
  std::optional<int32_t> exit_code;  // absent when a signal ended the child
};

struct ProcessAccess {
  // The process record of a child that has just been started.
  static TreeGitProcess adopt(std::unique_ptr<git::GitChild> child, std::string command_text);
  // SIGKILL to the child's process group, unless the child has been reaped.
  static void terminate(TreeGitProcess& process);
  // Closes the pipe and reaps a child that has finished writing, without ending it first;
  // at `deadline` it is ended (TimedOut).
  static ChildEnd wait_for_exit(TreeGitProcess& process,
                                std::optional<std::chrono::steady_clock::time_point> deadline);
};

}  // namespace vnt::engine::tree
