/*
 * Gives the history tests real commits with controlled dates and a store opened anew for each
 * test. `commit_dated` writes, stages and commits in that order, then reads HEAD for the id.
 * `SetUp` must fill `store_` before `sql` or `rows` can use it.
 */
#include "history_fixture.h"

#include "vantorel/testing/sql_rows.h"

namespace vnt::history_tools::testing {

git::GitContext context_for(const ::vnt::testing::GitRepo& repo) {
  git::GitContext ctx;
  ctx.git_executable = "git";
  ctx.working_dir = repo.root();
  return ctx;
}

std::string commit_dated(const ::vnt::testing::GitRepo& repo, std::string_view message,
                         std::string_view file, std::string_view contents, long long unix_secs,
                         std::string_view author) {
  repo.write(file, contents);
  repo.git({"add", "--", std::string(file)});
  auto env = repo.env();
  // Seconds and offset form one Git date: 1700000000 gives "1700000000 +0000".
  const std::string date = std::to_string(unix_secs) + " +0000";
  env["GIT_AUTHOR_DATE"] = date;
  env["GIT_COMMITTER_DATE"] = date;
  env["GIT_AUTHOR_NAME"] = std::string(author);
  const auto made = ::vnt::testing::run_process(
      {"git", "commit", "-q", "--allow-empty", "-m", std::string(message)}, repo.root(), env);
  // An EXPECT lets this value-returning function continue, so after a failed commit the returned
  // id is whatever HEAD names then.
  EXPECT_EQ(made.exit_code, 0) << made.err;
  return trimmed(repo.git({"rev-parse", "HEAD"}));
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void StoreTest::SetUp() {
  auto opened = store::open_app_db(dir_ / "app.db");
  ASSERT_OK(opened);
  store_ = *opened;
}

void StoreTest::sql(std::string_view batch) {
  // The guard stays in scope until the batch has run, because the connection is reached through
  // it.
  auto guard = store::lock_app_db(store_);
  ASSERT_OK(guard);
  auto ran = guard->connection().execute_batch(batch);
  ASSERT_TRUE(ran) << ran.error().message;
}

std::vector<std::string> StoreTest::rows(std::string_view query) {
  return ::vnt::testing::sql_rows(store_, query);
}

}  // namespace vnt::history_tools::testing
