/*
 * Tests whether a text is made of hexadecimal digits alone, in either case and of any length.
 */
#include "git_reads.h"

namespace vnt::lost_work::detail {

bool is_hex(std::string_view text) {
  // The loop below would accept an empty text.
  if (text.empty()) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace vnt::lost_work::detail
