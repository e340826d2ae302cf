/*
 * Derives a readable device label from the environment or the host name, and opens a URL by
 * starting xdg-open detached. device_label only finds a raw name; the cleaning and the fallback
 * are left to device_label_from. Opening answers with error text, and an empty optional means no
 * more than that the opener was started.
 */
#include "vantorel/shell/openers.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/launch/launch.h"

namespace vnt::shell {
namespace {

constexpr std::string_view kFallbackLabel = "Vantorel desktop";
constexpr std::size_t kLabelChars = 64;

// The first `count` characters of valid UTF-8.
std::string_view first_chars(std::string_view utf8, std::size_t count) {
  // Each pass takes one lead byte and then its continuation bytes (10xxxxxx), so the cut never
  // splits a character: with a two-byte letter first and a count of 1, at ends at 2.
  std::size_t at = 0;
  for (std::size_t seen = 0; at < utf8.size() && seen < count; ++seen) {
    ++at;
    while (at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) ++at;
  }
  return utf8.substr(0, at);
}

}  // namespace

std::string device_label_from(std::optional<std::string_view> raw_name) {
  if (!raw_name || !text::is_valid_utf8(*raw_name)) return std::string(kFallbackLabel);
  std::string_view name = text::trim_unicode_whitespace(*raw_name);
  constexpr std::string_view suffix = ".local";
  if (name.size() >= suffix.size() && name.ends_with(suffix))
    name.remove_suffix(suffix.size());
  // Removing the suffix can expose new trailing space, as in "desk .local". A name that was only
  // ".local" is empty by now and gets the fallback.
  name = text::trim_unicode_whitespace(name);
  if (name.empty()) return std::string(kFallbackLabel);
  return std::string(first_chars(name, kLabelChars));
}

std::string device_label() {
  if (const char* set = std::getenv("COMPUTERNAME")) return device_label_from(set);
  std::array<char, 256> host{};
  // The last byte of the zeroed array is never offered to gethostname, so the text ends in a NUL
  // even if a long name is cut without one.
  if (gethostname(host.data(), host.size() - 1) != 0) return device_label_from(std::nullopt);
  return device_label_from(std::string_view(host.data()));
}

std::optional<std::string> open_external_url(std::string_view url) {
  auto opener = find_tool_on_path("xdg-open");
  if (!opener) return opener.error().what_happened;
  // One argument, no shell: whatever the URL holds reaches xdg-open as the URL.
  auto started = launch::launch_detached({opener->string(), std::string(url)});
  if (!started) return started.error().message;
  return std::nullopt;
}

}  // namespace vnt::shell
