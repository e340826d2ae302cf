// The last share list of each context (account, organization, repository) in app.db: written
// whole after every successful listing, never read back by the program.
#include <string>

#include "vantorel/base/text.h"
#include "vantorel/share-engine/share-engine.h"

namespace vnt::share {
namespace {

// Outside the numbered migrations: it is made, when missing, at every start.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS share_cache (
  account_id TEXT NOT NULL,
  org_id TEXT NOT NULL,
  repository_id TEXT NOT NULL REFERENCES repositories(id) ON DELETE CASCADE,
  share_id TEXT NOT NULL,
  payload_json TEXT NOT NULL CHECK (json_valid(payload_json)),
  fetched_at TEXT NOT NULL,
  PRIMARY KEY (account_id, org_id, repository_id, share_id)
);
CREATE INDEX IF NOT EXISTS idx_share_cache_context
  ON share_cache (account_id, org_id, repository_id, fetched_at);
)sql";

constexpr std::string_view kDelete =
    "DELETE FROM share_cache WHERE account_id = ?1 AND org_id = ?2 AND repository_id = ?3";
constexpr std::string_view kInsert =
    "INSERT INTO share_cache (account_id, org_id, repository_id, share_id, payload_json, "
    "fetched_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

Result<void> require_part(std::string_view part, std::string_view name) {
  if (!text::trim_unicode_whitespace(part).empty()) return Ok{};
  return invalid_request_error("a cached share list is keyed by an explicit " + std::string(name) +
                               "; an empty one would match rows belonging to another context");
}

}  // namespace

Result<ShareCacheKey> share_cache_key(std::string_view account_id, std::string_view org_id,
                                      std::string_view repository_id) {
  VNT_TRY_VOID(require_part(account_id, "account"));
  VNT_TRY_VOID(require_part(org_id, "organization"));
  VNT_TRY_VOID(require_part(repository_id, "repository"));
  return ShareCacheKey{std::string(account_id), std::string(org_id), std::string(repository_id)};
}

Result<ShareCache> ShareCache::open(store::AppStore store) {
  {
    VNT_TRY(auto guard, store::lock_app_db(store));
    VNT_TRY_VOID(
        store::with_step(guard.connection().execute_batch(kSchema), "cannot prepare share cache"));
  }
  return ShareCache(std::move(store));
}

Result<void> ShareCache::replace_list(const ShareCacheKey& key, const ShareList& shares,
                                      std::string_view fetched_at) const {
  VNT_TRY(auto guard, store::lock_app_db(store_));
  store::Connection& db = guard.connection();
  // Immediate: the write lock is taken (waiting out the busy time-out) before the old rows
  // are touched, so no other writer slips in between the delete and the inserts. Leaving
  // early rolls back, and the context keeps its earlier rows.
  VNT_TRY(auto tx, store::with_step(db.begin(store::TransactionKind::immediate),
                                    "cannot start the share cache write"));
  VNT_TRY_VOID(store::with_step(db.execute(kDelete, key.account_id, key.org_id, key.repository_id),
                                "cannot clear the share cache"));
  const std::span<const std::string> payloads = shares.full_forms();
  if (!payloads.empty()) {
    VNT_TRY(auto insert, store::with_step(db.prepare(kInsert), "cannot cache a share"));
    for (std::size_t i = 0; i < payloads.size(); ++i) {
      insert.reset();
      const Share& share = std::get<Share>(shares[i].share);
      VNT_TRY_VOID(store::with_step(insert.bind_all(key.account_id, key.org_id, key.repository_id,
                                                    share.id, payloads[i], fetched_at),
                                    "cannot cache a share"));
      VNT_TRY_VOID(store::with_step(insert.run(), "cannot cache a share"));
    }
  }
  return store::with_step(tx.commit(), "cannot commit the share cache write");
}

Result<void> ShareCache::clear_account(store::Connection& db, std::string_view account_id) {
  auto deleted = db.execute("DELETE FROM share_cache WHERE account_id = ?1", account_id);
  if (!deleted && deleted.error().message.find("no such table: share_cache") != std::string::npos)
    return Ok{};
  VNT_TRY_VOID(store::with_step(std::move(deleted), "cannot clear the share cache"));
  return Ok{};
}

}  // namespace vnt::share
