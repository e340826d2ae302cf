// Removing credentials from texts that Git prints or that name Git commands, before the text
// is logged, stored, shown or sent.
#pragma once

#include <string>
#include <string_view>

namespace vnt::git {

// Drops the user information of URLs ("https://user:token@host" becomes "https://host"; the
// schemes git, ssh, ftp, http, https, git+ssh and ssh+git in any ASCII case), replaces the
// values of secret-looking query parameters (token, access_token, password, passwd, secret,
// credential, authorization) with "<redacted>", and the values of GIT_ASKPASS= and
// SSH_ASKPASS= assignments likewise. Other secrets in free text pass unchanged. Pure and
// thread-safe; a text without these forms comes back byte for byte.
std::string redact_command_text(std::string_view text);

}  // namespace vnt::git
