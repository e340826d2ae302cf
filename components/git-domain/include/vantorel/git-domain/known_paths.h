// Masking of known folders in texts that leave the machine or are kept for later (the
// support bundle, the doctor's exported report), so they do not reveal where the user keeps
// repositories or what the home folder is called. Exact byte matches only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/error.h"

namespace vnt {

struct KnownPaths {
  // Absolute paths to hide, typically repository roots; each becomes "<repo>".
  std::vector<std::string> paths;
  // The user's home folder; becomes "~".
  std::optional<std::string> home;
  // The same folder with its symbolic links resolved, when that differs: Git and the file
  // system report paths under it in this form.
  std::optional<std::string> resolved_home;
};

// Replaces the known paths, longest first (a nested repository is masked whole before its
// parent can match part of it), then the home folder (the longer of its two forms first). No case folding, separator or Unicode
// normalisation, and no path-boundary check. Empty entries are ignored.
std::string redact_known_paths(const KnownPaths& known, std::string_view text);

// Takes one JSON value as text and returns it, compact and with object members in key
// order, with every string redacted as above; keys are kept as they are. Fails with
// VNT-OPERATION-0002 only when `json_text` is not one JSON value.
Result<std::string> redact_json_value(const KnownPaths& known, std::string_view json_text);

}  // namespace vnt
