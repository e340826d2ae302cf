// Fuzz target of the secret scanner: no input may crash it; valid UTF-8 comes out valid
// (every cut on a character boundary); the report's counts are positive and ordered by
// label.
// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/base/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  (void)vnt::ai_gateway::redact_secrets(raw);  // ill-formed input: no crash is all we ask

  const std::string input = vnt::text::lossy_utf8(raw);
  const auto redacted = vnt::ai_gateway::redact_secrets(input);
  if (!vnt::text::is_valid_utf8(redacted.text)) std::abort();
  std::string previous;
  for (const auto& hit : redacted.report.hits) {
    if (hit.count == 0 || hit.kind <= previous) std::abort();
    previous = hit.kind;
  }
  return 0;
}
#endif
