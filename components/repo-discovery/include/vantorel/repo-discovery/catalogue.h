// The catalogue of repositories: one row of app.db's "repositories" table per entry, keyed by
// the entry's id and its canonical hash, the whole record kept as JSON.
//
// Every function locks the store for its own statements only (never call one while holding
// `lock_app_db`). Database failures are VNT-STORE-0001 naming the failing step; a stored
// row that does not decode is VNT-STORE-0001 "corrupt catalogue row: …". Records are
// rewritten whole: the last writer wins.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/repo-discovery/open.h"

namespace vnt::discovery::catalogue {

// Most recently opened (or inserted) first; entries of the same second in either order.
Result<std::vector<Repository>> list_repositories(const store::AppStore& store);

// Absent when no entry has the id (or the hash).
Result<std::optional<Repository>> get_repository(const store::AppStore& store,
                                                 std::string_view repository_id);
Result<std::optional<Repository>> find_by_canonical_hash(const store::AppStore& store,
                                                         std::string_view canonical_hash);

// Stores `opened.repository` as given under `opened.canonical_hash` and returns it.
// A folder already catalogued is VNT-REPO-DISCOVERY-0002 whose details hold the existing
// entry; the stored rows stay as they were.
Result<Repository> insert_repository(const store::AppStore& store,
                                     const open::OpenedRepository& opened);

// Stamps an opening: "openedAt", "lastActivityAt" and the list order all take the current
// time. Absent (and nothing written) for an unknown id.
Result<std::optional<Repository>> mark_opened(const store::AppStore& store,
                                              std::string_view repository_id);

// The three updates below fail with VNT-REPO-DISCOVERY-0001 for an unknown id.
Result<void> set_monitoring_enabled(const store::AppStore& store, std::string_view repository_id,
                                    bool enabled);
// Replaces the remotes as a whole and stamps "lastActivityAt"; returns the stored record.
Result<Repository> update_remotes(const store::AppStore& store, std::string_view repository_id,
                                  std::vector<RemoteInfo> remotes);
// Decides the new remote list from the remotes as stored now; none leaves the row unwritten.
using RemotesMerge =
    std::function<std::optional<std::vector<RemoteInfo>>(const std::vector<RemoteInfo>& stored)>;
// Re-reads the row and replaces only its remotes with what `merge` makes of them, under one
// hold of the connection lock, so concurrent writers of the same row lose nothing. Stamps
// "lastActivityAt" when it writes; returns the record as stored.
Result<Repository> merge_remotes(const store::AppStore& store, std::string_view repository_id,
                                 const RemotesMerge& merge);
// Rewrites the record of `repository.id`; its hash and list position stay.
Result<void> update_repository(const store::AppStore& store, const Repository& repository);

// True when a row was deleted; an unknown id is no error.
Result<bool> delete_repository(const store::AppStore& store, std::string_view repository_id);

// Deletes, in one transaction, the submodule entries of `parent_id` (only those at
// `submodule_path` or below it, when given) and every entry nested under them at any depth.
// The parent's own entry stays. Returns the number of rows deleted.
Result<std::uint64_t> remove_with_submodules(const store::AppStore& store,
                                             std::string_view parent_id,
                                             std::optional<std::string_view> submodule_path);

// The catalogue's rows whole ("id", "canonical_hash", "json", "last_opened_at") by id, for
// the workspace document; the caller holds the lock.
Result<std::vector<store::DbRow>> export_catalogue_rows(store::Connection& db);
// Writes those columns of each row inside the caller's transaction and answers the rows
// written. An entry of the same id is updated in place, so that nothing referring to it is
// deleted; a row whose canonical hash is catalogued under another id is refused
// (VNT-OPERATION-0002 "cannot import repositories row: the folder of {id} is already
// catalogued as {other}") instead of replacing that entry. Needs no lock of its own.
Result<std::int64_t> import_catalogue_rows(store::Connection& db,
                                           std::span<const store::DbRow> rows);

}  // namespace vnt::discovery::catalogue
