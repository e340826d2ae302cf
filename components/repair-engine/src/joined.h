// Texts joined by a separator, as the doctor's messages list them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vnt::repair_engine {

inline std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace vnt::repair_engine
