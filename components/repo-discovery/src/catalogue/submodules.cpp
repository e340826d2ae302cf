#include "vantorel/repo-discovery/catalogue.h"

#include <set>
#include <string>

#include "catalogue/rows.h"

namespace vnt::discovery::catalogue {

using store::with_step;

namespace {

// The ids to remove: the parent's submodule entries at `path` or below it (all of them
// without a path), then, until nothing more is added, every entry whose parent is in the set.
std::set<std::string> entries_to_remove(const std::vector<Repository>& entries,
                                        std::string_view parent_id,
                                        std::optional<std::string_view> path) {
  const std::string prefix = path ? std::string(*path) + "/" : std::string();
  std::set<std::string> ids;
  for (const Repository& entry : entries) {
    if (entry.parent_repository_id != parent_id || !entry.parent_submodule_path) continue;
    const std::string& own = *entry.parent_submodule_path;
    if (!path || own == *path || own.starts_with(prefix)) ids.insert(entry.id);
  }
  for (std::size_t before = 0; before != ids.size();) {
    before = ids.size();
    for (const Repository& entry : entries)
      if (entry.parent_repository_id && ids.contains(*entry.parent_repository_id))
        ids.insert(entry.id);
  }
  return ids;
}

}  // namespace

Result<std::uint64_t> remove_with_submodules(const store::AppStore& store,
                                             std::string_view parent_id,
                                             std::optional<std::string_view> submodule_path) {
  // Held until the end, so the set cannot change before it is deleted.
  VNT_TRY(auto guard, store::lock_app_db(store));
  store::Connection& db = guard.connection();
  std::vector<Repository> entries;
  {
    VNT_TRY(store::Statement query, with_step(db.prepare("SELECT json FROM repositories"),
                                              "cannot list submodule relationships"));
    VNT_TRY(entries, decode_all_rows(query));
  }
  const std::set<std::string> ids = entries_to_remove(entries, parent_id, submodule_path);

  VNT_TRY(store::Transaction tx,
          with_step(db.begin(store::TransactionKind::deferred), "cannot start catalogue cleanup"));
  std::uint64_t total = 0;
  for (const std::string& id : ids) {
    // A failure ends the transaction unfinished, which rolls it back.
    VNT_TRY(std::int64_t deleted,
            with_step(db.execute("DELETE FROM repositories WHERE id = ?1", id),
                      "cannot clear submodule from catalogue"));
    total += static_cast<std::uint64_t>(deleted);
  }
  VNT_TRY_VOID(with_step(tx.commit(), "cannot commit submodule cleanup"));
  return total;
}

}  // namespace vnt::discovery::catalogue
