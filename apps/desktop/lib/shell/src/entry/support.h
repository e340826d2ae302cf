// What every entry point does the same way: reach the managed core, read its arguments, and
// answer with a value in its JSON form or the error envelope. Each step that fails has
// answered the call already, so the caller only returns. The commands that do nothing else
// are rows of the binder (binder.h); the entries that do more use these steps themselves.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "vantorel/app-core/app-core.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/json.h"
#include "vantorel/requests/requests.h"
#include "vantorel/shell/dispatch.h"
#include "vantorel/shell/envelope.h"

namespace vnt::shell::entry {

inline requests::CommandCall call_of(const CommandInvocation& call) {
  return {call.command, call.arguments ? &*call.arguments : nullptr};
}

// A failure answered as plain text, not the error envelope: the shell's own state failures
// and the commands whose contract says so.
inline void answer_failure_text(CommandInvocation& call, std::string_view text) {
  call.reply.answer(CommandReply::failure_text(text));
}

// The managed core, or the shared-state failure (field "state") answered.
inline std::shared_ptr<core::AppCore> take_core(const ShellState& state, CommandInvocation& call) {
  auto core = state.core();
  if (!core) answer_failure_text(call, state_not_managed("state", call.command));
  return core;
}

inline void answer_error(CommandInvocation& call, const VntError& error) {
  call.reply.answer(CommandReply::failure(CommandErrorEnvelope::to_value(error).dump()));
}

// An argument reader's refusal, answered as the error envelope of a rejected input
// (VNT-OPERATION-0002) whose what-happened is the reader's text, which names the command and
// the argument.
inline void answer_argument_error(CommandInvocation& call, const requests::ArgumentError& error) {
  answer_error(call, invalid_request_error(error.text));
}

// The argument read by its key, or none once the reader's refusal has been answered.
template <class T>
std::optional<T> read_argument(CommandInvocation& call, std::string_view key) {
  auto read = requests::from_command_arg<T>(call_of(call), key);
  if (!read) {
    answer_argument_error(call, read.error());
    return std::nullopt;
  }
  return std::move(*read);
}

// An argument that may be left out: a missing key and null both read as an inner none. The
// outer none means the refusal has been answered.
template <class T>
std::optional<std::optional<T>> read_optional_argument(CommandInvocation& call,
                                                       std::string_view key) {
  auto read = requests::from_optional_command_arg<T>(call_of(call), key);
  if (!read) {
    answer_argument_error(call, read.error());
    return std::nullopt;
  }
  return std::move(*read);
}

// A repository path as Git's bytes: "rawPath" (its byte form, path_bytes.h) in place of
// "path" (a text taken as it is, so that "\x41" in it is those four characters). None once
// the refusal has been answered: a missing "path" as the argument reader words it, a
// malformed byte form as the error envelope.
inline std::optional<std::string> read_path_argument(CommandInvocation& call) {
  auto byte_form = read_optional_argument<std::string>(call, "rawPath");
  if (!byte_form) return std::nullopt;
  if (!*byte_form) return read_argument<std::string>(call, "path");
  auto bytes = bytes_of_byte_form(**byte_form);
  if (!bytes) {
    answer_error(call, bytes.error());
    return std::nullopt;
  }
  return std::move(*bytes);
}

// The argument as the page sent it, null included, for a core method that judges any value;
// nullptr once the refusal (a missing key, a byte payload) has been answered.
inline const json::Value* read_argument_value(CommandInvocation& call, std::string_view key) {
  auto found = requests::lookup_argument(call_of(call), key, true);
  if (!found) {
    answer_argument_error(call, found.error());
    return nullptr;
  }
  return *found;
}

inline void answer_json(CommandInvocation& call, std::string json_text) {
  call.reply.answer(CommandReply::success(std::move(json_text)));
}

inline void answer_null(CommandInvocation& call) { answer_json(call, "null"); }

// A value in its JSON form (a record, a generic value, a boolean, null for an absent value);
// the source includes the JSON forms of the records it answers.
template <class T>
void answer_value(CommandInvocation& call, const T& value) {
  answer_json(call, json::to_json(value));
}

// The core's answer: its value (null for none), or the error envelope.
template <class T>
void answer_result(CommandInvocation& call, const Result<T>& result) {
  if (!result) return answer_error(call, result.error());
  if constexpr (std::is_void_v<T>) {
    answer_null(call);
  } else {
    answer_value(call, *result);
  }
}

}  // namespace vnt::shell::entry
