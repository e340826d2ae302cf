// Fuzz target of the release manifest reader: any body either fails with a text or reads to
// a release whose offered update, if any, turns into an UpdateInfo that writes.
#include <cstdint>
#include <string_view>

#include "vantorel/updates/updates.h"

// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vnt::updates;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto release = read_release_manifest(body);
  if (!release) return 0;
  auto found = filter_release_channel(
      select_update(*release, *parse_semantic_version("0.1.18"), default_target_keys()), "stable");
  if (found) (void)to_json(UpdateInfo::from_update(*found));
  (void)parse_plain_version(body);
  return 0;
}

#endif  // VNT_FUZZ_TARGET
