#include "open_in.h"

#include <string>

#include "support.h"
#include "vantorel/app-core/identity_json.h"

namespace vnt::shell::entry {
namespace {

using RepositoryAction = Result<void> (core::AppCore::*)(std::string_view) const;
using FileAction = Result<void> (core::AppCore::*)(std::string_view, std::string_view) const;

// The commands on a whole repository: "repoId", then the action, answered with null.
void on_repository(const ShellState& state, CommandInvocation& call, RepositoryAction action) {
  auto core = take_core(state, call);
  if (!core) return;
  auto id = requests::from_command_arg<std::string>(call_of(call), "repoId");
  if (!id) return call.reply.answer(CommandReply::failure(id.error().to_json()));
  auto done = ((*core).*action)(*id);
  if (!done) return answer_error(call, done.error());
  answer_null(call);
}

// "repoId" and then "path", in that order, or the refusal of the first that cannot be read.
struct FileArguments {
  std::string id;
  std::string path;
};
std::optional<FileArguments> file_arguments(CommandInvocation& call) {
  const requests::CommandCall args = call_of(call);
  auto id = requests::from_command_arg<std::string>(args, "repoId");
  if (!id) {
    call.reply.answer(CommandReply::failure(id.error().to_json()));
    return std::nullopt;
  }
  auto path = requests::from_command_arg<std::string>(args, "path");
  if (!path) {
    call.reply.answer(CommandReply::failure(path.error().to_json()));
    return std::nullopt;
  }
  return FileArguments{std::move(*id), std::move(*path)};
}

void on_file(const ShellState& state, CommandInvocation& call, FileAction action) {
  auto core = take_core(state, call);
  if (!core) return;
  auto args = file_arguments(call);
  if (!args) return;
  auto done = ((*core).*action)(args->id, args->path);
  if (!done) return answer_error(call, done.error());
  answer_null(call);
}

}  // namespace

void util_reveal(const ShellState& state, CommandInvocation& call) {
  on_repository(state, call, &core::AppCore::util_reveal);
}
void util_open_terminal(const ShellState& state, CommandInvocation& call) {
  on_repository(state, call, &core::AppCore::util_open_terminal);
}
void util_open_editor(const ShellState& state, CommandInvocation& call) {
  on_repository(state, call, &core::AppCore::util_open_editor);
}

void util_file_location(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto args = file_arguments(call);
  if (!args) return;
  auto location = core->util_file_location(args->id, args->path);
  if (!location) return answer_error(call, location.error());
  answer_json(call, json::to_json(*location));
}

void util_open_file(const ShellState& state, CommandInvocation& call) {
  on_file(state, call, &core::AppCore::util_open_file);
}
void util_reveal_file(const ShellState& state, CommandInvocation& call) {
  on_file(state, call, &core::AppCore::util_reveal_file);
}
void util_open_file_editor(const ShellState& state, CommandInvocation& call) {
  on_file(state, call, &core::AppCore::util_open_file_editor);
}

}  // namespace vnt::shell::entry
