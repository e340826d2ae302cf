// The Git command-line adapter: the only road to Git. Runs the git program as a hardened
// child and turns its machine-readable output into the records other components use.
// The records' JSON forms are in the *_json.h headers beside this one, for the callers that
// write or read them.
#pragma once

// What a run is given and gives back, and reading what Git says. The runner itself is the
// adapter's own; a caller that runs write steps includes the write entry (write.h), which
// this facade leaves out.
#include "vantorel/git-native-adapter/config.h"
#include "vantorel/git-native-adapter/context.h"
#include "vantorel/git-native-adapter/probe.h"
#include "vantorel/git-native-adapter/redact.h"
#include "vantorel/git-native-adapter/repositoryless.h"
#include "vantorel/git-native-adapter/shared_reads.h"

// Paths inside a working tree.
#include "vantorel/git-native-adapter/paths.h"

// Status and what hangs off it.
#include "vantorel/git-native-adapter/stashes.h"
#include "vantorel/git-native-adapter/status.h"
#include "vantorel/git-native-adapter/status_records.h"
#include "vantorel/git-native-adapter/submodules.h"
#include "vantorel/git-native-adapter/worktrees.h"

// Diffs, partial changes and conflicts.
#include "vantorel/git-native-adapter/conflicts.h"
#include "vantorel/git-native-adapter/diff.h"
#include "vantorel/git-native-adapter/index_listing.h"
#include "vantorel/git-native-adapter/file_outputs.h"
#include "vantorel/git-native-adapter/partial.h"
#include "vantorel/git-native-adapter/state_token.h"

// History and references.
#include "vantorel/git-native-adapter/commit.h"
#include "vantorel/git-native-adapter/compare.h"
#include "vantorel/git-native-adapter/log.h"
#include "vantorel/git-native-adapter/objects.h"
#include "vantorel/git-native-adapter/refs.h"
#include "vantorel/git-native-adapter/search.h"

// Remotes, clone and fetch, Git LFS and media.
#include "vantorel/git-native-adapter/clone.h"
#include "vantorel/git-native-adapter/lfs.h"
#include "vantorel/git-native-adapter/media.h"
#include "vantorel/git-native-adapter/remote_failure.h"
#include "vantorel/git-native-adapter/remotes.h"
