// Helpers of the benchmark programs: children started with posix_spawn (never a shell),
// the bare-child baseline every benchmark compares against, CPU accounting and temporary
// folders. Failures throw std::runtime_error: a benchmark that cannot set up stops.
#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vantorel/git-native-adapter/cli.h"

namespace vnt::bench {

namespace fs = std::filesystem;

// The first executable "git" on PATH.
fs::path find_git();

struct ChildOptions {
  fs::path dir;           // working folder; empty keeps this process's
  std::string input;      // written to standard input
  fs::path input_file;    // or standard input read from this file
  bool keep_stdout = true;
  // "NAME=value" entries; this process's environment when absent.
  std::optional<std::vector<std::string>> env;
};

struct ChildRun {
  int exit_code = -1;  // -1 when ended by a signal
  std::string out;
};

// Starts argv (argv[0] searched on PATH unless it holds a "/"), feeds the input, drains
// standard output and error, and waits.
ChildRun run_child(const std::vector<std::string>& argv, const ChildOptions& options = {});

// git with `args` in `dir`; throws when it does not exit with 0. Returns standard output.
std::string git(const fs::path& dir, const std::vector<std::string>& args,
                const std::string& input = {});

// The child exactly as the adapter would start it (program, arguments, folder and
// environment), standard input from /dev/null, both outputs drained; returns the number of
// bytes of standard output.
std::size_t run_bare(const git::GitCommandSpec& spec);

// User plus system CPU time of RUSAGE_SELF or RUSAGE_CHILDREN, in milliseconds.
double cpu_ms(int who);

// CPU per iteration, this process and its children apart, from construction to report():
// counters own_cpu_ms, git_cpu_ms and own_share.
struct CpuCounter {
  double self = cpu_ms(RUSAGE_SELF);
  double children = cpu_ms(RUSAGE_CHILDREN);
  void report(benchmark::State& state) const;
};

// Runs `bare` and then `ours` in every iteration, each timed on the wall clock, so that both
// sides see the same load. Counters: bare_ms and ours_ms (medians), ratio (the median of the
// iterations' ours/bare), and the CPU of each side's Git children per iteration
// (bare_git_cpu_ms, ours_git_cpu_ms). `ours` returns false to stop with an error.
void alternate(benchmark::State& state, const std::function<void()>& bare,
               const std::function<bool()>& ours);

// A new folder under the temporary folder, removed with everything in it.
class TempFolder {
 public:
  explicit TempFolder(const std::string& stem = "vnt-bench");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A git program that records each start's arguments and environment exactly as the runner
// gave them, then runs the real git; for replaying the children of a call started bare.
class GitRecorder {
 public:
  struct Start {
    std::vector<std::string> argv;  // the real git first
    std::vector<std::string> env;   // "NAME=value" entries
  };
  GitRecorder();
  const fs::path& program() const { return program_; }
  // The starts since the last call, in the order they happened.
  std::vector<Start> take();

 private:
  TempFolder folder_{"vnt-bench-recorder"};
  fs::path program_;
};

}  // namespace vnt::bench
