// What the provider tests of the bridge share: the program behind both fakes (the cloud and
// a hosting provider answering under the public host names) on a PATH whose xdg-open only
// records the address it was given.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "bridge_session.h"
#include "fakes/cloud_server.h"
#include "fakes/provider_server.h"
#include "vantorel/testing/testing.h"

namespace vnt::bridge::testing {

inline constexpr std::string_view kPublicNames =
    "DNS:github.com,DNS:api.github.com,DNS:gitlab.com,IP:127.0.0.1";

inline const fakes::TestCertificates& public_certificates() {
  static const fakes::TestCertificates certificates(kPublicNames);
  return certificates;
}

// The bridge with both fakes behind its flags; `provider_port` is where the provider's
// sockets go; `bus` the session bus of the program's secrets, empty for none.
inline BridgeOptions fake_services(fakes::CloudServer& cloud, uint16_t provider_port,
                                   const std::filesystem::path& bin, const std::string& bus) {
  BridgeOptions options;
  options.extra_arguments = {"--cloud-connect-to", std::to_string(cloud.api().port()),
                             "--cloud-ca", cloud.api().ca_file().string(),
                             "--provider-connect-to", std::to_string(provider_port),
                             "--provider-ca", public_certificates().ca_file().string()};
  options.environment["PATH"] = bin.string() + ":/usr/bin:/bin";
  options.environment["DBUS_SESSION_BUS_ADDRESS"] = bus.empty() ? "unix:path=/nonexistent/bus" : bus;
  return options;
}

// A device sign-in of "acct-1" that the fake cloud approves: the session lands in the
// program's secret store. Empty, or the answer that went wrong.
inline std::string sign_in(BridgeSession& bridge, fakes::CloudServer& cloud) {
  cloud.serve_once("POST", "/v1/device/code",
                   fakes::cloud_json(200, R"({"deviceCode":"dc-1","userCode":"WXYZ-2345",)"
                                          R"("verificationUri":"https://app.cloud.test/device/authorize#code=WXYZ-2345",)"
                                          R"("expiresIn":600,"interval":5})"));
  cloud.serve_once(
      "POST", "/v1/device/token",
      fakes::cloud_json(200, R"({"status":"approved","user":{"id":"acct-1","email":"a@example.test",)"
                             R"("displayName":"A"},"sessionToken":"st-1","refreshToken":"rt-1",)"
                             R"("expiresAt":"2099-01-01T00:00:00Z","refreshExpiresAt":"2099-02-01T00:00:00Z",)"
                             R"("deviceId":"d1"})"));
  IpcAnswer started =
      bridge.call("cloud_sign_in_start", R"({"attemptId":"attempt-1","deviceName":"Desk"})");
  if (!started.ok) return started.body;
  IpcAnswer polled = bridge.call("cloud_sign_in_poll",
                                 R"({"attemptId":"attempt-1","deviceCode":"dc-1","deviceName":"Desk"})");
  return polled.ok ? std::string() : polled.body;
}

// An xdg-open that writes its arguments, one a line, to "{file}.log" and does nothing else.
inline void write_recorder(const std::filesystem::path& file) {
  const std::string log = file.string() + ".log";
  vnt::testing::write_file(file, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log + ".part' && mv '" +
                                     log + ".part' '" + log + "'\n");
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

}  // namespace vnt::bridge::testing
