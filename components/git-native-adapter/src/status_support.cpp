#include "status_support.h"

#include "vantorel/base/text.h"

namespace vnt::git::status_support {

namespace {
bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_ascii_space(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_ascii_space(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

std::string_view utf8_view(std::string_view bytes, std::string& scratch) {
  if (text::is_valid_utf8(bytes)) return bytes;
  scratch = text::lossy_utf8(bytes);
  return scratch;
}

bool is_marker_file(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::file_status st = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

bool holds_checkout(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::symlink_status(folder / ".git", ec).type() !=
         std::filesystem::file_type::not_found;
}

}  // namespace vnt::git::status_support
