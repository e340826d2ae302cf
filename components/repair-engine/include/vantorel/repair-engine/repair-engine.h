// The repository doctor: what a health report is, the eight built-in repair recipes, and the
// read-only evidence collector. The records' JSON forms are in doctor_json.h and
// recipes_json.h beside this one, for the callers that write or read them.
#pragma once

#include "vantorel/repair-engine/doctor_model.h"
#include "vantorel/repair-engine/evidence.h"
#include "vantorel/repair-engine/recipes.h"
