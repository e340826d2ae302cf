// The parts of the authentication diagnostics that read Git's output and the environment,
// and the JSON forms of both reports.
#include <gmock/gmock.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vantorel/app-core/diagnostics.h"
#include "vantorel/testing/scoped_env.h"
#include "vantorel/testing/testing.h"

namespace vnt::core {
namespace {

using ::testing::ElementsAre;
using ::vnt::testing::ScopedEnv;
using ::vnt::testing::TempDir;
using ::vnt::testing::write_file;

// Checks the pure steps behind the diagnostics without running Git. A line of git config output
// becomes an entry through parse_config_scope_line, and https_diagnostics and ssh_diagnostics fold
// a list of entries into the report's two sections; the SSH part also looks at the environment.
// Entries are kept in the order Git printed them, and that order matters because a later setting
// overrides an earlier one. The last tests fill the report structs by hand and compare their whole
// JSON text.
constexpr std::string_view kEchoingTokenHelper = "!f() { echo password=s3cret; }; f";

// std::string's fill constructor repeats a single char, which cannot build a run of a character
// that takes several bytes. Zero or fewer times gives an empty string.
std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(CredentialHelperLabel, ShowsOnlyShortPlainNames) {
  struct Case {
    std::string name, helper, label;
  };
  // The ends are trimmed before the text is judged, so the trailing tab of "manager-core" is
  // harmless while the inner space of "cache --timeout=3600" is not. The limit of 80 counts
  // characters and not bytes: eighty times U+00E9 is 160 bytes in UTF-8 and is still shown. A
  // blank name has nothing left to show and gets the generic label.
  const std::vector<Case> cases = {
      {"plain name", "store", "store"},
      {"trimmed", "  manager-core \t", "manager-core"},
      {"shell snippet", std::string(kEchoingTokenHelper), "custom helper"},
      {"absolute path", "/usr/lib/git-core/git-credential-store", "custom helper"},
      {"backslash", "C:\\helper.exe", "custom helper"},
      {"arguments", "cache --timeout=3600", "custom helper"},
      {"no-break space", "cache\u00a0x", "custom helper"},
      {"control character", "store\x01", "custom helper"},
      {"C1 control", "store\u0085x", "custom helper"},
      {"eighty characters", std::string(80, 'h'), std::string(80, 'h')},
      {"eighty-one characters", std::string(81, 'h'), "custom helper"},
      {"eighty non-ASCII characters", repeated("\u00e9", 80), repeated("\u00e9", 80)},
      {"blank", "   ", "custom helper"},
  };
  for (const Case& c : cases) EXPECT_EQ(credential_helper_label(c.helper), c.label) << c.name;
}

TEST(ConfigScopeLine, ReadsScopeKeyAndValue) {
  struct Case {
    std::string name, line;
    std::optional<GitConfigEntry> entry;
  };
  using S = GitConfigScope;
  // The layout is scope, tab, origin, tab, then key and value parted by the first space. Later
  // spaces belong to the value, so "ssh -i  k " keeps its double and trailing space. Tabs part the
  // fields, so the space in the origin "command line:" does no harm. An unknown scope word still
  // gives an entry, but a missing tab gives none.
  const std::vector<Case> cases = {
      {"global helper", "global\tfile:/h/.gitconfig\tcredential.helper store",
       GitConfigEntry{"credential.helper", "store", S::Global}},
      {"value keeps its spaces", "local\tfile:.git/config\tcore.sshcommand ssh -i  k ",
       GitConfigEntry{"core.sshcommand", "ssh -i  k ", S::Local}},
      {"key lower-cased, scope word trimmed", " WORKTREE \tfile:x\tCredential.UseHttpPath true",
       GitConfigEntry{"credential.usehttppath", "true", S::Worktree}},
      {"no value", "command\tcommand line:\tcredential.helper",
       GitConfigEntry{"credential.helper", "", S::Command}},
      {"unknown scope word", "submodule\tblob:x\tssh.variant plink",
       GitConfigEntry{"ssh.variant", "plink", S::Unknown}},
      {"no second tab", "global\tcredential.helper store", std::nullopt},
      {"no tab", "credential.helper store", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_config_scope_line(c.line), c.entry) << c.name;
}

// Dereferences each parse without a check, so it is only for lines that hold both tabs; the
// malformed ones are tested directly above.
std::vector<GitConfigEntry> entries(const std::vector<std::string>& lines) {
  std::vector<GitConfigEntry> out;
  for (const std::string& line : lines) out.push_back(*parse_config_scope_line(line));
  return out;
}

TEST(HttpsDiagnosticsOf, GroupsHelpersByLabelAndCountsHostRules) {
  // Each line stands for one setting, with "f" as a filler origin that the results do not depend
  // on.
  const HttpsDiagnostics https = https_diagnostics(entries({
      "global\tf\tcredential.helper store",
      "global\tf\tcredential.helper ",  // resets the list: neither a group nor a rule
      "local\tf\tcredential.helper store",
      "global\tf\tcredential.helper " + std::string(kEchoingTokenHelper),
      "system\tf\tcredential.https://example.com.helper cache",
      "global\tf\tcredential.https://other.example.helper ",
      "local\tf\tcredential.usehttppath  TRUE ",
  }));
  // "store" from two scopes makes one group and the snippet another. The helper for example.com
  // counts as a host rule and forms no group, so "cache" is not among the names.
  ASSERT_EQ(https.helpers.size(), 2u);
  EXPECT_EQ(https.helpers[0].name, "store");
  EXPECT_EQ(https.helpers[0].occurrences, 2u);
  EXPECT_THAT(https.helpers[0].scopes, ElementsAre(GitConfigScope::Global, GitConfigScope::Local));
  EXPECT_EQ(https.helpers[1].name, "custom helper");
  // Two host keys are given, but the one for other.example has an empty value and is not counted.
  EXPECT_EQ(https.host_specific_rules, 1u);
  // The value is trimmed and compared without regard to case, so " TRUE " enables it.
  EXPECT_EQ(https.use_http_path, "enabled");
  EXPECT_EQ(https.use_http_path_scope, GitConfigScope::Local);
}

TEST(HttpsDiagnosticsOf, ReadsUseHttpPathFromTheLastEntry) {
  struct Case {
    std::vector<std::string> lines;
    std::string expected;
  };
  // Only the last entry decides: yes then off is disabled, off then On is enabled. A number such
  // as 2 or a key without a value reads as disabled, and "unknown" is kept for no entry at all.
  const std::vector<Case> cases = {
      {{}, "unknown"},
      {{"global\tf\tcredential.usehttppath 2"}, "disabled"},
      {{"global\tf\tcredential.usehttppath"}, "disabled"},
      {{"global\tf\tcredential.usehttppath yes", "local\tf\tcredential.usehttppath off"},
       "disabled"},
      {{"global\tf\tcredential.usehttppath off", "local\tf\tcredential.usehttppath On"},
       "enabled"},
  };
  for (const Case& c : cases) {
    const HttpsDiagnostics https = https_diagnostics(entries(c.lines));
    EXPECT_EQ(https.use_http_path, c.expected) << ::testing::PrintToString(c.lines);
    // The scope tells where the setting was found, so it is present for a disabled value too and
    // missing only when there was no entry.
    EXPECT_EQ(https.use_http_path_scope.has_value(), !c.lines.empty());
  }
}

TEST(SshDiagnosticsOf, NamesWhereTheCommandComesFromAndTheVariant) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    ConfigSource command;
    std::optional<SshVariant> variant;
  };
  // Worktree scope counts as the repository's own and is reported as blocked, while a command-line
  // setting has no source of its own and is unknown. A blank command is skipped, so the system one
  // before it stands. The variant is matched without regard to case; a word not recognised becomes
  // Custom, and nullopt means that none was set.
  const std::vector<Case> cases = {
      {"nothing set", {}, ConfigSource::GitDefault, std::nullopt},
      {"global", {"global\tf\tcore.sshcommand ssh -v"}, ConfigSource::ConfiguredGlobal,
       std::nullopt},
      {"worktree", {"worktree\tf\tcore.sshcommand ssh"},
       ConfigSource::ConfiguredRepositoryBlocked, std::nullopt},
      {"command line", {"command\tf\tcore.sshcommand ssh"}, ConfigSource::Unknown, std::nullopt},
      {"blank later value ignored",
       {"system\tf\tcore.sshcommand ssh", "local\tf\tcore.sshcommand  "},
       ConfigSource::ConfiguredSystem, std::nullopt},
      {"mixed-case variant", {"global\tf\tssh.variant PLink"}, ConfigSource::GitDefault,
       SshVariant::Plink},
      {"unknown variant", {"global\tf\tssh.variant putty"}, ConfigSource::GitDefault,
       SshVariant::Custom},
  };
  for (const Case& c : cases) {
    const SshDiagnostics ssh = ssh_diagnostics(entries(c.lines));
    EXPECT_EQ(ssh.ssh_command, c.command) << c.name;
    EXPECT_EQ(ssh.ssh_variant, c.variant) << c.name;
  }
}

TEST(SshDiagnosticsOf, ReadsTheEnvironmentAtTheCall) {
  TempDir home;
  // The SSH configuration is looked for under HOME, so the empty folder gives the default state
  // until a file is written there.
  ScopedEnv scoped_home("HOME", home.path().c_str());
  ScopedEnv socket("SSH_AUTH_SOCK", (home / "no-such-socket").c_str());
  ScopedEnv git_ssh("GIT_SSH", nullptr);
  // Setting one of the two Git SSH variables is enough for "filtered"; the report gives that word
  // and not the command.
  ScopedEnv git_ssh_command("GIT_SSH_COMMAND", "ssh -i key");
  SshDiagnostics ssh = ssh_diagnostics({});
  EXPECT_EQ(ssh.availability, AgentAvailability::Unavailable);
  EXPECT_EQ(ssh.socket, "missing");
  EXPECT_EQ(ssh.identities, "unknown");
  EXPECT_EQ(ssh.ssh_config, SshConfigState::Default);
  EXPECT_EQ(ssh.git_ssh_environment, "filtered");

  write_file(home / ".ssh" / "config", "Host *\n");
  // Any existing path makes the socket present, so the configuration file just written serves for
  // both checks.
  ScopedEnv present("SSH_AUTH_SOCK", (home / ".ssh" / "config").c_str());
  ScopedEnv no_command("GIT_SSH_COMMAND", nullptr);
  // Nothing is kept between calls: the same empty entry list now gives the other answers, because
  // only the environment and the files changed.
  ssh = ssh_diagnostics({});
  EXPECT_EQ(ssh.availability, AgentAvailability::Available);
  EXPECT_EQ(ssh.socket, "present");
  EXPECT_EQ(ssh.ssh_config, SshConfigState::CustomConfigPresent);
  EXPECT_EQ(ssh.git_ssh_environment, "not-set");
}

TEST(DiagnosticsJson, WritesTheAuthenticationForm) {
  AuthenticationDiagnostics without;
  // No variant, scope or repository id is set, so those keys are missing from the text, whereas
  // empty lists are written as [].
  without.ssh = {AgentAvailability::Unavailable, "missing", "unknown", ConfigSource::GitDefault,
                 std::nullopt, SshConfigState::Default, "not-set"};
  without.https.use_http_path = "unknown";
  EXPECT_EQ(without.to_ipc_json(),
            R"({"configRead":"live","ssh":{"availability":"unavailable","socket":"missing",)"
            R"("identities":"unknown","sshCommand":"git-default","sshConfig":"default",)"
            R"("gitSshEnvironment":"not-set"},"https":{"helpers":[],"hostSpecificRules":0,)"
            R"("useHttpPath":"unknown"},"remotes":[]})");

  // Starts as a copy, so what is not set below, such as the agent's state, must come out as
  // before. The repository id goes in front of configRead.
  AuthenticationDiagnostics with = without;
  with.repository_id = "r1";
  with.ssh.ssh_command = ConfigSource::ConfiguredRepositoryBlocked;
  with.ssh.ssh_variant = SshVariant::Tortoiseplink;
  with.https = {{{"store", 2, {GitConfigScope::Global, GitConfigScope::Local}}},
                1,
                "enabled",
                GitConfigScope::Worktree};
  // mirror has no effective helper, so that key is left out, but its helperStatus is written all
  // the same.
  with.remotes = {{"origin", "https://example.com/r.git", RemoteProtocol::Https, "store",
                   HelperStatus::Blocked},
                  {"mirror", "git@example.com:r.git", RemoteProtocol::Ssh, std::nullopt,
                   HelperStatus::NotConfigured}};
  EXPECT_EQ(with.to_ipc_json(),
            R"({"repositoryId":"r1","configRead":"live","ssh":{"availability":"unavailable",)"
            R"("socket":"missing","identities":"unknown",)"
            R"("sshCommand":"configured-repository-blocked","sshVariant":"tortoiseplink",)"
            R"("sshConfig":"default","gitSshEnvironment":"not-set"},"https":{"helpers":)"
            R"([{"name":"store","occurrences":2,"scopes":["global","local"]}],)"
            R"("hostSpecificRules":1,"useHttpPath":"enabled","useHttpPathScope":"worktree"},)"
            R"("remotes":[{"remote":"origin","urlRedacted":"https://example.com/r.git",)"
            R"("protocol":"https","effectiveHelper":"store","helperStatus":"blocked"},)"
            R"({"remote":"mirror","urlRedacted":"git@example.com:r.git","protocol":"ssh",)"
            R"("helperStatus":"not-configured"}]})");
}

TEST(DiagnosticsJson, WritesTheEnvironmentForm) {
  EnvironmentReport report;
  // The two flags are recommended and managed, in that order. The selected runtime below has a
  // different form, with a source and verified instead.
  report.git_runtimes = {{"/usr/bin/git", "2.45.1", true, false}};
  report.credential_helpers = {"store"};
  report.editors = {{"vscode", "Visual Studio Code", false}};
  report.signing_tools = {"ssh"};
  report.selected_git_runtime =
      ReportedGitRuntime{"/usr/bin/git", "2.45.1", GitRuntimeSource::System, false};
  // The agent and LFS flags were never set and are still written as false; unlike the optional
  // fields, they are always part of the text.
  EXPECT_EQ(report.to_ipc_json(),
            R"({"gitRuntimes":[{"path":"/usr/bin/git","version":"2.45.1","recommended":true,)"
            R"("managed":false}],"sshAgentRunning":false,"credentialHelpers":["store"],)"
            R"("editors":[{"id":"vscode","name":"Visual Studio Code","available":false}],)"
            R"("lfsAvailable":false,"signingTools":["ssh"],"selectedGitRuntime":)"
            R"({"path":"/usr/bin/git","version":"2.45.1","source":"system","verified":false}})");

  EnvironmentReport problem;
  // The fourth field is unset and adds no key. With no runtime selected, selectedGitRuntime is
  // missing too and the problem closes the text.
  problem.git_runtime_problem = ReportedGitRuntimeProblem{"no-git-found", "d", "r", std::nullopt};
  EXPECT_EQ(problem.to_ipc_json(),
            R"({"gitRuntimes":[],"sshAgentRunning":false,"credentialHelpers":[],"editors":[],)"
            R"("lfsAvailable":false,"signingTools":[],"gitRuntimeProblem":)"
            R"({"kind":"no-git-found","detail":"d","remedy":"r"}})");
}

}  // namespace
}  // namespace vnt::core
