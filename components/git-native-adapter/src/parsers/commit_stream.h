// Commit records read while Git is still printing them, so that a page is bounded per record
// rather than by the size of the whole page.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-native-adapter/log.h"

namespace vnt::git::detail {

class CommitRecordStream {
 public:
  // `expected` records are reserved. A record longer than `record_limit` bytes ends the
  // stream (overflowed()). With `followed_path`, each record is followed by the NUL-separated
  // name-status listing of that file (log --follow --name-status -z), and the record's
  // `path` is set where the file had another name.
  explicit CommitRecordStream(std::size_t expected = 0,
                              std::size_t record_limit = std::numeric_limits<std::size_t>::max(),
                              std::optional<std::string> followed_path = std::nullopt);

  // Raw bytes of Git's output in COMMIT_RECORD_FORMAT, in any chunking.
  void feed(std::string_view bytes);
  bool overflowed() const { return overflowed_; }
  // The records with lanes assigned; what an overflow cut off is not there.
  std::vector<CommitSummary> finish() &&;

 private:
  void take(std::string_view raw);
  void follow_path(CommitSummary& commit, std::string_view changes);

  std::size_t record_limit_;
  std::optional<std::string> requested_path_;
  std::optional<std::string> followed_path_;
  std::string pending_;
  std::vector<CommitSummary> commits_;
  bool overflowed_ = false;
};

}  // namespace vnt::git::detail
