// Work an operation leaves for later on its repository, run on a thread of its own under the
// operation's lease once the operation has answered. An operation that asks for the
// repository meanwhile is never refused for it: the work gives way (a piece still waiting
// lets go at once; one running finishes first) and the lease passes on. A piece that gave
// way undone runs again under the lease of the next operation that takes the repository.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "vantorel/operation-orchestrator/orchestrator.h"

namespace vnt::orchestrator {

class DeferredWork {
 public:
  // What a running piece is told.
  class Turn {
   public:
    // Waits until `when`; false at once when an operation asks for the repository first, or
    // when the program ends.
    bool wait_until(std::chrono::system_clock::time_point when);

   private:
    friend class DeferredWork;
    struct State;
    explicit Turn(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };
  // True when done; false when it gave way undone, to run again under the next lease.
  using Piece = std::function<bool(Turn&)>;

  DeferredWork() = default;
  DeferredWork(const DeferredWork&) = delete;
  DeferredWork& operator=(const DeferredWork&) = delete;
  ~DeferredWork() { end(); }
  // Every piece gives way, this waits for each to end, and no piece starts afterwards.
  void end();

  // Runs `piece` under `lease` on a thread of its own; the lease goes when the piece ends.
  void start(RepositoryLease lease, Piece piece);
  // Runs the piece that gave way on the lease's repository last, if one did, under `lease`;
  // otherwise the lease is simply released.
  void resume(RepositoryLease lease);
  // When deferred work holds the repository, asks it to give way and waits until it has
  // let go of the lease (at most `bound`): true then. False when none held it.
  bool take_back(std::string_view repository_id, std::chrono::milliseconds bound);

 private:
  struct Running;
  std::mutex mutex_;
  // Told when a piece has let go of its lease.
  std::condition_variable ended_;
  bool ending_ = false;
  std::map<std::string, std::shared_ptr<Running>, std::less<>> running_;
  std::map<std::string, Piece, std::less<>> undone_;
};

}  // namespace vnt::orchestrator
