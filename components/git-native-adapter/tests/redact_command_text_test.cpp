#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string_view>

#include "redact/passes.h"
#include "vantorel/git-native-adapter/redact.h"

namespace vnt::git {
namespace {

struct RedactionCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(RedactCommandText, Table) {
  const RedactionCase cases[] = {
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
      {"every scheme", "ftps://bob:TOKEN@h/x file://u:p@h/x svn+x://t@h/y",
       "ftps://h/x file://h/x svn+x://h/y"},
      {"longer scheme run", "xhttps://user@host/x", "xhttps://host/x"},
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
      {"word inside the name", "https://h/x?private_token=a&sv=1&sig=b&X-Amz-Credential=c&page=2",
       "https://h/x?private_token=<redacted>&sv=1&sig=<redacted>&X-Amz-Credential=<redacted>&page=2"},
      {"api key and auth", "https://h/x?apiKey=a&oauth=b&pass=c", "https://h/x?apiKey=<redacted>&oauth=<redacted>"
       "&pass=<redacted>"},
      {"key in upper case", "https://h/x?PASSWORD=a", "https://h/x?PASSWORD=<redacted>"},
      {"key without =", "https://h/x?password", "https://h/x?password"},
      {"empty pieces survive", "https://h/x?a=1&&token=t", "https://h/x?a=1&&token=<redacted>"},
      {"query ends at white space", "https://h/x?token=t rest", "https://h/x?token=<redacted> rest"},
      {"? without URL", "really? token=t", "really? token=t"},
      // Scp-like forms and ext:: commands.
      {"scp-like token", "origin\tghp_TOKEN123@github.com:o/r.git (fetch)", "origin\tgithub.com:o/r.git (fetch)"},
      {"scp-like user and password", "bob:TOKEN@host:r.git", "host:r.git"},
      {"scp-like plain login kept", "git@github.com:o/r.git", "git@github.com:o/r.git"},
      {"scp-like after =", "url=TOKEN@h:r", "url=h:r"},
      {"an address is no remote", "Bob <bob9@example.com> wrote", "Bob <bob9@example.com> wrote"},
      {"@ in a path", "https://h/a/B9@c:d", "https://h/a/B9@c:d"},
      {"ext command", "ext::ssh -p 22 bob:TOKEN@host %S r", "ext::ssh -p 22 host %S r"},
      // Program-running configuration values.
      {"ssh command", "    evidence cfg: core.sshcommand = sshpass -p TOKEN ssh\nnext",
       "    evidence cfg: core.sshcommand = sshpass\nnext"},
      {"quoted shell helper", "credential.helper=\"!f() { echo password=TOKEN; }; f\"",
       "credential.helper=!f"},
      {"helper with a url", "credential.https://h.helper = /home/u/bin/helper --token T",
       "credential.https://h.helper = helper"},
      {"any-case keys", "GPG.Program=gpg2 --passphrase T\ndiff.x.textconv = conv T\r\n",
       "GPG.Program=gpg2\ndiff.x.textconv = conv\r\n"},
      {"drivers and filters", "merge.m.driver=m %O T filter.f.clean=c T filter.f.process = p T",
       "merge.m.driver=m"},
      {"name only stays", "core.sshCommand = ssh", "core.sshCommand = ssh"},
      {"other keys stay", "user.name = Bob Builder", "user.name = Bob Builder"},
      {"environment form", "GIT_SSH_COMMAND=ssh -i /k/id T git fetch", "GIT_SSH_COMMAND=ssh"},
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
  for (const RedactionCase& c : cases) EXPECT_EQ(redact_command_text(c.input), c.expected) << c.name;
}

// The text is redacted a line at a time; that must give exactly what the passes give run over
// the whole text, for texts mixing every form the passes know with line feeds, carriage
// returns, Unicode white space and ill-formed bytes between them.
TEST(RedactCommandText, LineByLineGivesWhatThePassesGiveOverTheWholeText) {
  static constexpr std::array<std::string_view, 30> kPieces = {
      "https://", "ssh://", "ext::", "bob:TOKEN", "git", "@", "@host", "host:", ":r.git", "/",
      "?", "&", "token=", "sig=", "=", "GIT_ASKPASS=", "SSH_ASKPASS=", "core.sshCommand",
      "credential.helper", " = ", "\"!f() { x; }\"", " ", "\t", "\n", "\r\n", "\r",
      "\xC2\xA0", "\xE2\x80\xA8", "\xE2\x80", "\xff"};
  std::mt19937 random(20261217);
  std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 40);
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    for (int i = length(random); i > 0; --i) text += kPieces[pick(random)];
    std::string whole = text;
    redact::line(whole);
    ASSERT_EQ(redact_command_text(text), whole) << "text: " << text;
  }
}

TEST(RedactConfigValue, ProgramKeysShowTheProgramOnly) {
  struct ValueCase {
    const char* key;
    const char* value;
    const char* expected;
  };
  const ValueCase cases[] = {
      {"core.sshCommand", "sshpass -p TOKEN ssh", "sshpass"},
      {"credential.helper", "\"!f() { echo password=TOKEN; }; f\"", "!f"},
      {"credential.helper", "! /opt/bin/x TOKEN", "!x"},
      {"gpg.program", "'/usr/bin/gpg2' --passphrase T", "gpg2"},
      {"diff.tool.cmd", "", "<redacted>"},
      {"remote.origin.url", "https://u:TOKEN@h/r", "https://h/r"},
      {"user.name", "Bob", "Bob"},
  };
  for (const ValueCase& c : cases) EXPECT_EQ(redact_config_value(c.key, c.value), c.expected) << c.key << " " << c.value;
}

}  // namespace
}  // namespace vnt::git
