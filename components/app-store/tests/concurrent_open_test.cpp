// Programs starting at the same moment on a fresh app.db: every one ends with a usable,
// fully migrated database (waiting its turn where it must), none loses its start.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "store_fixture.h"

namespace vnt::store {
namespace {

using testing::integrity;
using testing::value;
using ::vnt::testing::TempDir;

// Forks `openers` processes held at one gate, releases them together and returns how many
// failed to open; each failure's text goes to standard error.
int failed_openers(const std::filesystem::path& path, int openers) {
  int gate[2];
  if (::pipe(gate) != 0) return openers;
  std::vector<pid_t> children;
  for (int i = 0; i < openers; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(gate[1]);
      char byte;
      (void)::read(gate[0], &byte, 1);  // returns at the gate's end: all start together
      auto store = open_app_db(path);
      if (!store) std::fprintf(stderr, "opener failed: %s\n", store.error().what_happened.c_str());
      ::_exit(store ? 0 : 1);
    }
    if (pid > 0) children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  int failed = openers - static_cast<int>(children.size());
  for (pid_t pid : children) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }
  return failed;
}

TEST(ConcurrentOpen, EveryOpenerOfAFreshDatabaseSucceeds) {
  constexpr int kRounds = 12;
  for (int openers : {2, 4, 8}) {
    for (int round = 0; round < kRounds; ++round) {
      TempDir dir;
      const auto path = dir / "data/app.db";
      EXPECT_EQ(failed_openers(path, openers), 0) << openers << " openers, round " << round;
      auto store = open_app_db(path);
      ASSERT_OK(store);
      EXPECT_EQ(value(*store, "SELECT count(*) FROM schema_migrations"),
                value(*store, "SELECT max(version) FROM schema_migrations"));
      EXPECT_EQ(integrity(path), "ok");
    }
  }
}

}  // namespace
}  // namespace vnt::store
