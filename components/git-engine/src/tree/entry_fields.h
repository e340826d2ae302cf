// The fields of one `ls-tree -z` entry as views into it, for the reads that look at every
// entry of a tree and keep only a few: checked as parse_entry checks them, nothing copied.
#pragma once

#include <string_view>

#include "vantorel/git-engine/tree.h"

namespace vnt::engine::tree {

struct TreeEntryFields {
  std::string_view mode;
  TreeEntryKind kind = TreeEntryKind::File;
  std::string_view object_id;
  std::string_view size;  // the fourth word ("-" for trees and gitlinks); empty without one
  std::string_view path;  // raw bytes after the tab
};

// The views hold as long as `entry` does; the error is parse_entry's.
Result<TreeEntryFields> entry_fields(std::string_view entry);

}  // namespace vnt::engine::tree
