// The error envelope: how a VntError reaches the page, as a reply's JSON document (keys in
// byte order) or streamed into an enclosing record (keys in declaration order).
#pragma once

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/json.h"

namespace vnt::shell {

struct CommandErrorEnvelope {
  // {code, summary, whatHappened, whatRemainsSafe, recommendedAction[, details]} as a value,
  // which writes its keys in byte order. Details that are not one JSON value (never stored
  // so) are carried as a JSON string.
  static json::Value to_value(const VntError& error);
  // The streamed form at the writer's position: VntError::to_json.
  static void write(const VntError& error, json::Writer& writer);
};

}  // namespace vnt::shell
