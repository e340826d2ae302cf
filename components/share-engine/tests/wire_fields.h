// Field tables of the sharing service's answers: each table lists one valid answer's
// members in declaration order and yields it as an object and as an array, so that a test
// can read both forms and change one member at a time to build a faulty answer.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/json/json.h"
#include "vantorel/share-engine/share-engine.h"

namespace vnt::share::testing {

// One member: its key and its value as JSON text in the object form and in the array form
// (the same but for nested records, which take the form of the answer around them).
struct Field {
  std::string key;
  std::string object;
  std::string array;
};
using Fields = std::vector<Field>;

// A text member whose value is `prefix` followed by the key, so every text of a table is
// distinct and a member read from the wrong position shows.
Field text(std::string key, std::string_view prefix = "v-");
Field raw(std::string key, std::string json);
Field nested(std::string key, const Fields& record);
Field nested_list(std::string key, const std::vector<Fields>& records);

std::string object_of(const Fields& fields);
// An object whose nested records come in their array form.
std::string object_of_arrays(const Fields& fields);
// The first `count` values, by position.
std::string array_of(const Fields& fields, std::size_t count = std::string::npos);

// The table with `key`'s value replaced (appended when absent), both forms alike.
Fields with(Fields fields, std::string_view key, std::string json);
Fields without(Fields fields, std::string_view key);
Fields without(Fields fields, std::initializer_list<std::string_view> keys);
// The table with `key` sent under another key.
Fields renamed(Fields fields, std::string_view key, std::string new_key);
// Two tables side by side in one object (a flattened record's own keys and its embedded
// record's).
Fields joined(Fields a, const Fields& b);

// One valid answer of each record, in declaration order.
Fields authorization_propagation_fields();
Fields sync_fields(std::string_view prefix = "sync-");
Fields counts_fields();
Fields branch_fields(std::string_view prefix = "branch-");
Fields share_fields();
Fields grant_token_fields(std::string_view prefix = "token-");
Fields grant_recipient_fields();
Fields grant_fields();
Fields minted_fields();
Fields received_branch_fields(std::string_view prefix = "rb-");
Fields received_share_fields();
Fields contribution_fields();
Fields service_rule_fields();
Fields finding_fields(std::string_view prefix = "finding-");
Fields blocked_finding_fields();
Fields owner_integration_fields();
// The five own keys of a share detail (without the share's).
Fields detail_own_fields();
Fields opaque_share_fields();
Fields operation_fields();
Fields preview_fields();
Fields organization_summary_fields();
Fields organization_member_fields(std::string_view prefix = "member-");
Fields attempt_fields();
Fields receipt_fields();
Fields audit_entry_fields(std::string_view prefix = "entry-");
Fields audit_page_fields();

// Parses `text` and reads it as the client does, from the parsed value.
template <class T>
Expected<T, json::ReadError> read_text(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return json::ReadError{"unparsable test text: " + value.error().message};
  return T::deserialize_json_value(std::move(value).value());
}

// "read", or the reading error's message.
template <class T>
std::string outcome(std::string_view text) {
  auto record = read_text<T>(text);
  return record ? "read" : record.error().message;
}

// The same for a JSON array read by the record's list reader.
template <class T>
std::string list_outcome(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return "unparsable test text: " + value.error().message;
  if (!value->is_array()) return "the test text is no array";
  auto list = T::read_list(std::move(value->as_array()));
  return list ? "read" : list.error().message;
}

// One row of a fault table: an answer and the outcome its reading must have.
struct Case {
  std::string name;
  std::string (*read)(std::string_view);
  std::string text;
  std::string outcome;
};

inline void expect_outcomes(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.outcome) << c.name << "\n" << c.text;
}

}  // namespace vnt::share::testing
