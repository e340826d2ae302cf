// The command request side of the desktop shell: reading each argument of an IPC call by
// its key, the request records of the repository, operation and settings commands, and
// the enumerations read from arguments.
#pragma once

#include "vantorel/requests/argument_enums.h"
#include "vantorel/requests/arguments.h"
#include "vantorel/requests/records.h"
