// Certificates for the HTTPS fakes: a certificate authority made for one test program with
// the openssl program, and a server certificate it signs, so that clients keep every check on
// and trust only this authority (through CurlOptions::ca_file).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "vantorel/testing/testing.h"

namespace vnt::fakes {

// The names of the shared server certificate: three loopback addresses, so that distinct
// addresses can stand for distinct servers where a comparison looks at the host alone.
inline constexpr std::string_view kLoopbackNames =
    "IP:127.0.0.1,IP:127.0.0.2,IP:127.0.0.3,DNS:localhost";

class TestCertificates {
 public:
  // `subject_alt_names` in openssl's form ("IP:127.0.0.1,DNS:localhost"); a name other than
  // the server's address makes every client that checks the host name refuse it. A failure
  // of the openssl program fails the current test.
  explicit TestCertificates(std::string_view subject_alt_names = kLoopbackNames);

  const std::filesystem::path& ca_file() const { return ca_; }
  const std::filesystem::path& certificate_file() const { return certificate_; }
  const std::filesystem::path& key_file() const { return key_; }

 private:
  vnt::testing::TempDir dir_;
  std::filesystem::path ca_;
  std::filesystem::path certificate_;
  std::filesystem::path key_;
};

// One set of certificates for the loopback names per test program, made on first use, so
// that several servers of one test share the authority their client trusts.
const TestCertificates& loopback_certificates();

}  // namespace vnt::fakes
