/*
 * Gathers the update flags one at a time while arguments are read, then copies them into the
 * shell's set-up, reading the key file only at that point.
 */
#include "update_flags.h"

#include <fstream>
#include <sstream>

namespace vnt::bridge {

// `value` is called only on a match, so an unknown flag does not use up the argument after it.
bool UpdateFlags::take(std::string_view arg, const std::function<std::string()>& value) {
  if (arg == "--update-manifest") manifest_url = value();
  else if (arg == "--update-ca") ca_file = value();
  else if (arg == "--update-pubkey") public_key_file = value();
  else return false;
  return true;
}

std::optional<std::string> UpdateFlags::apply(shell::SetupOptions& setup) const {
  setup.updates.manifest_url = manifest_url;
  setup.updates.ca_file = ca_file;
  setup.updates.start_loop = manifest_url.has_value();
  if (public_key_file) {
    std::ifstream in(*public_key_file, std::ios::binary);
    if (!in) return "cannot read the update key file \"" + public_key_file->string() + "\"";
    std::ostringstream text;
    text << in.rdbuf();
    setup.updates.public_key = text.str();
  }
  return std::nullopt;
}

}  // namespace vnt::bridge
