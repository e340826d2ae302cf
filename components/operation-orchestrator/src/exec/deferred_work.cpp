/*
 * Runs each piece on its own thread, which holds the repository's lease until the piece returns.
 * Requests to give way reach it through a Turn::State shared by owner and thread under its own
 * mutex, while mutex_ guards the two maps, ending_ and each ended flag. A piece that returns false
 * is parked in undone_, from where resume passes it to start with a new lease.
 */
#include "exec/deferred_work.h"

#include <utility>
#include <vector>

namespace vnt::orchestrator {

struct DeferredWork::Turn::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool give_way = false;

  void ask_to_give_way() {
    std::lock_guard lock(mutex);
    give_way = true;
    changed.notify_all();
  }
};

struct DeferredWork::Running {
  std::shared_ptr<Turn::State> turn = std::make_shared<Turn::State>();
  std::thread thread;
  bool ended = false;  // behind the owner's mutex
};

bool DeferredWork::Turn::wait_until(std::chrono::system_clock::time_point when) {
  std::unique_lock lock(state_->mutex);
  // The flag is tested before sleeping and is never cleared, so a request made earlier, or during
  // a previous wait, also returns false at once.
  return !state_->changed.wait_until(lock, when, [this] { return state_->give_way; });
}

void DeferredWork::end() {
  std::vector<std::shared_ptr<Running>> all;
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    // Copied out so that the joins run without mutex_, which each thread must lock before it can
    // finish.
    for (const auto& [id, running] : running_) all.push_back(running);
  }
  for (const auto& running : all) running->turn->ask_to_give_way();
  for (const auto& running : all)
    if (running->thread.joinable()) running->thread.join();
}

void DeferredWork::start(RepositoryLease lease, Piece piece) {
  std::string id = lease.repository_id();
  std::thread earlier;
  {
    std::lock_guard lock(mutex_);
    // The program is ending: the lease goes with this call, the work with it.
    if (ending_) return;
    // An earlier piece on this repository let go of the lease, so it has all but ended.
    if (auto found = running_.find(id); found != running_.end())
      earlier = std::move(found->second->thread);
    undone_.erase(id);
    auto running = std::make_shared<Running>();
    running_[id] = running;
    running->thread = std::thread([this, running, id, lease = std::move(lease),
                                   piece = std::move(piece)]() mutable {
      Turn turn(running->turn);
      const bool done = piece(turn);
      // The repository is free before anyone waiting for it is told.
      { RepositoryLease released = std::move(lease); }
      std::lock_guard ending(mutex_);
      if (!done && !ending_) undone_[id] = std::move(piece);
      running->ended = true;
      ended_.notify_all();
    });
  }
  // Joined outside the lock, because the earlier thread may still need mutex_ to mark itself
  // ended; destroying it unjoined would terminate the program.
  if (earlier.joinable()) earlier.join();
}

void DeferredWork::resume(RepositoryLease lease) {
  Piece piece;
  {
    std::lock_guard lock(mutex_);
    auto found = undone_.find(lease.repository_id());
    if (found == undone_.end() || ending_) return;
    piece = std::move(found->second);
    undone_.erase(found);
  }
  start(std::move(lease), std::move(piece));
}

bool DeferredWork::take_back(std::string_view repository_id, std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  auto found = running_.find(repository_id);
  if (found == running_.end() || found->second->ended) return false;
  // The wait releases mutex_, and a start meanwhile may replace the map entry; this copy keeps the
  // awaited piece alive.
  std::shared_ptr<Running> running = found->second;
  running->turn->ask_to_give_way();
  // False here means the bound ran out; the request to give way still stands.
  return ended_.wait_for(lock, bound, [&running] { return running->ended; });
}

}  // namespace vnt::orchestrator
