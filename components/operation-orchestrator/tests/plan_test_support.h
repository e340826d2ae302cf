// A repository with an orchestrator over a fresh app.db, for the plan rules' tests.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orchestrator_test_support.h"
#include "vantorel/app-store/app-store.h"

namespace vnt::orchestrator::testing {

class PlanTest : public ProbeTest {
 protected:
  void SetUp() override {
    auto store = store::open_app_db(dir_ / "app.db");
    ASSERT_OK(store);
    orchestrator_ = std::make_unique<OperationOrchestrator>(
        checkpoint::CheckpointStore(dir_ / "capsules", *store), *store, std::nullopt, 90, nullptr);
  }
  Result<OperationPreview> plan(OperationType type, const ParameterMap& params = {}) const {
    return plan_in(ctx(), type, params);
  }
  Result<OperationPreview> plan_in(const git::GitContext& in, OperationType type,
                                   const ParameterMap& params = {}) const {
    return orchestrator_->build_preview(in, type, "the intent", params);
  }

  TempDir dir_;
  std::unique_ptr<OperationOrchestrator> orchestrator_;
};

// Fails the test (and returns an empty preview) when planning failed.
inline OperationPreview planned(const Result<OperationPreview>& preview) {
  EXPECT_OK(preview);
  return preview ? *preview : OperationPreview{};
}

// What an operation did to the files of a working tree, from its files before and after:
// every path it removed, and every path it left with other bytes (or made another kind of
// entry), each sorted. Files it created are no loss and are not listed.
struct FilesChanged {
  std::vector<std::string> overwritten;
  std::vector<std::string> deleted;
};

// The working tree's files (the Git directory left out): each path with its bytes, a link
// with its target.
inline std::map<std::string, std::string> files_on_disk(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    const std::filesystem::path rel = it->path().lexically_relative(root);
    if (*rel.begin() == ".git") {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink())
      files[rel.generic_string()] = "-> " + std::filesystem::read_symlink(it->path()).string();
    else if (it->is_regular_file())
      files[rel.generic_string()] = ::vnt::testing::read_file(it->path());
  }
  return files;
}

inline FilesChanged files_changed(const std::map<std::string, std::string>& before,
                                  const std::map<std::string, std::string>& after) {
  FilesChanged changed;
  for (const auto& [path, bytes] : before) {
    auto now = after.find(path);
    if (now == after.end())
      changed.deleted.push_back(path);
    else if (now->second != bytes)
      changed.overwritten.push_back(path);
  }
  return changed;
}

}  // namespace vnt::orchestrator::testing
