#include <gtest/gtest.h>

#include "vantorel/git-native-adapter/redact.h"

namespace vnt::git {
namespace {

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(RedactCommandText, Table) {
  const Case cases[] = {
      // User information in URLs.
      {"user in https URL", "fatal: unable to access https://user@host/repo.git/: error",
       "fatal: unable to access https://host/repo.git/: error"},
      {"ssh with port", "ssh://git@host:22/repo", "ssh://host:22/repo"},
      {"last @ wins", "https://a@b@host/x", "https://host/x"},
      {"user and token", "git clone https://user:tok3n@github.com/o/r.git",
       "git clone https://github.com/o/r.git"},
      {"schemes git, ftp, http", "git://u@h/x ftp://u:p@h/x http://u@h/x",
       "git://h/x ftp://h/x http://h/x"},
      {"upper-case scheme", "HTTPS://user:token@host/r", "HTTPS://host/r"},
      {"mixed-case scheme", "Ssh://me@host/r", "Ssh://host/r"},
      {"git+ssh", "git+ssh://user@host/x", "git+ssh://host/x"},
      {"ssh+git", "SSH+GIT://user@host/x", "SSH+GIT://host/x"},
      {"file scheme keeps its user", "file://user@host/x", "file://user@host/x"},
      {"longer scheme run", "xhttps://user@host/x", "xhttps://user@host/x"},
      {"authority ends at a space", "https://user@host other words", "https://host other words"},
      {"authority ends at Unicode space", "https://host\xC2\xA0user@x/y",
       "https://host\xC2\xA0user@x/y"},
      {"URL at the end", "https://user@host", "https://host"},
      {"@ only after the path", "https://host/a@b", "https://host/a@b"},
      {"two URLs", "https://a@h1/x and ssh://b@h2/y", "https://h1/x and ssh://h2/y"},
      // Secrets in query strings.
      {"token parameter", "https://host/x?Token=abc&page=2", "https://host/x?Token=<redacted>&page=2"},
      {"every secret key", "https://h/x?access_token=1&passwd=2&secret=3&credential=4&authorization=5",
       "https://h/x?access_token=<redacted>&passwd=<redacted>&secret=<redacted>&credential=<redacted>"
       "&authorization=<redacted>"},
      {"space before ?", "see https://host/x ?password=y", "see https://host/x ?password=y"},
      {"question before URL", "why? https://host/x?secret=s3", "why? https://host/x?secret=<redacted>"},
      {"whole key must match", "https://h/x?mytoken=a&token2=b", "https://h/x?mytoken=a&token2=b"},
      {"key in upper case", "https://h/x?PASSWORD=a", "https://h/x?PASSWORD=<redacted>"},
      {"key without =", "https://h/x?password", "https://h/x?password"},
      {"empty pieces survive", "https://h/x?a=1&&token=t", "https://h/x?a=1&&token=<redacted>"},
      {"query ends at white space", "https://h/x?token=t rest", "https://h/x?token=<redacted> rest"},
      {"? without URL", "really? token=t", "really? token=t"},
      // Password-prompt assignments.
      {"GIT_ASKPASS", "GIT_ASKPASS=C:\\askpass.exe git fetch", "GIT_ASKPASS=<redacted> git fetch"},
      {"SSH_ASKPASS at end", "env SSH_ASKPASS=/usr/bin/ask", "env SSH_ASKPASS=<redacted>"},
      {"inside a longer word", "XGIT_ASKPASS=y", "XGIT_ASKPASS=<redacted>"},
      {"lower-case name", "git_askpass=y", "git_askpass=y"},
      {"empty value", "GIT_ASKPASS= x", "GIT_ASKPASS=<redacted> x"},
      // All passes over one text.
      {"all three", "GIT_ASKPASS=/a https://u:p@h/x?token=t",
       "GIT_ASKPASS=<redacted> https://h/x?token=<redacted>"},
      // Unchanged texts.
      {"plain text", "nothing to see: here", "nothing to see: here"},
      {"empty", "", ""},
      {"ill-formed bytes", "a\xff\xfe://u@h", "a\xff\xfe://u@h"},
  };
  for (const Case& c : cases) EXPECT_EQ(redact_command_text(c.input), c.expected) << c.name;
}

}  // namespace
}  // namespace vnt::git
