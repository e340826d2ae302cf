// AppCore start-up, hot in the page cache, on an app.db of 200 catalogued repositories with
// 500 flight events each:
//   BM_RawStartUp    the start-up's SQL through SQLite's C interface (open, configuration,
//                    schema version, the eleven retired deletes, the AI provider read, the
//                    in-flight scans, the retention read) plus one `git --version`, spawned bare
//   BM_Bootstrap     AppCore::bootstrap with the system Git at /usr/bin/git
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/events.h"
#include "vantorel/app-core/settings.h"
#include "vantorel/log/log.h"

// The child started by posix_spawn gets exactly the environment it is handed, so the process's own
// is declared here and passed on.
extern char** environ;

namespace {
namespace fs = std::filesystem;

// Together these give 100,000 flight events, so both benchmarks open a database of some size.
constexpr int kRepositories = 200;
constexpr int kEventsPerRepository = 500;

// Bootstrap needs a sink; this one drops what it receives, so no delivery cost enters the timing.
class NullSink : public vnt::core::CoreEventSink {
 public:
  void emit(const vnt::core::CoreEvent&) override {}
};

// Accepts the success codes of both kinds of call: SQLITE_OK from open, prepare and exec,
// SQLITE_ROW and SQLITE_DONE from step. The message comes from the connection's latest error, so
// call this before anything else uses db.
void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

void exec(sqlite3* db, const std::string& sql) {
  check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str());
}

struct Fixture {
  Fixture() {
    // Every bootstrap warns that the bundled Git runtime was not used.
    vnt::log::set_stderr_level(vnt::log::Level::error);
    char pattern[] = "/tmp/vnt-bench-app-core-XXXXXX";
    // mkdtemp writes the chosen name over the X's, which is why pattern is a writable array.
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    db_path = dir / "vantorel" / "app.db";
    // The temporary folder is still empty: this call has to create the database and the tables
    // that the inserts below fill.
    auto opened = vnt::store::open_app_db(db_path);
    if (!opened) throw std::runtime_error(opened.error().fmt_display());
    sqlite3* db = nullptr;
    check(sqlite3_open(db_path.c_str(), &db), db, "open");
    // One transaction for all 100,200 inserts; otherwise each row would be a commit of its own and
    // set-up would take far longer.
    exec(db, "BEGIN");
    for (int r = 0; r < kRepositories; ++r) {
      // Ids and hashes follow from the index: r = 7 gives "repo-7" with hash "1000007", and its
      // event 42 becomes "fe-repo-7-42".
      const std::string id = "repo-" + std::to_string(r);
      exec(db, "INSERT INTO repositories (id, canonical_hash, json, last_opened_at) VALUES ('" +
                   id + "', '" + std::to_string(1000000 + r) + "', '{}', '2024-05-01T10:00:00Z')");
      for (int e = 0; e < kEventsPerRepository; ++e) {
        exec(db,
             "INSERT INTO flight_events (id, repository_id, timestamp, origin, initiator, "
             "attribution_confidence, type, title, ref_movements_json, before_state_hash, "
             "after_state_hash, restorable_domains_json) VALUES ('fe-" +
                 id + "-" + std::to_string(e) + "', '" + id +
                 "', '2024-05-01T10:00:00Z', 'desktop', 'user', 'high', 'commit', 't', "
                 "'[]', 'a', 'b', '[]')");
      }
    }
    exec(db, "COMMIT");
    sqlite3_close(db);
  }
  ~Fixture() { fs::remove_all(dir); }

  fs::path dir;
  fs::path db_path;
};

// Built on the first call and shared by both benchmarks, so they read the same database; the
// folder is removed at program exit.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void spawn_git_version() {
  char git[] = "/usr/bin/git";
  char version[] = "--version";
  char* argv[] = {git, version, nullptr};
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawn returns the error number itself instead of setting errno, and pid counts only
  // after a 0. The path is absolute, so no PATH search is timed.
  if (::posix_spawn(&pid, git, &actions, nullptr, argv, environ) != 0) {
    throw std::runtime_error("cannot start git");
  }
  ::posix_spawn_file_actions_destroy(&actions);
  // Waiting puts the child's whole run into the measured time and leaves no zombie behind between
  // iterations.
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// Runs one statement to its end and discards the rows. a and b fill ?1 and ?2; a null pointer
// leaves its parameter unbound, so statements without parameters pass neither.
void step_all(sqlite3* db, const char* sql, const char* a = nullptr, const char* b = nullptr) {
  sqlite3_stmt* st = nullptr;
  check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db, sql);
  // SQLITE_STATIC makes SQLite keep the pointer without copying: the text must live until the
  // finalize below.
  if (a) sqlite3_bind_text(st, 1, a, -1, SQLITE_STATIC);
  if (b) sqlite3_bind_text(st, 2, b, -1, SQLITE_STATIC);
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  // The loop ends on SQLITE_DONE or on an error, and only this check tells them apart.
  check(rc, db, sql);
  sqlite3_finalize(st);
}

void BM_RawStartUp(benchmark::State& state) {
  const fs::path& path = fixture().db_path;
  for (auto _ : state) {
    spawn_git_version();
    // Every iteration opens and closes its own connection, because a start-up begins without one.
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db, "open");
    step_all(db, "PRAGMA journal_mode = WAL");
    // WAL mode is stored in the database file, but foreign key enforcement belongs to the
    // connection and must be switched on each time.
    step_all(db, "PRAGMA foreign_keys = ON");
    sqlite3_busy_timeout(db, 5000);
    step_all(db, "SELECT MAX(version) FROM schema_migrations");
    for (const auto& [group, key] : vnt::core::RETIRED_SETTINGS) {
      // The copies provide null-terminated text that outlives the step_all call, as its static
      // binding requires.
      const std::string g(group), k(key);
      step_all(db, "DELETE FROM settings WHERE group_id = ?1 AND key = ?2", g.c_str(), k.c_str());
    }
    step_all(db, "SELECT value FROM settings WHERE group_id = ?1 AND key = ?2", "ai", "provider");
    for (const char* status : {"ready", "checkpointing", "simulating", "executing", "validating"}) {
      step_all(db, "SELECT id FROM operations WHERE status = ?1", status);
    }
    step_all(db, "SELECT value FROM settings WHERE group_id = ?1 AND key = ?2", "safety",
             "flightRetentionEvents");
    sqlite3_close(db);
  }
}
BENCHMARK(BM_RawStartUp)->Unit(benchmark::kMillisecond);

void BM_Bootstrap(benchmark::State& state) {
  // Fetched before the loop, so that building the fixture is not timed.
  const fs::path& path = fixture().db_path;
  auto sink = std::make_shared<NullSink>();
  for (auto _ : state) {
    // core goes out of scope at the end of each pass, so its release is part of the measured time
    // too.
    auto core = vnt::core::AppCore::bootstrap(path, std::nullopt, sink);
    if (!core) {
      state.SkipWithError(core.error().fmt_display().c_str());
      return;
    }
    benchmark::DoNotOptimize(core);
  }
}
BENCHMARK(BM_Bootstrap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
