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

// What Git answered about one commit: Yes, No, or nothing it could say (with why).
struct Answer {
  enum Kind { Yes, No, Unknown } kind = Unknown;
  std::string failure;  // for Unknown: what could not be checked, and Git's error
};

// Entries by oid text in ascending byte order, plus the answers of the reachability and
// presence questions already asked in this scan (the same id always gets the same answer).
class EntryMap {
 public:
  explicit EntryMap(const git::GitContext& ctx) : ctx_(ctx) {}

  // The entry of `oid`, created empty when missing.
  LostWorkEntry& entry(std::string_view oid);
  const std::map<std::string, LostWorkEntry, std::less<>>& entries() const { return entries_; }

  // reachable_from and object_exists, each asked once per id.
  Answer reachable(std::string_view oid);
  Answer present(std::string_view oid);

  // The one decision of every pass that tests a sighting: whether it is a candidate. Not
  // when Git says a branch or a tag holds it, nor (with `needs_object`, or when its
  // reachability could not be checked) when Git says the object is gone. A question Git
  // could not answer keeps the sighting, marked unverified by record_sighting.
  std::optional<std::string> unverified_or_skip(std::string_view oid, bool needs_object,
                                                bool& skip);

  const git::GitContext& ctx() const { return ctx_; }

 private:
  const git::GitContext& ctx_;
  std::map<std::string, LostWorkEntry, std::less<>> entries_;
  std::map<std::string, Answer, std::less<>> reachable_;
  std::map<std::string, Answer, std::less<>> present_;
};

// Adds the source; only at its first sighting in this entry is `reason` appended.
void record_source(LostWorkEntry& entry, LostWorkSource source, std::string reason);

// Marks the entry unverified with `failure`, unless it already is.
void note_unverified(LostWorkEntry& entry, const std::optional<std::string>& failure);

// Replaces `lost_at` when `when` is byte-wise greater.
void note_lost_at(LostWorkEntry& entry, std::string_view when);

}  // namespace vnt::lost_work::detail
