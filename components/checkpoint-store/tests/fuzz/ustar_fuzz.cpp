// Fuzz target of the ustar reader: no input may crash it, and whatever it reads must come
// back unchanged through the writer whenever the writer accepts the paths.
// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vantorel/checkpoint-store/checkpoint-store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto entries = vnt::tar::read_ustar(input);
  if (!entries) return 0;
  auto archive = vnt::tar::write_ustar(*entries);
  if (!archive) return 0;
  auto again = vnt::tar::read_ustar(*archive);
  if (!again || *again != *entries) std::abort();
  return 0;
}
#endif
