// Scanning a folder tree for repositories on disk, marking those the catalogue holds.
#include <algorithm>
#include <system_error>

#include "vantorel/app-core/provisioning.h"

namespace fs = std::filesystem;

namespace vnt::core::provisioning {
namespace {

// Turns a discovery request into a bounded scan and reports each hit as it is found. Catalogued
// folders and hits are both brought to canonical form before they are compared, so two spellings
// of one folder match. The limits are settled before the scan, and the scan's outcome is
// afterwards turned into one optional sentence or two for the user.
constexpr std::uint64_t kMaxDepth = 12;
constexpr std::uint64_t kDefaultDepth = 6;
constexpr std::uint64_t kMaxResults = 2000;
constexpr std::uint64_t kDefaultResults = 500;

// Canonical where that succeeds; otherwise the path as it is.
fs::path comparable(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  return ec ? path : canonical;
}

// Needs at least one folder, since it reads the front; discovery_summary checks that first. Three
// folders give the first path "and 2 other folders".
std::string list_text(const std::vector<fs::path>& folders) {
  const std::string first = "\"" + folders.front().string() + "\"";
  if (folders.size() == 1) return first;
  if (folders.size() == 2) return first + " and 1 other folder";
  return first + " and " + std::to_string(folders.size() - 1) + " other folders";
}

}  // namespace

// Only the upper end is limited: a depth of 50 becomes 12, 0 stays 0, and an absent one becomes 6.
DiscoveryLimits discovery_limits(const DiscoverJobRequest& request) {
  return {request.max_depth ? std::min(*request.max_depth, kMaxDepth) : kDefaultDepth,
          request.max_results ? std::min(*request.max_results, kMaxResults) : kDefaultResults};
}

Result<discovery::open::ScanOutcome> discover_repositories(
    const DiscoverJobRequest& request, const std::vector<std::string>& catalogued,
    const std::atomic<bool>& cancel, const DiscoveryReporter& report) {
  std::vector<fs::path> known;
  known.reserve(catalogued.size());
  for (const std::string& folder : catalogued) known.push_back(comparable(folder));

  const DiscoveryLimits limits = discovery_limits(request);
  return discovery::open::scan_for_repositories(
      expand_home_dir(request.root), {limits.max_depth, limits.max_results}, cancel,
      [&](const discovery::open::DiscoveredRepository& hit) {
        const fs::path here = comparable(hit.path);
        const bool added = std::any_of(known.begin(), known.end(),
                                       [&here](const fs::path& folder) { return folder == here; });
        // The path goes out as the scan found it; the canonical form serves the comparison only.
        report({hit.path.string(), hit.name, hit.is_bare, added});
      });
}

std::optional<std::string> discovery_summary(const discovery::open::ScanOutcome& outcome) {
  std::string summary;
  if (!outcome.skipped_folders.empty()) {
    summary = "Vantorel was not allowed to read " + list_text(outcome.skipped_folders) +
              ", so nothing inside was scanned; grant access to it before scanning again.";
  }
  // A user who cancelled needs no advice on narrowing the scan, so this applies only to a scan
  // that stopped for another reason.
  if (outcome.stopped_early && !outcome.cancelled) {
    if (!summary.empty()) summary += " ";
    summary += "Stopped early: narrow the folder or depth.";
  }
  if (summary.empty()) return std::nullopt;
  return summary;
}

}  // namespace vnt::core::provisioning
