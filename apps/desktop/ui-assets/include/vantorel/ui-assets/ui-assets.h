// The user interface built into the program: pages, scripts, the style sheet, fonts, images and
// legal texts, with the rendered window icon.
#pragma once

#include "vantorel/context/context.h"

namespace vnt::ui_assets {

// Made when the program is built; lives in read-only data for the life of the process.
const context::AssetTable& embedded_assets();

}  // namespace vnt::ui_assets
