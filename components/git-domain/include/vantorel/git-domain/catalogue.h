// Former name of area_errors.h, kept only for the two components that still include it;
// they move to area_errors.h with their own restructuring.
#pragma once

#include "vantorel/git-domain/area_errors.h"
