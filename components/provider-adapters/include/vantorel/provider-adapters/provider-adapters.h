// Hosting provider adapters: the pinned-origin HTTP client every provider call goes through,
// the base URLs and built-in endpoints of a connection, and the mapping of Git remote URLs.
#pragma once

#include "vantorel/provider-adapters/endpoints.h"
#include "vantorel/provider-adapters/http_client.h"
#include "vantorel/provider-adapters/mapping.h"
