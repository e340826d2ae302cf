// A bridge program with repositories catalogued in its own app.db, as an earlier session
// would have left them, and the reads its tests share: answers' members, the
// "repository-changed" events and rows of app.db.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "answer_members.h"
#include "bridge_session.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/repo-discovery/repo-discovery.h"
#include "vantorel/testing/sql_rows.h"

namespace vnt::bridge::testing {

// Git's one-line answer without its line end.
inline std::string line_of(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

class CataloguedBridgeTest : public ::testing::Test {
 protected:
  explicit CataloguedBridgeTest(BridgeOptions options = {}) : bridge_(std::move(options)) {}

  // Catalogues the repository and answers its id.
  std::string catalogue(const ::vnt::testing::GitRepo& repo) {
    auto opened = discovery::open::open_repository_folder("/usr/bin/git", repo.root());
    EXPECT_OK(opened);
    if (!opened) return {};
    auto inserted = discovery::catalogue::insert_repository(store(), *opened);
    EXPECT_OK(inserted);
    return opened->repository.id;
  }

  // The arguments {"repoId": id, ...rest}; `rest` starts with a comma.
  static std::string with_repo(const std::string& id, std::string_view rest = "") {
    return R"({"repoId":")" + id + "\"" + std::string(rest) + "}";
  }

  // How many "repository-changed" events of `repo_id` were logged from `since` on, each
  // checked to carry the reason of a completed operation.
  std::size_t repository_changes(const std::string& repo_id, std::size_t since) {
    std::size_t count = 0;
    for (const LoggedEvent& event : bridge_.events(since)) {
      if (event.event != "repository-changed") continue;
      EXPECT_EQ(text_member(event.payload, "repositoryId"), repo_id);
      EXPECT_EQ(text_member(event.payload, "reason"), "operation-completed");
      ++count;
    }
    return count;
  }
  std::size_t events_so_far() { return bridge_.events().size(); }

  std::vector<std::string> rows(std::string_view sql) {
    return ::vnt::testing::sql_rows(store(), sql);
  }

  store::AppStore& store() {
    if (!store_) {
      auto opened = store::open_app_db(bridge_.database());
      EXPECT_OK(opened);
      if (opened) store_.emplace(std::move(*opened));
    }
    return *store_;
  }

  BridgeSession bridge_;

 private:
  std::optional<store::AppStore> store_;
};

}  // namespace vnt::bridge::testing
