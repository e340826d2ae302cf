// The reads that compare the working tree with the index leave the index alone: on a file
// touched but unchanged, plain Git would refresh the index, write it back and hold index.lock
// meanwhile, so a stage made at that moment would fail on the lock.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "status_test_support.h"
#include "vantorel/git-native-adapter/diff.h"
#include "vantorel/git-native-adapter/file_outputs.h"
#include "vantorel/git-native-adapter/status.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

namespace fs = std::filesystem;
using status_testing::context_for;
using status_testing::PrivateTmpdir;
using vnt::testing::GitRepo;

std::string joined(const Result<std::vector<std::string>>& paths) {
  if (!paths) return "error: " + paths.error().summary;
  std::string text;
  for (const std::string& path : *paths) text += (text.empty() ? "" : " ") + path;
  return text;
}

std::string described(const Result<FileDiff>& diff) {
  if (!diff) return "error: " + diff.error().summary;
  return std::to_string(diff->hunks.size()) + " hunks, display " +
         (diff->display_hunks ? std::to_string(diff->display_hunks->size()) : "none");
}

// The index as Git would see it changed: its bytes, its inode (a rewrite renames a new file
// over it) and its time to the nanosecond.
struct IndexState {
  std::string bytes;
  ino_t inode = 0;
  timespec mtime{};
  bool operator==(const IndexState& o) const {
    return bytes == o.bytes && inode == o.inode && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

IndexState index_state(const GitRepo& repo) {
  struct stat st {};
  EXPECT_EQ(::stat((repo / ".git/index").c_str(), &st), 0);
  return {vnt::testing::read_file(repo / ".git/index"), st.st_ino, st.st_mtim};
}

// The names of the files made in the Git directory while it watches.
class CreatedInGitDir {
 public:
  explicit CreatedInGitDir(const GitRepo& repo) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(::inotify_add_watch(fd_, (repo / ".git").c_str(), IN_CREATE | IN_MOVED_TO), 0);
  }
  ~CreatedInGitDir() { ::close(fd_); }
  std::vector<std::string> names() const {
    std::vector<std::string> seen;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0) seen.emplace_back(event->name);
        at += sizeof(inotify_event) + event->len;
      }
    }
    return seen;
  }

 private:
  int fd_;
};

std::string unstaged_patch(const GitContext& ctx, const fs::path& out) {
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  auto run = ops::write_patch(ctx, PatchOf::Unstaged, fd);
  ::close(fd);
  if (!run) return "error: " + run.error().summary;
  const std::string patch = vnt::testing::read_file(out);
  return std::string(run->computed ? "computed" : "not computed") +
         (patch.find("b/c.txt") != std::string::npos ? ", c.txt" : "") +
         (patch.find("a.txt") != std::string::npos ? ", a.txt" : "");
}

TEST(WorktreeReads, LeaveTheIndexAloneAndAnswerByContent) {
  PrivateTmpdir tmp;
  GitRepo repo;
  repo.write("a.txt", "a\n");
  repo.write("c.txt", "c\n");
  repo.git({"add", "."});
  repo.commit_staged("base");
  repo.write("c.txt", "changed\n");
  repo.write("d.txt", "staged\n");
  repo.git({"add", "d.txt"});
  repo.write("u.txt", "untracked\n");
  const GitContext ctx = context_for(repo);
  vnt::testing::TempDir scratch;

  DiffDisplayOptions wider;
  wider.context_lines = 10;
  struct Read {
    const char* name;
    std::function<std::string()> answer;
    std::string expected;
  };
  const Read reads[] = {
      {"unstaged paths", [&] { return joined(ops::unstaged_paths(ctx)); }, "c.txt"},
      {"staged paths", [&] { return joined(ops::staged_paths(ctx)); }, "d.txt"},
      {"file diff of the touched file", [&] { return described(ops::file_diff(ctx, "a.txt", false, {})); },
       "0 hunks, display none"},
      {"file diff with a display view", [&] { return described(ops::file_diff(ctx, "c.txt", false, wider)); },
       "1 hunks, display 1"},
      {"unstaged patch", [&] { return unstaged_patch(ctx, scratch / "patch"); }, "computed, c.txt"},
      {"status", [&] {
         auto status = ops::capture_status(ctx);
         if (!status) return "error: " + status.error().summary;
         std::string names;
         for (const StatusEntry& entry : status->unstaged) names += entry.path;
         return names;
       }, "c.txt"},
  };
  int row = 0;
  for (const Read& read : reads) {
    SCOPED_TRACE(read.name);
    // Touched, same content: its stat data no longer matches the index's entry.
    fs::last_write_time(repo / "a.txt",
                        fs::file_time_type::clock::now() + std::chrono::hours(1) +
                            std::chrono::seconds(++row));
    const IndexState before = index_state(repo);
    {
      CreatedInGitDir created(repo);
      EXPECT_EQ(read.answer(), read.expected);
      EXPECT_TRUE(index_state(repo) == before);
      for (const std::string& name : created.names()) EXPECT_NE(name.rfind("index", 0), 0u) << name;
    }
    // While someone else holds the lock the read still answers, the same.
    vnt::testing::write_file(repo / ".git/index.lock", "");
    EXPECT_EQ(read.answer(), read.expected);
    fs::remove(repo / ".git/index.lock");
    EXPECT_TRUE(index_state(repo) == before);
  }
  EXPECT_TRUE(tmp.leftovers().empty());
}

}  // namespace
}  // namespace vnt::git
