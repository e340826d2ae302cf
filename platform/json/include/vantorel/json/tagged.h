// Records told apart by a tag member: a std::variant whose alternatives are the variants,
// in declaration order, each either a described record (a variant with fields) or an empty
// struct (a variant without fields).
//
//   using ConflictResolution = std::variant<ResolveWrite, ResolveDelete, ...>;
//   template <>
//   struct vnt::json::Tagged<ConflictResolution> {
//     static constexpr std::string_view name = "ConflictResolution";
//     static constexpr std::string_view tag = "kind";
//     static constexpr std::string_view texts[] = {"write", "delete", ...};     // tag texts
//     static constexpr std::string_view variants[] = {"Write", "Delete", ...};  // in messages
//   };
//
// Written as one object: the tag first, then the variant's fields ({"kind":"write",
// "content":"x"}). Read from an object (the tag member names the variant, the other
// members are its fields by the record rules, a variant without fields ignores them) or
// from an array (the tag text, then the variant's fields in order). Failure texts:
//   no tag member, or an empty array     "missing field `kind`"
//   a tag that is not a string           "invalid type: integer `5`, expected variant identifier"
//   a tag that names no variant          "unknown variant `x`, expected one of `write`, ..."
//   neither object nor array             "invalid type: null, expected internally tagged enum N"
//   array too short for the fields       "invalid length 0, expected struct variant N::Write
//                                         with 1 element"
//   array with elements past the fields  "invalid length 2, expected 1 element in sequence"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "vantorel/json/json.h"

namespace vnt::json {

template <class V>
struct Tagged;  // specialise: `name`, `tag`, `texts`, `variants`

template <class V>
concept DescribedTagged = requires {
  Tagged<V>::name;
  Tagged<V>::tag;
  Tagged<V>::texts;
  Tagged<V>::variants;
};

namespace detail {

// "1 element", "0 elements".
inline std::string counted_elements(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " element" : " elements");
}

template <class T, std::size_t I>
bool read_field_erased(Reader& r, void* out) {
  return read_field<T, I>(r, *static_cast<T*>(out));
}

// Reads `value` with `read` into `out` and hands a failure on to `r` unchanged.
inline bool read_nested(Reader& r, const Value& value, bool (*read)(Reader&, void*), void* out) {
  auto done = read_generic(value, read, out);
  if (done) return true;
  r.fail(std::move(done).error().message);
  return false;
}

// A variant's fields from the array elements after the tag.
template <class V, class A, std::size_t... J>
bool read_variant_elements(Reader& r, const Value::Array& elements, std::size_t variant,
                           A& out, std::index_sequence<J...>) {
  constexpr std::size_t n = sizeof...(J);
  const std::size_t given = elements.size() - 1;
  bool ok = true;
  auto one = [&](auto index) {
    constexpr std::size_t j = decltype(index)::value;
    if (!ok) return;
    if (j < given) {
      ok = read_nested(r, elements[j + 1], &read_field_erased<A, j>, &out);
      return;
    }
    using F = std::remove_cvref_t<decltype(std::get<j>(Record<A>::fields))>;
    if constexpr (F::presence != Presence::Defaulted && F::presence != Presence::Flag) {
      std::string expected = "struct variant ";
      expected += Tagged<V>::name;
      expected += "::";
      expected += Tagged<V>::variants[variant];
      expected += " with ";
      expected += counted_elements(n);
      r.fail_invalid_length(j, expected);
      ok = false;
    }
  };
  (one(std::integral_constant<std::size_t, J>{}), ...);
  if (ok && given > n) {
    r.fail_invalid_length(given, counted_elements(n) + " in sequence");
    ok = false;
  }
  return ok;
}

template <class V, std::size_t I>
bool read_variant(Reader& r, const Value& whole, V& out) {
  using A = std::variant_alternative_t<I, V>;
  A& alternative = out.template emplace<I>();
  if constexpr (DescribedRecord<A>) {
    if (whole.is_object()) return read_nested(r, whole, &read_erased<A>, &alternative);
    return read_variant_elements<V>(r, whole.as_array(), I, alternative,
                                    std::make_index_sequence<field_count<A>>{});
  } else {
    if (whole.is_array() && whole.size() > 1) {
      r.fail_invalid_length(whole.size() - 1, counted_elements(0) + " in sequence");
      return false;
    }
    return true;
  }
}

template <class V, std::size_t... I>
bool read_variant_at(Reader& r, const Value& whole, std::size_t index, V& out,
                     std::index_sequence<I...>) {
  bool ok = false;
  (void)((index == I ? (ok = read_variant<V, I>(r, whole, out), true) : false) || ...);
  return ok;
}

inline bool read_tag_text(Reader& r, void* out) {
  auto* target = static_cast<std::pair<const std::string_view*, std::size_t>*>(out);
  std::size_t index = 0;
  if (!r.read_enum(target->first, target->second, index)) return false;
  target->second = index;
  return true;
}

template <class V>
bool read_tagged(Reader& r, void* out) {
  constexpr std::size_t n = std::variant_size_v<V>;
  static_assert(std::size(Tagged<V>::texts) == n && std::size(Tagged<V>::variants) == n);
  Value whole;
  if (!r.read_value(whole)) return false;
  const Value* tag = nullptr;
  if (whole.is_object()) {
    tag = whole.find(Tagged<V>::tag);
  } else if (whole.is_array()) {
    if (whole.size() > 0) tag = &whole.as_array().front();
  } else {
    r.fail_invalid_type(whole, std::string("internally tagged enum ") +
                                   std::string(Tagged<V>::name));
    return false;
  }
  if (!tag) {
    r.fail_missing_field(Tagged<V>::tag);
    return false;
  }
  if (!tag->is_string()) {
    r.fail_invalid_type(*tag, "variant identifier");
    return false;
  }
  // The tag is a string here, so the enumeration reader only matches its text.
  std::pair<const std::string_view*, std::size_t> texts{Tagged<V>::texts, n};
  if (!read_nested(r, *tag, &read_tag_text, &texts)) return false;
  return read_variant_at(r, whole, texts.second, *static_cast<V*>(out),
                         std::make_index_sequence<n>{});
}

}  // namespace detail

template <class... A>
  requires DescribedTagged<std::variant<A...>>
struct Codec<std::variant<A...>> {
  using V = std::variant<A...>;
  static void write(Writer& w, const V& v) {
    w.put('{');
    w.key(Tagged<V>::tag);
    w.string(Tagged<V>::texts[v.index()]);
    std::visit(
        [&w](const auto& alternative) {
          using Alt = std::remove_cvref_t<decltype(alternative)>;
          if constexpr (DescribedRecord<Alt>) {
            bool first = false;
            [&]<std::size_t... I>(std::index_sequence<I...>) {
              (detail::write_field<Alt, I>(w, alternative, first), ...);
            }(std::make_index_sequence<detail::field_count<Alt>>{});
          }
        },
        v);
    w.put('}');
  }
  // The form is known only after the whole value is seen, so it is read buffered.
  static bool read(Reader& r, V& v) { return r.read_buffered(&detail::read_tagged<V>, &v); }
};

}  // namespace vnt::json
