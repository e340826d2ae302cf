// The one JSON record mapping of the system: a descriptor per record drives both a compact
// writer and a strict streaming reader whose failure texts and positions every component
// relies on.
//
// Declaring a record (next to the record, in a header of its component):
//
//   struct RefMovement { std::string ref; std::optional<std::string> before, after; };
//
//   template <>
//   struct vnt::json::Record<RefMovement> {
//     static constexpr std::string_view name = "RefMovement";        // "struct RefMovement"
//     static constexpr auto fields = std::tuple{
//         json::required("ref", &RefMovement::ref),
//         json::optional("before", &RefMovement::before),              // left out when empty
//         json::optional("after", &RefMovement::after)};
//   };
//
// Declaring an enumeration (values 0..N-1 in declaration order, texts in that order):
//
//   enum class Confidence { Low, Medium, High, Confirmed };
//   template <>
//   struct vnt::json::Enum<Confidence> {
//     static constexpr std::string_view texts[] = {"low", "medium", "high", "confirmed"};
//   };
//
// Using them:
//
//   std::string text = json::to_json(movement);                // {"ref":"main","after":"ab"}
//   Expected<RefMovement, json::ReadError> back = json::from_json<RefMovement>(text);
//   if (!back) return store_error("corrupt row: " + back.error().message);
//   json::Value generic = json::to_value(movement);            // keys in byte order
//   auto args = json::from_value<CommitRequest>(generic);      // no position in messages
//
// Field kinds (the member's type decides the JSON form):
//   required(key, &T::m)   the key must be present; for a std::optional member null is none.
//   optional(key, &T::m)   std::optional member: absent or null read as none; none is left
//                          out when writing.
//   nullable(key, &T::m)   as optional, but none is written as null.
//   defaulted(key, &T::m)  absent keeps the value the member has in a value-initialised T
//                          (give the member its default in the struct); always written.
//   defaulted_in_object(key, &T::m)
//                          as defaulted when an object leaves the key out, but an array
//                          must still hold its position (a default with required fields
//                          after it, which only the object form can skip).
//   flag(key, &T::m)       bool member: absent reads as false; written (as true) only when
//                          true, so a false flag leaves no key and no comma behind.
//   raw(key, &T::m)        std::string (required) or std::optional<std::string> (optional)
//                          holding any JSON value as canonical compact text (object keys in
//                          byte order). Unlike `optional`, null reads as the present text
//                          "null"; none is left out.
// Member types: std::string, bool, the integer types (range-checked: "u8", "i64", ...),
// double, std::optional<T>, std::vector<T>, std::map<std::string, T>, json::Value, records
// and enumerations declared as above. Another type gets a `Codec<T>` specialisation with
//   static void write(Writer&, const T&);   static bool read(Reader&, T&);
// (Reader::read_buffered reads a whole value first, for records told apart by a tag member;
// see the tagged-shape test for an example.)
//
// A record that carries another record's fields at its own level (object form only) names
// that member in its descriptor:
//
//   struct Detail { std::vector<Rule> rules; Summary summary; };
//   template <> struct vnt::json::Record<Detail> {
//     static constexpr std::string_view name = "Detail";
//     static constexpr auto fields = std::tuple{json::required("rules", &Detail::rules)};
//     static constexpr auto flattened = json::flatten(&Detail::summary);
//   };
//
// Written, the embedded fields come first, or after the first N own fields with
// `json::flatten(&Detail::summary, N)`; reading does not depend on it.
//
// Its own keys are read at once; every other entry is moved, unread, into an entry buffer in
// key order. After the own required keys are checked, the embedded record is read from the
// buffer as from an object; entries neither part claims are dropped unread. So faults come
// in this order: own values, own missing keys, embedded values, embedded missing keys.
// Values read from the buffer are "buffered": an enumeration there also takes
// {"text":{}}, and a record given as an over-long array reports "invalid length 7,
// expected 6 elements in sequence" where a direct reading says "fewer elements in array".
// Anything but an object fails with "invalid type: sequence, expected struct Detail".
//
// Reading follows one set of rules everywhere: keys match exactly; unknown keys are skipped
// with any value; a key met twice fails ("duplicate field `k`"), optional keys included;
// missing required keys fail after the closing brace, the first in declaration order
// ("missing field `k`"); enumerations are their exact texts (or an object {"text":null});
// a record also reads from an array of its values in declaration order. From text, every
// failure ends in " at line L column C" (column = bytes read on that line where reading
// stopped); from a Value, messages carry no position and objects are walked in key order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "vantorel/base/expected.h"
#include "vantorel/json/read_error.h"
#include "vantorel/json/value.h"

