/*
 * Builds a short-lived certificate chain by running openssl in the object's temporary folder: a
 * self-signed authority, then a server key with a signing request, then the certificate the
 * authority signs from it. Later steps read files that earlier ones left there, so their order is
 * fixed.
 */
#include "fakes/test_ca.h"

#include <vector>

namespace vnt::fakes {
namespace {

void openssl(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
  std::vector<std::string> argv{"openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto result = vnt::testing::run_process(argv, cwd);
  // A failed assertion returns from this helper alone, so the constructor still runs its remaining
  // steps and sets its paths.
  ASSERT_EQ(result.exit_code, 0) << result.err;
}

}  // namespace

TestCertificates::TestCertificates(std::string_view subject_alt_names) {
  const auto& d = dir_.path();
  openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
           "-days", "2", "-subj", "/CN=Vantorel test CA"},
          d);
  openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "host.key", "-out", "host.csr",
           "-subj", "/CN=127.0.0.1"},
          d);
  vnt::testing::write_file(d / "san.ext",
                           "subjectAltName=" + std::string(subject_alt_names) + "\n");
  openssl({"x509", "-req", "-in", "host.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
           "-CAcreateserial", "-out", "host.pem", "-days", "2", "-extfile", "san.ext"},
          d);
  ca_ = d / "ca.pem";
  certificate_ = d / "host.pem";
  key_ = d / "host.key";
}

const TestCertificates& loopback_certificates() {
  static const TestCertificates certificates;
  return certificates;
}

}  // namespace vnt::fakes
