// The repository catalogue and the way folders become catalogue entries: opening a folder as
// a repository (with its identity hash and remotes), scanning folder trees for repositories,
// and the catalogue's rows in app.db.
#pragma once

#include "vantorel/repo-discovery/catalogue.h"
#include "vantorel/repo-discovery/open.h"
