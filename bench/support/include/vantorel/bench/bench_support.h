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

#include "vantorel/git-native-adapter/stream_child.h"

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

// The child the adapter would start for `args` (program, arguments, folder, environment);
// throws when the adapter refuses to build it.
git::GitCommandSpec command_spec(const git::GitContext& ctx, const std::vector<std::string>& args,
                                 const git::EnvPairs& env = {});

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
// The same, with `reset` run before each side outside the timing (a clone's destination
// removed, a plan made afresh).
void alternate(benchmark::State& state, const std::function<void()>& bare,
               const std::function<bool()>& ours, const std::function<void()>& reset);

// A git fast-import stream of `commits` commits on refs/heads/main: the first adds `files`
// files "d<i/100>/f<i>.txt", each later one changes `changed` of them. Fixed dates.
std::string history_stream(int files, int commits, int changed);

// A new repository at `folder` holding that history, main checked out.
void import_history(const fs::path& folder, int files, int commits, int changed);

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

// The path of generated file `i`: "d<i/100>/f<i>.txt", a hundred files to a folder.
std::string generated_path(int i);

// Writes `bytes` to `path` with fopen's `mode` ("w" to replace, "a" to append).
void write_file(const fs::path& path, const std::string& bytes, const char* mode);

// The working repository of the capture and restore benchmarks: on main, one commit of
// `files` generated files ("line one of <i>\nline two\n"), and, when `second_changes` is not
// 0, a second commit rewriting that many of them (files 0, 7, 14, …); checked out. Fixed
// dates, so object ids are the same in every run.
class GeneratedRepository {
 public:
  GeneratedRepository(const std::string& stem, int files, int second_changes = 0);
  const fs::path& path() const { return folder_.path(); }
  // Appends `text` to `count` generated files: `first`, `first + stride`, …
  void append_to(int count, int stride, int first, const std::string& text) const;
  // Writes `count` untracked files "untracked/u<i>.bin" of `size` bytes each; returns their
  // paths relative to the repository.
  std::vector<std::string> write_untracked(int count, std::size_t size) const;

 private:
  TempFolder folder_;
};

// A git program that records each start's arguments, environment and standard input exactly
// as the runner gave them (and the private index file it was handed, when one existed
// already), then runs the real git; for replaying the children of a call started bare.
class GitRecorder {
 public:
  struct Start {
    std::vector<std::string> argv;  // the real git first
    std::vector<std::string> env;   // "NAME=value" entries
    std::string input;              // what the child read from standard input
    // The bytes of the file GIT_INDEX_FILE named when the child started, when there was one.
    std::optional<std::string> index_before;
  };
  GitRecorder();
  const fs::path& program() const { return program_; }
  // The starts since the last call, in the order they happened.
  std::vector<Start> take();

 private:
  TempFolder folder_{"vnt-bench-recorder"};
  fs::path program_;
};

// Starts the recorded children one after the other in `dir`, as bare as the recording: each
// gets its recorded input, and every private index folder (the folder of a GIT_INDEX_FILE)
// is made afresh for this replay, holding what the child found there, so that each child
// does the work it did when recorded. Output is drained and dropped.
void replay(const std::vector<GitRecorder::Start>& starts, const fs::path& dir);

// Where a call's time goes, child by child: replays `starts` in `dir` `rounds` times, with
// `reset` before each round, and prints to standard error each child's median time on the
// wall clock, its arguments and the sum of the medians, under `title`.
void report_child_times(const std::string& title, const std::vector<GitRecorder::Start>& starts,
                        const fs::path& dir, int rounds, const std::function<void()>& reset);

}  // namespace vnt::bench
