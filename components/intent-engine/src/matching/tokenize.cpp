// Request text to tokens, with ICU's full lower-case mapping and character classes.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "vantorel/intent-engine/intent-engine.h"

namespace vnt::intent {
namespace {

// Turns text into the lower-case UTF-8 tokens that scoring compares. The text goes to UTF-16 for
// ICU's case mapping, is cut at every character that is not a token character, and loses its stop
// words. Requests and catalogue texts both take this path, so a change here shifts both sides of
// each comparison.
constexpr std::array<std::string_view, 48> kStopWords = {
    "i",     "a",      "an",    "the",  "this",   "these", "those", "my",    "me",   "we",
    "you",   "to",     "of",    "in",   "on",     "at",    "for",   "with",  "by",   "is",
    "am",    "are",    "was",   "were", "be",     "been",  "do",    "does",  "did",  "have",
    "has",   "had",    "it",    "its",  "and",    "or",    "but",   "not",   "what", "why",
    "how",   "can",    "could", "should", "would", "please", "into", "from"};

bool is_stop_word(std::string_view token) {
  for (std::string_view word : kStopWords)
    if (word == token) return true;
  return false;
}

// UTF-8 to UTF-16, each ill-formed sequence as U+FFFD.
std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  // Enough for any input, since no UTF-8 sequence yields more UTF-16 units than it has bytes.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(text.data()), i, text.size(), c);
    if (U_IS_BMP(c)) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return out;
}

// The full lower-case mapping of the root locale (one character may become several).
std::u16string lower_case(const std::u16string& text) {
  std::u16string out(text.size() + 16, u'\0');
  for (;;) {
    // Reset on each pass, because ICU functions return at once when handed a status that already
    // holds a failure.
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        u_strToLower(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                     reinterpret_cast<const UChar*>(text.data()),
                     static_cast<int32_t>(text.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU reports the full length needed, so the second pass fits exactly. The
      // missing terminator then only raises a warning, which U_FAILURE does not count.
      out.assign(static_cast<std::size_t>(length), u'\0');
      continue;
    }
    // Only an allocation failure remains; the text is then used as it came.
    if (U_FAILURE(status)) return text;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
}

bool is_token_character(UChar32 c) {
  // Keeps "cherry-pick" as one token, whereas "cherry pick" gives two; the catalogue lists phrases
  // in both spellings.
  if (c == '-') return true;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

void append_utf8(std::string& out, UChar32 c) {
  std::array<uint8_t, U8_MAX_LENGTH> bytes{};
  int32_t length = 0;
  // The macro checks neither the code point nor the space. Both hold: to_utf16 writes no lone
  // surrogates, and the buffer has the longest UTF-8 length.
  U8_APPEND_UNSAFE(bytes.data(), length, c);
  out.append(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(length));
}

}  // namespace

std::vector<std::string> tokenize(std::string_view text) {
  const std::u16string lower = lower_case(to_utf16(text));
  std::vector<std::string> tokens;
  std::string current;
  auto finish = [&] {
    // Only whole tokens are tested. "can't" splits at the apostrophe into the stop word "can" and
    // a kept "t", while "cant" stays whole.
    if (!current.empty() && !is_stop_word(current)) tokens.push_back(current);
    current.clear();
  };
  std::size_t i = 0;
  while (i < lower.size()) {
    UChar32 c = 0;
    U16_NEXT(lower.data(), i, lower.size(), c);
    if (is_token_character(c)) {
      append_utf8(current, c);
    } else {
      finish();
    }
  }
  // Text that ends in a token character has no separator after it to close the last token.
  finish();
  return tokens;
}

}  // namespace vnt::intent
