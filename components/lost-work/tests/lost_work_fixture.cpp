/*
 * Builds the state that a lost-work scan reads: a Git repository, an app database and a capsule
 * folder, the last two under one temporary folder. `SetUp` opens the database once and hands the
 * same store to the recorder and the capsule store, so rows written by the helpers are what the
 * scan reads later. Loose commits are made with Git plumbing, which leaves no ref or reflog entry.
 * A derived fixture has to run this `SetUp` before it uses `store_`, `recorder_` or
 * `checkpoints_`.
 */
#include "lost_work_fixture.h"

#include <algorithm>

namespace vnt::lost_work::testing {

void LostWorkTest::SetUp() {
  auto opened = store::open_app_db(dir_ / "app.db");
  ASSERT_OK(opened);
  store_ = *opened;
  recorder_ = std::make_unique<flight::FlightRecorder>(store_);
  checkpoints_ = std::make_unique<checkpoint::CheckpointStore>(dir_ / "capsules", store_);
}

git::GitContext LostWorkTest::context() const {
  git::GitContext ctx;
  ctx.git_executable = "git";
  ctx.working_dir = repo_.root();
  return ctx;
}

std::string LostWorkTest::loose_commit(std::string_view message, std::string_view parent,
                                       std::string_view file, std::string_view contents,
                                       long long unix_secs) const {
  const std::string blob =
      trimmed(repo_.git({"hash-object", "-w", "--stdin"}, contents));
  // The tree is built from one entry, so it holds nothing of the parent's files. A commit of f.txt
  // on a parent that has a.txt also deletes a.txt.
  const std::string tree = trimmed(repo_.git(
      {"mktree"}, "100644 blob " + blob + "\t" + std::string(file) + "\n"));
  auto env = repo_.env();
  // Git takes the date as seconds and a zone, such as "1700000000 +0000". With the dates fixed,
  // equal arguments give the same commit id, so callers vary the message or the contents.
  const std::string date = std::to_string(unix_secs) + " +0000";
  env["GIT_AUTHOR_DATE"] = date;
  env["GIT_COMMITTER_DATE"] = date;
  std::vector<std::string> args = {"git", "commit-tree", tree, "-m", std::string(message)};
  if (!parent.empty()) {
    args.push_back("-p");
    args.push_back(std::string(parent));
  }
  const auto made = ::vnt::testing::run_process(args, repo_.root(), env);
  EXPECT_EQ(made.exit_code, 0) << made.err;
  return trimmed(made.out);
}

void LostWorkTest::add_capsule(std::string_view id, std::string_view label,
                               std::string_view created_at, const std::string& bundled) {
  // The texts go into the statement as they are, so callers pass values without a single quote.
  sql("INSERT INTO capsules (id, repository_id, type, label, created_at, created_by, "
      "size_bytes, checksum, domains_json, pinned, integrity) VALUES ('" +
      std::string(id) + "', 'repo-1', 'standard', '" + std::string(label) + "', '" +
      std::string(created_at) + "', 'user', 0, '', '[]', 0, 'verified')");
  if (bundled.empty()) return;
  const auto folder = checkpoints_->capsule_dir("repo-1", id);
  std::filesystem::create_directories(folder);
  const std::string ref = "refs/capsule-source/" + std::string(id);
  // A bundle has to name a ref, so the commit gets one while the bundle is written. The ref is
  // deleted afterwards, or the commit would no longer count as unreferenced.
  repo_.git({"update-ref", ref, bundled});
  repo_.git({"bundle", "create", "-q", (folder / "repository.bundle").string(), ref});
  repo_.git({"update-ref", "-d", ref});
}

void LostWorkTest::add_flight_event(std::string_view timestamp,
                                    std::vector<RefMovement> movements) {
  flight::FlightEvent event;
  event.id = flight::new_flight_event_id();
  event.repository_id = "repo-1";
  event.timestamp = std::string(timestamp);
  event.type = flight::FlightEventType::RefChange;
  event.title = "Branch deleted " + event.id;
  event.ref_movements = std::move(movements);
  auto stored = recorder_->record_external_event(event);
  ASSERT_OK(stored);
}

void LostWorkTest::sql(std::string_view batch) {
  // The guard has to live until the batch has run, as the connection is reached through it.
  auto guard = store::lock_app_db(store_);
  ASSERT_OK(guard);
  auto ran = guard->connection().execute_batch(batch);
  ASSERT_TRUE(ran) << ran.error().message;
}

std::vector<LostWorkCandidate> LostWorkTest::run_scan(bool deep) const {
  auto found = scan(context(), "repo-1", *recorder_, *checkpoints_, deep);
  // A failed scan is recorded as a test failure and gives an empty list, because a fatal assertion
  // cannot be used in a function that returns a value.
  EXPECT_TRUE(found) << found.error().fmt_display() << ": " << found.error().what_happened;
  return found ? std::move(*found) : std::vector<LostWorkCandidate>();
}

// The pointer leads into the caller's vector and holds as long as that vector is neither changed
// nor destroyed. It is null when the id is missing, so callers check it before use.
const LostWorkCandidate* find_candidate(const std::vector<LostWorkCandidate>& candidates,
                                        std::string_view oid) {
  const auto found = std::find_if(candidates.begin(), candidates.end(),
                                  [&](const LostWorkCandidate& c) { return c.oid == oid; });
  if (found == candidates.end()) {
    ADD_FAILURE() << "no candidate for " << oid;
    return nullptr;
  }
  return &*found;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace vnt::lost_work::testing
