// The rules every request body is written by: a member always written, one left out when
// the request holds none, and one written as null then. Bodies are json::Value objects, so
// their members go out in byte order of their keys whatever order they are added in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/json/json.h"
#include "vantorel/share-engine/share-engine.h"
#include "vantorel/share-engine/share_json.h"

namespace vnt::share::body {

template <class T>
json::Value value_of(const T& v) {
  if constexpr (json::DescribedEnum<T>)
    return json::Value(json::enum_text(v));
  else
    return json::Value(v);
}

template <class T>
void always(json::Value& body, std::string_view key, const T& v) {
  body.set(key, value_of(v));
}

template <class T>
void left_out(json::Value& body, std::string_view key, const std::optional<T>& v) {
  if (v) body.set(key, value_of(*v));
}

template <class T>
void null_when_absent(json::Value& body, std::string_view key, const std::optional<T>& v) {
  body.set(key, v ? value_of(*v) : json::Value());
}

inline void texts(json::Value& body, std::string_view key, const std::vector<std::string>& v) {
  json::Value::Array list;
  list.reserve(v.size());
  for (const std::string& text : v) list.emplace_back(text);
  body.set(key, json::Value(std::move(list)));
}

inline void rules(json::Value& body, const std::vector<vnt::ShareRule>& v) {
  json::Value::Array list;
  list.reserve(v.size());
  for (const vnt::ShareRule& rule : v) list.push_back(share_rule_to_value(rule));
  body.set("rules", json::Value(std::move(list)));
}

// Every body begins with these two.
inline json::Value start(const std::string& request_id,
                         const std::optional<std::string>& mutation_preview_id) {
  json::Value body = json::Value::object();
  always(body, "requestId", request_id);
  left_out(body, "mutationPreviewId", mutation_preview_id);
  return body;
}

}  // namespace vnt::share::body
