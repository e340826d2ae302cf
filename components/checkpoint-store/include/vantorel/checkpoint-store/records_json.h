// Descriptors of the capsule records for the JSON mapping: the forms the user interface
// receives and the capsule type it sends. Kept out of the facade for its templates.
#pragma once

#include <tuple>

#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/json/json.h"

// Ties C++ enumerators and struct members to fixed JSON texts through compile-time specializations
// of two templates, one for enums and one for records. A record table pairs a key with a member
// pointer, so renaming a member leaves the JSON key as it was. The enum tables name no enumerator,
// so only a text's position can link it to its value: reorder both together.
template <>
struct vnt::json::Enum<vnt::checkpoint::CapsuleDomain> {
  static constexpr std::string_view texts[] = {
      "refs",           "index",           "staged-changes", "working-changes",
      "untracked-files", "operation-state", "config",         "complete"};
};
template <>
struct vnt::json::Enum<vnt::checkpoint::CapsuleType> {
  // Capture accepts only the light checkpoint and standard types; it refuses the others with an
  // error before a folder is made.
  static constexpr std::string_view texts[] = {"light-checkpoint", "standard", "full",
                                               "repair-evidence", "team-support"};
};
template <>
struct vnt::json::Enum<vnt::checkpoint::CapsuleCreator> {
  static constexpr std::string_view texts[] = {"user", "operation", "doctor", "agent"};
};
template <>
struct vnt::json::Enum<vnt::checkpoint::CapsuleIntegrity> {
  // A capsule fresh from capture carries the unverified value, since its checksums have been
  // written but not yet compared with the files.
  static constexpr std::string_view texts[] = {"verified", "unverified", "corrupt"};
};

template <>
struct vnt::json::Record<vnt::checkpoint::CapsuleRecord> {
  using R = vnt::checkpoint::CapsuleRecord;
  static constexpr std::string_view name = "CapsuleRecord";
  // A tuple, because the member pointers differ in type. The optional keys match values a capture
  // may lack: without retention days there is no expiry, and a failed read of HEAD leaves its ref
  // or oid out. The checksum is the SHA-256 of the checksum list's text, not of the folder's
  // bytes.
  static constexpr auto fields = std::tuple{
      json::required("id", &R::id),
      json::required("repositoryId", &R::repository_id),
      json::required("type", &R::type),
      json::required("label", &R::label),
      json::required("createdAt", &R::created_at),
      json::required("createdBy", &R::created_by),
      json::optional("operationId", &R::operation_id),
      json::required("sizeBytes", &R::size_bytes),
      json::required("checksum", &R::checksum),
      json::required("domains", &R::domains),
      json::required("pinned", &R::pinned),
      json::optional("retentionExpiresAt", &R::retention_expires_at),
      json::required("integrity", &R::integrity),
      json::required("cloudSynced", &R::cloud_synced),
      json::optional("headRef", &R::head_ref),
      json::optional("headOid", &R::head_oid)};
};

template <>
struct vnt::json::Record<vnt::checkpoint::CheckpointSummary> {
  using R = vnt::checkpoint::CheckpointSummary;
  static constexpr std::string_view name = "CheckpointSummary";
  // Not a plain subset of the capsule's keys: scope appears only here.
  static constexpr auto fields = std::tuple{
      json::required("id", &R::id),
      json::required("repositoryId", &R::repository_id),
      json::required("label", &R::label),
      json::required("createdAt", &R::created_at),
      json::required("sizeBytes", &R::size_bytes),
      json::required("pinned", &R::pinned),
      json::optional("retentionExpiresAt", &R::retention_expires_at),
      json::required("scope", &R::scope)};
};
