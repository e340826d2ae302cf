// Removing credentials from texts that Git prints or that name Git commands, before the text
// is logged, stored, shown or sent.
#pragma once

#include <string>
#include <string_view>

namespace vnt::git {

// Drops the user information of URLs of every scheme ("https://user:token@host" and
// "ftps://bob:pw@host" become "https://host" and "ftps://host"), of scp-like forms
// ("TOKEN@host:path" becomes "host:path"; a plain lower-case login name such as "git" is
// kept) and of the "user@host" words of an `ext::` command; replaces with "<redacted>" the
// values of query parameters whose name holds token, key, sig, secret, pass, auth or
// credential (any letter case), and the values of GIT_ASKPASS= and SSH_ASKPASS=
// assignments; and cuts the value of a program-running configuration key written
// "key = value" or "key=value" (core.sshCommand, credential.helper, the *.program,
// *.command, *.driver, *.textconv, *.process keys and their kin, quoted or not) to the
// program's name, up to the line's end. Other secrets in free text pass unchanged. Pure and
// thread-safe; a text without these forms comes back byte for byte.
std::string redact_command_text(std::string_view text);

// The value of configuration key `key` as it may be shown: for a key that runs a program,
// its program's name only ("!" first for a shell command); for any other key the value
// passed through `redact_command_text`. Keys compare in any letter case.
std::string redact_config_value(std::string_view key, std::string_view value);

}  // namespace vnt::git