namespace vnt::json {

// ---------------------------------------------------------------------------------------
// Descriptors

template <class T>
struct Record;  // specialise: `name` and `fields`
template <class E>
struct Enum;  // specialise: `texts`

enum class Presence { Required, Optional, Nullable, Defaulted, DefaultedInObject, Flag };

template <class C, class M, Presence P, bool Raw = false>
struct Field {
  using Class = C;
  using Member = M;
  static constexpr Presence presence = P;
  static constexpr bool raw = Raw;
  std::string_view key;
  M C::*member;
};

template <class C, class M>
constexpr Field<C, M, Presence::Required> required(std::string_view key, M C::*member) {
  return {key, member};
}
template <class C, class M>
constexpr Field<C, std::optional<M>, Presence::Optional> optional(std::string_view key,
                                                                  std::optional<M> C::*member) {
  return {key, member};
}
template <class C, class M>
constexpr Field<C, std::optional<M>, Presence::Nullable> nullable(std::string_view key,
                                                                  std::optional<M> C::*member) {
  return {key, member};
}
template <class C, class M>
constexpr Field<C, M, Presence::Defaulted> defaulted(std::string_view key, M C::*member) {
  return {key, member};
}
template <class C, class M>
constexpr Field<C, M, Presence::DefaultedInObject> defaulted_in_object(std::string_view key,
                                                                      M C::*member) {
  return {key, member};
}
template <class C>
constexpr Field<C, bool, Presence::Flag> flag(std::string_view key, bool C::*member) {
  return {key, member};
}
template <class C>
constexpr Field<C, std::string, Presence::Required, true> raw(std::string_view key,
                                                             std::string C::*member) {
  return {key, member};
}
template <class C>
constexpr Field<C, std::optional<std::string>, Presence::Optional, true> raw(
    std::string_view key, std::optional<std::string> C::*member) {
  return {key, member};
}

// The member of a record that holds the record whose fields sit at its own level, and how
// many of the own fields are written before the embedded ones (none: the embedded first).
template <class C, class M>
struct Flattened {
  M C::*member;
  std::size_t written_after = 0;
};
template <class C, class M>
constexpr Flattened<C, M> flatten(M C::*member, std::size_t written_after = 0) {
  return {member, written_after};
}

template <class T>
concept DescribedRecord = requires {
  Record<T>::name;
  Record<T>::fields;
};
template <class T>
concept FlattenedRecord = DescribedRecord<T> && requires { Record<T>::flattened; };

// A value a flattened record sets aside whole (one of the eight kinds of Value), and one
// entry of its buffer: the key and the value, moved there, never copied.
using BufferedValue = Value;
using BufferedEntry = Member;

// How a reading describes what it found.
struct ReadOptions {
  // Every string a failure names is shown as `string "<redacted>"` (and the text of an
  // unknown variant as `<redacted>`): for documents that may hold a secret, whose reading
  // errors are logged and shown to the user.
  bool redact_strings = false;
};
template <class E>
concept DescribedEnum = std::is_enum_v<E> && requires { Enum<E>::texts; };

// A record whose descriptor holds `static constexpr bool redact_strings = true;` is always
// read with redact_strings, whatever the caller passes: it may hold a secret wherever it is
// read.
template <class T>
constexpr bool redacts_strings() {
  if constexpr (requires { Record<T>::redact_strings; })
    return Record<T>::redact_strings;
  else
    return false;
}
template <class T>
constexpr ReadOptions options_for(ReadOptions given) {
  given.redact_strings = given.redact_strings || redacts_strings<T>();
  return given;
}

// ---------------------------------------------------------------------------------------
// Writer: compact JSON into one growing text.

// The deepest nesting of arrays and objects that the text reader accepts.
inline constexpr int kMaxNesting = 127;

// Whether the writer puts `text` between its quotes unchanged: printable ASCII (and DEL)
// without a quotation mark or reverse solidus. A caller that builds JSON text of its own at
// speed copies such a text and hands any other to the writer.
bool is_plain_string(std::string_view text);

class Writer {
 public:
  void null() { out_ += "null"; }
  void boolean(bool b) { out_ += b ? "true" : "false"; }
  void unsigned_integer(uint64_t n);
  void signed_integer(int64_t n);
  void floating(double d);  // shortest form; non-finite as null
  // Quotation mark and reverse solidus escaped, \b \f \n \r \t, other controls as
  // \u00XX (lowercase), everything else as is; ill-formed UTF-8 becomes U+FFFD.
  void string(std::string_view text);
  void raw(std::string_view json_text) { out_ += json_text; }
  // Brackets passed here count towards the nesting that value() keeps readable.
  void put(char c) {
    if (c == '{' || c == '[') ++depth_;
    if (c == '}' || c == ']') --depth_;
    out_ += c;
  }
  // `"key":`
  void key(std::string_view k) {
    string(k);
    out_ += ':';
  }
  // An array or object that would stand deeper than kMaxNesting is written as null, so the
  // text stays readable by the reader.
  void value(const Value& v);

