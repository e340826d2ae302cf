// The reader every share request shares, defined once over the JSON engine; each family's
// source instantiates it for its records.
#pragma once

#include "vantorel/json/json.h"
#include "vantorel/share-engine/share-engine.h"
#include "vantorel/share-engine/share_json.h"

namespace vnt::share {

template <class T>
Expected<T, json::ReadError> read_share_request(const json::Value& value) {
  return json::from_value<T>(value);
}

}  // namespace vnt::share
