// Undo through the real program, as the page does it: plan, execute, then operation_restore
// with the operation's checkpoint and the "complete" domain, on the program's own app.db and a
// repository holding every kind of work; the repository must end exactly as it was.
#include <gtest/gtest.h>

#include <string>

#include "answer_members.h"
#include "bridge_session.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/repo-discovery/repo-discovery.h"
#include "vantorel/testing/repository_state.h"

namespace vnt::bridge::testing {
namespace {

// One destructive operation to run and undo. The parameters are pasted between braces, so an empty
// text yields an empty object.
struct Case {
  const char* name;
  const char* type;
  const char* parameters;  // the JSON object's members
};

TEST(UndoBridgeTest, HardResetCleanAndStashClearAreUndoneExactly) {
  BridgeSession bridge;
  ASSERT_TRUE(bridge.started()) << bridge.failure();
  // The test opens the same database the program uses, so a repository inserted here can be named
  // in the calls below.
  auto store = store::open_app_db(bridge.database());
  ASSERT_OK(store);

  const Case cases[] = {
      {"hard reset", "reset", R"("mode":"hard","target":"HEAD~1")"},
      {"clean", "clean", ""},
      {"stash clear", "stash-clear", ""},
  };
  // Lives outside the loop because one program serves all the cases: the request ids run undo-1,
  // undo-2, undo-3 and do not repeat.
  int requests = 0;
  for (const Case& c : cases) {
    // A fresh repository for each case keeps one operation's effects out of the next comparison.
    vnt::testing::GitRepo repo;
    vnt::testing::commit_base_for_work(repo);
    // The second commit gives HEAD~1 something to point at for the hard reset, and it must come
    // before the uncommitted work is made.
    repo.commit("second", "d/x.txt", "x\n");
    vnt::testing::make_work_of_every_kind(repo);
    auto opened = discovery::open::open_repository_folder("/usr/bin/git", repo.root());
    ASSERT_OK(opened);
    auto inserted = discovery::catalogue::insert_repository(*store, *opened);
    ASSERT_OK(inserted);
    const std::string repo_id = opened->repository.id;
    // Taken once the setup is finished and before the plan, so it is the state that the restore
    // must bring back.
    const auto before = vnt::testing::read_repository_state(repo);

    IpcAnswer planned = bridge.call(
        "operation_plan", R"({"request":{"requestId":"undo-)" + std::to_string(++requests) +
                              R"(","repositoryId":")" + repo_id + R"(","type":")" + c.type +
                              R"(","intent":"undo test","parameters":{)" + c.parameters + "}}}");
    ASSERT_TRUE(planned.ok) << c.name << ": " << planned.body;
    IpcAnswer executed = bridge.call(
        "operation_execute", R"({"request":{"operationId":")" + text_member(planned.value, "operationId") +
                                 R"(","confirmedAt":")" + now_utc_text() + R"("}})");
    ASSERT_TRUE(executed.ok) << c.name << ": " << executed.body;
    // An answer can be ok while the operation itself ended otherwise, so its status is checked as
    // well.
    ASSERT_EQ(text_member(executed.value, "status"), "succeeded") << c.name << ": " << executed.body;
    const std::string checkpoint = text_member(executed.value, "checkpointId");
    // Proves that the operation changed something; otherwise the final comparison would pass even
    // if the restore did nothing.
    ASSERT_NE(vnt::testing::read_repository_state(repo), before) << c.name;

    IpcAnswer restored = bridge.call(
        "operation_restore", R"({"request":{"repositoryId":")" + repo_id + R"(","checkpointId":")" +
                                 checkpoint + R"(","domains":["complete"]}})");
    ASSERT_TRUE(restored.ok) << c.name << ": " << restored.body;
    EXPECT_EQ(text_member(restored.value, "status"), "succeeded") << c.name << ": " << restored.body;
    EXPECT_EQ(vnt::testing::read_repository_state(repo), before) << c.name;
  }
}

}  // namespace
}  // namespace vnt::bridge::testing