  std::string& text() { return out_; }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
  int depth_ = 0;
};

// ---------------------------------------------------------------------------------------
// Reader: one pass over a text (with positions) or over a Value (without). Codecs call it;
// nothing else needs it. Every function returns false (or -1) once reading failed; the
// first failure is kept and later ones are ignored.

class Reader {
 public:
  enum class Shape { Object, Array, Failed };

  virtual ~Reader() = default;

  virtual bool read_string(std::string& out) = 0;
  virtual bool read_bool(bool& out) = 0;
  // Integers within [min, max]; `width` names the type in messages ("u8", "i64").
  virtual bool read_unsigned(uint64_t& out, uint64_t max, std::string_view width) = 0;
  virtual bool read_signed(int64_t& out, int64_t min, int64_t max, std::string_view width) = 0;
  virtual bool read_double(double& out) = 0;
  virtual bool read_value(Value& out) = 0;
  // As read_value, for a codec that then reads the value only through `out`: from a value
  // handed over, it is moved rather than copied.
  virtual bool take_value(Value& out) { return read_value(out); }
  // Any value, as canonical compact text.
  virtual bool read_raw(std::string& out) = 0;
  // A text of `texts` (or {"text":null}); `index` is its position in `texts`.
  virtual bool read_enum(const std::string_view* texts, std::size_t count,
                         std::size_t& index) = 0;
  // 1: null was read (the value is none); 0: a value follows; -1: failed.
  virtual int read_null() = 0;

  // Records: `name` as in "struct Name".
  virtual Shape begin_struct(std::string_view name) = 0;
  // Object members: 1 with `key` set, 0 at the end, -1 failed. After 1, call either
  // `begin_member` and read the value, or `skip_member`. The key is the reader's own and
  // holds only until the reader is called again: keep a copy to use it after the value.
  virtual int next_key(std::string_view& key) = 0;
  virtual bool begin_member() = 0;
  virtual bool skip_member() = 0;
  // Array elements: 1 when an element follows (read it), 0 at the end, -1 failed.
  virtual int next_element() = 0;
  // Closes what begin_struct opened; `ok` is whether the members were read.
  virtual bool end_struct(Shape shape, bool ok) = 0;

  virtual bool begin_seq() = 0;  // "a sequence"
  // The number of elements of the sequence just begun when it is known before reading them
  // (a reader over a Value), else 0: what a list may reserve.
  virtual std::size_t known_length() const { return 0; }
  virtual bool end_seq(bool ok) = 0;
  virtual bool begin_map() = 0;  // "a map"; then next_key / begin_member
  virtual bool end_map(bool ok) = 0;

  // Reads the next value whole, then runs `read` over it as over a generic value: for
  // records whose form is only known after looking at the value (a tag member, flattened
  // fields). From a text, a failure of `read` is located like any codec's own failure:
  // where the enclosing record or list ends.
  virtual bool read_buffered(bool (*read)(Reader&, void*), void* out) = 0;

  // A failure of a codec: the message without position (the reader adds it where
  // the failure is reported).
  void fail(std::string message);
  // "invalid type: {what `found` is}, expected {expected}".
  void fail_invalid_type(const Value& value, std::string_view expected);
  void fail_missing_field(std::string_view key);
  void fail_duplicate_field(std::string_view key);
  void fail_invalid_length(std::size_t length, std::string_view expected);

