#include "open_in.h"

#include <optional>
#include <string>

#include "support.h"
#include "vantorel/app-core/identity_json.h"

namespace vnt::shell::entry {
namespace {

using FileAction = Result<void> (core::AppCore::*)(std::string_view, std::string_view) const;

// "repoId" and then "path", in that order, or none once the refusal of the first that
// cannot be read has been answered.
struct FileArguments {
  std::string id;
  std::string path;
};
std::optional<FileArguments> read_file_arguments(CommandInvocation& call) {
  auto id = read_argument<std::string>(call, "repoId");
  if (!id) return std::nullopt;
  auto path = read_path_argument(call);
  if (!path) return std::nullopt;
  return FileArguments{std::move(*id), std::move(*path)};
}

void on_file(const ShellState& state, CommandInvocation& call, FileAction action) {
  auto core = take_core(state, call);
  if (!core) return;
  auto args = read_file_arguments(call);
  if (!args) return;
  answer_result(call, ((*core).*action)(args->id, args->path));
}

}  // namespace

void util_reveal(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::util_reveal);
}
void util_open_terminal(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::util_open_terminal);
}
void util_open_editor(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::util_open_editor);
}

void util_file_location(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto args = read_file_arguments(call);
  if (!args) return;
  answer_result(call, core->util_file_location(args->id, args->path));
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
