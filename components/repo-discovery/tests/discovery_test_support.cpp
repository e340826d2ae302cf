/*
 * Gives the discovery tests their database, SQL helpers and a way to run code without root's
 * rights. The last of these forks: the child gives up its privileges, runs the body and sends the
 * resulting text through a pipe, while the parent collects it and checks the exit status.
 */
#include "discovery_test_support.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>

#include "vantorel/testing/sql_rows.h"

namespace vnt::discovery::testing {

void CatalogueTest::SetUp() {
  auto opened = store::open_app_db(dir_ / "app.db");
  ASSERT_OK(opened);
  store_ = *opened;
}

std::string error_text(const VntError& error) { return error.code + ": " + error.what_happened; }

std::vector<std::string> rows(const store::AppStore& store, std::string_view sql) {
  return vnt::testing::sql_rows(store, sql);
}

void exec(const store::AppStore& store, std::string_view sql) {
  auto guard = store::lock_app_db(store);
  ASSERT_OK(guard);
  auto ran = guard->connection().execute_batch(sql);
  ASSERT_TRUE(ran) << sql << ": " << ran.error().message;
}

namespace {

// The order matters: groups and group id go first, because after setresuid the process may no
// longer change them. Setting real, effective and saved ids together leaves no way back to root.
bool drop_to_nobody() {
  if (::geteuid() != 0) return true;
  const passwd* nobody = ::getpwnam("nobody");
  const uid_t uid = nobody ? nobody->pw_uid : 65534;
  const gid_t gid = nobody ? nobody->pw_gid : 65534;
  return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
         ::setresuid(uid, uid, uid) == 0;
}

// write may accept only part of the text, so the loop goes on from where it stopped. An error ends
// it and the parent receives a shorter text.
void write_all(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string run_unprivileged(const std::filesystem::path& home,
                             const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ADD_FAILURE() << "fork failed";
    return {};
  }
  // A failed expectation inside `body` would be recorded only in the child's memory, so the body
  // must report through its returned text. The child leaves with _exit, so it never returns into
  // the test runner or runs the parent's exit handlers.
  if (pid == 0) {
    ::close(pipe_fds[0]);
    int code = 0;
    std::string text;
    if (!drop_to_nobody()) {
      text = "cannot become nobody";
      code = 2;
    } else {
      ::setenv("HOME", home.c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
      try {
        text = body();
      } catch (const std::exception& e) {
        text = std::string("exception: ") + e.what();
        code = 1;
      }
    }
    write_all(pipe_fds[1], text);
    ::_exit(code);
  }
  ::close(pipe_fds[1]);
  // Reading to the end comes before waitpid: a child with more text than the pipe holds would
  // otherwise block in write while the parent waited for it. The end is reached only because the
  // parent has closed its own writing side.
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child failed: " << out;
  return out;
}

// Replaces the permissions instead of adding to them; the result is mode 0755.
void open_to_everyone(const std::filesystem::path& folder) {
  std::filesystem::permissions(
      folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                  std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                  std::filesystem::perms::others_exec);
}

}  // namespace vnt::discovery::testing
