// Files into buckets by kind and directory, buckets into ranked proposals.
#include <algorithm>

#include "vantorel/semantic-composer/semantic-composer.h"

namespace vnt::semantic_composer {
namespace {

struct GroupBucket {
  std::string key;
  FileKind kind = FileKind::Source;  // the kind of the file that opened the bucket
  std::vector<ChangedFile> files;
};

std::string bucket_key(const ChangedFile& file) {
  switch (file.kind) {
    case FileKind::Generated: return "chore/lockfiles";
    case FileKind::Migration: return "db/migrations";
    case FileKind::Test: return "src/" + parent_directory(paired_source_path(file.path));
    case FileKind::Source: return "src/" + parent_directory(file.path);
    case FileKind::Docs: return "docs";
    case FileKind::Config: return "config";
  }
  return "src/";
}

// Migrations first, generated content last; tests and sources share a rank.
int rank(FileKind kind) {
  switch (kind) {
    case FileKind::Migration: return 0;
    case FileKind::Test:
    case FileKind::Source: return 1;
    case FileKind::Config: return 2;
    case FileKind::Docs: return 3;
    case FileKind::Generated: return 4;
  }
  return 4;
}

}  // namespace

std::vector<CommitGroupProposal> compose_groups(std::vector<ChangedFile> files) {
  std::vector<GroupBucket> buckets;
  for (ChangedFile& file : files) {
    std::string key = bucket_key(file);
    // The linear search keeps buckets in the order their first files arrived, which a map ordered
    // by key would lose.
    auto found = std::find_if(buckets.begin(), buckets.end(),
                              [&](const GroupBucket& bucket) { return bucket.key == key; });
    if (found == buckets.end()) {
      // The kind is read here, before the file is moved away below. Adding a bucket may reallocate
      // the vector, so the iterator is taken afresh afterwards.
      buckets.push_back({std::move(key), file.kind, {}});
      found = std::prev(buckets.end());
    }
    found->files.push_back(std::move(file));
  }
  // The sort must be stable: source buckets of equal rank keep their arrival order, and the ids
  // handed out below follow it.
  std::stable_sort(buckets.begin(), buckets.end(), [](const GroupBucket& a, const GroupBucket& b) {
    return rank(a.kind) < rank(b.kind);
  });

  std::vector<CommitGroupProposal> groups;
  groups.reserve(buckets.size());
  std::vector<std::string> earlier_ids;
  for (const GroupBucket& bucket : buckets) {
    CommitGroupProposal group;
    group.id = "grp-" + std::to_string(groups.size() + 1);
    // Copied before this group's own id is added, so grp-1 depends on nothing and grp-3 on grp-1
    // and grp-2.
    group.depends_on_group_ids = earlier_ids;
    for (const ChangedFile& file : bucket.files) {
      // A path that was staged and then changed again has two records here and is listed twice.
      group.file_paths.push_back(file.path);
      group.hunk_ids.insert(group.hunk_ids.end(), file.hunk_ids.begin(), file.hunk_ids.end());
    }
    group.raw_file_paths = byte_forms_where_needed(group.file_paths);
    // The opening file's kind decides the wording and risk for the whole bucket, even where tests
    // and sources are mixed.
    GroupPresentation shown = present_group(bucket.kind, bucket.files);
    group.purpose = std::move(shown.purpose);
    group.suggested_message = std::move(shown.suggested_message);
    group.risk = shown.risk;
    group.warnings = std::move(shown.warnings);
    group.validation_commands = std::move(shown.validation_commands);
    earlier_ids.push_back(group.id);
    groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace vnt::semantic_composer
