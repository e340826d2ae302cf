// The Git command-line adapter: the only road to Git. Runs the git program as a hardened
// child and turns its machine-readable output into the records other components use.
#pragma once

#include "vantorel/git-native-adapter/cli.h"
