// Fuzz target of the pull-request list reader, which reads the response cache back: no input
// may crash it, a refusal names its place, and a list it accepts is written in the one form
// and reads back equal.
// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vantorel/provider-adapters/provider-adapters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto read = vnt::provider_adapters::pull_requests_from_json(input);
  if (!read) {
    if (read.error().message.find(" at line ") == std::string::npos) std::abort();
    return 0;
  }
  const std::string written = vnt::provider_adapters::pull_requests_to_json(*read);
  const auto again = vnt::provider_adapters::pull_requests_from_json(written);
  if (!again || *again != *read) std::abort();
  if (vnt::provider_adapters::pull_requests_to_json(*again) != written) std::abort();
  return 0;
}
#endif
