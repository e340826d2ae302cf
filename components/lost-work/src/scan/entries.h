// The map of entries one scan fills, and the one rule by which a source is recorded.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/lost-work/lost-work.h"

namespace vnt::git {
struct GitContext;
}

namespace vnt::lost_work::detail {

// Entries by oid text in ascending byte order, plus the answers of the reachability and
// presence questions already asked in this scan (the same id always gets the same answer).
class EntryMap {
 public:
  explicit EntryMap(const git::GitContext& ctx) : ctx_(ctx) {}

  // The entry of `oid`, created empty when missing.
  LostWorkEntry& entry(std::string_view oid);
  const std::map<std::string, LostWorkEntry, std::less<>>& entries() const { return entries_; }

  // reachable_from and object_exists, each asked once per id; absent when Git could not
  // answer, so the sighting adds nothing.
  std::optional<bool> reachable(std::string_view oid);
  std::optional<bool> present(std::string_view oid);

  const git::GitContext& ctx() const { return ctx_; }

 private:
  const git::GitContext& ctx_;
  std::map<std::string, LostWorkEntry, std::less<>> entries_;
  std::map<std::string, std::optional<bool>, std::less<>> reachable_;
  std::map<std::string, std::optional<bool>, std::less<>> present_;
};

// Adds the source; only at its first sighting in this entry is `reason` appended.
void record_source(LostWorkEntry& entry, LostWorkSource source, std::string reason);

// Replaces `lost_at` when `when` is byte-wise greater.
void note_lost_at(LostWorkEntry& entry, std::string_view when);

}  // namespace vnt::lost_work::detail
