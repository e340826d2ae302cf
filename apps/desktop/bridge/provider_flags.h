// The bridge's flags that point the core's provider service at a fake provider:
// --provider-connect-to PORT sends the sockets of every provider host to 127.0.0.1:PORT and
// --provider-ca FILE adds that fake's CA (PEM) to the trust anchors. The provider addresses
// stay as shipped (https://github.com, https://api.github.com, https://gitlab.com, and any
// self-managed origin the user gives) and every check stays on: the fake must present a
// certificate for those names that the CA signed, and the provider URL rules, which refuse
// loopback origins, are not relaxed. Without the flags the shipped transport is used.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/shell/shell.h"

namespace vnt::bridge {

struct ProviderFlags {
  std::optional<std::string> connect_to_port;
  std::optional<std::filesystem::path> ca_file;

  // True when `arg` is one of the two flags; `value` takes the flag's value.
  bool take(std::string_view arg, const std::function<std::string()>& value);
  // Gives the set-up the redirected transport when --provider-connect-to was given; the error
  // text for a port that is not a number from 1 to 65535, or a CA without a port.
  std::optional<std::string> apply(shell::SetupOptions& setup) const;
};

// A port from 1 to 65535 written in decimal, alone; none otherwise.
std::optional<unsigned> parse_port(std::string_view text);

}  // namespace vnt::bridge
