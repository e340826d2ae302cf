// Answers one address of the application protocol from the asset table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vantorel/base/expected.h"
#include "vantorel/context/asset_table.h"
#include "vantorel/context/policy.h"

namespace vnt::context {

struct ApplicationContext;

struct ServedAsset {
  std::string key;           // the entry answered
  std::string body;          // decompressed, style nonces filled in
  std::string content_type;
  std::optional<std::string> content_security_policy;  // every "text/html" answer
};

// Marks an inline style element whose nonce the server fills in per answer.
inline constexpr std::string_view kStyleNoncePlaceholder = "__VANTOREL_STYLE_NONCE__";

// The path of the address (query and fragment cut, one trailing "/" removed, percent-decoded)
// looked up as itself, with ".html", with "/index.html", then as the index page. Fails only
// when the table has no index page or a stream is corrupt, which the build rules out.
Expected<ServedAsset, std::string> serve(const AssetTable& table, const SecurityPolicy& policy,
                                         std::string_view address);
Expected<ServedAsset, std::string> serve(const ApplicationContext& context,
                                         std::string_view address);

// The content type of the bytes stored under the key.
std::string content_type_of(std::string_view key, std::string_view bytes);

}  // namespace vnt::context
