/*
 * Runs git ls-files in a test repository and turns each NUL-ended record into an index entry, in
 * Git's order, as the reference that the results of parse_index are compared with.
 */
#include "evidence_fixture.h"

#include <sstream>

namespace vnt::repair_engine::evidence {

std::vector<IndexEntryEvidence> listed_entries(const testing::GitRepo& repo) {
  std::vector<IndexEntryEvidence> entries;
  const std::string out = repo.git({"ls-files", "-s", "-z"});
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t nul = out.find('\0', at);
    const std::string record = out.substr(at, nul - at);
    at = nul + 1;
    const std::size_t tab = record.find('\t');
    std::istringstream fields(record.substr(0, tab));
    std::string mode, oid;
    unsigned stage = 0;
    fields >> mode >> oid >> stage;
    // The mode is printed in octal, so 100644 is stored as 33188.
    entries.push_back({record.substr(tab + 1), oid, static_cast<std::uint32_t>(std::stoul(mode, nullptr, 8)),
                       static_cast<std::uint8_t>(stage)});
  }
  return entries;
}

}  // namespace vnt::repair_engine::evidence
