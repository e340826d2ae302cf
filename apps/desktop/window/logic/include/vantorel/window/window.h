// The desktop window's logic that needs no display: start-up, single instance, the menu
// model, the hand-over from the splash screen and the framework commands. The GTK front end
// (apps/desktop/window/gtk) draws on it; nothing here includes GTK or WebKit.
#pragma once

#include "vantorel/window/framework_commands.h"
#include "vantorel/window/menu.h"
#include "vantorel/window/reveal.h"
#include "vantorel/window/scheme.h"
#include "vantorel/window/single_instance.h"
#include "vantorel/window/start.h"
