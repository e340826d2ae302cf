/*
 * Cuts the first whitespace-delimited word out of the output and copies it, since `text` dies on
 * return; blank output gives nothing.
 */
#include "vantorel/git-native-adapter/remotes.h"

#include "vantorel/base/text.h"
#include "cli/cli.h"

namespace vnt::git {

std::optional<std::string> parse_ls_remote_first_word(std::string_view output) {
  const std::string text = lossy_utf8_string(output);
  const std::string_view rest = text::trim_ascii_whitespace(text);
  if (rest.empty()) return std::nullopt;
  return std::string(rest.substr(0, rest.find_first_of(" \t\r\n\f\v")));
}

}  // namespace vnt::git
