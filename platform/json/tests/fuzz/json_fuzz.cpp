// Fuzz target of the JSON readers: any input either fails with a message or reads to a
// value whose written form reads back to the same value.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/json/json.h"

namespace fuzz {

enum class Color { Red, Green, Blue };

struct Leaf {
  std::string name;
  std::optional<bool> flag;
  friend bool operator==(const Leaf&, const Leaf&) = default;
};

// Root and Leaf together use required, nullable, defaulted, optional and raw fields, so one input
// can reach the reading path of each of these, with records nested both in a list and in an
// optional.
struct Root {
  std::string id;
  Color color = Color::Red;
  uint8_t small = 0;
  int64_t wide = 0;
  std::vector<Leaf> leaves;
  std::optional<Leaf> leaf;
  std::map<std::string, std::string> labels;
  std::optional<std::string> details;
  vnt::json::Value extra;
  friend bool operator==(const Root&, const Root&) = default;
};

}  // namespace fuzz

template <>
struct vnt::json::Enum<fuzz::Color> {
  static constexpr std::string_view texts[] = {"red", "green", "blue"};
};
template <>
struct vnt::json::Record<fuzz::Leaf> {
  static constexpr std::string_view name = "Leaf";
  static constexpr auto fields = std::tuple{json::required("name", &fuzz::Leaf::name),
                                            json::nullable("flag", &fuzz::Leaf::flag)};
};
template <>
struct vnt::json::Record<fuzz::Root> {
  static constexpr std::string_view name = "Root";
  static constexpr auto fields = std::tuple{
      vnt::json::required("id", &fuzz::Root::id),         json::required("color", &fuzz::Root::color),
      json::defaulted("small", &fuzz::Root::small),  json::defaulted("wide", &fuzz::Root::wide),
      json::defaulted("leaves", &fuzz::Root::leaves), json::optional("leaf", &fuzz::Root::leaf),
      json::defaulted("labels", &fuzz::Root::labels), json::raw("details", &fuzz::Root::details),
      json::defaulted("extra", &fuzz::Root::extra)};
};

namespace {

// Aborts instead of using assert, so the check also holds in builds that define NDEBUG, and a
// fuzzer sees the abort as a crash on the current input.
void check(bool condition) {
  if (!condition) std::abort();
}

// A failed read must name its place in the text. A good one is written, read again and written
// once more, and the two texts must match byte for byte.
template <class T>
void round_trip(const vnt::Expected<T, vnt::json::ReadError>& read) {
  if (!read) {
    check(read.error().message.find(" at line ") != std::string::npos);
    return;
  }
  std::string text = vnt::json::to_json(*read);
  auto again = vnt::json::from_json<T>(text);
  check(again.has_value());
  check(vnt::json::to_json(*again) == text);
}

}  // namespace

// Malformed input is an ordinary outcome and returns 0 as well; a broken rule ends the process
// inside check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = vnt::json::parse(text);
  round_trip(value);
  round_trip(vnt::json::from_json<fuzz::Root>(text));
  if (value) {
    // Reading from a value gives messages without a position, which round_trip would refuse, so a
    // failure here is passed over. On success the written form must at least be readable as text.
    auto from_value = vnt::json::from_value<fuzz::Root>(*value);
    if (from_value) check(vnt::json::from_json<fuzz::Root>(vnt::json::to_json(*from_value)).has_value());
  }
  return 0;
}
