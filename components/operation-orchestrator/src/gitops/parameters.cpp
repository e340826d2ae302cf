// Readers of an operation's parameter map.
#include "vantorel/operation-orchestrator/parameters.h"

#include <algorithm>
#include <set>
#include <string>

#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::gitops {
namespace {

VntError required_error(std::string_view key) {
  return invalid_request_error("parameter \"" + std::string(key) + "\" is required");
}

// Pieces between commas, trimmed, blank ones dropped.
std::vector<std::string> comma_pieces(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view piece = text::trim_unicode_whitespace(text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (!piece.empty()) pieces.emplace_back(piece);
    // Tested after the piece is kept, because the last piece has no comma behind it. " a, ,b"
    // gives "a" and "b"; empty text gives an empty list.
    if (comma == std::string_view::npos) return pieces;
    // After a trailing comma start equals the text's size, which substr still accepts: the last
    // piece is then empty and is dropped.
    start = comma + 1;
  }
}

}  // namespace

// The value comes back untrimmed, and a key present with an empty value stays distinct from a
// missing key. param_optional treats both as absent.
std::optional<std::string> param_raw(const ParameterMap& params, std::string_view key) {
  auto it = params.find(std::string(key));
  if (it == params.end()) return std::nullopt;
  return it->second;
}

// Built on param_optional, so a blank value is reported as missing too, and a value that is
// returned is trimmed and not empty.
Result<std::string> param_required(const ParameterMap& params, std::string_view key) {
  auto value = param_optional(params, key);
  if (!value) return required_error(key);
  return std::move(*value);
}

std::optional<std::string> param_optional(const ParameterMap& params, std::string_view key) {
  auto it = params.find(std::string(key));
  if (it == params.end()) return std::nullopt;
  std::string_view trimmed = text::trim_unicode_whitespace(it->second);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// The match is exact, with no trimming or case folding: "TRUE" and " 1" both read as false, the
// same as a missing key.
bool param_flag(const ParameterMap& params, std::string_view key) {
  auto it = params.find(std::string(key));
  if (it == params.end()) return false;
  return it->second == "1" || it->second == "yes" || it->second == "true";
}

Result<std::vector<std::string>> param_commit_list(const ParameterMap& params,
                                                   std::string_view key) {
  VNT_TRY(auto value, param_required(params, key));
  std::vector<std::string> ids = comma_pieces(value);
  // A value such as "," passes param_required but holds no piece, so it is reported as missing
  // here.
  if (ids.empty()) return required_error(key);
  // One bad id refuses the whole list. Order and duplicates are kept as sent.
  for (const std::string& id : ids) VNT_TRY_VOID(validate_commit_id(id));
  return ids;
}

Result<std::vector<std::string>> parse_paths_parameter(const ParameterMap& params) {
  // The page sends the byte forms it holds (status ids) as "rawPaths", so that a name that is
  // not UTF-8 is never taken for the one that displays alike; "paths" is text, so that a
  // name holding "\x41" is that name.
  const std::optional<std::string> byte_forms = param_optional(params, "rawPaths");
  // A blank "rawPaths" counts as absent, so "paths" is then read instead. The key is kept to name
  // the right parameter in the error text below.
  std::string_view key = byte_forms ? "rawPaths" : "paths";
  VNT_TRY(auto value, byte_forms ? Result<std::string>(*byte_forms) : param_required(params, key));
  std::vector<std::string> paths;
  // The value was trimmed by param_optional or param_required, so leading white space cannot hide
  // the bracket.
  if (value.starts_with('[')) {
    auto parsed = parse_json_string_array(value);
    if (!parsed)
      return invalid_request_error(std::string(key) +
                                   " must be a JSON string array or legacy comma-separated paths: " +
                                   parsed.error().message);
    paths = std::move(parsed).value();
  } else {
    paths = comma_pieces(value);
  }
  // Catches both an empty JSON array and a comma list with nothing but blanks.
  if (paths.empty()) return invalid_request_error("at least one path is required");
  // Decoding comes after the list is split and before normalization, so that the path rules are
  // applied to the real bytes and not to their escaped spelling.
  if (byte_forms) {
    for (std::string& path : paths) {
      VNT_TRY(std::string bytes, bytes_of_byte_form(path));
      path = std::move(bytes);
    }
  }
  return normalize_repo_paths(paths);
}

Result<std::optional<std::string>> param_path(const ParameterMap& params, std::string_view key,
                                              std::string_view raw_key) {
  // The byte form wins when both keys are sent. If it cannot be decoded the call fails; falling
  // back to the text key could name a different file. Unlike parse_paths_parameter, the path is
  // not normalized here.
  if (auto form = param_optional(params, raw_key)) {
    VNT_TRY(std::string bytes, bytes_of_byte_form(*form));
    return std::optional<std::string>(std::move(bytes));
  }
  return param_optional(params, key);
}

Result<std::optional<std::vector<std::string>>> param_reviewed_staged_paths(
    const ParameterMap& params) {
  // Read with param_raw so that a key sent with an empty value still reaches the JSON reader
  // instead of counting as not sent.
  const std::optional<std::string> forms = param_raw(params, "rawExpectedStagedPaths");
  const std::string_view key = forms ? "rawExpectedStagedPaths" : "expectedStagedPaths";
  const std::optional<std::string> text = forms ? forms : param_raw(params, key);
  // No list sent is a different answer from an empty list: "[]" comes back as a present, empty
  // vector. Callers must keep the two apart.
  if (!text) return std::optional<std::vector<std::string>>();
  auto listed = parse_json_string_array(*text);
  if (!listed)
    return invalid_request_error(std::string(key) + " must be a JSON string array: " +
                                 listed.error().message);
  if (forms) {
    for (std::string& path : *listed) {
      VNT_TRY(std::string bytes, bytes_of_byte_form(path));
      path = std::move(bytes);
    }
  }
  return std::optional<std::vector<std::string>>(std::move(*listed));
}

// Gives one result per input, in the same order and without merging duplicates. The first path
// that is refused fails the whole call.
Result<std::vector<std::string>> normalize_repo_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> normalized;
  normalized.reserve(paths.size());
  for (const std::string& path : paths) {
    VNT_TRY(auto one, git::normalize_repo_relative_path(path));
    normalized.push_back(std::move(one));
  }
  return normalized;
}

