// The state every copy of a recorder shares with the reconciliation of outside changes.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "vantorel/app-store/app-store.h"
#include "vantorel/flight-recorder/recorder.h"

namespace vnt::flight {

struct ReconcileState {
  explicit ReconcileState(store::AppStore copy) : store(std::move(copy)) {}

  store::AppStore store;
  // Taken for the whole of every baseline recording and reconciliation, all repositories
  // together; `baselines_mutex` is taken inside it, only while a baseline is swapped.
  std::mutex reconcile_lock;
  std::mutex baselines_mutex;
  std::map<std::string, RepositoryStateSnapshot, std::less<>> baselines;
  // Repositories the program itself is changing, with how many of its operations are under
  // way on each; behind `baselines_mutex`.
  std::map<std::string, int, std::less<>> own_work;
  // Told of a repository whose outside changes were recorded as the program's own work on
  // it began; behind `baselines_mutex`.
  std::function<void(const std::string&)> outside_changes_listener;
};

}  // namespace vnt::flight
