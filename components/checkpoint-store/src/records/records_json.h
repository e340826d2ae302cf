// The descriptor of a capsule's manifest, beside the public record descriptors; for this
// component's sources.
#pragma once

#include <tuple>

#include "vantorel/checkpoint-store/records_json.h"

// Both directions rest on this one descriptor: write_manifest turns a manifest into text through
// it, and index_found_capsules reads manifests back from capsule folders through it.
template <>
struct vnt::json::Record<vnt::checkpoint::CapsuleManifest> {
  using R = vnt::checkpoint::CapsuleManifest;
  static constexpr std::string_view name = "CapsuleManifest";
  // Each key is tied to its member by pointer, so a member can be renamed freely, but the key
  // strings are what existing manifests on disk contain and must keep their spelling.
  static constexpr auto fields = std::tuple{
      json::required("version", &R::version),
      json::required("id", &R::id),
      json::required("repositoryId", &R::repository_id),
      json::required("type", &R::type),
      json::required("label", &R::label),
      json::required("createdAt", &R::created_at),
      json::required("createdBy", &R::created_by),
      json::optional("operationId", &R::operation_id),
      json::optional("headRef", &R::head_ref),
      json::optional("headOid", &R::head_oid),
      json::required("domains", &R::domains),
      json::required("gitVersion", &R::git_version),
      json::required("skippedUntracked", &R::skipped_untracked),
      json::optional("skippedUntrackedBytes", &R::skipped_untracked_bytes),
      json::required("notes", &R::notes)};
};
