// Reading a provider's answer into an explanation: the object it holds, completed where the
// answer was cut short, or else what the commit facts alone can say.
#include <optional>
#include <string>
#include <utility>

#include "ai/explanation.h"

namespace vnt::core::ai {
namespace {

constexpr std::string_view kNothingGenerated =
    "No explanation was generated for this commit. The facts above are read from the "
    "repository and are unaffected.";

std::optional<json::Value> parsed(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::nullopt;
  return std::move(value).value();
}

// The text from the first "{" through the last "}".
std::optional<json::Value> direct_read(std::string_view answer) {
  const std::size_t open = answer.find('{');
  const std::size_t close = answer.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return std::nullopt;
  return parsed(answer.substr(open, close - open + 1));
}

// The text from the first "{" closed where it stops: an open string is ended, a dangling
// comma, colon or partial word dropped, and the open brackets closed innermost first.
std::optional<json::Value> repaired_read(std::string_view answer) {
  const std::size_t open = answer.find('{');
  if (open == std::string_view::npos) return std::nullopt;
  std::string text(answer.substr(open));
  bool in_string = false;
  bool escaped = false;
  std::string closers;
  for (const char c : text) {
    if (escaped) {
      escaped = false;
    } else if (c == '"') {
      in_string = !in_string;
    } else if (in_string) {
      escaped = c == '\\';
    } else if (c == '{' || c == '[') {
      closers += c == '{' ? '}' : ']';
      // Deeper than the reader reads: no completion could be read either.
      if (closers.size() > static_cast<std::size_t>(json::kMaxNesting)) return std::nullopt;
    } else if ((c == '}' || c == ']') && !closers.empty()) {
      closers.pop_back();
    }
  }
  if (escaped) text.pop_back();
  if (in_string) {
    text += '"';
  } else {
    while (!text.empty() && text.back() != '"' && text.back() != ']' && text.back() != '}')
      text.pop_back();
    if (text.empty()) return std::nullopt;
  }
  text.append(closers.rbegin(), closers.rend());
  return parsed(text);
}

ExplanationResult from_object(const json::Value& object) {
  std::array<std::vector<json::Value>, kExplanationLists.size()> lists;
  for (std::size_t i = 0; i < kExplanationLists.size(); ++i) {
    const json::Value* member = object.find(kExplanationLists[i]);
    lists[i] = json_list(member ? *member : json::Value());
  }
  ExplanationResult result;
  result.summary = std::move(lists[0]);
  result.observed = std::move(lists[1]);
  result.inference = std::move(lists[2]);
  result.impact = std::move(lists[3]);
  result.recommendation = std::move(lists[4]);
  result.risk = std::move(lists[5]);
  result.unknowns = std::move(lists[6]);
  result.deterministic_next_actions = std::move(lists[7]);
  return result;
}

const std::string* text_member(const json::Value& facts, std::string_view key) {
  const json::Value* member = facts.find(key);
  return member && member->is_string() ? &member->as_string() : nullptr;
}

// What the commit facts show, in a fixed order; the facts themselves when none of it is there.
std::vector<json::Value> observed_facts(const json::Value& facts) {
  if (!facts.is_object()) return {facts};
  std::vector<json::Value> lines;
  if (const std::string* subject = text_member(facts, "subject"))
    lines.emplace_back("Subject: " + *subject);
  if (const std::string* author = text_member(facts, "authorName")) {
    const std::string* at = text_member(facts, "authoredAt");
    lines.emplace_back("Authored by " + *author + (at ? " on " + *at : std::string()));
  }
  const std::string* id = text_member(facts, "shortOid");
  if (!id) id = text_member(facts, "oid");
  if (id) lines.emplace_back("Commit " + *id);
  const json::Value* files = facts.find("changedFiles");
  if (files && files->kind() == json::Value::Kind::Unsigned)
    lines.emplace_back(std::to_string(files->as_unsigned()) + " file(s) changed");
  const json::Value* merge = facts.find("isMerge");
  if (merge && merge->is_bool() && merge->as_bool()) lines.emplace_back("This is a merge commit");
  if (lines.empty()) lines.push_back(facts);
  return lines;
}

bool says_nothing(const ExplanationResult& result) {
  for (const std::vector<json::Value>* list :
       {&result.summary, &result.observed, &result.inference, &result.impact,
        &result.recommendation, &result.risk, &result.unknowns, &result.deterministic_next_actions})
    if (!list->empty()) return false;
  return true;
}

ExplanationResult fallback(const json::Value& facts) {
  ExplanationResult result;
  result.observed = observed_facts(facts);
  result.unknowns = {json::Value(kNothingGenerated)};
  return result;
}

}  // namespace

std::vector<json::Value> json_list(const json::Value& value) {
  if (value.is_null()) return {};
  if (value.is_array()) return value.as_array();
  return {value};
}

ExplanationResult parse_explanation_result(std::string_view answer,
                                           const json::Value& commit_facts) {
  if (answer.size() > kAnswerMaxBytes) return fallback(commit_facts);
  std::optional<json::Value> object = direct_read(answer);
  if (!object) object = repaired_read(answer);
  if (!object || !object->is_object()) return fallback(commit_facts);
  ExplanationResult result = from_object(*object);
  // An object that fills none of the eight lists ({"foo": 1}, or every one empty) explains
  // nothing: it falls back, note and all, as prose does.
  if (says_nothing(result)) return fallback(commit_facts);
  return result;
}

}  // namespace vnt::core::ai
