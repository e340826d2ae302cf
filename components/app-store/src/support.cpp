// Small helpers of our own: the UTC clock text and structured log lines.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "app_db_internal.h"

namespace vnt::store {

std::string now_utc_text() {
  std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  if (seconds < 0) seconds = 0;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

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
