// Repository links and the response cache: one statement each under the lock.
#include "vantorel/provider-adapters/provider-adapters.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/statements.h"

namespace vnt::provider_adapters {
namespace {

// read_link takes the columns by their position in this list, so the two must change together. The
// ordering gives callers a stable sequence.
constexpr std::string_view kLinksOf =
    "SELECT repository_id, remote_name, connection_id, provider_repository_id, namespace, name, "
    "web_url, linked_at FROM repository_provider_links WHERE repository_id = ?1 "
    "ORDER BY remote_name";

// The conflict key allows one link per remote of a repository. Linking "origin" again to another
// connection replaces the earlier link, while a link for "upstream" is left alone.
constexpr std::string_view kUpsertLink =
    "INSERT INTO repository_provider_links (repository_id, remote_name, connection_id, "
    "provider_repository_id, namespace, name, web_url, linked_at)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)\n"
    "ON CONFLICT (repository_id, remote_name) DO UPDATE SET connection_id = ?3, "
    "provider_repository_id = ?4, namespace = ?5, name = ?6, web_url = ?7, linked_at = ?8";

constexpr std::string_view kCacheEntry =
    "SELECT etag, payload_json, cached_at FROM provider_cache WHERE cache_key = ?1";

// Tag, payload and time are replaced together. A new answer without an etag clears the old tag,
// which would otherwise describe a payload that is gone.
constexpr std::string_view kStoreCacheEntry =
    "INSERT INTO provider_cache (cache_key, etag, payload_json, cached_at) "
    "VALUES (?1, ?2, ?3, ?4)\n"
    "ON CONFLICT (cache_key) DO UPDATE SET etag = ?2, payload_json = ?3, cached_at = ?4";

// Reads the current row of a statement that has already been stepped. The first column that fails
// ends the read, so a partly filled link is not returned.
Result<RepositoryProviderLink> read_link(const store::Statement& row) {
  const detail::RowReader read(row, "bad provider link row");
  RepositoryProviderLink link;
  VNT_TRY(link.repository_id, read.text(0));
  VNT_TRY(link.remote_name, read.text(1));
  VNT_TRY(link.connection_id, read.text(2));
  VNT_TRY(link.provider_repository_id, read.text(3));
  // The member carries an underscore because `namespace` is a C++ keyword.
  VNT_TRY(link.namespace_, read.text(4));
  VNT_TRY(link.name, read.text(5));
  // The one column here that may be NULL; a NULL in any of the others is not expected by the
  // reader.
  VNT_TRY(link.web_url, read.optional_text(6));
  VNT_TRY(link.linked_at, read.text(7));
  return link;
}


}  // namespace

// A repository without links gives an empty list, not an error. One bad row fails the whole call,
// and the links read before it are dropped.
Result<std::vector<RepositoryProviderLink>> ProviderStore::repository_links(
    std::string_view repository_id) const {
  constexpr std::string_view step = "cannot read provider links";
  // The statement is declared after the guard and so destroyed before the lock is released.
  VNT_TRY(auto guard, store::lock_app_db(app_store_));
  VNT_TRY(auto statement, store::with_step(guard->prepare(kLinksOf), step));
  VNT_TRY_VOID(store::with_step(statement.bind(1, repository_id), step));
  std::vector<RepositoryProviderLink> links;
  for (;;) {
    // From here a failure is reported as a bad row, the same step read_link uses, rather than as a
    // failure to prepare or bind.
    VNT_TRY(const bool row, store::with_step(statement.step(), "bad provider link row"));
    if (!row) break;
    VNT_TRY(RepositoryProviderLink link, read_link(statement));
    links.push_back(std::move(link));
  }
  return links;
}

Result<void> ProviderStore::upsert_repository_link(const RepositoryProviderLink& link) const {
  return detail::run_one(app_store_, kUpsertLink, "cannot link provider repository", link.repository_id,
                 link.remote_name, link.connection_id, link.provider_repository_id,
                 link.namespace_, link.name, link.web_url, link.linked_at);
}

// Both halves of the key are needed: the repository's other remotes keep their links.
Result<void> ProviderStore::unlink_repository(std::string_view repository_id,
                                              std::string_view remote_name) const {
  return detail::run_one(app_store_,
                 "DELETE FROM repository_provider_links WHERE repository_id = ?1 AND "
                 "remote_name = ?2",
                 "cannot unlink provider repository", repository_id, remote_name);
}

// Has three outcomes: an error when the read fails, an empty optional on a miss, and the entry on
// a hit. The age of an entry is not judged here; cached_at is handed to the caller.
Result<std::optional<CachedProviderResponse>> ProviderStore::cached_response(
    std::string_view cache_key) const {
  constexpr std::string_view step = "cannot read cache";
  VNT_TRY(auto guard, store::lock_app_db(app_store_));
  VNT_TRY(auto statement, store::with_step(guard->prepare(kCacheEntry), step));
  VNT_TRY_VOID(store::with_step(statement.bind(1, cache_key), step));
  VNT_TRY(const bool row, store::with_step(statement.step(), step));
  if (!row) return std::optional<CachedProviderResponse>();
  // The reader holds a reference to the statement, so its columns must be read while the statement
  // lives and stands on this row.
  const detail::RowReader read(statement, step);
  CachedProviderResponse entry;
  VNT_TRY(entry.etag, read.optional_text(0));
  VNT_TRY(entry.payload_json, read.text(1));
  VNT_TRY(entry.cached_at, read.text(2));
  return std::optional<CachedProviderResponse>(std::move(entry));
}

// The time is taken here, not from the caller, so storing the same payload again renews cached_at.
Result<void> ProviderStore::store_cached_response(std::string_view cache_key,
                                                  const std::optional<std::string>& etag,
                                                  std::string_view payload_json) const {
  return detail::run_one(app_store_, kStoreCacheEntry, "cannot write cache", cache_key, etag,
                 payload_json, now_utc_text());
}

// Runs on the caller's connection, under its lock and in its transaction if there is one. The
// account's connections are found through their metadata rows, so this must run before those rows
// are deleted or given another owner. For connection "c1" and key "github:c1:x", the first colon
// is at 7, so 3 characters from position 8 give "c1:", a match. Key "github:c12:x" gives "c12",
// which differs; comparing the closing colon too keeps "c1" from clearing the entries of "c12".
Result<void> ProviderStore::clear_account_cache(store::Connection& db,
                                                std::string_view account_id) {
  // Entries are keyed "{kind}:{connection id}:…": the connection id follows the first ':'.
  VNT_TRY_VOID(store::with_step(
      db.execute("DELETE FROM provider_cache WHERE EXISTS (SELECT 1 FROM "
                 "provider_connection_metadata m WHERE m.product_account_id = ?1 AND "
                 "substr(provider_cache.cache_key, instr(provider_cache.cache_key, ':') + 1, "
                 "length(m.account_id) + 1) = m.account_id || ':')",
                 account_id),
      "cannot clear the provider cache"));
  return Ok{};
}

}  // namespace vnt::provider_adapters
