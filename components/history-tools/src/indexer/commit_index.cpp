// Keeping the commit search index of one repository up to date from Git's listing.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/base/text.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/history-tools/history-tools.h"

namespace vnt::history_tools::indexer {
namespace {

constexpr char kRecordStart = '\x1e';
constexpr char kFieldSeparator = '\x1f';

std::string_view trim(std::string_view text) { return text::trim_unicode_whitespace(text); }

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// The records of a listing: the pieces after each 0x1E that the marker follows, trimmed, the
// blank ones left out. A 0x1E inside a commit message lacks the marker and stays in its record.
std::vector<std::string_view> listing_records(std::string_view listing, std::string_view marker) {
  const std::string start = kRecordStart + std::string(marker);
  std::vector<std::string_view> records;
  std::size_t at = listing.find(start);
  while (at != std::string_view::npos) {
    const std::size_t body = at + start.size();
    const std::size_t next = listing.find(start, body);
    const std::string_view record = trim(listing.substr(
        body, next == std::string_view::npos ? std::string_view::npos : next - body));
    if (!record.empty()) records.push_back(record);
    at = next;
  }
  return records;
}

std::string_view without_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

struct ListingRecord {
  std::vector<std::string_view> fields;  // of the first line
  std::string later_lines;               // non-blank, joined by "\n"
};

ListingRecord read_record(std::string_view record) {
  ListingRecord read;
  const std::size_t newline = record.find('\n');
  read.fields = split(without_cr(record.substr(0, newline)), kFieldSeparator);
  if (newline == std::string_view::npos) return read;
  for (const std::string_view line : text::split_lines(record.substr(newline + 1))) {
    if (trim(line).empty()) continue;
    if (!read.later_lines.empty()) read.later_lines += '\n';
    read.later_lines += line;
  }
  return read;
}

constexpr std::string_view kInsertCommit =
    "INSERT OR IGNORE INTO indexed_commits (repo_id, oid, author_name, author_email, subject, "
    "message, date, paths_hash, indexed_at)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";

constexpr std::string_view kUpsertState =
    "INSERT INTO indexer_state (repo_id, last_indexed_at, last_indexed_oid)\n"
    "VALUES (?1, ?2, ?3)\n"
    "ON CONFLICT (repo_id) DO UPDATE SET last_indexed_at = ?2, last_indexed_oid = ?3";

Result<std::optional<std::string>> read_stop_id(const store::AppStore& store,
                                                std::string_view repository_id) {
  constexpr std::string_view step = "cannot read indexer state";
  VNT_TRY(auto guard, store::lock_app_db(store));
  VNT_TRY(auto statement,
          store::with_step(guard->prepare("SELECT last_indexed_oid FROM indexer_state WHERE "
                                          "repo_id = ?1"),
                           step));
  VNT_TRY_VOID(store::with_step(statement.bind(1, repository_id), step));
  VNT_TRY(const bool row, store::with_step(statement.step(), step));
  if (!row) return std::optional<std::string>();
  return store::with_step(statement.column_optional_text(0), step);
}

Result<uint64_t> count_indexed(const store::AppStore& store, std::string_view repository_id) {
  constexpr std::string_view step = "cannot count index";
  VNT_TRY(auto guard, store::lock_app_db(store));
  VNT_TRY(auto statement, store::with_step(guard->prepare("SELECT COUNT(*) FROM indexed_commits "
                                                          "WHERE repo_id = ?1"),
                                           step));
  VNT_TRY_VOID(store::with_step(statement.bind(1, repository_id), step));
  VNT_TRY(const bool row, store::with_step(statement.step(), step));
  if (!row) return uint64_t{0};
  VNT_TRY(const int64_t count, store::with_step(statement.column_int64(0), step));
  return count < 0 ? uint64_t{0} : static_cast<uint64_t>(count);
}

}  // namespace

namespace {

// A pragma's integer answer; absent when it answers no row.
store::DbResult<std::optional<int64_t>> pragma_value(store::Connection& db, std::string_view name) {
  auto pragma = db.prepare("PRAGMA " + std::string(name));
  if (!pragma) return std::move(pragma).error();
  auto row = pragma->step();
  if (!row) return std::move(row).error();
  if (!*row) return std::optional<int64_t>();
  auto value = pragma->column_int64(0);
  if (!value) return std::move(value).error();
  return std::optional<int64_t>(*value);
}

// Write-ahead log frames between checkpoints while the index's rows are written. Commit ids
// are random, so each page of a refresh rewrites leaves all over the primary-key index:
// some 300 frames a page on a large index, which at the library's 1,000 made a checkpoint
// (two syncs and a copy of every page) of every third page. At this size a checkpoint
// comes about every twelfth page, and a leaf rewritten by several pages is copied once.
constexpr int64_t kIndexCheckpointFrames = 4096;

// How the connection writes the index's own rows, put back when they are written; only in
// WAL mode, else left alone. Every other writer keeps its settings, as the connection is held
// throughout under the store's lock.
// - Sync at NORMAL: a commit is not synced at once; a power cut may lose the last such
//   commits whole, never corrupt the file, and the next commit at the level the other
//   writers keep (or a checkpoint) syncs them too. The index is rebuilt from Git at the next
//   search, so what it loses costs only time.
// - Checkpoints after kIndexCheckpointFrames; a refresh that wrote several pages
//   checkpoints itself at its end, so no other writer inherits the longer log.
class IndexWriteLevel {
 public:
  static store::DbResult<IndexWriteLevel> begin(store::Connection& db) {
    IndexWriteLevel level(db);
    {
      auto mode = db.prepare("PRAGMA journal_mode");
      if (!mode) return std::move(mode).error();
      auto row = mode->step();
      if (!row) return std::move(row).error();
      if (!*row) return level;
      auto name = mode->column_text(0);
      if (!name) return std::move(name).error();
      if (text::ascii_lowercase(*name) != "wal") return level;
    }
    auto sync = pragma_value(db, "synchronous");
    if (!sync) return std::move(sync).error();
    // NORMAL or lower already: nothing to relax.
    if (*sync && **sync > 1) {
      if (auto set = db.execute_batch("PRAGMA synchronous = NORMAL"); !set)
        return std::move(set).error();
      level.prior_sync_ = **sync;
    }
    auto frames = pragma_value(db, "wal_autocheckpoint");
    if (!frames) return std::move(frames).error();
    // Zero: checkpoints are off, and stay so.
    if (*frames && **frames > 0 && **frames < kIndexCheckpointFrames) {
      if (auto set = db.execute_batch("PRAGMA wal_autocheckpoint = " +
                                      std::to_string(kIndexCheckpointFrames));
          !set)
        return std::move(set).error();
      level.prior_frames_ = **frames;
    }
    return level;
  }
  IndexWriteLevel(IndexWriteLevel&& other) noexcept
      : db_(other.db_),
        prior_sync_(std::exchange(other.prior_sync_, {})),
        prior_frames_(std::exchange(other.prior_frames_, {})) {}
  IndexWriteLevel& operator=(IndexWriteLevel&&) = delete;
  // The settings it found; a restore that fails leaves its error (the first of two).
  store::DbResult<void> restore() {
    store::DbResult<void> restored;
    if (prior_sync_) {
      const int64_t prior = *std::exchange(prior_sync_, std::nullopt);
      restored = db_->execute_batch("PRAGMA synchronous = " + std::to_string(prior));
    }
    if (prior_frames_) {
      const int64_t prior = *std::exchange(prior_frames_, std::nullopt);
      auto frames = db_->execute_batch("PRAGMA wal_autocheckpoint = " + std::to_string(prior));
      if (restored && !frames) restored = std::move(frames);
    }
    return restored;
  }
  ~IndexWriteLevel() { (void)restore(); }

