// Reading the user's search text: qualifiers by their exact prefix, everything else a term.
#include <array>
#include <string>

#include "tokens.h"
#include "vantorel/base/decimal.h"
#include "vantorel/history-tools/history-tools.h"

namespace vnt::history_tools::indexer {

// Sorts each whitespace-separated token into a qualifier's field, the pr number or the terms.
// Prefixes match by exact case, and a value ends at whitespace: "author:Ann Lee" gives the author
// "Ann" and the term "Lee".
SearchQuery parse_query(std::string_view text) {
  SearchQuery query;
  using Field = std::optional<std::string> SearchQuery::*;
  static constexpr std::array<std::pair<std::string_view, Field>, 6> kQualifiers = {{
      {"branch:", &SearchQuery::branch},
      {"author:", &SearchQuery::author},
      {"path:", &SearchQuery::path},
      {"before:", &SearchQuery::before},
      {"after:", &SearchQuery::after},
      {"agent:", &SearchQuery::agent},
  }};
  for (const std::string_view token : detail::split_at_whitespace(text)) {
    bool qualifier = false;
    for (const auto& [prefix, field] : kQualifiers) {
      if (!token.starts_with(prefix)) continue;
      // A repeated qualifier overwrites the earlier one, and a bare "path:" sets an empty string,
      // not an absent value.
      query.*field = std::string(token.substr(prefix.size()));
      qualifier = true;
      break;
    }
    if (qualifier) continue;
    if (token.starts_with("pr:")) {
      // A value that is no number leaves pr absent and does not become a term.
      query.pr = text::parse_unsigned<uint64_t>(token.substr(3));
      continue;
    }
    query.terms.emplace_back(token);
  }
  return query;
}

}  // namespace vnt::history_tools::indexer
