// Reading and writing the json column of catalogue rows, shared by the catalogue's functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vantorel/app-store/app-store.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::discovery::catalogue {

// The record of a stored json text; a text that does not decode is a corrupt row.
Result<Repository> decode_row(std::string_view json_text);

// The json column of the one row that `sql` (a query with ?1) gives for `key`; none when
// there is no row. Failures are store_error("{step}: {database message}"). Caller holds
// the lock.
Result<std::optional<std::string>> query_json(store::Connection& db, std::string_view sql,
                                              std::string_view key, std::string_view step);

// Every row's record of `query` (already bound), in row order. A row that cannot be read
// is "bad catalogue row: …"; one that does not decode ends the reading with its error.
Result<std::vector<Repository>> decode_all_rows(store::Statement& query);

}  // namespace vnt::discovery::catalogue
