// Fuzz target of the history parsers (commit records with lanes, name-status and numstat
// listings, ref lists, reflog records). The first byte picks the parser; none may crash, and
// every lane edge must point at a row of the list or one past it.
// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "parsers/commit_stream.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/commit.h"
#include "vantorel/git-native-adapter/log.h"
#include "vantorel/git-native-adapter/refs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0: {
      const auto commits = vnt::git::parse_commit_records(vnt::text::lossy_utf8(input));
      for (const auto& c : commits) {
        if (c.lane_edges.size() != c.parents.size()) std::abort();
        for (const auto& e : c.lane_edges) {
          if (e.to_row > commits.size() || e.from_lane != c.lane) std::abort();
        }
      }
      break;
    }
    case 1: vnt::git::parse_name_status_z(input); break;
    case 2: vnt::git::parse_numstat_z(input); break;
    case 3: vnt::git::parse_ref_list_with_tracking(vnt::text::lossy_utf8(input)); break;
    case 4: vnt::git::parse_reflog_record(vnt::text::lossy_utf8(input)); break;
    default: {
      // A followed file's history, fed in uneven pieces, under a small record limit.
      vnt::git::detail::CommitRecordStream stream(0, 4096, std::string("f.txt"));
      for (std::size_t i = 0; i < input.size(); i += 37) stream.feed(input.substr(i, 37));
      for (const auto& c : std::move(stream).finish()) {
        if (c.path && c.path->empty()) std::abort();
      }
      break;
    }
  }
  return 0;
}
#endif
