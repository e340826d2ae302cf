// The bridge's flags that point the core's cloud account at a test service: --cloud-connect-to
// PORT sends the sockets of "https://api.cloud.test" to 127.0.0.1:PORT and --cloud-ca FILE adds
// that service's CA (PEM) to the trust anchors. The origin stays https and every check stays
// on: the service must present a certificate for "api.cloud.test" that the CA signed, so
// without --cloud-ca every cloud command fails on TLS. Without the flags the core uses the
// built-in endpoint, which a build not given one leaves empty (no service is reached).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/shell/shell.h"

namespace vnt::bridge {

struct CloudFlags {
  std::optional<std::string> connect_to_port;
  std::optional<std::filesystem::path> ca_file;

  // True when `arg` is one of the two flags; `value` takes the flag's value.
  bool take(std::string_view arg, const std::function<std::string()>& value);
  // Gives the set-up the test endpoint when --cloud-connect-to was given; the error text
  // for a port that is not a number from 1 to 65535, or a CA without a port.
  std::optional<std::string> apply(shell::SetupOptions& setup) const;
};

}  // namespace vnt::bridge
