// The capsule retention sweep on an app.db of 100 catalogued repositories with 50 capsules
// each, 5 of them expired, every capsule with its folder of one small file, alternated with
// its bare deletions:
//   bare   per repository, one transaction of its 5 row deletions through SQLite's C
//          interface, then the removal of their 5 folders, nothing else
//   ours   Recovery::capsule_retention_sweep (listings, reference checks, flight-event
//          unlinks, orphan pruning and the notification included)
// Before each side the expired capsules are put back, outside the timing. Goal: at most 1.2x.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/events.h"
#include "vantorel/app-core/recovery.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/log/log.h"
#include "vantorel/repo-discovery/catalogue.h"

namespace {
namespace fs = std::filesystem;

constexpr int kRepositories = 100;
constexpr int kCapsulesPerRepository = 50;
constexpr int kExpiredPerRepository = 5;

class NullSink : public vnt::core::CoreEventSink {
 public:
  void emit(const vnt::core::CoreEvent&) override {}
};

std::string repository_id(int r) { return "repo-" + std::to_string(r); }
std::string capsule_id(int r, int c) {
  return "chk-" + std::to_string(r) + "-" + std::to_string(c);
}
bool expired(int c) { return c < kExpiredPerRepository; }

void check(int rc, sqlite3* db, const std::string& what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(what + ": " + sqlite3_errmsg(db));
}

struct Fixture {
  Fixture() {
    vnt::log::set_stderr_level(vnt::log::Level::error);
    dir = folder.path();
    db_path = dir / "vantorel" / "app.db";
    auto opened = vnt::store::open_app_db(db_path);
    if (!opened) throw std::runtime_error(opened.error().fmt_display());
    for (int r = 0; r < kRepositories; ++r) {
      vnt::discovery::open::OpenedRepository entry;
      entry.repository.id = repository_id(r);
      entry.repository.display_name = "Repository " + std::to_string(r);
      entry.repository.path_alias = (dir / repository_id(r)).string();
      entry.repository.last_activity_at = "2024-05-01T10:00:00Z";
      entry.canonical_hash = "hash-" + std::to_string(r);
      auto inserted = vnt::discovery::catalogue::insert_repository(*opened, entry);
      if (!inserted) throw std::runtime_error(inserted.error().fmt_display());
    }
    auto core = vnt::core::AppCore::construct(db_path, {}, std::make_shared<NullSink>());
    if (!core) throw std::runtime_error(core.error().fmt_display());
    capsules = (*core)->capsules_folder();
    check(sqlite3_open(db_path.c_str(), &db), db, "open");
    sqlite3_busy_timeout(db, 5000);
    insert_capsules(/*expired_ones=*/false);
  }
  ~Fixture() {
    sqlite3_close(db);
  }

  // Inserts, with their folders, either the capsules that are kept (once, at set-up) or the
  // expired ones (before every iteration, after the previous one removed them).
  void insert_capsules(bool expired_ones) {
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO capsules (id, repository_id, type, label, created_at, "
                             "created_by, size_bytes, checksum, domains_json, pinned, "
                             "retention_expires_at, integrity) VALUES (?1, ?2, "
                             "'light-checkpoint', 'l', '2024-01-01T00:00:00Z', 'operation', 4096, "
                             "'', '[\"refs\"]', 0, ?3, 'unverified')",
                             -1, &insert, nullptr),
          db, "prepare insert");
    for (int r = 0; r < kRepositories; ++r) {
      for (int c = 0; c < kCapsulesPerRepository; ++c) {
        if (expired(c) != expired_ones) continue;
        const std::string id = capsule_id(r, c), repo = repository_id(r);
        const char* expiry = expired(c) ? "2024-02-01T00:00:00Z" : "2999-01-01T00:00:00Z";
        sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, repo.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, expiry, -1, SQLITE_STATIC);
        check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
        const fs::path capsule_folder = capsules / repo / id;
        fs::create_directories(capsule_folder);
        std::ofstream(capsule_folder / "manifest.json") << "{}";
      }
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  }

  // Under TMPDIR: a tmpfs there leaves out the disk's flush of every commit, which both sides
  // pay alike and which dominates on a shared disk.
  vnt::bench::TempFolder folder{"vnt-bench-capsules"};
  fs::path dir;
  fs::path db_path;
  fs::path capsules;
  sqlite3* db = nullptr;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_Sweep(benchmark::State& state) {
  Fixture& f = fixture();
  auto core = vnt::core::AppCore::construct(f.db_path, {}, std::make_shared<NullSink>());
  if (!core) {
    state.SkipWithError(core.error().fmt_display().c_str());
    return;
  }
  sqlite3_stmt* remove = nullptr;
  check(sqlite3_prepare_v2(f.db, "DELETE FROM capsules WHERE id = ?1 AND pinned = 0", -1, &remove,
                           nullptr),
        f.db, "prepare delete");
  vnt::bench::alternate(
      state,
      [&] {
        for (int r = 0; r < kRepositories; ++r) {
          check(sqlite3_exec(f.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), f.db, "begin");
          for (int c = 0; c < kExpiredPerRepository; ++c) {
            const std::string id = capsule_id(r, c);
            sqlite3_bind_text(remove, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(remove), f.db, "delete");
            sqlite3_reset(remove);
          }
          check(sqlite3_exec(f.db, "COMMIT", nullptr, nullptr, nullptr), f.db, "commit");
          for (int c = 0; c < kExpiredPerRepository; ++c)
            fs::remove_all(f.capsules / repository_id(r) / capsule_id(r, c));
        }
      },
      [&] {
        (*core)->recovery().capsule_retention_sweep();
        return true;
      },
      [&] { f.insert_capsules(/*expired_ones=*/true); });
  sqlite3_finalize(remove);
}
BENCHMARK(BM_Sweep)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
