// The JSON form of a lost-work candidate, as "lostwork_list" writes each element of its
// array: keys in this order, "completenessNote" and "unverified" left out when absent.
#pragma once

#include <tuple>

#include "vantorel/json/json.h"
#include "vantorel/lost-work/lost-work.h"

// Each text stands at the position of its enumerator's value, so the order here has to follow the
// declaration of LostWorkSource.
template <>
struct vnt::json::Enum<vnt::lost_work::LostWorkSource> {
  static constexpr std::string_view texts[] = {
      "flight-recorder", "reflog",       "dangling-object", "stash-reflog", "capsule",
      "vantorel-temp-ref", "provider-pr", "sibling-clone",   "patch-archive"};
  // Compares the number of texts with the value of PatchArchive plus one: 9 texts need
  // PatchArchive to be 8. A source added before it without a text stops the build. Only the count
  // is checked, so the order must be kept by hand.
  static_assert(std::size(texts) ==
                static_cast<std::size_t>(vnt::lost_work::LostWorkSource::PatchArchive) + 1);
};

namespace vnt::json {

// Ties each JSON key to a member by pointer, so a member can be renamed without changing the JSON,
// while changing a key changes what readers of the list see.
template <>
struct Record<lost_work::LostWorkCandidate> {
  using T = lost_work::LostWorkCandidate;
  static constexpr std::string_view name = "LostWorkCandidate";
  // "committedAt" carries the author date, which is what explain_candidate stores in committed_at.
  // "lostAt" is required but may be an empty text, when neither a loss time nor an author date is
  // known.
  static constexpr auto fields = std::tuple{required("id", &T::id),
                                            required("repositoryId", &T::repository_id),
                                            required("oid", &T::oid),
                                            required("subject", &T::subject),
                                            required("author", &T::author),
                                            required("committedAt", &T::committed_at),
                                            required("lostAt", &T::lost_at),
                                            required("sources", &T::sources),
                                            required("rankReasons", &T::rank_reasons),
                                            required("changedFiles", &T::changed_files),
                                            required("additions", &T::additions),
                                            required("deletions", &T::deletions),
                                            required("reachableFrom", &T::reachable_from),
                                            optional("completenessNote", &T::completeness_note),
                                            optional("unverified", &T::unverified)};
};

}  // namespace vnt::json
