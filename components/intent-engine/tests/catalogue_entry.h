// The catalogue entry the intent tests name by its id, shared so that the test files compile
// together.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "vantorel/intent-engine/intent-engine.h"

namespace vnt::intent {

// The entry with `id`; a test failure (and the first entry) when there is none.
inline const IntentDefinition& entry_named(const std::string& id) {
  for (const IntentDefinition& entry : intent_catalogue())
    if (entry.id == id) return entry;
  ADD_FAILURE() << "no entry " << id;
  return intent_catalogue().front();
}

}  // namespace vnt::intent
