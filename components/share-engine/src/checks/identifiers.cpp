// The text rules of what goes into a service path, a query or a request id: identifiers,
// the audit cursor, and the paths and query values built from them.
#include <string>

#include "vantorel/share-engine/share-engine.h"

namespace vnt::share {
namespace {

// Plain ASCII ranges, so the answer does not hang on the locale, and each byte of a multi-byte
// UTF-8 character fails.
bool is_identifier_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// True for empty text, so callers that need at least one byte test the length themselves.
bool all_identifier_bytes(std::string_view text) {
  for (char c : text)
    if (!is_identifier_byte(c)) return false;
  return true;
}

constexpr std::size_t kCursorTailBytes = 43;

}  // namespace

// The length is counted in bytes, which equals characters for any value that passes. No slash,
// dot, percent sign or space gets through, so an accepted value can be put into a path without
// encoding.
Result<void> check_share_identifier(std::string_view value, std::string_view label) {
  if (value.empty() || value.size() > 128)
    return invalid_request_error("the " + std::string(label) +
                                 " must be between 1 and 128 characters");
  if (!all_identifier_bytes(value))
    return invalid_request_error("the " + std::string(label) +
                                 " may contain only letters, digits, hyphen, and underscore");
  return Ok{};
}

// Accepts a non-empty head, exactly one dot and a 43-byte tail, both parts made of identifier
// bytes. "abc." plus 43 such bytes passes at 47 bytes in all; with the 512 limit the head can have
// at most 468.
Result<void> check_share_audit_cursor(std::string_view cursor) {
  if (cursor.empty() || cursor.size() > 512)
    return invalid_request_error("the audit cursor must be between 1 and 512 characters");
  const std::size_t dot = cursor.find('.');
  // The test for a missing dot must stay first: the later terms subtract from the position and cut
  // the text at it, and substr throws when given npos.
  const bool shaped = dot != std::string_view::npos && dot > 0 &&
                      cursor.find('.', dot + 1) == std::string_view::npos &&
                      cursor.size() - dot - 1 == kCursorTailBytes &&
                      all_identifier_bytes(cursor.substr(0, dot)) &&
                      all_identifier_bytes(cursor.substr(dot + 1));
  if (!shaped)
    return invalid_request_error(
        "the audit cursor is not in the shape this service issues; request the first page "
        "again");
  return Ok{};
}

// Joins the id as it stands, with no check or encoding; share_path checks it before calling here.
std::string share_collection_path(std::string_view org_id) {
  return "/organizations/" + std::string(org_id) + "/shares";
}

std::string source_authority_attempts_path(std::string_view org_id) {
  return "/organizations/" + std::string(org_id) + "/source-authority-attempts";
}

Result<std::string> share_path(std::string_view org_id, std::string_view share_id) {
  VNT_TRY_VOID(check_share_identifier(org_id, "organization id"));
  VNT_TRY_VOID(check_share_identifier(share_id, "share id"));
  return share_collection_path(org_id) + "/" + std::string(share_id);
}

Result<std::string> source_authority_attempt_path(std::string_view org_id,
                                                  std::string_view attempt_id) {
  VNT_TRY_VOID(check_share_identifier(org_id, "organization id"));
  VNT_TRY_VOID(check_share_identifier(attempt_id, "source authority attempt id"));
  return source_authority_attempts_path(org_id) + "/" + std::string(attempt_id);
}

// Works byte by byte, so "a b/é" in UTF-8 becomes "a%20b%2F%C3%A9". A space turns into %20, not a
// plus sign.
std::string percent_encode_query_value(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (is_identifier_byte(c) || c == '.' || c == '~') {
      out += c;
      continue;
    }
    // Where char is signed, a byte above 0x7F would be negative, and the shift would give a
    // negative index into kHex.
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
  return out;
}

}  // namespace vnt::share
