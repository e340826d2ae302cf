// What the doctor commands answer beyond the doctor's own records.
#pragma once

#include <string>

namespace vnt::core {

// A written doctor report: its file's path as text (parts that are not UTF-8 replaced by
// U+FFFD) and the report's first 4000 characters.
struct DoctorExport {
  std::string path;
  std::string preview;
  friend bool operator==(const DoctorExport&, const DoctorExport&) = default;
};

}  // namespace vnt::core
