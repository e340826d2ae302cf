// The Git LFS state through its entry point: the argument refusal, the core's envelope for an
// unknown repository, and the record of a catalogued repository whose LFS file has no object.
#include <gtest/gtest.h>

#include <string>

#include "shell_fixture.h"

namespace vnt::shell {
namespace {

using testing::call;
using testing::parsed;

using LfsEntryTest = testing::ShellTest;

TEST_F(LfsEntryTest, RefusalsComeBeforeTheCoreAndUnknownRepositoriesAreEnvelopes) {
  CommandReply missing = call(*shell_.dispatcher, "lfs_status", parsed("{}"));
  EXPECT_EQ(missing, testing::argument_refused("invalid args `repoId` for command `lfs_status`: "
                                               "command lfs_status missing required key repoId"));

  CommandReply unknown = call(*shell_.dispatcher, "lfs_status", parsed(R"({"repoId":"nope"})"));
  ASSERT_FALSE(unknown.ok);
  const json::Value envelope = parsed(unknown.json);
  ASSERT_TRUE(envelope.is_object()) << unknown.json;
  EXPECT_EQ(envelope.find("code")->as_string(), "VNT-REPO-DISCOVERY-0001") << unknown.json;
}

TEST_F(LfsEntryTest, ACataloguedRepositoryAnswersItsLfsRecord) {
  ::vnt::testing::GitRepo repo;
  repo.commit("attributes", ".gitattributes", "*.bin filter=lfs diff=lfs merge=lfs -text\n");
  // A pointer committed as it is: the object it names was never stored here.
  repo.commit("pointer", "art/big.bin",
              "version https://git-lfs.github.com/spec/v1\noid sha256:" + std::string(64, 'a') +
                  "\nsize 6\n");
  CommandReply added = call(*shell_.dispatcher, "catalogue_add",
                            parsed(R"({"path":)" + json::quote(repo.root().string()) + "}"));
  ASSERT_TRUE(added.ok) << added.json;
  const std::string id = parsed(added.json).find("id")->as_string();

  CommandReply status =
      call(*shell_.dispatcher, "lfs_status", parsed(R"({"repoId":)" + json::quote(id) + "}"));
  ASSERT_TRUE(status.ok) << status.json;
  EXPECT_EQ(status.json,
            R"({"enabled":true,"trackedPatterns":["*.bin"],"objectCount":1,"missingLocal":1,)"
            R"("missingRemote":0,"locks":[]})");
}

}  // namespace
}  // namespace vnt::shell
