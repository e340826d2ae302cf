// Shared domain types and errors: the error value with its catalogue, the records many
// components pass, the UTC time helpers and the URL, tool and share-rule policies.
#pragma once

#include "vantorel/git-domain/error.h"
#include "vantorel/git-domain/area_errors.h"
#include "vantorel/git-domain/git_errors.h"
#include "vantorel/git-domain/policy.h"
#include "vantorel/git-domain/records.h"
#include "vantorel/git-domain/known_paths.h"
#include "vantorel/git-domain/path_bytes.h"
#include "vantorel/git-domain/share_rules.h"
#include "vantorel/git-domain/time.h"
#include "vantorel/git-domain/trusted_tools.h"
#include "vantorel/git-domain/url_policy.h"
