#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "stage_records.h"
#include "vantorel/files/files.h"
#include "vantorel/git-native-adapter/index_listing.h"
#include "vantorel/git-native-adapter/probe.h"
#include "vantorel/git-native-adapter/status.h"

namespace vnt::git::ops {

Result<GitOutput> status_porcelain_v2(const GitContext& ctx, bool with_branch) {
  std::vector<std::string> args = {"status", "--porcelain=v2"};
  if (with_branch) args.push_back("--branch");
  args.insert(args.end(), {"--untracked-files=all", "-z"});
  RunOptions options;
  options.env = {{"GIT_OPTIONAL_LOCKS", "0"}};
  return run_git(ctx, args, options);
}

}  // namespace vnt::git::ops

namespace vnt::git {

std::string_view porcelain_records_without_branch(std::string_view output) {
  // Git prints its "# branch." headers, each ended by NUL, before every record.
  constexpr std::string_view kHeader = "# branch.";
  while (output.starts_with(kHeader)) {
    const std::size_t end = output.find('\0');
    if (end == std::string_view::npos) return {};
    output.remove_prefix(end + 1);
  }
  return output;
}

}  // namespace vnt::git

namespace vnt::git::ops {

Result<PorcelainStatusAnswer> porcelain_status_answer(const GitContext& ctx) {
  RunOptions options;
  options.env = {{"GIT_OPTIONAL_LOCKS", "0"}};
  options.allow_nonzero_exit = true;
  // Untracked files one by one, as the repository status lists them, never Git's collapsed
  // folder ("?? u/" for a folder of 50,000).
  VNT_TRY(GitOutput out,
          run_git(ctx, {"status", "--porcelain=v2", "--untracked-files=all", "-z"}, options));
  PorcelainStatusAnswer answer;
  if (out.exit_code == 0)
    answer.records = std::move(out.stdout_bytes);
  else
    answer.refusal = std::move(out.stderr_text);
  return answer;
}

namespace {

// The paths of the unmerged entries the repository's index file holds, read from the file
// where this reader reads it whole (unmerged_entries_of_index_file); none without an index
// file, as Git reads an empty index then. Nothing where Git must read it. Git writes the index
// whole, through a lock file, so the file read is one index Git wrote.
std::optional<std::vector<std::string>> unmerged_in_index_file(
    const std::filesystem::path& git_dir) {
  constexpr std::size_t kMostRead = 256u << 20;
  const std::filesystem::path path = git_dir / "index";
  files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return errno == ENOENT ? std::optional(std::vector<std::string>()) : std::nullopt;
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > kMostRead)
    return std::nullopt;
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  return unmerged_entries_of_index_file(bytes);
}

}  // namespace

Result<std::optional<InProgressKind>> read_worktree_status(const GitContext& ctx) {
  VNT_TRY(std::filesystem::path git_dir, resolve_git_dir(ctx));
  if (auto marker = detect_operation_marker(git_dir)) return marker;
  // Unmerged entries live in the index alone: a whole status would also examine every file of
  // the working tree, which on a large tree costs far more than the answer needs.
  if (const auto unmerged = unmerged_in_index_file(git_dir))
    return unmerged->empty() ? std::optional<InProgressKind>()
                             : std::optional<InProgressKind>(InProgressKind::Apply);
  RunOptions options;
  options.env = {{"GIT_OPTIONAL_LOCKS", "0"}};
  VNT_TRY(GitOutput out, run_git(ctx, {"ls-files", "--unmerged", "-z"}, options));
  if (!out.stdout_bytes.empty()) return std::optional<InProgressKind>(InProgressKind::Apply);
  return std::optional<InProgressKind>();
}

namespace {

Result<GitOutput> unmerged_listing(const GitContext& ctx) {
  RunOptions options;
  options.env = {{"GIT_OPTIONAL_LOCKS", "0"}};
  options.literal_pathspecs = true;
  return run_git(ctx, {"ls-files", "--unmerged", "-z"}, options);
}

}  // namespace

Result<std::vector<std::string>> unmerged_paths(const GitContext& ctx) {
  auto git_dir = resolve_git_dir(ctx);
  if (auto listed = git_dir ? unmerged_in_index_file(*git_dir) : std::nullopt) {
    // One entry per stage, the stages of a path together.
    listed->erase(std::unique(listed->begin(), listed->end()), listed->end());
    return std::move(*listed);
  }
  VNT_TRY(GitOutput out, unmerged_listing(ctx));
  VNT_TRY(const std::vector<StageRecord> records, parse_stage_records(out.stdout_bytes, "unmerged paths"));
  // One record per stage, the stages of a path together.
  std::vector<std::string> paths;
  for (const StageRecord& record : records)
    if (paths.empty() || paths.back() != record.path) paths.emplace_back(record.path);
  return paths;
}

Result<uint32_t> unmerged_entry_count(const GitContext& ctx) {
  VNT_TRY(GitOutput out, unmerged_listing(ctx));
  VNT_TRY(const std::vector<StageRecord> records, parse_stage_records(out.stdout_bytes, "unmerged entries"));
  return static_cast<uint32_t>(records.size());
}

}  // namespace vnt::git::ops
