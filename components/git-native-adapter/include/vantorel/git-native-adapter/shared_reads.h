// One child for reads that ask Git the same question at the same moment. Within a scope in
// which nothing writes to the repository (the checks before an operation's first step, the
// checks after its last one), several independent readers often ask exactly the same thing:
// the flight recorder's snapshot and the preview both list the status, the postconditions
// and the snapshot both locate the Git directory. Inside a `ReadSharing` scope, a read-only
// run whose arguments, environment, options and context equal one started earlier in the
// scope waits for that run and gets its answer, failure included. The scope ends with the
// object: later runs, even through a copied context, start their own child again, so no
// answer outlives the moment it was asked for.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::git {

class SharedReads {
 public:
  // The answer of the first run with this key in the open scope; `run` starts it when there
  // is none. Once closed, every call runs on its own.
  Result<GitOutput> share(const std::string& key, const std::function<Result<GitOutput>()>& run);
  void close();

 private:
  struct Entry;
  std::mutex mutex_;
  bool closed_ = false;
  std::vector<std::pair<std::string, std::shared_ptr<Entry>>> entries_;
};

class ReadSharing {
 public:
  explicit ReadSharing(const GitContext& ctx);
  ~ReadSharing();
  ReadSharing(const ReadSharing&) = delete;
  ReadSharing& operator=(const ReadSharing&) = delete;
  // The context whose reads share children while this scope lives.
  const GitContext& context() const { return ctx_; }

 private:
  GitContext ctx_;
};

}  // namespace vnt::git
