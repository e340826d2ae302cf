// Status answers under a concurrent writer: 20 readers capture the status of a small
// repository while one writer stages and unstages b.txt (3 lines added, 1 deleted against
// HEAD). Every answer must list b.txt either staged with those counts (and not unstaged) or
// unstaged with them (and not staged); anything else is an answer no state ever gave.
//
// Usage: vnt_bench_status_consistency [reads per reader, default 200]. Prints the counts of
// each kind of answer and exits 1 when any answer was wrong.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vantorel/bench/bench_support.h"
#include "vantorel/git-native-adapter/status.h"

namespace {

namespace fs = std::filesystem;
using vnt::bench::git;

constexpr int kReaders = 20;

enum class Answer { Staged, Unstaged, Wrong, Failed };

const vnt::git::StatusEntry* find(const std::vector<vnt::git::StatusEntry>& list) {
  for (const auto& entry : list)
    if (entry.path == "b.txt") return &entry;
  return nullptr;
}

bool counted(const vnt::git::StatusEntry* entry) {
  return entry && entry->additions == 3 && entry->deletions == 1 && !entry->is_binary;
}

Answer classify(const vnt::git::RepositoryStatus& status) {
  const auto* staged = find(status.staged);
  const auto* unstaged = find(status.unstaged);
  if (staged && !unstaged && counted(staged)) return Answer::Staged;
  if (unstaged && !staged && counted(unstaged)) return Answer::Unstaged;
  return Answer::Wrong;
}

}  // namespace

int main(int argc, char** argv) {
  const int reads = argc > 1 ? std::atoi(argv[1]) : 200;
  vnt::bench::TempFolder folder{"vnt-bench-status-consistency"};
  const fs::path root = folder.path();
  git(root, {"init", "-q", "-b", "main"});
  git(root, {"config", "user.name", "Bench"});
  git(root, {"config", "user.email", "bench@example.com"});
  vnt::bench::write_file(root / "a.txt", "a\n", "w");
  vnt::bench::write_file(root / "b.txt", "one\ntwo\nthree\n", "w");
  git(root, {"add", "a.txt", "b.txt"});
  git(root, {"commit", "-q", "-m", "first"});
  vnt::bench::write_file(root / "b.txt", "one\ntwo\n2a\n2b\n2c\n", "w");

  const vnt::git::GitContext ctx{vnt::bench::find_git().string(), root, false};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    while (!done) {
      vnt::bench::run_child({"git", "add", "b.txt"}, {.dir = root, .input = {}, .input_file = {}, .keep_stdout = false, .env = std::nullopt});
      vnt::bench::run_child({"git", "reset", "-q", "b.txt"}, {.dir = root, .input = {}, .input_file = {}, .keep_stdout = false, .env = std::nullopt});
    }
  });

  std::mutex mutex;
  int tally[4] = {0, 0, 0, 0};
  std::string first_wrong;
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      for (int i = 0; i < reads; ++i) {
        auto status = vnt::git::ops::capture_status(ctx);
        const Answer answer = status ? classify(*status) : Answer::Failed;
        std::lock_guard lock(mutex);
        ++tally[static_cast<int>(answer)];
        if (answer == Answer::Wrong && first_wrong.empty()) {
          const auto* staged = find(status->staged);
          const auto* unstaged = find(status->unstaged);
          first_wrong = "staged " + (staged ? std::to_string(staged->additions) + "/" +
                                                  std::to_string(staged->deletions)
                                            : std::string("-")) +
                        ", unstaged " +
                        (unstaged ? std::to_string(unstaged->additions) + "/" +
                                        std::to_string(unstaged->deletions)
                                  : std::string("-"));
        }
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  done = true;
  writer.join();

  std::printf("answers: %d staged, %d unstaged, %d wrong, %d failed (the capture gave up)\n",
              tally[0], tally[1], tally[2], tally[3]);
  if (!first_wrong.empty()) std::printf("first wrong answer: %s\n", first_wrong.c_str());
  return tally[2] == 0 ? 0 : 1;
}
