// The reader over a generic value: the same rules as over a text, except that an object's
// members come in key order, a key cannot repeat, and messages name no position.
#include "messages.h"
#include "vantorel/json/json.h"

namespace vnt::json {
namespace {

// Steps through the tree with a cursor, current_, and a stack of open containers. A begin call
// pushes a frame, next_key or next_element advances it, and the matching end call pops it, after a
// failure too. The reader holds pointers into the root value, which must outlive it.
class ValueReader final : public Reader {
 public:
  // `consume`: the value is the reader's to take apart, so texts and values are moved out.
  // `buffered`: a value a flattened record set aside.
  ValueReader(const Value& root, bool consume, ReadOptions options, bool buffered)
      : current_(&root), consume_(consume) {
    options_ = options;
    buffered_ = buffered;
  }

  bool read_string(std::string& out) override {
    if (!current_->is_string()) return refuse("a string");
    // A moved-from string stays behind in the tree, so a consumed value can be read for its text
    // just once.
    if (consume_)
      out = std::move(owned().as_string());
    else
      out = current_->as_string();
    return true;
  }
  bool read_bool(bool& out) override {
    if (!current_->is_bool()) return refuse("a boolean");
    out = current_->as_bool();
    return true;
  }
  bool read_unsigned(uint64_t& out, uint64_t max, std::string_view width) override {
    switch (current_->kind()) {
      case Value::Kind::Unsigned:
        if (current_->as_unsigned() > max) return out_of_range(width);
        out = current_->as_unsigned();
        return true;
      // Signed values are treated as negative, so none fits, whatever max is.
      case Value::Kind::Signed: return out_of_range(width);
      default: return refuse(width);
    }
  }
  bool read_signed(int64_t& out, int64_t min, int64_t max, std::string_view width) override {
    switch (current_->kind()) {
      case Value::Kind::Unsigned:
        // Compared as unsigned, before the cast: with max 127, 200 is refused here, and what
        // passes fits an int64_t.
        if (current_->as_unsigned() > static_cast<uint64_t>(max)) return out_of_range(width);
        out = static_cast<int64_t>(current_->as_unsigned());
        return true;
      case Value::Kind::Signed:
        // Only the lower bound is tested, since Signed stands for numbers below zero.
        if (current_->as_signed() < min) return out_of_range(width);
        out = current_->as_signed();
        return true;
      default: return refuse(width);
    }
  }
  bool read_double(double& out) override {
    if (!current_->is_number()) return refuse("f64");
    out = current_->as_double();
    return true;
  }
  bool read_value(Value& out) override {
    // Copies even when the reader may consume; take_value is the one that moves.
    out = *current_;
    return true;
  }
  bool take_value(Value& out) override {
    if (!consume_) return read_value(out);
    out = std::move(owned());
    return true;
  }
  bool read_raw(std::string& out) override {
    out = current_->dump();
    return true;
  }
  // Accepts a variant's name as a string, or as the single key of an object whose value is null.
  // The name is looked up before the unit is checked, so an unknown name is reported first, and
  // index is written on success alone.
  bool read_enum(const std::string_view* texts, std::size_t count, std::size_t& index) override {
    const Value* unit = nullptr;
    const std::string* text = nullptr;
    if (current_->is_string()) {
      text = &current_->as_string();
    } else if (current_->is_object()) {
      if (current_->size() != 1) {
        fail(detail::invalid_value("map", "map with a single key"));
        return false;
      }
      const Member& only = *current_->as_object().begin();
      text = &only.key;
      unit = &only.value;
    } else {
      return refuse("string or map");
    }
    std::size_t k = 0;
    while (k < count && texts[k] != *text) ++k;
    if (k == count) {
      fail(detail::unknown_variant(options_.redact_strings ? "<redacted>" : *text, texts, count));
      return false;
    }
    // A set-aside value may also write the unit as an empty object.
    const bool empty_map = buffered_ && unit && unit->is_object() && unit->size() == 0;
    if (unit && !unit->is_null() && !empty_map) {
      fail(detail::invalid_type(found(*unit), "unit"));
      return false;
    }
    index = k;
    return true;
  }
  // Leaves the cursor in place, so a value that is not null can still be read by the next call.
  int read_null() override { return current_->is_null() ? 1 : 0; }
  bool read_buffered(bool (*read)(Reader&, void*), void* out) override { return read(*this, out); }

