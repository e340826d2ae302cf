#include "vantorel/git-native-adapter/remotes.h"

#include <cstdlib>

#include "ops/remotes/remote_text.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::git {
namespace {

using detail::contains_whitespace;

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The seven characters Git never allows in a ref name component.
bool has_ref_forbidden_char(std::string_view t) {
  return t.find_first_of("~^:?*[\\") != std::string_view::npos;
}

// Refuses credentials in the authority of a URL (`lowered` contains "://"); `noun` names the
// URL in the message. An ssh user name alone is fine; a password after it is not.
Result<void> refuse_credentials(std::string_view lowered, std::string_view scheme,
                                std::string_view noun) {
  std::string_view rest = lowered.substr(lowered.find("://") + 3);
  std::string_view authority = rest.substr(0, rest.find('/'));
  // The last "@" ends the user part, so an "@" inside a password does not cut it short.
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return {};
  // Outside ssh even a bare user name is refused, since a token can stand in that place.
  if (scheme != "ssh")
    return invalid_request_error("a " + std::string(noun) + " URL must not embed credentials");
  if (contains(authority.substr(0, at), ":"))
    return invalid_request_error("an SSH " + std::string(noun) + " URL must not embed a password");
  return {};
}

std::string_view scheme_of(std::string_view lowered) {
  return lowered.substr(0, lowered.find("://"));
}

}  // namespace

bool local_clone_source_allowed(std::string_view url) {
  const char* value = std::getenv(kAllowLocalCloneSourceEnv);
  if (value == nullptr || std::string_view(value) != "1") return false;
  std::string_view t = text::trim_unicode_whitespace(url);
  return text::ascii_lowercase(t).starts_with("file://") || t.starts_with("/");
}

// The order of the checks matters: the empty and leading "-" tests come before the local-source
// exception, so they hold for local sources too, while the later transport and white-space rules
// do not.
Result<void> validate_clone_url(std::string_view url) {
  std::string_view t = text::trim_unicode_whitespace(url);
  if (t.empty()) return invalid_request_error("a clone needs a repository URL");
  if (t.starts_with("-")) {
    return invalid_request_error(
        "that URL starts with \"-\", which git would read as a command-line option");
  }
  if (local_clone_source_allowed(url)) return {};
  if (contains_whitespace(t)) return invalid_request_error("a repository URL cannot contain spaces");

  const std::string l = text::ascii_lowercase(t);
  for (std::string_view prefix : {"ext::", "file://", "--upload-pack", "--config", "-c"}) {
    if (l.starts_with(prefix))
      return invalid_request_error(quoted(prefix) + " is not allowed in a clone URL");
  }
  // Any "<helper>::" form makes Git start git-remote-<helper>.
  if (contains(t, "::")) return invalid_request_error(quoted("::") + " is not allowed in a clone URL");

  const bool good_scheme = l.starts_with("https://") || l.starts_with("http://") ||
                           l.starts_with("ssh://") || l.starts_with("git://");
  bool accepted;
  if (contains(l, "://")) {
    accepted = good_scheme;
  } else {
    // user@host:path; the order of "@" and ":" is not examined.
    accepted = contains(t, ":") && contains(t, "@");
  }
  if (!accepted) {
    return invalid_request_error("use an https:// or ssh:// repository URL (or user@host:path)");
  }
  // A token in the URL would end up in the clone's stored remote configuration.
  if (contains(l, "://")) return refuse_credentials(l, scheme_of(l), "repository");
  return {};
}

Result<void> validate_remote_url(std::string_view url) {
  std::string_view t = text::trim_unicode_whitespace(url);
  if (t.empty() || t.starts_with("-") || text::contains_control_character(t))
    return invalid_request_error("a remote URL is required");
  // "::" is refused because git reads "<helper>::<address>" as a request to run a remote helper.
  if (t.size() > 4096 || contains(t, "::"))
    return invalid_request_error("that remote URL uses an unsupported or unsafe transport");

  const std::string l = text::ascii_lowercase(t);
  if (contains(l, "://")) {
    std::string_view scheme = scheme_of(l);
    if (scheme != "ssh" && scheme != "git" && scheme != "http" && scheme != "https" &&
        scheme != "file") {
      return invalid_request_error("use an https, ssh, git, file, or local-path remote URL");
    }
    const bool nothing_after = l.size() == scheme.size() + 3;
    if (nothing_after || contains_whitespace(t) || t.find_first_of("?#") != std::string_view::npos) {
      return invalid_request_error(
          "a network remote URL cannot contain spaces, query parameters, or fragments");
    }
    return refuse_credentials(l, scheme, "remote");
  }
  // Without a scheme, "git@host" lacks its path and is refused, while "../repo" passes as a local
  // path.
  if (contains(t, "@") && !contains(t, ":"))
    return invalid_request_error("an SSH-style remote URL needs a host and path (user@host:path)");
  return {};
}

Result<void> validate_branch_name(std::string_view name) {
  std::string_view t = text::trim_unicode_whitespace(name);
  if (t.empty() || t.starts_with("-")) return invalid_request_error("that branch name is not usable");
  if (contains_whitespace(t) || contains(t, "..") || t.ends_with("/") || t.ends_with(".lock") ||
      has_ref_forbidden_char(t)) {
    return invalid_request_error(quoted(t) + " is not a valid branch name");
  }
  return {};
}

// A remote name becomes part of ref names such as refs/remotes/<name>/main, which is why ref name
// rules apply to it.
Result<void> validate_remote_name(std::string_view name) {
  std::string_view t = text::trim_unicode_whitespace(name);
  if (t.empty() || t.starts_with("-") || contains_whitespace(t) || contains(t, "..") ||
      t.ends_with(".") || t.ends_with("/") || t.ends_with(".lock") || contains(t, "@{") ||
      has_ref_forbidden_char(t) || text::contains_control_character(t)) {
    return invalid_request_error("that remote name is not usable");
  }
  return {};
}

}  // namespace vnt::git
