/*
 * Starts child processes and builds the benchmarks' shared tools on that: generated repositories,
 * paired timing of two sides, and recording and replaying the Git children of a call. run_child is
 * the base, used by git, run_bare and the replay; it spawns, drains the pipes and then reaps, and
 * only reaped children appear in the CPU figures. GitRecorder supplies a script that stands in for
 * Git and leaves files for each start in its folder. take turns those files into Start values and
 * clears them, and replay or report_child_times runs the values again in a given repository.
 */
#include "vantorel/bench/bench_support.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <utility>
#include <stdexcept>

extern char** environ;

namespace vnt::bench {
namespace {

// The result points into the strings of texts and ends with the null that exec-style calls need,
// so {"git", "add"} gives three pointers. texts must outlive the result and stay unchanged while
// it is in use.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// Drains both pipes in one poll loop while feeding `input`; closes all three.
std::string pump(int out_fd, int err_fd, int in_fd, const std::string& input, bool keep) {
  std::string kept;
  std::size_t written = 0;
  // One buffer per thread keeps 64 KiB off the stack and lets several threads run children at once
  // without mixing their output.
  static thread_local char buffer[65536];
  if (in_fd >= 0 && input.empty()) {
    ::close(in_fd);
    in_fd = -1;
  }
  // Runs until every descriptor has been closed and set to -1. A process that inherited a write
  // end therefore keeps the loop going even after the child itself has exited.
  while (out_fd >= 0 || err_fd >= 0 || in_fd >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    // An interrupted poll falls through harmlessly: revents was set to 0 above, so the loop below
    // finds nothing ready and the next round polls again.
    if (::poll(fds, n, -1) < 0 && errno != EINTR) throw std::runtime_error("poll failed");
    for (nfds_t i = 0; i < n; ++i) {
      // Any bit counts, not only POLLIN: a pipe whose writer has gone may report just POLLHUP, and
      // the read that follows then returns 0 and closes it.
      if (!fds[i].revents) continue;
      const int fd = fds[i].fd;
      if (fd == in_fd) {
        const ssize_t put = ::write(fd, input.data() + written, input.size() - written);
        if (put > 0) written += static_cast<std::size_t>(put);
        if (put < 0 || written == input.size()) {
          ::close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got > 0) {
        // Standard error is read and dropped, as is standard output when keep is false. Both still
        // have to be read, or a child that fills a pipe would block.
        if (fd == out_fd && keep) kept.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      ::close(fd);
      if (fd == out_fd) out_fd = -1;
      if (fd == err_fd) err_fd = -1;
    }
  }
  return kept;
}

// Returns the exit code, or -1 when a signal ended the child. The retry on EINTR matters beyond
// the code: a child that is not reaped is missing from RUSAGE_CHILDREN.
int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Returns the first executable git on PATH. With "/a:/b" the loop tries /a/git, moves start to 3,
// tries /b/git, and stops when start becomes 6, past the size of 5. An empty entry yields plain
// "git", relative to the current directory.
fs::path find_git() {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / "git";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  throw std::runtime_error("git not found on PATH");
}

// argv_in must not be empty. Standard input comes from options.input if it has text, else from
// input_file, else from /dev/null, so the child never waits on the terminal. The exit code is
// returned for the caller to judge; only failures to set up or start throw.
ChildRun run_child(const std::vector<std::string>& argv_in, const ChildOptions& options) {
  std::vector<std::string> args = argv_in;
  std::vector<char*> argv = pointers(args);
  std::vector<std::string> env_texts = options.env.value_or(std::vector<std::string>{});
  std::vector<char*> envp = pointers(env_texts);

  int out[2], err[2], in[2] = {-1, -1};
  // Close-on-exec keeps these ends out of children that other threads start at the same moment; an
  // inherited write end would hold back the end of output here. The dup2 copies on 0, 1 and 2 do
  // not carry the flag.
  if (::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe failed");
  const bool piped_input = !options.input.empty();
  if (piped_input && ::pipe2(in, O_CLOEXEC)) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (piped_input)
    ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  else
    ::posix_spawn_file_actions_addopen(
        &actions, 0, options.input_file.empty() ? "/dev/null" : options.input_file.c_str(),
        O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // File actions run in order, so a relative input_file is opened from the caller's directory,
  // before the child changes to dir. The caller's own directory is untouched.
  if (!options.dir.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, options.dir.c_str());
  pid_t pid = -1;
  // An unset env inherits this process's environment, while a set but empty one gives the child no
  // variables at all.
  char** env = options.env ? envp.data() : environ;
  const int rc = args.front().find('/') == std::string::npos
                     ? ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env)
                     : ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (in[0] >= 0) ::close(in[0]);
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    if (in[1] >= 0) ::close(in[1]);
    throw std::runtime_error("cannot start " + args.front());
  }
  ChildRun run;
  // The output is drained before the wait, because a child blocked on a full pipe would never
  // exit. pump also closes the three descriptors it is given.
  run.out = pump(out[0], err[0], in[1], options.input, options.keep_stdout);
  run.exit_code = wait_for(pid);
  return run;
}

std::string git(const fs::path& dir, const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv = {"git"};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildOptions options;
  options.dir = dir;
  options.input = input;
  ChildRun run = run_child(argv, options);
  if (run.exit_code != 0)
    throw std::runtime_error("git " + (args.empty() ? std::string() : args.front()) + " failed");
  // out is a member, which a plain return would copy; the move avoids that for large outputs.
  return std::move(run.out);
}

git::GitCommandSpec command_spec(const git::GitContext& ctx, const std::vector<std::string>& args,
                                 const git::EnvPairs& env) {
  auto spec = git::git_command_spec(ctx, args, env);
  if (!spec) throw std::runtime_error("cannot build the command: " + spec.error().fmt_display());
  return std::move(*spec);
}

// Returns the number of bytes of standard output and does not look at the exit code.
std::size_t run_bare(const git::GitCommandSpec& spec) {
  std::vector<std::string> argv = {spec.program.string()};
  argv.insert(argv.end(), spec.args.begin(), spec.args.end());
  ChildOptions options;
  options.dir = spec.working_dir;
  // Setting env even when spec.env is empty makes the specification's variables the child's whole
  // environment, instead of letting it inherit this one.
  options.env.emplace();
  for (const auto& [name, value] : spec.env) options.env->push_back(name + "=" + value);
  return run_child(argv, options).out.size();
}

// User plus system time: 1 s 250,000 µs of user and 50,000 µs of system time give 1300 ms. For
// RUSAGE_CHILDREN the kernel counts only children already waited for.
double cpu_ms(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Divides the CPU time used since the stored start readings by the iterations, so it belongs after
// the timed loop. 2 ms of our own and 6 ms of Git give an own_share of 0.25.
void CpuCounter::report(benchmark::State& state) const {
  const double n = static_cast<double>(state.iterations());
  const double own = (cpu_ms(RUSAGE_SELF) - self) / n;
  const double git_cpu = (cpu_ms(RUSAGE_CHILDREN) - children) / n;
  state.counters["own_cpu_ms"] = own;
  state.counters["git_cpu_ms"] = git_cpu;
  state.counters["own_share"] = own + git_cpu > 0 ? own / (own + git_cpu) : 0;
}

namespace {

// Sorts its own copy, so the caller's order stays. {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5, and an
// empty list gives 0.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace

void alternate(benchmark::State& state, const std::function<void()>& bare,
               const std::function<bool()>& ours) {
  alternate(state, bare, ours, [] {});
}

void alternate(benchmark::State& state, const std::function<void()>& bare,
               const std::function<bool()>& ours, const std::function<void()>& reset) {
  using Clock = std::chrono::steady_clock;
  auto ms_since = [](Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  std::vector<double> bare_ms, ours_ms, ratios;
  double bare_git = 0, ours_git = 0;
  for (auto _ : state) {
    // reset runs before each side, since the first would otherwise leave its changes to the
    // second. It is outside the benchmark's timer and before the CPU and clock readings. That
    // timer covers both sides together, so the separate figures are in the counters.
    state.PauseTiming();
    reset();
    state.ResumeTiming();
    double children = cpu_ms(RUSAGE_CHILDREN);
    Clock::time_point start = Clock::now();
    bare();
    bare_ms.push_back(ms_since(start));
    bare_git += cpu_ms(RUSAGE_CHILDREN) - children;
    state.PauseTiming();
    reset();
    state.ResumeTiming();
    children = cpu_ms(RUSAGE_CHILDREN);
    start = Clock::now();
    if (!ours()) {
      state.SkipWithError("our side failed");
      return;
    }
    ours_ms.push_back(ms_since(start));
    // Only children reaped by this process are counted here; Git started by a separate server
    // process that is still running does not show up.
    ours_git += cpu_ms(RUSAGE_CHILDREN) - children;
    // Paired within the iteration, so load that slows both sides alike cancels out: 12 / 10 ms and
    // 24 / 20 ms are both 1.2.
    ratios.push_back(ours_ms.back() / bare_ms.back());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["bare_ms"] = median(bare_ms);
  state.counters["ours_ms"] = median(ours_ms);
  state.counters["ratio"] = median(ratios);
  state.counters["bare_git_cpu_ms"] = bare_git / n;
  state.counters["ours_git_cpu_ms"] = ours_git / n;
}

// The first commit writes all files, later ones a run of `changed` neighbours that is cut off at
// the last file. With 100 files and changed = 10, commit 8 starts at 296 % 100 = 96 and writes
// only 96 to 99. More than one commit needs files above 0.
std::string history_stream(int files, int commits, int changed) {
  std::string s;
  for (int c = 1; c <= commits; ++c) {
    s += "commit refs/heads/main\nmark :" + std::to_string(c) + "\n";
    // Fixed times, one second apart, keep the commit ids the same from run to run.
    s += "committer C O Mitter <c@example.com> " + std::to_string(1600000000 + c) + " +0000\n";
    // fast-import reads exactly the announced 9 bytes: "change ", one digit and the newline. The %
    // 10 keeps it to one digit; commit 10 would otherwise need 10 bytes.
    s += "data 9\nchange " + std::to_string(c % 10) + "\n";
    const int first = c == 1 ? 0 : (c * 37) % files, count = c == 1 ? files : changed;
    for (int f = first; f < first + count && f < files; ++f) {
      const std::string content = "file " + std::to_string(f) + " at " + std::to_string(c) + "\n";
      s += "M 100644 inline d" + std::to_string(f / 100) + "/f" + std::to_string(f) +
           ".txt\ndata " + std::to_string(content.size()) + "\n" + content;
    }
    s += "\n";
  }
  return s;
}

void import_history(const fs::path& folder, int files, int commits, int changed) {
  fs::create_directories(folder);
  git(folder, {"init", "-q", "-b", "main"});
  git(folder, {"fast-import", "--quiet"}, history_stream(files, commits, changed));
  // fast-import writes only objects and refs; this fills the index and the working tree.
  git(folder, {"checkout", "-q", "main"});
}

// Puts 100 files in a folder: 250 gives d2/f250.txt. history_stream spells out the same pattern
// itself, so the two must change together.
std::string generated_path(int i) {
  return "d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt";
}

void write_file(const fs::path& path, const std::string& bytes, const char* mode) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (!f) throw std::runtime_error("cannot write " + path.string());
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may fail only when flushed, so fclose is checked too. It stands first in the
  // condition so that the file is closed after a short write as well.
  if (std::fclose(f) != 0 || !written) throw std::runtime_error("cannot write " + path.string());
}

GeneratedRepository::GeneratedRepository(const std::string& stem, int files, int second_changes)
    : folder_(stem) {
  std::string stream =
      "commit refs/heads/main\nmark :1\n"
      "committer C O Mitter <committer@example.com> 1600000000 +0000\ndata 5\nfiles\n";
  for (int i = 0; i < files; ++i) {
    const std::string content = "line one of " + std::to_string(i) + "\nline two\n";
    stream += "M 100644 inline " + generated_path(i) + "\ndata " +
              std::to_string(content.size()) + "\n" + content + "\n";
  }
  if (second_changes > 0) {
    stream += "commit refs/heads/main\nmark :2\n"
              "committer C O Mitter <committer@example.com> 1600000100 +0000\ndata 7\nchanges\n"
              "from :1\n";
    // Takes every seventh file: 3 changes touch f0, f7 and f14. An index at or past `files` adds a
    // new file instead of changing one.
    for (int i = 0; i < second_changes; ++i) {
      const std::string content = "changed " + std::to_string(i) + "\n";
      stream += "M 100644 inline " + generated_path(i * 7) + "\ndata " +
                std::to_string(content.size()) + "\n" + content + "\n";
    }
  }
  git(path(), {"init", "-q", "-b", "main"});
  git(path(), {"fast-import", "--quiet"}, stream);
  git(path(), {"reset", "-q", "--hard"});
}

// With count 3, stride 100 and first 5 this appends to f5, f105 and f205. Appending grows the
// file, so Git can tell the change by size alone.
void GeneratedRepository::append_to(int count, int stride, int first,
                                    const std::string& text) const {
  for (int i = 0; i < count; ++i) write_file(path() / generated_path(first + i * stride), text, "a");
}

// Returns paths relative to the repository. The names restart at u0, so a second call overwrites
// the files of the first.
std::vector<std::string> GeneratedRepository::write_untracked(int count, std::size_t size) const {
  fs::create_directories(path() / "untracked");
  const std::string bytes(size, 'u');
  std::vector<std::string> written;
  for (int i = 0; i < count; ++i) {
    written.push_back("untracked/u" + std::to_string(i) + ".bin");
    write_file(path() / written.back(), bytes, "w");
  }
  return written;
}

TempFolder::TempFolder(const std::string& stem) {
  std::string pattern = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
  // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing; a folder that cannot be removed is
  // left behind.
  fs::remove_all(path_, ec);
}

namespace {

// Keeps empty parts, since an argument may be empty: "a", NUL, NUL, "b", NUL gives "a", "" and
// "b". The closing NUL adds no part.
std::vector<std::string> nul_separated(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = data.find('\0', start);
    if (end == std::string::npos) end = data.size();
    parts.push_back(data.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

// The script saves arguments, environment, standard input and any existing GIT_INDEX_FILE before
// it execs the real Git, which may change that index. Git then reads its input from the saved
// copy, so the caller must close its end first. The recorded argv starts with the real program's
// path, so a replay does not run the recorder again.
GitRecorder::GitRecorder() : program_(folder_.path() / "git") {
  const std::string dir = folder_.path().string();
  const std::string real = find_git().string();
  // Children may start side by side: each start is named by its time and process id.
  std::ofstream(program_) << "#!/bin/sh\nn=\"$(date +%s%N).$$\"\n"
                          << "printf '%s\\0' '" << real << "' \"$@\" > '" << dir
                          << "/argv.'$n\nenv -0 > '" << dir << "/env.'$n\ncat > '" << dir
                          << "/stdin.'$n\n"
                          << "if [ -n \"$GIT_INDEX_FILE\" ] && [ -f \"$GIT_INDEX_FILE\" ]; then "
                          << "cp \"$GIT_INDEX_FILE\" '" << dir << "/index.'$n; fi\n"
                          << "exec '" << real << "' \"$@\" < '" << dir << "/stdin.'$n\n";
  if (::chmod(program_.c_str(), 0755) != 0) throw std::runtime_error("chmod failed");
}

namespace {

std::string whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Returns the starts since the last take, oldest first, and clears them. Call it when the recorded
// children have finished: one still starting may have written its argv file but not the others.
std::vector<GitRecorder::Start> GitRecorder::take() {
  // Keyed by start time, then process id.
  std::map<std::pair<unsigned long long, long>, Start> starts;
  for (const auto& entry : fs::directory_iterator(folder_.path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("argv.", 0) != 0) continue;
    // "argv.1700000000123456789.4242" leaves "1700000000123456789.4242", which becomes the key
    // (1700000000123456789, 4242). The map then sorts by number, as directory order is
    // unspecified.
    const std::string n = name.substr(5);
    const std::size_t dot = n.find('.');
    const auto key = std::make_pair(std::stoull(n.substr(0, dot)), std::stol(n.substr(dot + 1)));
    Start start{nul_separated(entry.path()), nul_separated(folder_.path() / ("env." + n)),
                whole_file(folder_.path() / ("stdin." + n)), std::nullopt};
    if (const fs::path index = folder_.path() / ("index." + n); fs::exists(index))
      start.index_before = whole_file(index);
    starts[key] = std::move(start);
  }
  for (const auto& entry : fs::directory_iterator(folder_.path()))
    if (entry.path().filename() != "git") fs::remove(entry.path());
  std::vector<Start> out;
  for (auto& [n, start] : starts) out.push_back(std::move(start));
  return out;
}

namespace {

// Replays one round; `times`, when given, gets each child's wall-clock milliseconds.
void replay_round(const std::vector<GitRecorder::Start>& starts, const fs::path& dir,
                  std::vector<std::vector<double>>* times) {
  constexpr std::string_view kIndex = "GIT_INDEX_FILE=";
  // One new folder per recorded index folder and round. Children that shared an index share its
  // replacement, and the folders go when the round ends.
  std::map<fs::path, std::unique_ptr<TempFolder>> private_folders;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const GitRecorder::Start& start = starts[i];
    ChildOptions options;
    options.dir = dir;
    options.keep_stdout = false;
    options.input = start.input;
    options.env = start.env;
    // Edits the copy in options; the recorded start must stay as it was for the next round.
    for (std::string& entry : *options.env) {
      if (!entry.starts_with(kIndex)) continue;
      const fs::path recorded(entry.substr(kIndex.size()));
      auto& fresh = private_folders[recorded.parent_path()];
      if (!fresh) fresh = std::make_unique<TempFolder>("vnt-bench-index");
      const fs::path index = fresh->path() / recorded.filename();
      // Only the first child to name an index gets the recorded bytes. Later ones find the file
      // and go on from what the earlier child left, as in the recorded call.
      if (start.index_before && !fs::exists(index))
        std::ofstream(index, std::ios::binary) << *start.index_before;
      entry = std::string(kIndex) + index.string();
    }
    // The clock starts after the index is in place, so preparing it is not part of the child's
    // time.
    const auto began = std::chrono::steady_clock::now();
    // Exit codes are the recorded call's to judge; some children answer by them.
    run_child(start.argv, options);
    if (times)
      (*times)[i].push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
              .count());
  }
}

}  // namespace

void replay(const std::vector<GitRecorder::Start>& starts, const fs::path& dir) {
  replay_round(starts, dir, nullptr);
}

// Calls reset before each round, because the children may change the repository. The report goes
// to standard error, apart from results on standard output.
void report_child_times(const std::string& title, const std::vector<GitRecorder::Start>& starts,
                        const fs::path& dir, int rounds, const std::function<void()>& reset) {
  std::vector<std::vector<double>> times(starts.size());
  for (int r = 0; r < rounds; ++r) {
    reset();
    replay_round(starts, dir, &times);
  }
  std::fprintf(stderr, "%s: %zu children, median of %d rounds each\n", title.c_str(),
               starts.size(), rounds);
  // The replay runs children one after another, so this sum also adds up those that ran side by
  // side when recorded.
  double sum = 0;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const double ms = median(times[i]);
    sum += ms;
    std::string args;
    for (std::size_t a = 1; a < starts[i].argv.size(); ++a) {
      // The length is tested before an argument is added, so one long argument is still printed
      // whole and the cut comes after it.
      if (args.size() > 110) {
        args += " ...";
        break;
      }
      args += (a > 1 ? " " : "") + starts[i].argv[a];
    }
    std::fprintf(stderr, "  %2zu %7.2f ms  git %s\n", i + 1, ms, args.c_str());
  }
  std::fprintf(stderr, "  sum of the medians %.2f ms\n", sum);
}

}  // namespace vnt::bench
