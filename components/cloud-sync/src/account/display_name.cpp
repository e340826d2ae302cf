/*
 * Checks a name meant to be shown and returns its normalized, trimmed form, or an error naming the
 * broken rule. The text goes from UTF-8 to UTF-16, through ICU's NFC, then into a list of code
 * points on which the character, trimming, visibility and length rules are applied in that order.
 * The list serves to find the bounds; the result is cut from the normalized UTF-16 and converted
 * back to UTF-8.
 */
#include "vantorel/cloud-sync/cloud-sync.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vnt::cloud {
namespace {

// Counted in code points after NFC and trimming, not in bytes: 64 emoji of four bytes each pass
// with 256 bytes.
constexpr std::size_t kMaxScalars = 64;

VntError refused(std::string_view what, std::string_view rule) {
  return invalid_request_error(std::string(what) + " " + std::string(rule));
}

// Past this many bytes no name can be 64 characters once trimmed but of white space that no
// one types: refused before any conversion.
constexpr std::size_t kMaxBytes = 64 * 1024;

bool trimmed(UChar32 c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Letters, numbers, punctuation and symbols; marks, separators, surrogates, private use and
// unassigned code points are not.
bool visible(UChar32 c) {
  switch (u_charType(c)) {
    case U_UPPERCASE_LETTER: case U_LOWERCASE_LETTER: case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER: case U_OTHER_LETTER:
    case U_DECIMAL_DIGIT_NUMBER: case U_LETTER_NUMBER: case U_OTHER_NUMBER:
    case U_CONNECTOR_PUNCTUATION: case U_DASH_PUNCTUATION: case U_START_PUNCTUATION:
    case U_END_PUNCTUATION: case U_INITIAL_PUNCTUATION: case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_MATH_SYMBOL: case U_CURRENCY_SYMBOL: case U_MODIFIER_SYMBOL: case U_OTHER_SYMBOL:
      return true;
    default:
      return false;
  }
}

// The UTF-16 form of UTF-8 text; none for text that is not UTF-8.
std::optional<std::u16string> to_utf16(std::string_view text) {
  std::u16string out(text.size(), u'\0');  // never more units than bytes
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                text.data(), static_cast<int32_t>(text.size()), &status);
  // A result that fills the buffer exactly, as "abc" does with 3 units in 3, sets only ICU's
  // missing-terminator warning, which U_FAILURE does not count.
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::optional<std::u16string> to_nfc(const std::u16string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return std::nullopt;
  const auto* source = reinterpret_cast<const UChar*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  // Most names are NFC already; they are kept as they are.
  if (unorm2_quickCheck(nfc, source, length, &status) == UNORM_YES && U_SUCCESS(status)) return text;
  // ICU calls return at once on a failing status, so whatever the quick check left must be
  // cleared.
  status = U_ZERO_ERROR;
  std::u16string out(text.size() * 3 + 1, u'\0');
  int32_t written = unorm2_normalize(nfc, source, length, reinterpret_cast<UChar*>(out.data()),
                                     static_cast<int32_t>(out.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // On overflow `written` is the length ICU needs, so the second call gets a buffer of just that
    // size.
    status = U_ZERO_ERROR;
    out.assign(static_cast<std::size_t>(written), u'\0');
    written = unorm2_normalize(nfc, source, length, reinterpret_cast<UChar*>(out.data()),
                               static_cast<int32_t>(out.size()), &status);
  }
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::string to_utf8(std::u16string_view text) {
  // Three bytes a unit are enough: a unit outside a surrogate pair needs at most three, and the
  // two units of a pair need four together.
  std::string out(text.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length,
              reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
              &status);
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return out;
}

}  // namespace

Result<std::string> validate_display_name(std::string_view name) {
  return validate_shown_name(name, "a display name");
}

Result<std::string> validate_shown_name(std::string_view name, std::string_view what) {
  // This bound also keeps the int32_t lengths passed to ICU in range: at most 65536 bytes give at
  // most 65536 units, and a first NFC buffer of at most 196609.
  if (name.size() > kMaxBytes) return refused(what, "must be at most 64 characters");
  auto utf16 = to_utf16(name);
  if (!utf16) return refused(what, "must be UTF-8 text");
  auto normal = to_nfc(*utf16);
  if (!normal) return refused(what, "could not be normalized");

  // The code points, checked for control and format characters before any trimming.
  std::vector<UChar32> points;
  points.reserve(normal->size());
  const auto* units = reinterpret_cast<const UChar*>(normal->data());
  const auto length = static_cast<int32_t>(normal->size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    // Moves `i` past one code point, two units for a surrogate pair, so the loop has no step of
    // its own.
    U16_NEXT(units, i, length, c);
    const int8_t type = u_charType(c);
    // Because this runs before trimming, a trailing tab or newline refuses the name, while a
    // trailing space is merely cut off.
    if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR)
      return refused(what, "cannot contain control or formatting characters");
    points.push_back(c);
  }

  std::size_t begin = 0;
  std::size_t end = points.size();
  while (begin < end && trimmed(points[begin])) ++begin;
  while (end > begin && trimmed(points[end - 1])) --end;
  bool any_visible = false;
  for (std::size_t i = begin; i < end && !any_visible; ++i) any_visible = visible(points[i]);
  // An empty or all-blank name ends here too: trimming leaves `begin` equal to `end`, so nothing
  // visible is found.
  if (!any_visible) return refused(what, "must contain at least one visible character");
  if (end - begin > kMaxScalars) return refused(what, "must be at most 64 characters");

  // Back to UTF-8 from the units of the kept code points.
  std::size_t unit_begin = 0;
  // Positions in `points` are not positions in the UTF-16 text, so lengths are summed: two spaces,
  // an emoji outside the BMP and "a" give `begin` 2, `unit_begin` 2 and, for the two kept points,
  // `unit_count` 3.
  for (std::size_t i = 0; i < begin; ++i) unit_begin += U16_LENGTH(points[i]);
  std::size_t unit_count = 0;
  for (std::size_t i = begin; i < end; ++i) unit_count += U16_LENGTH(points[i]);
  return to_utf8(std::u16string_view(*normal).substr(unit_begin, unit_count));
}

}  // namespace vnt::cloud
