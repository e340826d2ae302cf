// A fresh app.db and repository per test, and commits with a chosen date.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/history-tools/history-tools.h"
#include "vantorel/testing/testing.h"

namespace vnt::history_tools::testing {

// The context the product would give Git for `repo`.
git::GitContext context_for(const ::vnt::testing::GitRepo& repo);

// Writes the file, stages it and commits with author and committer date `unix_secs` (+0000)
// and `author`; returns the new commit id.
std::string commit_dated(const ::vnt::testing::GitRepo& repo, std::string_view message,
                         std::string_view file, std::string_view contents, long long unix_secs,
                         std::string_view author = "Ann Author");

std::string trimmed(std::string text);

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Runs a batch of SQL (no parameters); fails the test when it fails.
  void sql(std::string_view batch);
  std::vector<std::string> rows(std::string_view query);

  ::vnt::testing::TempDir dir_;
  store::AppStore store_;
};

}  // namespace vnt::history_tools::testing