  bool failed() const { return failed_; }

  // What a failure says it found, as the options ask.
  std::string found(const Value& value) const;
  std::string found_string(std::string_view text) const;

  // Runs `read` over `value`, which it may take apart, with this reader's options; a failure
  // is passed on to this reader unchanged. `buffered` marks a value a flattened record had
  // set aside (see the flattened records above); it holds for everything inside it.
  bool read_inner(Value& value, bool buffered, bool (*read)(Reader&, void*), void* out);

 protected:
  bool failed_ = false;
  bool positioned_ = false;
  std::string message_;
  ReadOptions options_;
  // Reading a value a flattened record set aside.
  bool buffered_ = false;
};

// ---------------------------------------------------------------------------------------
// Codecs

template <class T>
struct Codec;

template <>
struct Codec<std::string> {
  static void write(Writer& w, const std::string& v) { w.string(v); }
  static bool read(Reader& r, std::string& v) { return r.read_string(v); }
};

template <>
struct Codec<bool> {
  static void write(Writer& w, bool v) { w.boolean(v); }
  static bool read(Reader& r, bool& v) { return r.read_bool(v); }
};

namespace detail {
template <class I>
constexpr std::string_view integer_width() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
  }
}
template <class I>
concept PlainInteger = std::is_integral_v<I> && !std::is_same_v<I, bool> &&
                       !std::is_same_v<I, char> && !std::is_same_v<I, char8_t> &&
                       !std::is_same_v<I, char16_t> && !std::is_same_v<I, char32_t> &&
                       !std::is_same_v<I, wchar_t>;
}  // namespace detail

template <detail::PlainInteger I>
struct Codec<I> {
  static void write(Writer& w, I v) {
    if constexpr (std::is_signed_v<I>)
      w.signed_integer(v);
    else
      w.unsigned_integer(v);
  }
  static bool read(Reader& r, I& v) {
    if constexpr (std::is_signed_v<I>) {
      int64_t n = 0;
      if (!r.read_signed(n, std::numeric_limits<I>::min(), std::numeric_limits<I>::max(),
                         detail::integer_width<I>()))
        return false;
      v = static_cast<I>(n);
    } else {
      uint64_t n = 0;
      if (!r.read_unsigned(n, std::numeric_limits<I>::max(), detail::integer_width<I>()))
        return false;
      v = static_cast<I>(n);
    }
    return true;
  }
};

template <>
struct Codec<double> {
  static void write(Writer& w, double v) { w.floating(v); }
  static bool read(Reader& r, double& v) { return r.read_double(v); }
};

template <>
struct Codec<Value> {
  static void write(Writer& w, const Value& v) { w.value(v); }
  static bool read(Reader& r, Value& v) { return r.read_value(v); }
};

template <class T>
struct Codec<std::optional<T>> {
  static void write(Writer& w, const std::optional<T>& v) {
    if (v)
      Codec<T>::write(w, *v);
    else
      w.null();
  }
  static bool read(Reader& r, std::optional<T>& v) {
    int null = r.read_null();
    if (null < 0) return false;
    if (null == 1) {
      v.reset();
      return true;
    }
    v.emplace();
    return Codec<T>::read(r, *v);
  }
};

