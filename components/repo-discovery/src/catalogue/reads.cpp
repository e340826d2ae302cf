/*
 * Reads catalogue entries out of app.db by decoding the json column of their rows. The two
 * single-entry reads differ only in their SQL and error text and share one helper, which fetches
 * the text under the app.db lock and decodes it afterwards. The full list decodes while it still
 * holds the lock, because its rows come from a live statement on that connection.
 */
#include "vantorel/repo-discovery/catalogue.h"

#include <string>

#include "catalogue/rows.h"

namespace vnt::discovery::catalogue {
namespace {

// Decoded after the lock is released, keeping the hold short.
Result<std::optional<Repository>> lookup(const store::AppStore& store, std::string_view sql,
                                         std::string_view key, std::string_view step) {
  std::optional<std::string> text;
  {
    VNT_TRY(auto guard, store::lock_app_db(store));
    VNT_TRY(text, query_json(guard.connection(), sql, key, step));
  }
  // No row is a successful empty answer; a row that exists but does not decode is an error
  // instead.
  if (!text) return std::optional<Repository>();
  VNT_TRY(Repository record, decode_row(*text));
  return std::optional<Repository>(std::move(record));
}

}  // namespace

Result<std::vector<Repository>> list_repositories(const store::AppStore& store) {
  VNT_TRY(auto guard, store::lock_app_db(store));
  // The order comes from the last_opened_at column, not from the json, so the most recently opened
  // entry is first. One row that does not decode fails the whole list.
  VNT_TRY(
      store::Statement query,
      store::with_step(guard->prepare("SELECT json FROM repositories ORDER BY last_opened_at DESC"),
                       "cannot list repositories"));
  return decode_all_rows(query);
}

Result<std::optional<Repository>> get_repository(const store::AppStore& store,
                                                 std::string_view repository_id) {
  return lookup(store, "SELECT json FROM repositories WHERE id = ?1", repository_id,
                "cannot read repository " + std::string(repository_id));
}

Result<std::optional<Repository>> find_by_canonical_hash(const store::AppStore& store,
                                                         std::string_view canonical_hash) {
  return lookup(store, "SELECT json FROM repositories WHERE canonical_hash = ?1", canonical_hash,
                "cannot query catalogue");
}

}  // namespace vnt::discovery::catalogue
