// What every entry point does the same way: read its arguments, reach the managed core, and
// answer with a value, a record or the error envelope.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <string_view>
#include <utility>

#include "vantorel/app-core/app-core.h"
#include "vantorel/git-domain/error.h"
#include "vantorel/json/json.h"
#include "vantorel/requests/requests.h"
#include "vantorel/shell/dispatch.h"
#include "vantorel/shell/envelope.h"

namespace vnt::shell::entry {

inline requests::CommandCall call_of(const CommandInvocation& call) {
  return {call.command, call.arguments ? &*call.arguments : nullptr};
}

// The managed core, or the shared-state failure (field "state") answered.
inline std::shared_ptr<core::AppCore> take_core(const ShellState& state, CommandInvocation& call) {
  auto core = state.core();
  if (!core) call.reply.answer(CommandReply::failure_text(state_not_managed("state", call.command)));
  return core;
}

inline void answer_error(CommandInvocation& call, const VntError& error) {
  call.reply.answer(CommandReply::failure(CommandErrorEnvelope::to_value(error).dump()));
}

// An argument reader's refusal, which already names the command and the argument.
inline void answer_argument_error(CommandInvocation& call, const VntError& error) {
  call.reply.answer(CommandReply::failure(error.to_json()));
}

// The argument read by its key, or none once the reader's refusal has been answered.
template <class T>
std::optional<T> argument_or_answer(CommandInvocation& call, std::string_view key) {
  auto read = requests::from_command_arg<T>(call_of(call), key);
  if (!read) {
    call.reply.answer(CommandReply::failure(read.error().to_json()));
    return std::nullopt;
  }
  return std::move(*read);
}

// Reads one argument into `into`; on a refusal answers the call and gives false.
template <class T>
bool read_arg(CommandInvocation& call, std::string_view key, T& into) {
  auto read = argument_or_answer<T>(call, key);
  if (!read) return false;
  into = std::move(*read);
  return true;
}

inline void answer_argument_error(CommandInvocation& call, const requests::ArgumentError& error) {
  call.reply.answer(CommandReply::failure(error.to_json()));
}

inline void answer_json(CommandInvocation& call, std::string json_text) {
  call.reply.answer(CommandReply::success(std::move(json_text)));
}

inline void answer_null(CommandInvocation& call) { answer_json(call, "null"); }

// The core's answer: the value in its JSON form (null for none), or the error envelope.
template <class T>
void answer_result(CommandInvocation& call, const Result<T>& result) {
  if (!result) return answer_error(call, result.error());
  if constexpr (std::is_void_v<T>) {
    answer_null(call);
  } else {
    answer_json(call, json::to_json(*result));
  }
}

}  // namespace vnt::shell::entry