// An optional whose null is a value of its own: absent (outer none), null (inner none) or a
// value. Only meaningful with `optional` and `defaulted` fields, which leave the key out when
// the outer optional is none.
template <class T>
struct Codec<std::optional<std::optional<T>>> {
  static void write(Writer& w, const std::optional<std::optional<T>>& v) {
    Codec<std::optional<T>>::write(w, v ? *v : std::optional<T>());
  }
  static bool read(Reader& r, std::optional<std::optional<T>>& v) {
    v.emplace();
    return Codec<std::optional<T>>::read(r, *v);
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static void write(Writer& w, const std::vector<T>& v) {
    w.put('[');
    bool first = true;
    for (const T& element : v) {
      if (!first) w.put(',');
      first = false;
      Codec<T>::write(w, element);
    }
    w.put(']');
  }
  static bool read(Reader& r, std::vector<T>& v) {
    if (!r.begin_seq()) return false;
    v.reserve(v.size() + r.known_length());
    bool ok = true;
    for (;;) {
      int more = r.next_element();
      if (more <= 0) {
        ok = more == 0;
        break;
      }
      // Read in place: a failed reading fails the whole document, so a half-read element
      // left at the end is never seen. (A list of flags hands out no element to read into.)
      bool read = false;
      if constexpr (std::is_same_v<T, bool>) {
        bool flag = false;
        read = Codec<bool>::read(r, flag);
        v.push_back(flag);
      } else {
        read = Codec<T>::read(r, v.emplace_back());
      }
      if (!read) {
        ok = false;
        break;
      }
    }
    return r.end_seq(ok);
  }
};

template <class T>
struct Codec<std::map<std::string, T>> {
  static void write(Writer& w, const std::map<std::string, T>& v) {
    w.put('{');
    bool first = true;
    for (const auto& [key, element] : v) {
      if (!first) w.put(',');
      first = false;
      w.key(key);
      Codec<T>::write(w, element);
    }
    w.put('}');
  }
  // A key met twice keeps its last value, as a generic object does.
  static bool read(Reader& r, std::map<std::string, T>& v) {
    if (!r.begin_map()) return false;
    bool ok = true;
    std::string_view key;
    for (;;) {
      int more = r.next_key(key);
      if (more <= 0) {
        ok = more == 0;
        break;
      }
      std::string owned_key(key);
      T element{};
      if (!r.begin_member() || !Codec<T>::read(r, element)) {
        ok = false;
        break;
      }
      v.insert_or_assign(std::move(owned_key), std::move(element));
    }
    return r.end_map(ok);
  }
};

template <DescribedEnum E>
struct Codec<E> {
  static void write(Writer& w, E v) { w.string(Enum<E>::texts[static_cast<std::size_t>(v)]); }
  static bool read(Reader& r, E& v) {
    std::size_t index = 0;
    if (!r.read_enum(Enum<E>::texts, std::size(Enum<E>::texts), index)) return false;
    v = static_cast<E>(index);
    return true;
  }
};

// The text of an enumeration value, and the value of a text (exact match).
template <DescribedEnum E>
constexpr std::string_view enum_text(E v) {
  return Enum<E>::texts[static_cast<std::size_t>(v)];
}
template <DescribedEnum E>
constexpr std::optional<E> enum_from_text(std::string_view text) {
  for (std::size_t i = 0; i < std::size(Enum<E>::texts); ++i)
    if (Enum<E>::texts[i] == text) return static_cast<E>(i);
  return std::nullopt;
}

namespace detail {

template <class M>
struct RawCodec;
template <>
struct RawCodec<std::string> {
  static void write(Writer& w, const std::string& v) { w.raw(v); }
  static bool read(Reader& r, std::string& v) { return r.read_raw(v); }
};
template <>
struct RawCodec<std::optional<std::string>> {
  static void write(Writer& w, const std::optional<std::string>& v) {
    if (v)
      w.raw(*v);
    else
      w.null();
  }
  static bool read(Reader& r, std::optional<std::string>& v) {
    v.emplace();
    return r.read_raw(*v);
  }
};

template <class F>
using FieldCodec = std::conditional_t<F::raw, RawCodec<typename F::Member>,
                                      Codec<typename F::Member>>;

template <class T>
constexpr std::size_t field_count =
    std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;

template <class T>
std::string struct_expectation() {
  constexpr std::size_t n = field_count<T>;
  std::string out = "struct ";
  out += Record<T>::name;
  out += " with ";
  out += std::to_string(n);
  out += n == 1 ? " element" : " elements";
  return out;
}

template <class T, std::size_t... I>
std::size_t find_field(std::string_view key, std::index_sequence<I...>) {
  std::size_t found = sizeof...(I);
  (void)((std::get<I>(Record<T>::fields).key == key ? (found = I, true) : false) || ...);
  return found;
}

template <class T, std::size_t I>
bool read_field(Reader& r, T& out) {
  const auto& f = std::get<I>(Record<T>::fields);
  using F = std::remove_cvref_t<decltype(f)>;
  return FieldCodec<F>::read(r, out.*f.member);
}

template <class T, std::size_t... I>
bool read_field_at(Reader& r, T& out, std::size_t index, std::index_sequence<I...>) {
  bool ok = false;
  (void)((index == I ? (ok = read_field<T, I>(r, out), true) : false) || ...);
  return ok;
}

// After the closing brace: the first required field not seen, in declaration order.
template <class T, std::size_t I>
void check_present(Reader& r, bool seen, bool& complete) {
  using F = std::remove_cvref_t<decltype(std::get<I>(Record<T>::fields))>;
  if constexpr (F::presence == Presence::Required) {
    if (complete && !seen) {
      r.fail_missing_field(std::get<I>(Record<T>::fields).key);
      complete = false;
    }
  }
}

template <class T, std::size_t... I>
bool read_object(Reader& r, T& out, std::index_sequence<I...> seq) {
  constexpr std::size_t n = sizeof...(I);
  std::array<bool, n> seen{};
  std::string_view key;
  for (;;) {
    int more = r.next_key(key);
    if (more < 0) return false;
    if (more == 0) break;
    std::size_t index = find_field<T>(key, seq);
    if (index == n) {
      if (!r.skip_member()) return false;
      continue;
    }
    if (seen[index]) {
      r.fail_duplicate_field(key);
      return false;
    }
    seen[index] = true;
    if (!r.begin_member() || !read_field_at(r, out, index, seq)) return false;
  }
  bool complete = true;
  (check_present<T, I>(r, seen[I], complete), ...);
  return complete;
}

template <class T, std::size_t I>
bool read_element(Reader& r, T& out, bool& ended) {
  using F = std::remove_cvref_t<decltype(std::get<I>(Record<T>::fields))>;
  if (!ended) {
    int more = r.next_element();
    if (more < 0) return false;
    ended = more == 0;
  }
  if (!ended) return read_field<T, I>(r, out);
  if constexpr (F::presence == Presence::Defaulted || F::presence == Presence::Flag) return true;
  r.fail_invalid_length(I, struct_expectation<T>());
  return false;
}

template <class T, std::size_t... I>
bool read_array(Reader& r, T& out, std::index_sequence<I...>) {
  bool ended = false;
  return (read_element<T, I>(r, out, ended) && ...);
}

template <class T, std::size_t I>
void write_field(Writer& w, const T& value, bool& first) {
  const auto& f = std::get<I>(Record<T>::fields);
  using F = std::remove_cvref_t<decltype(f)>;
  const auto& member = value.*f.member;
  if constexpr (F::presence == Presence::Optional || F::presence == Presence::Flag) {
    if (!member) return;
  }
  if (!first) w.put(',');
  first = false;
  w.key(f.key);
  FieldCodec<F>::write(w, member);
}

template <class T, std::size_t... I>
void write_record(Writer& w, const T& value, std::index_sequence<I...>) {
  w.put('{');
  bool first = true;
  (write_field<T, I>(w, value, first), ...);
  w.put('}');
}

// Runs `read` over a text or a Value; defined in the library.
Expected<void, ReadError> read_text(std::string_view text, bool (*read)(Reader&, void*),
                                    void* out, ReadOptions options = {});
Expected<void, ReadError> read_generic(const Value& value, bool (*read)(Reader&, void*),
                                       void* out, ReadOptions options = {});
// As read_generic, but the reading may move texts and values out of `value`.
Expected<void, ReadError> read_consumed(Value& value, bool (*read)(Reader&, void*), void* out,
                                        ReadOptions options = {});

template <class T>
bool read_erased(Reader& r, void* out) {
  return Codec<T>::read(r, *static_cast<T*>(out));
}

// One own field of a flattened record, chosen at run time.
template <class T>
struct FieldAt {
  T* record;
  std::size_t index;
};
template <class T>
bool read_field_indexed(Reader& r, void* target) {
  auto* at = static_cast<FieldAt<T>*>(target);
  return read_field_at(r, *at->record, at->index,
                       std::make_index_sequence<field_count<T>>{});
}

template <class T, std::size_t... I>
bool read_flattened(Reader& r, T& out, std::index_sequence<I...> seq) {
  constexpr std::size_t n = sizeof...(I);
  Value whole;
  if (!r.take_value(whole)) return false;
  if (!whole.is_object()) {
    r.fail_invalid_type(whole, "struct " + std::string(Record<T>::name));
    return false;
  }
  std::array<bool, n> seen{};
  Value buffer = Value::object();
  for (const BufferedEntry& entry : whole.as_object()) {
    std::size_t index = find_field<T>(entry.key, seq);
    if (index == n) {
      buffer.append_in_order(entry.key, std::move(entry.value));
      continue;
    }
    // A parsed object holds each key once, so an own field cannot be met twice.
    seen[index] = true;
    FieldAt<T> at{&out, index};
    if (!r.read_inner(entry.value, false, &read_field_indexed<T>, &at)) return false;
  }
  bool complete = true;
  (check_present<T, I>(r, seen[I], complete), ...);
  if (!complete) return false;
  auto& embedded = out.*(Record<T>::flattened.member);
  using E = std::remove_cvref_t<decltype(embedded)>;
  return r.read_inner(buffer, true, &read_erased<E>, &embedded);
}

}  // namespace detail

template <DescribedRecord T>
struct Codec<T> {
  static void write(Writer& w, const T& v) {
    if constexpr (FlattenedRecord<T>) {
      // The own fields before the split, the embedded record's, then the other own ones, in
      // one object.
      const auto& embedded = v.*(Record<T>::flattened.member);
      using E = std::remove_cvref_t<decltype(embedded)>;
      constexpr std::size_t split = Record<T>::flattened.written_after;
      static_assert(split <= detail::field_count<T>);
      w.put('{');
      bool first = true;
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((I < split ? detail::write_field<T, I>(w, v, first) : void()), ...);
      }(std::make_index_sequence<detail::field_count<T>>{});
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        (detail::write_field<E, I>(w, embedded, first), ...);
      }(std::make_index_sequence<detail::field_count<E>>{});
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((I >= split ? detail::write_field<T, I>(w, v, first) : void()), ...);
      }(std::make_index_sequence<detail::field_count<T>>{});
      w.put('}');
    } else {
      detail::write_record(w, v, std::make_index_sequence<detail::field_count<T>>{});
    }
  }
  static bool read(Reader& r, T& v) {
    constexpr auto seq = std::make_index_sequence<detail::field_count<T>>{};
    if constexpr (FlattenedRecord<T>) {
      return detail::read_flattened(r, v, seq);
    } else {
      Reader::Shape shape = r.begin_struct(Record<T>::name);
      if (shape == Reader::Shape::Failed) return false;
      bool ok = shape == Reader::Shape::Object ? detail::read_object(r, v, seq)
                                                : detail::read_array(r, v, seq);
      return r.end_struct(shape, ok);
    }
  }
};

