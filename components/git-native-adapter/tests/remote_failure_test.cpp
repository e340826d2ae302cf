#include "vantorel/git-native-adapter/remote_failure.h"

#include <gtest/gtest.h>

#include <string>

namespace vnt::git {
namespace {

constexpr const char* kHostKey =
    "SSH rejected the host key. Verify the host through your normal SSH setup, then try again.";
constexpr const char* kCertificate =
    "Git could not verify the server certificate. Check the self-hosted certificate chain or your "
    "system trust settings; do not disable verification.";
constexpr const char* kNetwork =
    "The host name could not be reached. Check your network, DNS, VPN, or proxy.";
constexpr const char* kUnreachable =
    "The remote host could not be contacted. Check the URL, network, VPN, or firewall.";
constexpr const char* kNotFound =
    "The server could not find this repository. Check the remote URL and your access.";
constexpr const char* kExpired =
    "Your system Git credentials were rejected or expired. Refresh them in your normal credential "
    "helper, then try again.";
constexpr const char* kCredentials =
    "Git needs credentials, but the app does not collect them. Configure SSH or your system "
    "credential helper, then try again.";
constexpr const char* kDenied =
    "The server denied access. Check that your SSH key or system credential helper has permission "
    "for this repository.";
constexpr const char* kFailed =
    "Git could not verify this remote. Check the remote URL and your normal Git setup, then try "
    "again.";

TEST(RemoteFailure, ClassifiesEachRowAndFirstMatchWins) {
  using S = RemoteAccessStatus;
  struct Case {
    const char* text;
    S status;
    const char* message;
  } cases[] = {
      {"Host key verification failed.", S::HostKey, kHostKey},
      {"The server's host key is not cached in the registry", S::HostKey, kHostKey},
      {"SSL certificate problem: self signed certificate", S::Certificate, kCertificate},
      {"error: certificate verify failed", S::Certificate, kCertificate},
      {"unable to get local issuer certificate", S::Certificate, kCertificate},
      {"server certificate verification failed. CAfile: none", S::Certificate, kCertificate},
      {"fatal: unable to access: Could not resolve host: example.invalid", S::Network, kNetwork},
      {"ssh: Temporary failure in name resolution", S::Network, kNetwork},
      {"connect: Network is unreachable", S::Network, kNetwork},
      {"ssh: connect to host h port 22: Connection timed out", S::HostUnreachable, kUnreachable},
      {"fatal: unable to connect to 127.0.0.1: Connection refused", S::HostUnreachable,
       kUnreachable},
      {"Could not connect to server", S::HostUnreachable, kUnreachable},
      {"Failed to connect to host port 443", S::HostUnreachable, kUnreachable},
      {"remote: Repository not found.", S::RepositoryNotFound, kNotFound},
      {"fatal: 'x' does not appear to be a git repository", S::RepositoryNotFound, kNotFound},
      {"fatal: repository 'https://h/x/' not found", S::RepositoryNotFound, kNotFound},
      {"remote: Your token has expired", S::CredentialsExpired, kExpired},
      {"remote: Invalid username or token. Authentication failed", S::CredentialsExpired, kExpired},
      {"fatal: could not read Username: terminal prompts disabled", S::CredentialsRequired,
       kCredentials},
      {"fatal: could not read Username for 'https://h'", S::CredentialsRequired, kCredentials},
      {"No supported authentication methods available", S::CredentialsRequired, kCredentials},
      {"fatal: Authentication failed for 'https://h/x'", S::AccessDenied, kDenied},
      {"git@h: Permission denied (publickey).", S::AccessDenied, kDenied},
      {"remote: Access denied", S::AccessDenied, kDenied},
      {"HTTP Basic: Authorization failed", S::AccessDenied, kDenied},
      // Row order decides between texts that hold several needles.
      {"repository not found; token expired", S::RepositoryNotFound, kNotFound},
      {"credentials expired: terminal prompts disabled", S::CredentialsExpired, kExpired},
      {"connection refused; ssl certificate problem", S::Certificate, kCertificate},
      {"", S::Failed, kFailed},
      {"fatal: the remote end hung up unexpectedly", S::Failed, kFailed},
  };
  for (const auto& c : cases) {
    RemoteAccessCheck check = classify_remote_failure("upstream", c.text);
    EXPECT_EQ(check.status, c.status) << c.text;
    EXPECT_EQ(check.message, c.message) << c.text;
    EXPECT_EQ(check.remote, "upstream") << c.text;
    EXPECT_FALSE(check.reachable) << c.text;
    EXPECT_FALSE(check.default_branch.has_value()) << c.text;
  }
}

}  // namespace
}  // namespace vnt::git
