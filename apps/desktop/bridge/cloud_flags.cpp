/*
 * Collects two flag values during argument parsing and turns them into a test endpoint afterwards.
 * The checks wait for apply, so the flags may come in either order.
 */
#include "cloud_flags.h"

#include <memory>

#include "provider_flags.h"
#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::bridge {

// value is called only after a match, because in the option parser it consumes the next argument.
bool CloudFlags::take(std::string_view arg, const std::function<std::string()>& value) {
  if (arg == "--cloud-connect-to") connect_to_port = value();
  else if (arg == "--cloud-ca") ca_file = value();
  else return false;
  return true;
}

std::optional<std::string> CloudFlags::apply(shell::SetupOptions& setup) const {
  if (!connect_to_port) {
    if (ca_file) return "--cloud-ca needs --cloud-connect-to";
    return std::nullopt;
  }
  const auto port = parse_port(*connect_to_port);
  if (!port)
    return "--cloud-connect-to needs a port from 1 to 65535, not \"" + *connect_to_port + "\"";
  auto endpoint = std::make_shared<cloud::CloudEndpoint>();
  endpoint->api_origin = "https://api.cloud.test";
  endpoint->cloud_domain = "cloud.test";
  endpoint->connect_to = {"api.cloud.test:443:127.0.0.1:" + std::to_string(*port)};
  if (ca_file) endpoint->ca_file = *ca_file;
  setup.cloud_endpoint = std::move(endpoint);
  return std::nullopt;
}

}  // namespace vnt::bridge