// ---------------------------------------------------------------------------------------
// Entry points

template <class T>
std::string to_json(const T& value) {
  Writer w;
  Codec<T>::write(w, value);
  return w.take();
}

// The whole text must be one value, white space around it allowed.
template <class T>
Expected<T, ReadError> from_json(std::string_view text, ReadOptions options = {}) {
  T out{};
  auto done = detail::read_text(text, &detail::read_erased<T>, &out, options_for<T>(options));
  if (!done) return std::move(done).error();
  return out;
}

// Reads from a generic value: members in key order, messages without position.
template <class T>
Expected<T, ReadError> from_value(const Value& value, ReadOptions options = {}) {
  T out{};
  auto done = detail::read_generic(value, &detail::read_erased<T>, &out, options_for<T>(options));
  if (!done) return std::move(done).error();
  return out;
}

// The same from a value handed over: texts and set-aside entries are moved out of it, not
// copied. What is left of the value afterwards is unspecified.
template <class T>
Expected<T, ReadError> from_value(Value&& value, ReadOptions options = {}) {
  T out{};
  auto done = detail::read_consumed(value, &detail::read_erased<T>, &out, options_for<T>(options));
  if (!done) return std::move(done).error();
  return out;
}

// Parses any JSON text. A key repeated in one object keeps its last value.
Expected<Value, ReadError> parse(std::string_view text);

// The generic value of a record (or any codec type): same keys and values as its text,
// objects in key order.
template <class T>
Value to_value(const T& value);

// A JSON text in canonical compact form (object keys in byte order).
Expected<std::string, ReadError> canonical(std::string_view text);

// A text as one JSON string, escaped as the writer escapes.
std::string quote(std::string_view text);

namespace detail {
Value value_of_written(std::string text);
}

template <class T>
Value to_value(const T& value) {
  return detail::value_of_written(to_json(value));
}

}  // namespace vnt::json