 private:
  explicit IndexWriteLevel(store::Connection& db) : db_(&db) {}
  store::Connection* db_;
  std::optional<int64_t> prior_sync_;
  std::optional<int64_t> prior_frames_;
};

// Copies the log the refresh's pages left into the database file. A passive checkpoint
// never waits for another reader of the file, and whatever it leaves the library's own
// checkpoints take later, so its outcome is not the refresh's.
void checkpoint_index_writes(const store::AppStore& store) {
  auto guard = store::lock_app_db(store);
  if (!guard) return;
  (void)guard->connection().execute_batch("PRAGMA wal_checkpoint(PASSIVE)");
}

// A listing's record as the insert binds it, read before the database is locked.
struct IndexRow {
  std::string_view oid, author_name, author_email, subject, message, date;
  std::string paths_hash;
};

// The state row is the index's own too: written at the index's level, its loss to a power
// cut costs the next refresh no more than a longer first listing.
Result<void> write_state(const store::AppStore& store, std::string_view repository_id,
                         std::string_view newest_id) {
  constexpr std::string_view step = "cannot update indexer state";
  VNT_TRY(auto guard, store::lock_app_db(store));
  store::Connection& db = guard.connection();
  VNT_TRY(IndexWriteLevel level, store::with_step(IndexWriteLevel::begin(db), step));
  auto changed = db.execute(kUpsertState, repository_id, now_utc_text(), newest_id);
  auto restored = level.restore();
  VNT_TRY(const int64_t upserted, store::with_step(std::move(changed), step));
  (void)upserted;
  return store::with_step(std::move(restored), step);
}

// What one listing did to the table: the records the insert ran for (ignored duplicates
// included), and the rows it really added.
struct ListingWrite {
  uint64_t listed = 0;
  uint64_t added = 0;
};

Result<ListingWrite> write_listing(const store::AppStore& store, std::string_view repository_id,
                                   std::string_view listing, std::string_view record_marker,
                                   const std::optional<std::string>& stop_id) {
  constexpr std::string_view step = "cannot index commit";
  std::vector<IndexRow> rows;
  // One digest for the whole listing: each finish leaves it empty for the next record, and
  // setting a digest up costs more than hashing a record's few lines.
  crypto::Sha256 digest;
  for (const std::string_view record : listing_records(listing, record_marker)) {
    const ListingRecord read = read_record(record);
    if (read.fields.size() < 5 || !git::is_full_object_id(read.fields[0])) continue;
    if (stop_id && read.fields[0] == *stop_id) break;
    const std::string_view message = read.fields.size() > 5 ? read.fields[5] : std::string_view();
    digest.update(read.later_lines);
    rows.push_back({read.fields[0], read.fields[1], read.fields[2], read.fields[4], message,
                    read.fields[3], digest.finish_hex()});
  }
  // A listing with nothing to insert opens no transaction.
  if (rows.empty()) return ListingWrite{};

  VNT_TRY(auto guard, store::lock_app_db(store));
  store::Connection& db = guard.connection();
  VNT_TRY(auto statement, store::with_step(db.prepare(kInsertCommit), step));
  VNT_TRY(IndexWriteLevel level, store::with_step(IndexWriteLevel::begin(db), step));
  // One transaction per listing instead of one per row: the rows reach the disk once. A
  // failing insert still keeps the rows before it (they are committed before the error
  // returns), as separate statements would.
  VNT_TRY(store::Transaction transaction,
          store::with_step(db.begin(store::TransactionKind::immediate), step));
  ListingWrite written;
  std::optional<store::DbError> failure;
  // Each row's own insert time, its text written again only when the second changes.
  uint64_t stamped_second = 0;
  std::string indexed_at;
  for (const IndexRow& row : rows) {
    if (const uint64_t now = now_unix_secs(); indexed_at.empty() || now != stamped_second) {
      stamped_second = now;
      indexed_at = unix_secs_to_utc_text(now);
    }
    statement.reset();
    auto bound = statement.bind_all(repository_id, row.oid, row.author_name, row.author_email,
                                    row.subject, row.message, row.date, row.paths_hash,
                                    indexed_at);
    if (!bound) {
      failure = std::move(bound).error();
      break;
    }
    auto ran = statement.run();
    if (!ran) {
      failure = std::move(ran).error();
      break;
    }
    ++written.listed;
    if (*ran > 0) ++written.added;
  }
  statement.reset();
  auto committed = transaction.commit();
  if (!committed && !failure) failure = std::move(committed).error();
  auto restored = level.restore();
  if (!restored && !failure) failure = std::move(restored).error();
  if (failure) return failure->to_store_error(step);
  return written;
}

}  // namespace

Result<uint64_t> insert_commits(const store::AppStore& store, std::string_view repository_id,
                                std::string_view listing, std::string_view record_marker,
                                const std::optional<std::string>& stop_id) {
  VNT_TRY(const ListingWrite written,
          write_listing(store, repository_id, listing, record_marker, stop_id));
  return written.listed;
}

Result<uint64_t> index_commits(const store::AppStore& store, const git::GitContext& git,
                               std::string_view repository_id) {
  VNT_TRY(const std::optional<std::string> stop_id, read_stop_id(store, repository_id));
  // A marker no commit message can know makes each record's start unforgeable.
  const std::string marker = crypto::uuid_v4();
  VNT_TRY(const std::string first_page,
          git::ops::commit_index_page(git, marker, kListingPageSize, std::nullopt));
  const std::string listing = git::lossy_utf8_string(first_page);

  const std::vector<std::string_view> records = listing_records(listing, marker);
  if (!records.empty()) {
    const ListingRecord newest = read_record(records.front());
    VNT_TRY_VOID(write_state(store, repository_id, newest.fields[0]));
  }
  VNT_TRY(uint64_t total, insert_commits(store, repository_id, listing, marker, stop_id));

  VNT_TRY(const uint64_t commit_total, git::ops::count_all_commits(git));
  // The backfill pages from the table's row count. Counting is a walk of every row of the
  // repository, so after a page whose every record was a new row the count is carried
  // forward by those rows; it is read from the table again after a page that met rows
  // already there (another refresh may be writing too), and before the backfill ends on
  // it, so the index is never taken for full on a count of its own making.
  VNT_TRY(uint64_t indexed, count_indexed(store, repository_id));
  bool carried = false;
  uint32_t pages_written = 0;
  for (uint32_t pass = 0; pass < kMaxBackfillPasses; ++pass) {
    if (carried && indexed >= commit_total) {
      VNT_TRY(indexed, count_indexed(store, repository_id));
      carried = false;
    }
    if (indexed >= commit_total) break;
    VNT_TRY(const std::string page,
            git::ops::commit_index_page(git, marker, kListingPageSize, indexed));
    VNT_TRY(const ListingWrite written,
            write_listing(store, repository_id, git::lossy_utf8_string(page), marker,
                          std::nullopt));
    if (written.listed == 0) break;
    total += written.listed;
    if (written.added > 0) ++pages_written;
    carried = written.added == written.listed;
    if (carried) {
      indexed += written.added;
    } else {
      VNT_TRY(indexed, count_indexed(store, repository_id));
    }
  }
  if (pages_written > 1) checkpoint_index_writes(store);
  return total;
}

}  // namespace vnt::history_tools::indexer
