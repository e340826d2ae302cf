// The folder-listing cursor: "vrt1" and the hex form of "{session}:{tree}:{digest}:{count}".
// It only names a session; everything it claims is checked against the live session.
#include <vector>

#include "vantorel/base/decimal.h"
#include "vantorel/base/text.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-engine/tree.h"

namespace vnt::engine::tree {
namespace {

// Converts a listing position to text and back. encode_cursor joins the fields with colons and
// writes them as hex; decode_cursor undoes this step by step and answers each malformed input with
// the same refusal. No state is kept here, and decoding proves only the form, not that a session
// exists.
constexpr std::string_view kPrefix = "vrt1";
// Leaves 508 hex digits after the prefix, so at most 254 bytes are decoded.
constexpr std::size_t kLongestCursor = 512;

VntError foreign_cursor() {
  return invalid_request_error(
      "this folder listing cursor is not one this application issued; reopen the folder to "
      "start a new listing");
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Fields "a", "b", "c" and 7 become "a:b:c:7" and then "vrt1613a623a633a37". The first three must
// hold no colon, since decoding splits on it.
std::string encode_cursor(std::string_view session_id, std::string_view tree_id,
                          std::string_view folder_digest, uint64_t delivered) {
  const std::string plain = std::string(session_id) + ":" + std::string(tree_id) + ":" +
                            std::string(folder_digest) + ":" + std::to_string(delivered);
  return std::string(kPrefix) + crypto::hex_lower(plain);
}

Result<DecodedCursor> decode_cursor(std::string_view cursor) {
  // The prefix has four characters, so an even total leaves whole digit pairs and cursor[i + 1]
  // stays in range.
  if (cursor.size() <= 3 || cursor.size() > kLongestCursor || cursor.size() % 2 != 0 ||
      !cursor.starts_with(kPrefix))
    return foreign_cursor();
  std::string plain;
  plain.reserve((cursor.size() - kPrefix.size()) / 2);
  for (std::size_t i = kPrefix.size(); i < cursor.size(); i += 2) {
    const int high = hex_value(cursor[i]);
    const int low = hex_value(cursor[i + 1]);
    if (high < 0 || low < 0) return foreign_cursor();
    plain += static_cast<char>((high << 4) | low);
  }
  if (!text::is_valid_utf8(plain)) return foreign_cursor();

  std::vector<std::string_view> fields;
  std::string_view rest = plain;
  for (;;) {
    const std::size_t colon = rest.find(':');
    fields.push_back(rest.substr(0, colon));
    // Must come before the cut below: npos + 1 wraps to 0, which would remove nothing and loop
    // forever.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  if (fields.size() != 4) return foreign_cursor();
  const std::optional<uint64_t> delivered = text::parse_unsigned<uint64_t>(fields[3]);
  if (!delivered) return foreign_cursor();
  return DecodedCursor{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]),
                       *delivered};
}

}  // namespace vnt::engine::tree
