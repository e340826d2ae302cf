// A repository with work lost in every way the scan knows, an app.db with the flight
// recorder and capsule store over it, and commits made outside any branch.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/lost-work/lost-work.h"
#include "vantorel/testing/testing.h"

namespace vnt::lost_work::testing {

class LostWorkTest : public ::testing::Test {
 protected:
  void SetUp() override;

  git::GitContext context() const;

  // A commit on top of `parent` that no ref names, with author and committer date
  // `unix_secs`; its tree holds `file` with `contents`.
  std::string loose_commit(std::string_view message, std::string_view parent,
                           std::string_view file, std::string_view contents,
                           long long unix_secs = 1700000000) const;

  // One capsule row of repo-1, created at `created_at`; with `bundled`, a bundle of that
  // commit under the capsule's folder as "repository.bundle".
  void add_capsule(std::string_view id, std::string_view label, std::string_view created_at,
                   const std::string& bundled = {});

  void add_flight_event(std::string_view timestamp, std::vector<RefMovement> movements);

  void sql(std::string_view batch);

  std::vector<LostWorkCandidate> run_scan(bool deep) const;

  ::vnt::testing::TempDir dir_;
  ::vnt::testing::GitRepo repo_;
  store::AppStore store_;
  std::unique_ptr<flight::FlightRecorder> recorder_;
  std::unique_ptr<checkpoint::CheckpointStore> checkpoints_;
};

// The candidate of `oid`, or a test failure.
const LostWorkCandidate* find_candidate(const std::vector<LostWorkCandidate>& candidates,
                                        std::string_view oid);

std::string trimmed(std::string text);

}  // namespace vnt::lost_work::testing
