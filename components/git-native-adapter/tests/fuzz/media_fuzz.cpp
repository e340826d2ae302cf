// Fuzz target of the media header readers and the Git LFS pointer reader. None may crash or
// read past its buffer; dimensions come only with an image type, and Base64 has its length.
// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vantorel/git-native-adapter/lfs.h"
#include "vantorel/git-native-adapter/media.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto type = vnt::git::sniff_media_type(input);
  const auto dims = vnt::git::image_dimensions(input);
  if (dims && (!type || !type->starts_with("image/") || *type == "image/bmp")) std::abort();
  if (vnt::git::base64_encode(input).size() != (size + 2) / 3 * 4) std::abort();
  const auto oid = vnt::git::parse_lfs_pointer_oid(input);
  if (oid && oid->size() != 64) std::abort();
  vnt::git::is_lfs_pointer(input);
  return 0;
}
#endif
