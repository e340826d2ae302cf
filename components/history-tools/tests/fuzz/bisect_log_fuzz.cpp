// Fuzz target of the bisect log and progress readers: no input may crash them, a verdict's
// revision carries no line break and no surrounding blank, the first bad id is hexadecimal,
// and the estimate is a bit length of a 32-bit count.
// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bisect/bisect_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto log = vnt::history_tools::bisect::parse_bisect_log(input);
  for (const auto& verdict : log.verdicts) {
    if (verdict.revision.find('\n') != std::string_view::npos) std::abort();
    if (!verdict.revision.empty() &&
        (verdict.revision.front() == ' ' || verdict.revision.back() == ' '))
      std::abort();
  }
  if (log.first_bad &&
      (log.first_bad->empty() ||
       log.first_bad->find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos))
    std::abort();
  if (vnt::history_tools::bisect::remaining_estimate(input) > 32) std::abort();
  return 0;
}
#endif
