// Fuzz target of the index parser. The first byte picks the object format; no input may
// crash it, and what it returns must keep the parser's promises.
// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vantorel/repair-engine/evidence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vnt::repair_engine::evidence;
  if (size == 0) return 0;
  const HashKind hash = data[0] % 2 == 0 ? HashKind::Sha1 : HashKind::Sha256;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const ParsedIndex parsed = parse_index(input, hash);
  const std::size_t digits = hash == HashKind::Sha1 ? 40 : 64;
  if (parsed.version < 2 || parsed.version > 4) {
    if (!parsed.entries.empty() || parsed.incomplete || parsed.checksum_ok) std::abort();
  }
  // Every entry takes at least its fixed part of the file.
  if (parsed.entries.size() * (digits / 2 + 42) > input.size()) std::abort();
  for (const IndexEntryEvidence& entry : parsed.entries) {
    if (entry.oid.size() != digits || entry.stage > 3) std::abort();
  }
  return 0;
}
#endif
