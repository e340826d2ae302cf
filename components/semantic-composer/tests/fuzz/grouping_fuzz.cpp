// Fuzz target of the composer's path rules and grouping, fed one path per input line (the
// paths come from the repository, so from whoever wrote it): no input may crash them, every
// file lands in exactly one group, groups are numbered and chained in order, and each group
// carries at most one split-pair warning.
// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/semantic-composer/semantic-composer.h"

namespace sc = vnt::semantic_composer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<sc::ChangedFile> files;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    sc::ChangedFile file;
    file.path = std::string(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    file.additions = file.path.size() * 37;
    file.kind = sc::classify_path(file.path, file.path);
    if (sc::paired_source_path(file.path).size() > file.path.size()) std::abort();
    if (sc::parent_directory(file.path).size() > file.path.size()) std::abort();
    files.push_back(std::move(file));
  }
  const std::size_t count = files.size();
  auto groups = sc::compose_groups(std::move(files));
  sc::flag_split_pairs(groups);
  std::size_t listed = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].id != "grp-" + std::to_string(g + 1)) std::abort();
    if (groups[g].depends_on_group_ids.size() != g) std::abort();
    if (groups[g].file_paths.empty() || groups[g].validation_commands.size() > 1) std::abort();
    std::size_t split_warnings = 0;
    for (const std::string& warning : groups[g].warnings)
      split_warnings += warning.starts_with("SEM-003") ? 1 : 0;
    if (split_warnings > 1 || (split_warnings == 1) != groups[g].uncertainty_note.has_value())
      std::abort();
    listed += groups[g].file_paths.size();
  }
  if (listed != count) std::abort();
  return 0;
}
#endif
