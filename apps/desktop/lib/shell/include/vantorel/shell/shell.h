// The desktop shell core: set-up, dispatch of the page's commands, the error envelope, event
// delivery and the shell's own commands.
#pragma once

#include "vantorel/shell/dispatch.h"
#include "vantorel/shell/envelope.h"
#include "vantorel/shell/events.h"
#include "vantorel/shell/openers.h"
#include "vantorel/shell/setup.h"
