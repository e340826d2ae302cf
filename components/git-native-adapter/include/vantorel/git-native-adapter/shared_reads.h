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
#include <optional>
#include <string>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::git {

class SharedReads {
 public:
  // The answer of the first run with this key in the open scope; `run` starts it when there
  // is none. Once closed, every call runs on its own.
  Result<GitOutput> share(const std::string& key, const std::vector<std::string>& args,
                          const std::function<Result<GitOutput>()>& run);
  void close();
  bool closed() const;
  // Forgets every answer whose run may have read the working tree's files; answers of the
  // index, HEAD, the refs, the objects and the configuration stay.
  void keep_repository_answers();

 private:
  struct Entry;
  mutable std::mutex mutex_;
  bool closed_ = false;
  std::vector<std::pair<std::string, std::shared_ptr<Entry>>> entries_;
};

class ReadSharing {
 public:
  // A context that is already inside an open scope joins that scope: its answers are the
  // outer scope's, and it ends with the outer one.
  explicit ReadSharing(const GitContext& ctx);
  // A scope that may be taken on past a stretch of work that writes nothing in the
  // repository (resume_after_unwritten_work): it notes, before anything is read in it, the
  // identity of the files that tell which index and which HEAD the repository has (the
  // index, HEAD, the loose ref HEAD names, the packed refs and the configuration; Git writes
  // each whole, through a lock file).
  struct Resumable {};
  ReadSharing(const GitContext& ctx, Resumable);
  ~ReadSharing();
  ReadSharing(const ReadSharing&) = delete;
  ReadSharing& operator=(const ReadSharing&) = delete;
  // The context whose reads share children while this scope lives.
  const GitContext& context() const { return ctx_; }
  // Ends the scope before the object does (a joining scope ends the outer one).
  void close();
  // After work that wrote nothing in the repository (the journal's records between a plan
  // and its re-check, under the one lease that keeps this process's other operations away):
  // where the noted files are all unchanged, the answers that read no working-tree file
  // serve the readers that come now, and true. Otherwise (changed, or not noted: a Resumable
  // scope notes nothing where the Git directories are not known without asking Git) every
  // answer is forgotten, and false.
  bool resume_after_unwritten_work();

 private:
  struct Noted;
  GitContext ctx_;
  bool joined_ = false;
  std::shared_ptr<const Noted> noted_;
};

}  // namespace vnt::git