  Shape begin_struct(std::string_view name) override {
    if (current_->is_object()) return enter(Shape::Object);
    if (current_->is_array()) return enter(Shape::Array);
    refuse("struct " + std::string(name));
    return Shape::Failed;
  }
  // Only picks the member; begin_member moves the cursor to it. The count and the iterator advance
  // together: with two members next goes 0, 1, 2, and the third call returns 0. The key is a view
  // into the object.
  int next_key(std::string_view& key) override {
    Frame& frame = frames_.back();
    const Value::Object& members = frame.container->as_object();
    if (frame.next == members.size()) return 0;
    if (frame.next++ == 0) frame.member = members.begin();
    const Member& member = *frame.member++;
    key = member.key;
    member_ = &member.value;
    return 1;
  }
  bool begin_member() override {
    current_ = member_;
    return true;
  }
  // next_key has stepped past the member already, and current_ was not moved.
  bool skip_member() override { return true; }
  int next_element() override {
    Frame& frame = frames_.back();
    const Value::Array& elements = frame.container->as_array();
    // An element already read is released at once, while it is still in the cache: a
    // consumed list of thousands of records would otherwise be freed cold, all at the end.
    if (consume_ && frame.next > 0) const_cast<Value&>(elements[frame.next - 1]) = Value();
    // Comes after the release, so the call that ends a consumed list also frees its last element.
    if (frame.next == elements.size()) return 0;
    current_ = &elements[frame.next++];
    return 1;
  }
  bool end_struct(Shape shape, bool ok) override {
    Frame frame = frames_.back();
    frames_.pop_back();
    // After a failure the length is not checked, as some positions may not have been read.
    if (!ok) return false;
    // With two fields read from ["open",null,3], next is 2 and the size 3, so the surplus is
    // refused. Surplus members of an object do not fail here.
    if (shape == Shape::Array && frame.next < frame.container->size()) {
      // Every position was read, so `next` is the record's number of positions.
      if (buffered_)
        fail_invalid_length(frame.container->size(),
                            std::to_string(frame.next) +
                                (frame.next == 1 ? " element in sequence" : " elements in sequence"));
      else
        fail_invalid_length(frame.container->size(), "fewer elements in array");
      return false;
    }
    return true;
  }
  bool begin_seq() override {
    if (!current_->is_array()) return refuse("a sequence");
    enter(Shape::Array);
    return true;
  }
  std::size_t known_length() const override { return frames_.back().container->size(); }
  bool end_seq(bool ok) override {
    frames_.pop_back();
    return ok;
  }
  bool begin_map() override {
    if (!current_->is_object()) return refuse("a map");
    enter(Shape::Object);
    return true;
  }
  bool end_map(bool ok) override {
    frames_.pop_back();
    return ok;
  }

  // The fallback serves a callback that returned false without calling fail.
  std::string message() const { return failed_ ? message_ : "invalid value"; }

 private:
  // container is stored apart from current_, which moves on to the children; next counts the items
  // handed out.
  struct Frame {
    const Value* container;
    std::size_t next;
    // The member after the last one read, for an object.
    Value::Object::const_iterator member{};
  };

  // Only for a value the reader was handed to take apart.
  Value& owned() { return const_cast<Value&>(*current_); }

  Shape enter(Shape shape) {
    frames_.push_back(Frame{current_, 0, {}});
    return shape;
  }
  bool refuse(std::string_view expected) {
    fail(detail::invalid_type(found(*current_), expected));
    return false;
  }
  bool out_of_range(std::string_view width) {
    fail(detail::invalid_value(found(*current_), width));
    return false;
  }

  const Value* current_;
  // Set by next_key and taken over by begin_member; null until a key has been read.
  const Value* member_ = nullptr;
  std::vector<Frame> frames_;
  bool consume_;
};

}  // namespace

std::string Reader::found(const Value& value) const {
  if (value.is_string()) return found_string(value.as_string());
  return detail::found_value(value);
}

std::string Reader::found_string(std::string_view text) const {
  if (options_.redact_strings) return "string \"<redacted>\"";
  return detail::found_string(text);
}

// Reads the value with a second reader that takes it apart under the same options. Once buffered,
// nested reads stay buffered too. The inner reader keeps its own message, so a failure has to be
// passed on to this one.
bool Reader::read_inner(Value& value, bool buffered, bool (*read)(Reader&, void*), void* out) {
  ValueReader inner(value, true, options_, buffered || buffered_);
  if (read(inner, out)) return true;
  fail(inner.message());
  return false;
}

namespace detail {

// consume is false, so owned() is never reached and the value stays as it was.
Expected<void, ReadError> read_generic(const Value& value, bool (*read)(Reader&, void*),
                                       void* out, ReadOptions options) {
  ValueReader reader(value, false, options, false);
  if (read(reader, out)) return Ok{};
  return ReadError{reader.message()};
}

// Strings and elements are moved out as the read goes on, so the value may no longer be whole
// afterwards, even when the read fails.
Expected<void, ReadError> read_consumed(Value& value, bool (*read)(Reader&, void*), void* out,
                                        ReadOptions options) {
  ValueReader reader(value, true, options, false);
  if (read(reader, out)) return Ok{};
  return ReadError{reader.message()};
}

}  // namespace detail
}  // namespace vnt::json
