// Shared by the repository-discovery tests: the Git program, a fresh app.db, and running a
// piece of a test as an unprivileged user.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "vantorel/app-store/app-store.h"
#include "vantorel/testing/testing.h"

namespace vnt::discovery::testing {

inline const std::filesystem::path kGit = "/usr/bin/git";

// A test with a freshly opened, fully migrated app.db of its own.
class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override;
  ::vnt::testing::TempDir dir_;
  store::AppStore store_;
};

// "{code}: {what happened}", the parts of an error that tests compare.
std::string error_text(const VntError& error);

// Every row of `sql` as its columns joined by "|".
std::vector<std::string> rows(const store::AppStore& store, std::string_view sql);
void exec(const store::AppStore& store, std::string_view sql);

// Runs `body` in a forked child and returns the text it produced. When the tests run as
// root (as in CI), the child first becomes "nobody", so that permissions refuse it what
// they would refuse a user; otherwise it keeps the current user. HOME and XDG_CONFIG_HOME
// point at `home`, which the child must be able to read. Fails the test when the child
// does not finish cleanly.
std::string run_unprivileged(const std::filesystem::path& home,
                             const std::function<std::string()>& body);

// Lets every user list and enter `folder` (the test folders are private to their owner).
void open_to_everyone(const std::filesystem::path& folder);

}  // namespace vnt::discovery::testing
