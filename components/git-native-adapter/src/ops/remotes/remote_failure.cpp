/*
 * Turns the text of a failed remote check into a status and a piece of advice that can be shown to
 * the user. The text is lower-cased once, then tried against an ordered table of substrings, and
 * the first row that matches supplies both status and message. Text that matches no row keeps the
 * general Failed answer set before the search. Git's own text is not copied into the result.
 */
#include "vantorel/git-native-adapter/remote_failure.h"

#include <string>

#include "vantorel/base/text.h"

namespace vnt::git {
namespace {

constexpr std::string_view kHostKeyAdvice =
    "SSH rejected the host key. Verify the host through your normal SSH setup, then try again.";
constexpr std::string_view kCertificateAdvice =
    "Git could not verify the server certificate. Check the self-hosted certificate chain or "
    "your system trust settings; do not disable verification.";
constexpr std::string_view kNetworkAdvice =
    "The host name could not be reached. Check your network, DNS, VPN, or proxy.";
constexpr std::string_view kUnreachableAdvice =
    "The remote host could not be contacted. Check the URL, network, VPN, or firewall.";
constexpr std::string_view kNotFoundAdvice =
    "The server could not find this repository. Check the remote URL and your access.";
constexpr std::string_view kExpiredAdvice =
    "Your system Git credentials were rejected or expired. Refresh them in your normal "
    "credential helper, then try again.";
constexpr std::string_view kCredentialsAdvice =
    "Git needs credentials, but the app does not collect them. Configure SSH or your system "
    "credential helper, then try again.";
constexpr std::string_view kDeniedAdvice =
    "The server denied access. Check that your SSH key or system credential helper has "
    "permission for this repository.";
constexpr std::string_view kFailedAdvice =
    "Git could not verify this remote. Check the remote URL and your normal Git setup, then "
    "try again.";

// One row of the table: if the needle occurs anywhere in the failure text, the status and message
// apply. The needle must be written in lower case, because it is compared with lower-cased text
// and a capital letter would keep the row from ever matching.
struct FailureRule {
  std::string_view needle;
  RemoteAccessStatus status;
  std::string_view message;
};

// Order matters: "not found" wins over every credential row, "expired" over the prompt rows.
constexpr FailureRule kRules[] = {
    {"host key verification failed", RemoteAccessStatus::HostKey, kHostKeyAdvice},
    {"host key is not cached", RemoteAccessStatus::HostKey, kHostKeyAdvice},
    {"ssl certificate problem", RemoteAccessStatus::Certificate, kCertificateAdvice},
    {"certificate verify failed", RemoteAccessStatus::Certificate, kCertificateAdvice},
    {"unable to get local issuer certificate", RemoteAccessStatus::Certificate, kCertificateAdvice},
    {"server certificate verification failed", RemoteAccessStatus::Certificate, kCertificateAdvice},
    {"could not resolve host", RemoteAccessStatus::Network, kNetworkAdvice},
    {"temporary failure in name resolution", RemoteAccessStatus::Network, kNetworkAdvice},
    {"network is unreachable", RemoteAccessStatus::Network, kNetworkAdvice},
    {"connection timed out", RemoteAccessStatus::HostUnreachable, kUnreachableAdvice},
    {"connection refused", RemoteAccessStatus::HostUnreachable, kUnreachableAdvice},
    {"could not connect", RemoteAccessStatus::HostUnreachable, kUnreachableAdvice},
    {"failed to connect", RemoteAccessStatus::HostUnreachable, kUnreachableAdvice},
    {"repository not found", RemoteAccessStatus::RepositoryNotFound, kNotFoundAdvice},
    {"does not appear to be a git repository", RemoteAccessStatus::RepositoryNotFound,
     kNotFoundAdvice},
    {"not found", RemoteAccessStatus::RepositoryNotFound, kNotFoundAdvice},
    {"expired", RemoteAccessStatus::CredentialsExpired, kExpiredAdvice},
    {"invalid username or token", RemoteAccessStatus::CredentialsExpired, kExpiredAdvice},
    {"terminal prompts disabled", RemoteAccessStatus::CredentialsRequired, kCredentialsAdvice},
    {"could not read username", RemoteAccessStatus::CredentialsRequired, kCredentialsAdvice},
    {"no supported authentication methods", RemoteAccessStatus::CredentialsRequired,
     kCredentialsAdvice},
    {"authentication failed", RemoteAccessStatus::AccessDenied, kDeniedAdvice},
    {"permission denied", RemoteAccessStatus::AccessDenied, kDeniedAdvice},
    {"access denied", RemoteAccessStatus::AccessDenied, kDeniedAdvice},
    {"authorization failed", RemoteAccessStatus::AccessDenied, kDeniedAdvice},
};

}  // namespace

// Row order decides, not the position in the text. "Permission denied" followed by "Repository not
// found" gives RepositoryNotFound, since that row stands higher, and "Authentication failed: token
// expired" gives CredentialsExpired rather than AccessDenied.
RemoteAccessCheck classify_remote_failure(std::string_view remote, std::string_view failure_text) {
  const std::string lowered = text::ascii_lowercase(failure_text);
  RemoteAccessCheck check;
  check.remote = std::string(remote);
  // This stays false on every path; the rules below refine only the status and the message.
  check.reachable = false;
  // The fallback is set before the loop, so empty or unknown text still returns a complete result.
  check.status = RemoteAccessStatus::Failed;
  check.message = std::string(kFailedAdvice);
  for (const FailureRule& rule : kRules) {
    // The whole text is searched, so a needle is found behind prefixes such as "fatal: " and on
    // later lines of output. "fatal: repository 'x' not found" misses the "repository not found"
    // row because of the name in between, and is caught by the plain "not found" row.
    if (lowered.find(rule.needle) == std::string::npos) continue;
    check.status = rule.status;
    check.message = std::string(rule.message);
    // Without this stop, a later and more general row would overwrite the specific one.
    break;
  }
  return check;
}

}  // namespace vnt::git
