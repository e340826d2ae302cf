/*
 * Reads one reflog record of three fields separated by the 0x1F byte: object id, selector and
 * subject. The date comes out of the selector and the action out of the subject, and a malformed
 * id or selector refuses the whole record.
 */
#include <array>

#include "commit_text.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/refs.h"
#include "vantorel/git-native-adapter/state_token.h"

namespace vnt::git {

std::optional<ReflogEntry> parse_reflog_record(std::string_view record) {
  while (record.starts_with('\n')) record.remove_prefix(1);
  while (record.ends_with('\n')) record.remove_suffix(1);
  if (record.empty()) return std::nullopt;

  // One field more than wanted, so a record with a fourth field is seen and refused.
  std::array<std::string_view, 4> fields;
  if (detail::split_fields(record, '\x1f', fields) != 3) return std::nullopt;

  ReflogEntry entry;
  const std::string_view oid = text::trim_unicode_whitespace(fields[0]);
  if (!is_full_object_id(oid)) return std::nullopt;
  entry.oid = std::string(oid);

  entry.selector = strip_control_chars(text::trim_unicode_whitespace(fields[1]));
  // Searches from the end, so the last "@{" opens the date: "main@{1 hour ago}" gives "1 hour
  // ago", while the selector itself stays whole.
  const std::size_t open = entry.selector.rfind("@{");
  if (open == std::string::npos) return std::nullopt;
  std::string_view date = std::string_view(entry.selector).substr(open + 2);
  if (date.size() < 2 || !date.ends_with('}')) return std::nullopt;  // "HEAD@{}" has no date
  date.remove_suffix(1);
  entry.occurred_at = std::string(date);

  const std::string subject = strip_control_chars(text::trim_unicode_whitespace(fields[2]));
  // Only the first ": " splits: "commit: fix: typo" gives the action "commit" and the message
  // "fix: typo".
  const std::size_t colon = subject.find(": ");
  if (colon == std::string::npos) {
    entry.action = "update";
    entry.message = subject;
  } else {
    entry.action = subject.substr(0, colon);
    entry.message = subject.substr(colon + 2);
  }
  return entry;
}

}  // namespace vnt::git
