// Hosting provider adapters: the provider model, the provider store in app.db (accounts,
// connections, repository links, the response cache), the provider-neutral records of pull
// requests, capabilities and repository permissions that the adapters build and the core
// reads, the pinned-origin HTTP client every provider call goes through, the base URLs and
// built-in endpoints of a connection, the mapping of Git remote URLs, the GitHub and GitLab
// clients with the readers of their JSON, and the scanners of references in request texts.
//
// The records' JSON forms are in model_json.h and pull_requests_json.h beside this header,
// for the callers that write or read them.
#pragma once

#include "vantorel/provider-adapters/capabilities.h"
#include "vantorel/provider-adapters/endpoints.h"
#include "vantorel/provider-adapters/github.h"
#include "vantorel/provider-adapters/gitlab.h"
#include "vantorel/provider-adapters/http_client.h"
#include "vantorel/provider-adapters/issues.h"
#include "vantorel/provider-adapters/mapping.h"
#include "vantorel/provider-adapters/model.h"
#include "vantorel/provider-adapters/pull_requests.h"
#include "vantorel/provider-adapters/records.h"
#include "vantorel/provider-adapters/store.h"
