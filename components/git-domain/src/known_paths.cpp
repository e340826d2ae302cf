#include "vantorel/git-domain/known_paths.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "vantorel/git-domain/git_errors.h"

namespace vnt {
namespace {

std::string replace_all(std::string text, std::string_view needle, std::string_view with) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, from)) {
    out.append(text, from, at - from);
    out += with;
    from = at + needle.size();
  }
  if (from == 0) return text;
  out.append(text, from, std::string::npos);
  return out;
}

void redact_in_place(const KnownPaths& known, nlohmann::json& value) {
  if (value.is_string()) {
    value = redact_known_paths(known, value.get_ref<const std::string&>());
  } else if (value.is_array() || value.is_object()) {
    for (auto& element : value) redact_in_place(known, element);
  }
}

}  // namespace

std::string redact_known_paths(const KnownPaths& known, std::string_view text) {
  std::vector<std::string_view> paths;
  for (const std::string& path : known.paths)
    if (!path.empty()) paths.push_back(path);
  std::stable_sort(paths.begin(), paths.end(),
                   [](std::string_view a, std::string_view b) { return a.size() > b.size(); });

  std::string out(text);
  for (std::string_view path : paths) out = replace_all(std::move(out), path, "<repo>");
  if (known.home && !known.home->empty()) out = replace_all(std::move(out), *known.home, "~");
  return out;
}

Result<std::string> redact_json_value(const KnownPaths& known, std::string_view json_text) {
  nlohmann::json value = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return invalid_request_error("the value to redact is not valid JSON");
  redact_in_place(known, value);
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vnt
