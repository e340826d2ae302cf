/*
 * Replaces known repository paths with "<repo>" and home folders with "~", in plain text or in the
 * string values of a JSON document. redact_json_value parses the document, rebuilds it through
 * redacted, which applies redact_known_paths to the strings, and writes it out again.
 */
#include "vantorel/git-domain/known_paths.h"

#include <algorithm>

#include "vantorel/json/json.h"

#include "vantorel/git-domain/git_errors.h"

namespace vnt {
namespace {

// The needle must not be empty: an empty one would match at the same place forever, so
// redact_known_paths filters such entries out.
std::string replace_all(std::string text, std::string_view needle, std::string_view with) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, from)) {
    out.append(text, from, at - from);
    out += with;
    from = at + needle.size();
  }
  // A match moves from past the needle, so zero means that none was found and the text can be
  // returned as it is.
  if (from == 0) return text;
  out.append(text, from, std::string::npos);
  return out;
}

// Strings are redacted wherever they stand; object keys are kept as they are.
json::Value redacted(const KnownPaths& known, const json::Value& value) {
  if (value.is_string()) return json::Value(redact_known_paths(known, value.as_string()));
  if (value.is_array()) {
    json::Value out = json::Value::array();
    for (const json::Value& element : value.as_array()) out.push_back(redacted(known, element));
    return out;
  }
  if (value.is_object()) {
    json::Value out = json::Value::object();
    for (const json::Member& member : value.as_object())
      out.set(member.key, redacted(known, member.value));
    return out;
  }
  return value;
}

}  // namespace

std::string redact_known_paths(const KnownPaths& known, std::string_view text) {
  std::vector<std::string_view> paths;
  for (const std::string& path : known.paths)
    if (!path.empty()) paths.push_back(path);
  // Longest first: with /w/app and /w/app/lib known, /w/app/lib/x becomes <repo>/x; the other
  // order would leave <repo>/lib/x.
  std::stable_sort(paths.begin(), paths.end(),
                   [](std::string_view a, std::string_view b) { return a.size() > b.size(); });

  std::string out(text);
  // Runs before the homes, since shortening /home/u to ~ first would keep /home/u/app from
  // matching.
  for (std::string_view path : paths) out = replace_all(std::move(out), path, "<repo>");
  std::vector<std::string_view> homes;
  for (const auto* home : {&known.home, &known.resolved_home})
    if (*home && !(*home)->empty()) homes.push_back(**home);
  std::stable_sort(homes.begin(), homes.end(),
                   [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
  for (std::string_view home : homes) out = replace_all(std::move(out), home, "~");
  return out;
}

Result<std::string> redact_json_value(const KnownPaths& known, std::string_view json_text) {
  // Parsing first means that paths are compared in decoded form, not with JSON escapes such as a
  // doubled backslash. Text that fails to parse is refused, not passed on unredacted.
  auto value = json::parse(json_text);
  if (!value) return invalid_request_error("the value to redact is not valid JSON");
  return redacted(known, *value).dump();
}

}  // namespace vnt
