#include "git_reads.h"

#include "vantorel/git-native-adapter/cli.h"

namespace vnt::lost_work::detail {

Result<git::GitOutput> read_git(const git::GitContext& ctx, const std::vector<std::string>& args) {
  git::RunOptions options = git::pinned_read_options();
  options.allow_nonzero_exit = true;
  return git::run_git(ctx, args, options);
}

Result<git::GitOutput> read_git_strict(const git::GitContext& ctx,
                                       const std::vector<std::string>& args) {
  return git::run_git(ctx, args, git::pinned_read_options());
}

std::string output_text(const git::GitOutput& output) {
  return git::lossy_utf8_string(output.stdout_bytes);
}

bool is_hex(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace vnt::lost_work::detail
