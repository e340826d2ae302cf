// Every intent definition, also those the catalogue leaves out, for the tests of the
// catalogue's construction.
#pragma once

#include <string>
#include <vector>

#include "vantorel/intent-engine/intent-engine.h"

namespace vnt::intent {

// All definitions in their fixed order, the held-back ones included.
std::vector<IntentDefinition> all_definitions();
// The ids of the definitions kept out of the catalogue.
std::vector<std::string> held_back_ids();

}  // namespace vnt::intent
