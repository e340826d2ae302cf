// The failure of a JSON read, apart from the reader's templates so that headers declaring a
// reading function need not pull them in.
#pragma once

#include <string>

namespace vnt::json {

// A failed read: the whole message, for example "missing field `id` at line 1 column 2".
struct ReadError {
  std::string message;
  friend bool operator==(const ReadError&, const ReadError&) = default;
};

}  // namespace vnt::json
