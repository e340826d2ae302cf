// Fuzz target of the minisign key and signature readers: the input is split at the first
// NUL into the base64 key and signature texts; reading them must never crash.
#include <cstdint>
#include <string_view>

#include "vantorel/updates/updates.h"

// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\0');
  const std::string_view key = input.substr(0, split);
  const std::string_view signature =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  (void)vnt::updates::verify_minisign("package", key, signature);
  return 0;
}

#endif  // VNT_FUZZ_TARGET
