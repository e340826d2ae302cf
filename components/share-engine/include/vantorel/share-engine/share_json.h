// The JSON descriptors of the page's side of sharing: the enumerations only requests and
// local answers carry, and the answers the service does not send (the service's own records
// are described, for both directions, in wire_json.h). Field order is declaration order,
// which is the order of the written keys.
#pragma once

#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>

#include "vantorel/json/json.h"
#include "vantorel/share-engine/share-engine.h"
#include "vantorel/share-engine/wire_json.h"

namespace vnt::json {

// ---------------------------------------------------------------------------------------
// Enumerations

template <>
struct Enum<share::ShareCreateMode> {
  static constexpr std::string_view texts[] = {"read-only", "pr-bridge"};
};
template <>
struct Enum<share::ShareGrantAction> {
  static constexpr std::string_view texts[] = {"pause", "resume", "revoke"};
};
template <>
struct Enum<share::ShareSettingsAction> {
  static constexpr std::string_view texts[] = {"pause", "resume", "rebind-authority"};
};
template <>
struct Enum<share::ShareTreeEntryKind> {
  static constexpr std::string_view texts[] = {"file", "dir", "symlink", "gitlink"};
};
template <>
struct Enum<share::SharePathEncoding> {
  static constexpr std::string_view texts[] = {"utf8", "unprojectable"};
};
template <>
struct Enum<share::SharePathProblem> {
  static constexpr std::string_view texts[] = {"invalid-utf8", "control-character",
                                               "portable-name-collision",
                                               "windows-incompatible-name", "protected-git-alias"};
};
template <>
struct Enum<share::ShareListEntryKind> {
  static constexpr std::string_view texts[] = {"full", "opaque"};
};

// ---------------------------------------------------------------------------------------
// Answers of the local tree walks

template <>
struct Record<share::ShareTreeEntry> {
  using T = share::ShareTreeEntry;
  static constexpr std::string_view name = "ShareTreeEntry";
  static constexpr auto fields = std::tuple{
      required("entryId", &T::entry_id),
      nullable("path", &T::path),
      required("displayName", &T::display_name),
      required("pathEncoding", &T::path_encoding),
      required("selectable", &T::selectable),
      nullable("selectionDisabledReason", &T::selection_disabled_reason),
      required("kind", &T::kind),
      required("state", &T::state),
      nullable("childCount", &T::child_count)};
};

template <>
struct Record<share::ShareTreePage> {
  using T = share::ShareTreePage;
  static constexpr std::string_view name = "ShareTreePage";
  static constexpr auto fields =
      std::tuple{required("entries", &T::entries), nullable("nextCursor", &T::next_cursor),
                 required("treeOid", &T::tree_oid)};
};

template <>
struct Record<share::ShareTreeSearchResult> {
  using T = share::ShareTreeSearchResult;
  static constexpr std::string_view name = "ShareTreeSearchResult";
  static constexpr auto fields =
      std::tuple{required("entries", &T::entries), required("truncated", &T::truncated),
                 required("limit", &T::limit), required("treeOid", &T::tree_oid)};
};

template <>
struct Record<share::ShareBlockingPath> {
  using T = share::ShareBlockingPath;
  static constexpr std::string_view name = "ShareBlockingPath";
  static constexpr auto fields =
      std::tuple{required("entryId", &T::entry_id), required("displayName", &T::display_name),
                 required("reason", &T::reason)};
};

template <>
struct Record<share::ShareScanFinding> {
  using T = share::ShareScanFinding;
  static constexpr std::string_view name = "ShareScanFinding";
  static constexpr auto fields = std::tuple{
      required("path", &T::path),
      required("category", &T::category),
      required("scannerRule", &T::scanner_rule),
      required("subjectDigest", &T::subject_digest),
      required("disposition", &T::disposition),
      required("acknowledgeable", &T::acknowledgeable)};
};

template <>
struct Record<share::ShareManifestPreview> {
  using T = share::ShareManifestPreview;
  static constexpr std::string_view name = "ShareManifestPreview";
  static constexpr auto fields = std::tuple{
      required("sourceOid", &T::source_oid),
      required("treeOid", &T::tree_oid),
      required("canonicalDigest", &T::canonical_digest),
      required("fileCount", &T::file_count),
      nullable("totalBytesApprox", &T::total_bytes_approx),
      required("sampledPaths", &T::sampled_paths),
      required("truncated", &T::truncated),
      required("includedSymlinks", &T::included_symlinks),
      required("excludedGitlinks", &T::excluded_gitlinks),
      required("blockingPaths", &T::blocking_paths),
      required("findingsDigest", &T::findings_digest),
      required("scanFindings", &T::scan_findings)};
};

template <>
struct Record<share::ShareSourceReviewSnapshot> {
  using T = share::ShareSourceReviewSnapshot;
  static constexpr std::string_view name = "ShareSourceReviewSnapshot";
  static constexpr auto fields = std::tuple{
      required("remoteName", &T::remote_name), required("sourceBranch", &T::source_branch),
      required("sourceOid", &T::source_oid), required("treeOid", &T::tree_oid),
      required("fetchedAt", &T::fetched_at)};
};

// ---------------------------------------------------------------------------------------
// Share list entries: {"kind":…,"share":…}, the kind naming which record follows. Written
// only; a share list is read from the service as its two lists.

template <>
struct Codec<share::ShareListEntry> {
  static void write(Writer& w, const share::ShareListEntry& entry) {
    w.put('{');
    w.key("kind");
    Codec<share::ShareListEntryKind>::write(w, entry.kind());
    w.put(',');
    w.key("share");
    std::visit(
        [&w](const auto& share) { Codec<std::remove_cvref_t<decltype(share)>>::write(w, share); },
        entry.share);
    w.put('}');
  }
};

}  // namespace vnt::json
