// Structured log lines of this component.
#include <cstdio>
#include <string>

#include "app_db_internal.h"

namespace vnt::store {

void log_info(std::string_view target, std::string_view message,
              std::initializer_list<std::pair<std::string_view, std::string>> fields) {
  std::string line = "INFO ";
  line += target;
  line += ": ";
  line += message;
  for (const auto& [key, value] : fields) {
    line += ' ';
    line += key;
    line += '=';
    // Quoted when it holds a blank, so the fields stay apart for whoever reads the line.
    if (value.find_first_of(" \"") == std::string::npos) {
      line += value;
      continue;
    }
    line += '"';
    for (char c : value) {
      if (c == '"' || c == '\\') line += '\\';
      line += c;
    }
    line += '"';
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace vnt::store
