// Small readers shared by the status, worktree, submodule and stash code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-native-adapter/status_records.h"

namespace vnt::git::status_support {

// The pieces of NUL-separated output in order, empty ones included; a last piece without its
// NUL still counts, and nothing follows a final NUL.
class NulPieces {
 public:
  explicit NulPieces(std::string_view output) : output_(output) {}
  std::optional<std::string_view> next() {
    if (pos_ >= output_.size()) return std::nullopt;
    std::size_t nul = output_.find('\0', pos_);
    if (nul == std::string_view::npos) nul = output_.size();
    std::string_view piece = output_.substr(pos_, nul - pos_);
    pos_ = nul + 1;
    return piece;
  }

 private:
  std::string_view output_;
  std::size_t pos_ = 0;
};

// Words separated by runs of ASCII white space (Git's machine fields are ASCII).
std::vector<std::string_view> split_words(std::string_view text);

// The bytes as UTF-8: a view of `bytes` when they are valid, else of `scratch` holding the
// decoded copy with U+FFFD replacements. Saves a copy for the common valid case.
std::string_view utf8_view(std::string_view bytes, std::string& scratch);

// The index side of an unstaged record ("1" or "2" with Y not "."), as Git printed it: the
// index mode and object id, and the path in the index.
struct UnstagedIndexSide {
  std::string mode;
  std::string oid;
  std::string path;
};

// parse_porcelain_v2_status, also giving the index side of each unstaged entry, in the order
// of `unstaged`.
RepositoryStatus parse_porcelain_v2_status_with_index(std::string_view output,
                                                      std::vector<UnstagedIndexSide>& sides);

// Exists (links followed) and is not a folder, as Git's marker files must be; a path that
// cannot be examined counts as absent.
bool is_marker_file(const std::filesystem::path& path);

// Whether `folder` holds a checkout Git can be asked about: false when the folder or its
// ".git" entry does not exist (a missing or bare worktree, a submodule that is not checked
// out), true otherwise, also where the entry cannot be examined, so that Git says why.
bool holds_checkout(const std::filesystem::path& folder);

}  // namespace vnt::git::status_support
