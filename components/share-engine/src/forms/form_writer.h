// The one writer of the page's forms, defined once over the JSON engine; each family's source
// instantiates it for its records.
#pragma once

#include <string>

#include "vantorel/json/json.h"
#include "vantorel/share-engine/share-engine.h"
#include "vantorel/share-engine/share_json.h"

namespace vnt::share {

template <class T>
std::string to_ipc_json(const T& answer) {
  return json::to_json(answer);
}

}  // namespace vnt::share
