// What a reviewer reads first about a group: its title, message, risk, warnings and the
// command suggested to check it.
#include <map>

#include "vantorel/base/text.h"
#include "vantorel/semantic-composer/semantic-composer.h"

namespace vnt::semantic_composer {
namespace {

constexpr uint64_t kLargeFileLines = 400;

bool any_path_ends_with(const std::vector<ChangedFile>& files,
                        std::initializer_list<std::string_view> endings) {
  for (const ChangedFile& file : files)
    for (std::string_view ending : endings)
      if (file.path.ends_with(ending)) return true;
  return false;
}

std::string source_prefix(const std::vector<ChangedFile>& files) {
  for (const ChangedFile& file : files) {
    if (text::ascii_lowercase(file.path).find("fix") != std::string::npos) return "fix";
    if (file.first_line.find("fix") != std::string::npos) return "fix";
  }
  return "feat";
}

std::vector<std::string> suggested_validation(FileKind kind,
                                              const std::vector<ChangedFile>& files) {
  if (kind != FileKind::Test && kind != FileKind::Source) return {};
  // A group with any Rust file is checked by Cargo, whatever else it holds.
  if (any_path_ends_with(files, {".rs"})) return {"cargo test -q"};
  if (any_path_ends_with(files, {".ts", ".tsx", ".js"})) return {"pnpm test --if-present"};
  return {};
}

std::vector<std::string> group_warnings(FileKind kind, const std::vector<ChangedFile>& files) {
  std::vector<std::string> warnings;
  if (kind == FileKind::Generated)
    warnings.emplace_back(
        "Generated/lockfile content is grouped separately so reviewers see it last (SEM-004).");
  for (const ChangedFile& file : files) {
    // Compared without summing, so no count can wrap past the limit.
    if (file.additions > kLargeFileLines || file.deletions > kLargeFileLines - file.additions) {
      warnings.emplace_back(
          "This group is large (>400 changed lines); consider splitting it further.");
      break;
    }
  }
  return warnings;
}

}  // namespace

std::string validation_warning(std::string_view command) {
  return "Validation runs this repository's own scripts (" + std::string(command) +
         ") after the commit; Safe Mode switches it off.";
}

std::string dominant_directory(const std::vector<ChangedFile>& files) {
  std::map<std::string, uint64_t> weights;  // walked in ascending byte order
  for (const ChangedFile& file : files)
    weights[parent_directory(paired_source_path(file.path))] += file.additions + file.deletions;
  const std::string* best = nullptr;
  uint64_t best_weight = 0;
  for (const auto& [key, weight] : weights) {
    if (!best || weight >= best_weight) {
      best = &key;
      best_weight = weight;
    }
  }
  if (!best || best->empty()) return "repo root";
  return *best;
}

GroupPresentation present_group(FileKind kind, const std::vector<ChangedFile>& files) {
  struct KindRow {
    FileKind kind;
    std::string_view purpose;  // a source group's title names its directory after this
    std::string_view prefix;   // empty: "fix" or "feat" from the files
    GroupRisk risk;
  };
  static constexpr KindRow kRows[] = {
      {FileKind::Migration, "Database migration", "feat", GroupRisk::High},
      {FileKind::Test, "Tests for the paired source changes", "test", GroupRisk::Low},
      {FileKind::Source, "Source changes in ", "", GroupRisk::Medium},
      {FileKind::Config, "Configuration changes", "chore", GroupRisk::Medium},
      {FileKind::Docs, "Documentation updates", "docs", GroupRisk::Low},
      {FileKind::Generated, "Lockfile/generated artifacts", "chore", GroupRisk::Low},
  };
  const std::string summary = dominant_directory(files);
  const KindRow* row = &kRows[0];
  for (const KindRow& candidate : kRows)
    if (candidate.kind == kind) row = &candidate;

  GroupPresentation shown;
  shown.purpose = std::string(row->purpose);
  if (kind == FileKind::Source) shown.purpose += summary;
  const std::string prefix = row->prefix.empty() ? source_prefix(files) : std::string(row->prefix);
  shown.suggested_message = prefix + ": " + summary;
  shown.risk = row->risk;
  shown.warnings = group_warnings(kind, files);
  shown.validation_commands = suggested_validation(kind, files);
  // Said before anything runs: the check is the repository's own code, not the composer's.
  for (const std::string& command : shown.validation_commands)
    shown.warnings.push_back(validation_warning(command));
  return shown;
}

}  // namespace vnt::semantic_composer
