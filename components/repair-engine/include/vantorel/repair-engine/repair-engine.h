// The repository doctor: what a health report is, the eight built-in repair recipes, the
// read-only evidence collector, the detectors and the store that scans, keeps and exports.
// The records' JSON forms are in doctor_json.h and recipes_json.h beside this one, for the
// callers that write or read them.
#pragma once

#include "vantorel/repair-engine/detectors.h"
#include "vantorel/repair-engine/doctor_model.h"
#include "vantorel/repair-engine/evidence.h"
#include "vantorel/repair-engine/recipes.h"
#include "vantorel/repair-engine/repair_store.h"
#include "vantorel/repair-engine/runner.h"
