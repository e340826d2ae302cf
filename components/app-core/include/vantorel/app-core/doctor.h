// What the doctor commands answer beyond the doctor's own records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vnt::core {

// A written doctor report: its file's path as text (parts that are not UTF-8 replaced by
// U+FFFD) and the report's first 4000 characters.
struct DoctorExport {
  std::string path;
  std::string preview;
  friend bool operator==(const DoctorExport&, const DoctorExport&) = default;
};

// A written support bundle: its folder as text (parts that are not UTF-8 replaced by
// U+FFFD), the files written into it relative to the folder ("manifest.json" last), and how
// many secret-shaped values were replaced.
struct SupportBundle {
  std::string path;
  std::vector<std::string> files;
  std::uint32_t redactions = 0;
  friend bool operator==(const SupportBundle&, const SupportBundle&) = default;
};

}  // namespace vnt::core
