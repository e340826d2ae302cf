// A checkpoint store on a real app.db in a temporary folder, and a fixture repository.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantorel/app-store/app-store.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/testing/testing.h"

namespace vnt::checkpoint::testing {

namespace fs = std::filesystem;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = store::open_app_db(data_ / "app.db");
    ASSERT_OK(opened);
    app_ = *opened;
    store_.emplace(CheckpointStore::root_beside(data_ / "app.db"), app_);
  }

  const CheckpointStore& store() const { return *store_; }
  git::GitContext context(const fs::path& git = "git") const { return {git, repo_.root(), false}; }

  Result<CapsuleRecord> capture(CapsuleType type, const git::GitContext& ctx,
                                std::string_view repository = "repo-1") const {
    return store().capture(ctx, repository, type, "before test", CapsuleCreator::Operation,
                           std::string("op-1"), 90);
  }

  // Every file of the capsule, relative to it, in path order.
  std::vector<std::string> files_of(const CapsuleRecord& record) const {
    std::vector<std::string> names;
    const fs::path dir = store().capsule_dir(record.repository_id, record.id);
    auto files = list_files_recursive(dir);
    EXPECT_OK(files);
    if (!files) return names;
    for (const fs::path& file : *files)
      names.push_back(file.lexically_relative(dir).generic_string());
    return names;
  }
  std::string file(const CapsuleRecord& record, std::string_view name) const {
    auto bytes = store().read_capsule_file(record.repository_id, record.id, name);
    if (!bytes) return "<unreadable>";
    return bytes->value_or("<absent>");
  }

  // One column of SQL as text lines, for checks on the stored rows.
  std::vector<std::string> rows(const std::string& sql) const {
    std::vector<std::string> out;
    auto guard = store::lock_app_db(app_);
    EXPECT_TRUE(guard);
    if (!guard) return out;
    auto statement = guard->connection().prepare(sql);
    EXPECT_TRUE(statement) << statement.error().message;
    if (!statement) return out;
    while (statement->step().value_or(false)) {
      auto text = statement->column_optional_text(0);
      out.push_back(text && *text ? **text : "NULL");
    }
    return out;
  }
  void exec(const std::string& sql) const {
    auto guard = store::lock_app_db(app_);
    ASSERT_TRUE(guard);
    auto done = guard->connection().execute_batch(sql);
    ASSERT_TRUE(done) << done.error().message;
  }

  vnt::testing::TempDir data_;
  store::AppStore app_;
  std::optional<CheckpointStore> store_;
  vnt::testing::GitRepo repo_;
};

// A git program that logs each start's arguments to a file and then runs the real git,
// or does what `intercept` (a shell `case` branch list) says first.
class LoggingGit {
 public:
  explicit LoggingGit(const std::string& intercept = "") {
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log_path().string() +
                               "'\ncase \"$*\" in\n" + intercept + "esac\nexec git \"$@\"\n";
    vnt::testing::write_file(program(), script);
    fs::permissions(program(), fs::perms::owner_all);
  }
  fs::path program() const { return dir_ / "git"; }
  fs::path log_path() const { return dir_ / "argv.log"; }
  std::string log() const { return vnt::testing::read_file(log_path()); }

 private:
  vnt::testing::TempDir dir_;
};

}  // namespace vnt::checkpoint::testing
