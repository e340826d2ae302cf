// The capsule's own texts: its JSON files, the sanitized configuration and retention dates.
#include <map>

#include "records/records_json.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/json/pretty.h"

namespace vnt::checkpoint {
namespace {

constexpr std::string_view kSecretKeyWords[] = {"credential", "helper", "extraheader",
                                                "password", "token"};

// Only the part before the first '=' is tested, in lower case and for a word anywhere in it:
// "credential.helper=store" is dropped, while "user.name=token" is kept. A line without '=' is
// tested whole.
bool names_a_secret(std::string_view line) {
  const std::string key = text::ascii_lowercase(line.substr(0, line.find('=')));
  for (std::string_view word : kSecretKeyWords)
    if (key.find(word) != std::string::npos) return true;
  return false;
}

}  // namespace

std::string sanitize_local_config(std::string_view config_list_output) {
  const std::string decoded = text::lossy_utf8(config_list_output);
  std::string out;
  bool first = true;
  for (std::string_view line : text::split_lines(decoded)) {
    if (names_a_secret(line)) continue;
    // The break goes before every kept line but the first, so dropped lines leave no gaps and the
    // text has no final newline.
    if (!first) out += '\n';
    first = false;
    out += git::redact_command_text(line);
  }
  return out;
}

std::string add_days_to_utc_text(std::string_view timestamp, std::uint32_t days) {
  // Only the six fields count: what follows the seconds is not part of the reading.
  if (timestamp.size() < 19) return std::string(timestamp);
  const auto secs = parse_utc_timestamp(timestamp.substr(0, 19));
  if (!secs) return std::string(timestamp);
  // Widening comes before multiplying, as 49,711 days of seconds already exceed 32 bits. Two days
  // add 172,800 seconds, taking 30 January 2024 to 1 February.
  return unix_secs_to_utc_text(*secs + std::uint64_t{days} * 86'400);
}

Result<std::string> write_manifest(const CapsuleManifest& manifest) {
  return json::to_pretty_json(manifest);
}

Result<std::string> write_checksums(const ChecksumList& checksums) {
  // Sorting by name makes the text independent of the list's order; for a repeated name the last
  // digest wins.
  std::map<std::string, std::string> sorted;
  for (const auto& [name, digest] : checksums) sorted.insert_or_assign(name, digest);
  return json::to_pretty_json(sorted);
}

}  // namespace vnt::checkpoint
