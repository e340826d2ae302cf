// The readers every wire record shares, defined once over the JSON engine; each family's
// source instantiates them for its records.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/json.h"
#include "vantorel/share-engine/share-engine.h"
#include "vantorel/share-engine/wire_json.h"

namespace vnt::share {

// How a record's failures describe what they found: plainly, except where its descriptor
// says the document may hold a secret (lists of it included).
template <class T>
constexpr json::ReadOptions kReadOptions{.redact_strings = json::redacts_strings<T>()};

template <class T>
Expected<T, json::ReadError> WireRecord<T>::deserialize_json_value(json::Value value) {
  return json::from_value<T>(std::move(value), kReadOptions<T>);
}

template <class T>
Expected<std::vector<T>, json::ReadError> WireRecord<T>::read_list(json::Value::Array elements) {
  return json::from_value<std::vector<T>>(json::Value(std::move(elements)), kReadOptions<T>);
}

template <class T>
Result<T> WireRecord<T>::read_document(json::Value value, std::string_view document) {
  auto record = deserialize_json_value(std::move(value));
  if (!record)
    return cloud_sync_error("the sharing service answered with something that is not a " +
                            std::string(document) + ": " + record.error().message);
  return std::move(record).value();
}

template <class T>
Result<std::vector<T>> WireRecord<T>::read_list_document(json::Value value,
                                                         std::string_view document) {
  auto list = json::from_value<std::vector<T>>(std::move(value), kReadOptions<T>);
  if (!list)
    return cloud_sync_error("the sharing service answered with something that is not a " +
                            std::string(document) + ": " + list.error().message);
  return std::move(list).value();
}

}  // namespace vnt::share
