/*
 * Runs one of this test binary's own tests in a second process, so that a test can watch that
 * process exit or die. The constructor starts the binary again with a filter, and passes a role
 * and a folder through two environment variables. In the new process helper_role() reads them back
 * and end_helper() leaves. In the parent, wait() reaps the child once and stores the ending, which
 * the destructor checks too.
 */
#include "vantorel/testing/helper_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vnt::testing {
namespace {

constexpr const char* kRoleVariable = "VNT_TEST_HELPER_ROLE";
constexpr const char* kFolderVariable = "VNT_TEST_HELPER_FOLDER";

}  // namespace

HelperProcess::HelperProcess(std::string_view filter, std::string_view role,
                             const std::filesystem::path& folder) {
  const std::string program = std::filesystem::read_symlink("/proc/self/exe");
  std::vector<std::string> args{program, "--gtest_filter=" + std::string(filter)};
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
  env.push_back(std::string(kRoleVariable) + "=" + std::string(role));
  env.push_back(std::string(kFolderVariable) + "=" + folder.string());
  // These pointers lead into args and env, so neither vector may change before execve.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  for (auto& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  // Everything is prepared before the fork: the child of a threaded process may only make
  // async-signal-safe calls until it executes the program.
  pid_ = ::fork();
  if (pid_ == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
}

HelperProcess::~HelperProcess() {
  // After wait() the pid is reaped and may belong to another process, so it must not be signalled.
  if (pid_ > 0 && !ending_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

HelperProcess::Ending HelperProcess::wait() {
  if (ending_) return *ending_;
  Ending ending;
  int status = 0;
  if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) {
    // An exit with 3 fills code only and a SIGKILL fills signal only, so exit_code() then gives
    // -1.
    if (WIFEXITED(status)) ending.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
  }
  ending_ = ending;
  return ending;
}

int HelperProcess::exit_code() { return wait().code.value_or(-1); }

std::optional<std::pair<std::string, std::filesystem::path>> helper_role() {
  const char* role = std::getenv(kRoleVariable);
  const char* folder = std::getenv(kFolderVariable);
  if (!role || !folder) return std::nullopt;
  return std::pair<std::string, std::filesystem::path>(role, folder);
}

void end_helper(int code) {
  // _exit skips the stdio flush, so buffered output would be lost without this.
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace vnt::testing
