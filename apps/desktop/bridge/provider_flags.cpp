/*
 * Collects two command-line values through take, then turns them in apply into a curl transport
 * placed in the set-up; parse_port guards the port in between, so a bad one leaves the set-up
 * untouched.
 */
#include "provider_flags.h"

#include <charconv>

#include "vantorel/http/http.h"
#include "vantorel/provider-adapters/provider-adapters.h"

namespace vnt::bridge {

bool ProviderFlags::take(std::string_view arg, const std::function<std::string()>& value) {
  if (arg == "--provider-connect-to") connect_to_port = value();
  else if (arg == "--provider-ca") ca_file = value();
  else return false;
  return true;
}

std::optional<unsigned> parse_port(std::string_view text) {
  unsigned port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // from_chars stops at the first character it cannot use, so "80x" parses to 80 and only the end
  // check refuses it.
  if (error != std::errc() || end != text.data() + text.size() || port == 0 || port > 65535)
    return std::nullopt;
  return port;
}

std::optional<std::string> ProviderFlags::apply(shell::SetupOptions& setup) const {
  if (!connect_to_port) {
    if (ca_file) return "--provider-ca needs --provider-connect-to";
    return std::nullopt;
  }
  const auto port = parse_port(*connect_to_port);
  if (!port)
    return "--provider-connect-to needs a port from 1 to 65535, not \"" + *connect_to_port + "\"";
  // The shipped options (agent, time-outs, no proxy from the environment's leftovers), with
  // every host and port sent to the fake.
  http::CurlOptions options =
      provider_adapters::provider_transport_options(http::process_environment());
  options.proxy = "";
  // curl reads this as HOST:PORT:TO-HOST:TO-PORT; the two empty leading fields match every host
  // and port.
  options.connect_to = {"::127.0.0.1:" + std::to_string(*port)};
  if (ca_file) options.ca_file = *ca_file;
  setup.provider_transport = http::make_curl_transport(std::move(options));
  return std::nullopt;
}

}  // namespace vnt::bridge
