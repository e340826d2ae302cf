// The JSON form of a commit group proposal: the composer's answer and, read back, the
// groups the page sends to apply. Keys in declaration order; "uncertaintyNote" left out when
// absent; the risk as "low", "medium" or "high"; "rawFilePaths" null unless a path's text does
// not name its bytes, and left out of the array form as its last element.
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/json/json.h"
#include "vantorel/semantic-composer/semantic-composer.h"

template <>
struct vnt::json::Enum<vnt::semantic_composer::GroupRisk> {
  static constexpr std::string_view texts[] = {"low", "medium", "high"};
};

template <>
struct vnt::json::Record<vnt::semantic_composer::CommitGroupProposal> {
  using T = vnt::semantic_composer::CommitGroupProposal;
  static constexpr std::string_view name = "CommitGroupProposal";
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),
      json::required("purpose", &T::purpose),
      json::required("suggestedMessage", &T::suggested_message),
      json::required("filePaths", &T::file_paths),
      json::required("hunkIds", &T::hunk_ids),
      json::required("dependsOnGroupIds", &T::depends_on_group_ids),
      json::required("validationCommands", &T::validation_commands),
      json::required("risk", &T::risk),
      json::optional("uncertaintyNote", &T::uncertainty_note),
      json::required("warnings", &T::warnings),
      json::defaulted("rawFilePaths", &T::raw_file_paths)};
};
