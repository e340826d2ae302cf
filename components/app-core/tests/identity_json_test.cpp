/*
 * Compares identity and file-location JSON as exact text, and checks that reading an update turns
 * its scope word into the enum or fails.
 */
#include <gtest/gtest.h>

#include "vantorel/app-core/identity_json.h"

namespace vnt::core {
namespace {

TEST(IdentityJson, IdentitiesWriteAbsentValuesAsNullInTheirFixedOrder) {
  const GitAuthorIdentities identities{
      {"Ada", std::nullopt}, {std::nullopt, std::nullopt}, {"Ada", "ada@example.com"}};
  // The keys stay in place with null, so the reader sees an unset value and not a missing field.
  EXPECT_EQ(json::to_json(identities),
            R"({"repository":{"name":"Ada","email":null},"global":{"name":null,"email":null},)"
            R"("effective":{"name":"Ada","email":"ada@example.com"}})");
}

TEST(IdentityJson, AnUpdateIsReadWithItsScopeText) {
  auto update = json::from_json<GitAuthorIdentityUpdate>(
      R"({"scope":"global","name":"Ada","email":"ada@example.com"})");
  ASSERT_TRUE(update);
  EXPECT_EQ(update->scope, GitAuthorIdentityScope::Global);
  EXPECT_EQ(update->name, "Ada");
  // "local" is Git's own word for this scope but is not accepted here: the whole read fails and no
  // default scope is chosen.
  EXPECT_FALSE(json::from_json<GitAuthorIdentityUpdate>(
      R"({"scope":"local","name":"Ada","email":"ada@example.com"})"));
}

TEST(IdentityJson, AFileLocationKeepsItsKeysInOrder) {
  const FileLocation location{"main.c", "src/main.c", "/w/src/main.c", true, false};
  EXPECT_EQ(json::to_json(location),
            R"({"name":"main.c","relativePath":"src/main.c","absolutePath":"/w/src/main.c",)"
            R"("exists":true,"editorAvailable":false})");
}

}  // namespace
}  // namespace vnt::core
