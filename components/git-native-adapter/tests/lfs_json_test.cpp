// The Git LFS state as the page reads it: every key always present, lists empty as [].
#include <gtest/gtest.h>

#include "vantorel/git-native-adapter/lfs_json.h"
#include "vantorel/git-native-adapter/media_json.h"

namespace vnt::git {
namespace {

TEST(LfsJson, EveryKeyInOrderAndEmptyListsWritten) {
  EXPECT_EQ(json::to_json(LfsStatus{}),
            R"({"enabled":false,"trackedPatterns":[],"objectCount":0,"missingLocal":0,)"
            R"("missingRemote":0,"locks":[]})");
  LfsStatus status{true, {"*.psd", "*.png"}, 4, 1, 0, {{"art/a.psd", "ada"}}};
  EXPECT_EQ(json::to_json(status),
            R"({"enabled":true,"trackedPatterns":["*.psd","*.png"],"objectCount":4,)"
            R"("missingLocal":1,"missingRemote":0,"locks":[{"path":"art/a.psd","owner":"ada"}]})");
  EXPECT_EQ(json::to_json(ImageDimensions{640, 480}), R"({"width":640,"height":480})");
}

}  // namespace
}  // namespace vnt::git
