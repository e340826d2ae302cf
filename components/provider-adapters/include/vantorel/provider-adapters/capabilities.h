// What a provider connection offers and what the connected account may do on one provider
// repository: two records of flags, each written as one JSON object with every key in the
// order declared here (the descriptors are in model_json.h).
#pragma once

#include "vantorel/base/expected.h"
#include "vantorel/json/read_error.h"
#include "vantorel/json/value.h"

namespace vnt::provider_adapters {

struct ProviderCapabilities {
  bool repository_discovery = false;
  bool pull_requests = false;
  bool merge_requests = false;
  bool reviews = false;
  bool comments = false;
  bool checks = false;
  bool pipelines = false;
  bool write = false;

  // Reads a value the caller already parsed (the gateway's "capabilities" member): an object
  // with the eight boolean keys (unknown keys skipped) or an array of eight booleans in
  // declaration order. The refusal carries no position: "missing field `write`", "invalid
  // length 7, expected struct ProviderCapabilities with 8 elements", "invalid length 9,
  // expected fewer elements in array", or a wrong type.
  static Expected<ProviderCapabilities, json::ReadError> deserialize_json_value(json::Value value);

  friend bool operator==(const ProviderCapabilities&, const ProviderCapabilities&) = default;
};

struct ProviderRepositoryPermissions {
  bool read = false;
  bool write = false;
  bool admin = false;

  // As ProviderCapabilities::deserialize_json_value, for the three keys read, write, admin
  // ("struct ProviderRepositoryPermissions with 3 elements").
  static Expected<ProviderRepositoryPermissions, json::ReadError> deserialize_json_value(
      json::Value value);

  friend bool operator==(const ProviderRepositoryPermissions&,
                         const ProviderRepositoryPermissions&) = default;
};

}  // namespace vnt::provider_adapters
