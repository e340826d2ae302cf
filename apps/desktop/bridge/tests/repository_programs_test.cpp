// Through the real program: a status and a fetch of a hostile repository start none of the
// programs its configuration names.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "bridge_session.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/repo-discovery/repo-discovery.h"
#include "vantorel/testing/hostile_repository.h"

namespace vnt::bridge::testing {
namespace {

using vnt::testing::HostileRepository;

TEST(RepositoryProgramsThroughTheBridge, StatusAndFetchStartNoProgramOfTheRepository) {
  BridgeSession bridge;
  ASSERT_TRUE(bridge.started()) << bridge.failure();
  // Every key through which a repository names a program, written out here so that one the
  // runner stops pinning shows as a started program.
  const std::vector<std::string> keys = {
      "core.fsmonitor",      "core.hooksPath",  "filter.*.clean",      "filter.*.smudge",
      "filter.*.process",    "merge.*.driver",  "diff.*.textconv",     "diff.external",
      "diff.*.command",      "gpg.program",     "gpg.openpgp.program", "gpg.ssh.program",
      "gpg.x509.program",    "gpg.ssh.defaultKeyCommand"};
  HostileRepository hostile(keys, HostileRepository::HooksAt::LocalConfig);

  auto store = store::open_app_db(bridge.database());
  ASSERT_TRUE(store.has_value());
  auto opened = discovery::open::open_repository_folder("/usr/bin/git", hostile.root());
  ASSERT_TRUE(opened.has_value()) << opened.error().fmt_display();
  auto stored = discovery::catalogue::insert_repository(*store, *opened);
  ASSERT_TRUE(stored.has_value());
  hostile.clear_markers();

  const std::string arguments = "{\"repoId\":" + json::quote(stored->id) + "}";
  for (const char* command : {"repository_status", "repository_fetch", "repository_status"}) {
    SCOPED_TRACE(command);
    IpcAnswer answer = bridge.call(command, arguments);
    EXPECT_TRUE(answer.ok) << answer.body;
    EXPECT_THAT(hostile.markers(), ::testing::IsEmpty());
    hostile.clear_markers();
  }
}

}  // namespace
}  // namespace vnt::bridge::testing
