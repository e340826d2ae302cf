// Reading one row of the capsule index (the table `capsules`) into its record.
#pragma once

#include "vantorel/app-store/app-store.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"

namespace vnt::checkpoint {

// One row of the capsule SELECTs (their column order) as a record; VNT-STORE-0001 with
// the row's failure text otherwise.
Result<CapsuleRecord> read_capsule_row(const store::Statement& row);

}  // namespace vnt::checkpoint
