// Fuzz target of the blame porcelain reader: no input may crash it, lines are numbered from 1
// without gaps, and each line's short id and uncommitted flag follow from its id.
// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vantorel/history-tools/history-tools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto lines = vnt::history_tools::parse_blame_porcelain(input);
  uint64_t expected_no = 1;
  for (const auto& line : lines) {
    if (line.line_no != expected_no++) std::abort();
    if (line.short_oid.size() > 7 || line.short_oid.starts_with('^')) std::abort();
    if (line.oid.find(line.short_oid) == std::string_view::npos) std::abort();
    const bool zero = line.oid.find_first_not_of("0^") == std::string_view::npos;
    if (line.uncommitted != zero) std::abort();
  }
  return 0;
}
#endif
