/*
 * Builds a fresh world for each test and gives it two helpers, one to call a command and one to
 * read what the fake cloud received. SetUp works from the bottom up: the session is stored before
 * the core starts, the profile and the repository go into the core's own store, and the core is
 * handed to the shell state over which the dispatcher is made. A failed ASSERT on the way ends the
 * setup, and the test body does not run.
 */
#include "share_entry_fixture.h"

#include "fakes/share_documents.h"

#include "vantorel/app-store/app-store.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/repo-discovery/repo-discovery.h"
#include "vantorel/tasks/tasks.h"

namespace vnt::shell::testing {
namespace {

// Drops the core's events, since the tests look only at replies, requests and logs.
class NoEvents final : public core::CoreEventSink {
 public:
  void emit(const core::CoreEvent&) override {}
};

}  // namespace

void ShareEntryTest::SetUp() {
  repo_.commit("first", "a.txt", "a\n");
  secrets_->put(broker::CLOUD_SESSION_ENTRY,
                broker::write_stored_session(
                    {"tok-1", "rt-1", "acct-1", "d1", "2099-02-01T00:00:00Z"}));
  std::filesystem::create_directories(dir_ / "vantorel");
  core::AppCoreOptions options;
  options.cloud_endpoint = std::make_shared<const cloud::CloudEndpoint>(server_.endpoint());
  options.credential_access = secrets_;
  auto core = core::AppCore::bootstrap(dir_ / "vantorel" / "app.db", std::nullopt,
                                       std::make_shared<NoEvents>(), {"/usr/bin/git"}, options);
  ASSERT_TRUE(core) << core.error().what_happened;
  core_ = *core;
  {
    // The guard lives only in this block, so it is gone before insert_repository uses the same
    // store.
    auto guard = store::lock_app_db(core_->store());
    ASSERT_TRUE(guard);
    ASSERT_TRUE((*guard)->execute_batch(
        "INSERT INTO settings (group_id, key, value, source) VALUES "
        "('cloud', 'profile', '{\"userId\":\"acct-1\"}', 'global'),"
        "('cloud', 'sessionExpiresAt', '2099-01-01T00:00:00Z', 'global');"));
  }
  auto opened = discovery::open::open_repository_folder("/usr/bin/git", repo_.root());
  ASSERT_TRUE(opened) << opened.error().what_happened;
  ASSERT_TRUE(discovery::catalogue::insert_repository(core_->store(), *opened));
  // The tests do not choose this id, so it is kept for arguments that must name the catalogued
  // repository.
  repo_id_ = opened->repository.id;
  state_->manage_core(core_);
  dispatcher_ = std::make_shared<Dispatcher>(state_, std::make_shared<tasks::TaskPool>());
}

CommandReply ShareEntryTest::call(std::string command, std::string_view arguments) {
  // Qualified because the member `call` hides the free function of the same name.
  return testing::call(*dispatcher_, std::move(command), parsed(arguments));
}

std::vector<std::string> ShareEntryTest::sent() {
  std::vector<std::string> out;
  for (const fakes::RecordedRequest& request : server_.requests()) out.push_back(fakes::recorded_text(request));
  return out;
}

}  // namespace vnt::shell::testing