std::string_view checkpoint_level_text(RiskLevel risk) {
  // The levels are listed without a default, so a compiler can warn when a new one is added. Those
  // that break out share the text for no checkpoint.
  switch (risk) {
    case RiskLevel::Caution: return kLightCheckpointText;
    case RiskLevel::Destructive: return kStandardCapsuleText;
    case RiskLevel::Informational:
    case RiskLevel::Safe:
    case RiskLevel::Blocked: break;
  }
  return kNoCheckpointText;
}

Precondition no_operation_in_progress_precondition(const git::GitContext& ctx) {
  auto in_progress = check_operation_in_progress(ctx);
  // A state that could not be read counts as not met: the first operand is false on an error, and
  // only a successful "no" satisfies the precondition.
  return {"No merge/rebase/cherry-pick is already in progress", in_progress && !*in_progress};
}

Precondition no_conflicted_path_precondition(const git::GitContext& ctx,
                                             const std::vector<std::string>& paths) {
  constexpr std::string_view text = "None of the selected files is conflicted";
  auto conflicted = conflicted_paths(ctx);
  // Without the list of conflicts nothing can be ruled out, so the precondition is reported as
  // unmet.
  if (!conflicted) return {std::string(text), false};
  const std::set<std::string> unmerged(conflicted->begin(), conflicted->end());
  // Paths are compared as exact strings, so they must be spelled the way conflicted_paths spells
  // them. An empty selection counts as clear.
  const bool clear = std::none_of(paths.begin(), paths.end(),
                                  [&](const std::string& path) { return unmerged.contains(path); });
  return {std::string(text), clear};
}

}  // namespace vnt::orchestrator::gitops
