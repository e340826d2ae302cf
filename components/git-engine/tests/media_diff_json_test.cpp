// The media diff as the page reads it: absent values left out, "tooLarge" only when known and
// then between "dimensions" and "isLfsPointer".
#include <gtest/gtest.h>

#include "vantorel/git-engine/media_diff_json.h"

namespace vnt::engine {
namespace {

TEST(MediaDiffJson, KeysInOrderWithAbsentValuesLeftOut) {
  MediaDiff unknown;
  unknown.size_bytes = 12;
  EXPECT_EQ(json::to_json(unknown),
            R"({"isImage":false,"isLfsPointer":false,"binary":true,"sizeBytes":12})");

  MediaDiff image;
  image.media_type = "image/png";
  image.old_bytes_base64 = "AAE=";
  image.new_bytes_base64 = "AAI=";
  image.dimensions = git::ImageDimensions{2, 3};
  image.is_image = true;
  image.too_large = false;
  image.size_bytes = 2;
  EXPECT_EQ(json::to_json(image),
            R"({"isImage":true,"mediaType":"image/png","oldBytesBase64":"AAE=",)"
            R"("newBytesBase64":"AAI=","dimensions":{"width":2,"height":3},"tooLarge":false,)"
            R"("isLfsPointer":false,"binary":true,"sizeBytes":2})");

  MediaDiff huge;
  huge.too_large = true;
  huge.size_bytes = 3'000'000;
  EXPECT_EQ(json::to_json(huge), R"({"isImage":false,"tooLarge":true,"isLfsPointer":false,)"
                                 R"("binary":true,"sizeBytes":3000000})");
}

}  // namespace
}  // namespace vnt::engine
