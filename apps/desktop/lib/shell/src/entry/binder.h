// One row per command that only binds: which service of the core owns the method, the
// method, and the readers of its arguments in the order the page's arguments are read.
//
//   constinit const EntryPoint repository_log =
//       command<&core::AppCore::repositories, &core::Repositories::repository_log,
//               Text<"repoId">, Arg<std::uint64_t, "offset">, Arg<std::uint32_t, "limit">>;
//
// The room is an accessor of the core: one of its room services, or a service it holds whose
// own method the command is (the cloud service, the sharing client, the journal's store).
//
// The row takes the managed core (its absence answered as the shared-state failure), reads
// each argument in order (the first that does not read is the answer and later keys are never
// looked at), makes one call, and answers its value in its JSON form, null for none, or the
// error envelope. An entry that does more than this (a composite answer, an opener) stays a
// function of its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "support.h"

namespace vnt::shell::entry {

// An argument key written in a row.
template <std::size_t N>
struct Key {
  char text[N]{};
  constexpr Key(const char (&written)[N]) { std::copy_n(written, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// Readers: each yields its `type`, or none once its refusal has been answered.

// A required argument read by its type's reader.
template <class T, Key K>
struct Arg {
  using type = T;
  static std::optional<T> read(CommandInvocation& call) { return read_argument<T>(call, K.view()); }
};
template <Key K>
using Text = Arg<std::string, K>;

// A repository path as Git's bytes: "rawPath" (its byte form) in place of "path" (a text
// taken as it is), as read_path_argument reads them.
struct RepoPath {
  using type = std::string;
  static std::optional<std::string> read(CommandInvocation& call) { return read_path_argument(call); }
};

// An argument that may be left out: a missing key and null both read as none.
template <class T, Key K>
struct Optional {
  using type = std::optional<T>;
  static std::optional<type> read(CommandInvocation& call) {
    return read_optional_argument<T>(call, K.view());
  }
};

// An argument that may be left out, `Default` when it is (or is null).
template <class T, Key K, T Default>
struct OrDefault {
  using type = T;
  static std::optional<T> read(CommandInvocation& call) {
    auto read = read_optional_argument<T>(call, K.view());
    if (!read) return std::nullopt;
    return read->value_or(Default);
  }
};

// The argument as the page sent it, null included, for a method that judges any value; only
// a missing key (or a byte payload) is refused.
template <Key K>
struct AnyValue {
  using type = std::reference_wrapper<const json::Value>;
  static std::optional<type> read(CommandInvocation& call) {
    const json::Value* value = read_argument_value(call, K.view());
    if (!value) return std::nullopt;
    return std::cref(*value);
  }
};

// The room of a function that needs no handle of the core (a component's fixed table): the
// row names `nullptr` and the function is called with the arguments alone.
inline constexpr std::nullptr_t no_room = nullptr;

// The arguments passed in the order their positions name, where the method's parameters
// are not in the order the page's arguments are read.
template <std::size_t... Position>
struct CallOrder {};

// How a value is answered: in its JSON form.
struct JsonAnswer {
  template <class T>
  static void answer(CommandInvocation& call, const T& value) {
    answer_value(call, value);
  }
};

template <class T>
struct is_result : std::false_type {};
template <class T>
struct is_result<Result<T>> : std::true_type {};

// The method's value answered: a Result's error as the envelope, nothing as null.
template <class Answer, class Call>
void answer_call(CommandInvocation& call, Call&& make) {
  using Returned = std::invoke_result_t<Call>;
  if constexpr (std::is_void_v<Returned>) {
    make();
    answer_null(call);
  } else if constexpr (is_result<Returned>::value) {
    auto result = make();
    if (!result) return answer_error(call, result.error());
    if constexpr (std::is_void_v<typename Returned::value_type>) {
      answer_null(call);
    } else {
      Answer::answer(call, *result);
    }
  } else {
    Answer::answer(call, make());
  }
}

// Every reader in order into `values`; stops at the first that refused.
template <class... Readers, std::size_t... I>
bool read_arguments(CommandInvocation& call,
                    std::tuple<std::optional<typename Readers::type>...>& values,
                    std::index_sequence<I...>) {
  return ((std::get<I>(values) = Readers::read(call)).has_value() && ...);
}

template <class Answer, class Order, auto Room, auto Method, class... Readers>
void bound(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  std::tuple<std::optional<typename Readers::type>...> values;
  if (!read_arguments<Readers...>(call, values, std::index_sequence_for<Readers...>())) return;
  answer_call<Answer>(call, [&]() -> decltype(auto) {
    return [&]<std::size_t... P>(CallOrder<P...>) -> decltype(auto) {
      if constexpr (std::is_null_pointer_v<decltype(Room)>) {
        return std::invoke(Method, std::move(*std::get<P>(values))...);
      } else {
        return std::invoke(Method, std::invoke(Room, std::as_const(*core)),
                           std::move(*std::get<P>(values))...);
      }
    }(Order());
  });
}

template <std::size_t... I>
CallOrder<I...> in_reading_order(std::index_sequence<I...>);

// A row whose method takes its arguments in the order they are read.
template <auto Room, auto Method, class... Readers>
constexpr EntryPoint command =
    &bound<JsonAnswer, decltype(in_reading_order(std::index_sequence_for<Readers...>())), Room,
           Method, Readers...>;

// A row whose method takes them in the order `Order` names.
template <class Order, auto Room, auto Method, class... Readers>
constexpr EntryPoint command_in = &bound<JsonAnswer, Order, Room, Method, Readers...>;

}  // namespace vnt::shell::entry
