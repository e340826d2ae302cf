#include "scan/entries.h"

namespace vnt::lost_work::detail {
namespace {

std::optional<bool> ask_once(std::map<std::string, std::optional<bool>, std::less<>>& answers,
                             std::string_view oid, const auto& ask) {
  if (const auto known = answers.find(oid); known != answers.end()) return known->second;
  const Result<bool> answer = ask();
  const std::optional<bool> kept = answer ? std::optional<bool>(*answer) : std::nullopt;
  answers.emplace(std::string(oid), kept);
  return kept;
}

}  // namespace

LostWorkEntry& EntryMap::entry(std::string_view oid) {
  auto found = entries_.find(oid);
  if (found == entries_.end()) {
    found = entries_.emplace(std::string(oid), LostWorkEntry{}).first;
    found->second.oid = std::string(oid);
  }
  return found->second;
}

std::optional<bool> EntryMap::reachable(std::string_view oid) {
  return ask_once(reachable_, oid, [&] { return reachable_from(ctx_, oid); });
}

std::optional<bool> EntryMap::present(std::string_view oid) {
  return ask_once(present_, oid, [&] { return object_exists(ctx_, oid); });
}

void record_source(LostWorkEntry& entry, LostWorkSource source, std::string reason) {
  if (entry.sources.insert(source).second) entry.rank_reasons.push_back(std::move(reason));
}

void note_lost_at(LostWorkEntry& entry, std::string_view when) {
  if (when > entry.lost_at) entry.lost_at = std::string(when);
}

}  // namespace vnt::lost_work::detail
