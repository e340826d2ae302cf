// The environment report and the authentication diagnostics against real Git configuration
// under a temporary HOME, and fake Git programs for the versions a real Git will not print.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_core_fixture.h"
#include "vantorel/app-core/diagnostics.h"
#include "vantorel/app-core/identity.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/testing/fake_git.h"
#include "vantorel/testing/scoped_env.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::vnt::testing::FakeGit;
using ::vnt::testing::GitRepo;
using ::vnt::testing::ScopedEnv;
using ::vnt::testing::TempDir;
using ::vnt::testing::write_file;
using testing::AppCoreTest;
using testing::fake_git_reporting;
using testing::outcome;

// Runs the environment report and the authentication diagnostics through real Git processes: the
// system's Git, shell wrappers that fail chosen runs, and fakes with a set version or exit code.
// TempHome points HOME and XDG_CONFIG_HOME at a folder of the test's own, so the user
// configuration Git reads is what the test wrote there. A recurring check is that a failed query
// comes out as an error and is never taken for an empty answer. The helper below echoes a
// password, which lets tests search the JSON form for a leak.
constexpr std::string_view kTokenHelper = "!f() { echo password=s3cret; }; f";

// A temporary HOME whose Git configuration the test writes; Git children see it through
// HOME and XDG_CONFIG_HOME.
class TempHome {
 public:
  TempHome()
      : home_("HOME", dir_.path().c_str()),
        xdg_("XDG_CONFIG_HOME", (dir_ / ".config").c_str()) {}
  const fs::path& path() const { return dir_.path(); }
  // Replaces the whole user-level configuration; Git reads it on its next run, so it can be
  // written after the core has started.
  void global_config(std::string_view text) const { write_file(dir_ / ".gitconfig", text); }
  // A fake Git answering "git version {version}" at HOME/.vantorel/runtimes/{name}/bin/git.
  void managed_runtime(const std::string& name, const FakeGit& git) const {
    // The runtime is a symlink, and the report is expected to list the link's own path, not the
    // program behind it. Creating a link that already exists throws, so a name can be used once
    // per home.
    const fs::path bin = dir_ / ".vantorel" / "runtimes" / name / "bin";
    fs::create_directories(bin);
    fs::create_symlink(git.program(), bin / "git");
  }

 private:
  // Must stay the first member: members are built in declaration order and both variables are
  // initialised from this folder's path. Destruction runs in reverse, so the folder object
  // outlives the two overrides.
  TempDir dir_;
  ScopedEnv home_;
  ScopedEnv xdg_;
};

// Finds a group by its label, not by the configured helper text, so a shell snippet is looked up
// as "custom helper". The pointer refers into https.helpers and is valid only while that report
// lives; no match gives nullptr.
const CredentialHelperGroup* group(const HttpsDiagnostics& https, std::string_view name) {
  for (const CredentialHelperGroup& g : https.helpers)
    if (g.name == name) return &g;
  return nullptr;
}

class AuthDiagnosticsTest : public AppCoreTest {
 protected:
  // home_ is initialised before this body runs, so the core already starts under the temporary
  // HOME.
  AuthDiagnosticsTest() { start(system_git("/usr/bin/git")); }

  // Catalogues the repository and returns the id the diagnostics take. A failure is recorded
  // without stopping the test, which then goes on with an empty id.
  std::string add(const GitRepo& repo) {
    auto added = core_->repositories().catalogue_add(repo.root().string());
    EXPECT_EQ(outcome(added), "ok");
    return added ? added->id : std::string();
  }

  TempHome home_;
};

TEST_F(AuthDiagnosticsTest, ReportsHelpersByLabelAndEachRemotesHelper) {
  // Two plain helpers, one of them the echoing snippet, and one rule for example.com, all in the
  // global scope. The origin remote added below matches that rule; the mirror remote is an SSH
  // address, so no HTTPS helper applies to it.
  home_.global_config(
      "[credential]\n\thelper = store\n\thelper = \"" + std::string(kTokenHelper) +
      "\"\n\tuseHttpPath = true\n[credential \"https://example.com\"]\n\thelper = cache\n"
      "[core]\n\tsshCommand = ssh -o BatchMode=yes\n[ssh]\n\tvariant = simple\n");
  GitRepo repo;
  repo.git({"remote", "add", "origin", "https://example.com/team/app.git"});
  repo.git({"remote", "add", "mirror", "git@example.com:team/app.git"});
  const std::string id = add(repo);

  auto before = core_->identity().git_authentication_diagnostics(id);
  ASSERT_EQ(outcome(before), "ok");
  EXPECT_EQ(before->repository_id, id);
  EXPECT_EQ(before->ssh.ssh_command, ConfigSource::ConfiguredGlobal);
  EXPECT_EQ(before->ssh.ssh_variant, SshVariant::Simple);
  EXPECT_EQ(before->https.use_http_path, "enabled");
  EXPECT_EQ(before->https.use_http_path_scope, GitConfigScope::Global);
  // The snippet shows up only under the generic label, which proves it was read without its text
  // being shown.
  ASSERT_NE(group(before->https, "custom helper"), nullptr);
  // origin was added first but is reported second, so the report does not follow the order of
  // adding. The indexes here and after the second call rely on mirror being 0 and origin 1.
  ASSERT_EQ(before->remotes.size(), 2u);
  EXPECT_EQ(before->remotes[0].remote, "mirror");
  EXPECT_EQ(before->remotes[0].helper_status, HelperStatus::NotConfigured);
  EXPECT_EQ(before->remotes[1].remote, "origin");
  EXPECT_EQ(before->remotes[1].effective_helper, "cache");
  EXPECT_EQ(before->remotes[1].helper_status, HelperStatus::Configured);
  EXPECT_THAT(before->to_ipc_json(), Not(HasSubstr("s3cret")));

  // A helper in the repository's own configuration joins the group and blocks every
  // HTTPS remote, even one whose effective helper is reported.
  repo.git({"config", "credential.helper", "store"});
  // The same core is asked again without a restart, so this also proves that the configuration is
  // read at each call and not kept from the first one.
  auto after = core_->identity().git_authentication_diagnostics(id);
  ASSERT_EQ(outcome(after), "ok");
  const CredentialHelperGroup* store = group(after->https, "store");
  ASSERT_NE(store, nullptr);
  // One occurrence from the global file and one from the repository; the scopes are listed in that
  // order, each once.
  EXPECT_EQ(store->occurrences, 2u);
  EXPECT_THAT(store->scopes, ElementsAre(GitConfigScope::Global, GitConfigScope::Local));
  // The added helper has no URL in its key, so the count of host rules must not move.
  EXPECT_EQ(after->https.host_specific_rules, before->https.host_specific_rules);
  // Git's URL match still prefers the host rule over the plain helper.
  EXPECT_EQ(after->remotes[1].effective_helper, "cache");
  EXPECT_EQ(after->remotes[1].helper_status, HelperStatus::Blocked);
  // The block applies to HTTPS remotes only; the SSH remote keeps its status.
  EXPECT_EQ(after->remotes[0].helper_status, HelperStatus::NotConfigured);
}

TEST_F(AppCoreTest, AFailedRemoteListingIsAnErrorNotARepositoryWithoutRemotes) {
  TempHome home;
  // Git itself, except that every "remote" run fails.
  TempDir bin;
  const fs::path wrapper = bin / "git";
  // The test is on a whole argument, so "git remote" fails with 128 while an argument such as
  // "remote.origin.url" passes. Everything else is handed to the real Git by exec, which keeps its
  // output and exit code.
  write_file(wrapper,
             "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = remote ] && exit 128; done\n"
             "exec /usr/bin/git \"$@\"\n");
  // Without the execute bit the wrapper could not run at all, and the check for an error at the
  // end would pass for the wrong reason.
  fs::permissions(wrapper, fs::perms::owner_all);
  GitRepo repo;
  repo.git({"remote", "add", "origin", "https://example.com/team/app.git"});
  // The repository is catalogued while Git still works. Only then does the core start again with
  // the wrapper, so a failure must come from the diagnostics and not from adding the repository.
  start(system_git("/usr/bin/git"));
  auto added = core_->repositories().catalogue_add(repo.root().string());
  ASSERT_EQ(outcome(added), "ok");
  start(system_git(wrapper));

  auto report = core_->identity().git_authentication_diagnostics(added->id);
  EXPECT_NE(outcome(report), "ok") << "a failed listing was read as no remotes";
}

TEST_F(AuthDiagnosticsTest, AHelperQueryGitCannotAnswerIsAnErrorNotNoHelper) {
  GitRepo repo;
  repo.git({"remote", "add", "origin", "https://example.com/team/app.git"});
  // The query takes its Git from this context and not from the core's start, so the loop below can
  // swap in a wrapper without starting again.
  const git::GitContext real{"/usr/bin/git", repo.root(), false};
  // No helper anywhere: Git's exit 1, which is "none".
  auto none = core_->identity().remote_credential_helper(real, "origin");
  ASSERT_EQ(outcome(none), "ok");
  // Two layers: the outer result says the query worked, the inner optional that it found no
  // helper.
  EXPECT_EQ(*none, std::nullopt);

  struct Case {
    const char* name;
    const char* failing_word;  // every run holding this argument exits 3
  };
  // The lookup needs the remote's URL and then the helper matching that URL. Each case breaks one
  // of the two runs and leaves the other to the real Git, so neither failure can hide behind the
  // other.
  for (const Case& c : {Case{"url", "get-url"}, Case{"helper", "--get-urlmatch"}}) {
    TempDir bin;
    const fs::path wrapper = bin / "git";
    // Exit 3 is used because exit 1 is how git config says that nothing matched, which the query
    // rightly reads as no helper.
    write_file(wrapper, std::string("#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = ") +
                            c.failing_word +
                            " ] && { echo 'fatal: bad config line 1' >&2; exit 3; }; done\n"
                            "exec /usr/bin/git \"$@\"\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    auto helper =
        core_->identity().remote_credential_helper(git::GitContext{wrapper, repo.root(), false}, "origin");
    EXPECT_NE(outcome(helper), "ok") << c.name << ": a failed query was read as no helper";
  }
}

TEST_F(AuthDiagnosticsTest, WithoutRepositoryReadsOnlyTheUsersConfiguration) {
  home_.global_config("[credential]\n\thelper = store\n");
  // Started from inside a repository, that repository's helpers must not pose as the user's.
  GitRepo repo;
  // A plain name keeps its own label, so if this helper were read it would appear as a group
  // called "local-only" and the nullptr check below would catch it.
  repo.git({"config", "credential.helper", "local-only"});
  const fs::path previous = fs::current_path();
  // The working folder belongs to the whole process. It is put back straight after the call and
  // before any ASSERT can return early, so later tests do not run from inside a repository that is
  // gone.
  fs::current_path(repo.root());
  auto report = core_->identity().git_authentication_diagnostics(std::nullopt);
  fs::current_path(previous);

  ASSERT_EQ(outcome(report), "ok");
  EXPECT_FALSE(report->repository_id);
  EXPECT_TRUE(report->remotes.empty());
  EXPECT_NE(group(report->https, "store"), nullptr);
  EXPECT_EQ(group(report->https, "local-only"), nullptr);
  // repositoryId would come before configRead, so this prefix also shows that the key is left out
  // when no repository was asked for.
  EXPECT_THAT(report->to_ipc_json(), ::testing::StartsWith(R"({"configRead":"live",)"));
}

TEST_F(AuthDiagnosticsTest, UnknownRepositoryIsTheResolutionError) {
  // The outcome text goes on after the error code, so only the code's 23 characters are compared.
  EXPECT_EQ(outcome(core_->identity().git_authentication_diagnostics(std::string("nope"))).substr(0, 23),
            "VNT-REPO-DISCOVERY-0001");
}

TEST_F(AppCoreTest, AuthDiagnosticsNeedGitAndAnAcceptedConfigurationRead) {
  // Started without a Git runtime: the diagnostics must refuse with an error of their own instead
  // of reporting an empty configuration.
  start();
  EXPECT_EQ(outcome(core_->identity().git_authentication_diagnostics(std::nullopt)).substr(0, 20),
            "VNT-GIT-RUNTIME-0001");

  struct Case {
    int exit_code;
    std::string expected;
  };
  // Exit 1 from git config means that no key matched, which is a valid empty report; exit 2 is a
  // real failure and must surface as an error.
  for (const Case& c : {Case{1, "ok"}, Case{2, "VNT-GIT-RUNTIME-0003"}}) {
    ::vnt::testing::FakeGitBehaviour behaviour;
    behaviour.exit_code = c.exit_code;
    FakeGit git(behaviour);
    core_.reset();
    start(system_git(git.program()));
    auto report = core_->identity().git_authentication_diagnostics(std::nullopt);
    EXPECT_EQ(outcome(report).substr(0, c.expected.size()), c.expected) << c.exit_code;
    // One run fetches every key, with its origin and scope. Plain and per-URL helpers need
    // separate patterns: the first wants a dot on both sides of the middle part, so
    // "credential.helper" matches only the second. The key names are in lower case, as Git prints
    // them.
    EXPECT_THAT(git.argv(), ElementsAre("config", "--show-origin", "--show-scope", "--get-regexp",
                                        "^credential\\..*\\.helper$|^credential\\.helper$|"
                                        "^credential\\.usehttppath$|^core\\.sshcommand$|"
                                        "^ssh\\.variant$"));
    // The exit 2 case holds an error, so there is no report to look into.
    if (report) {
      EXPECT_TRUE(report->https.helpers.empty());
    }
  }
}

// Keeps the report's order, so comparing the result checks the order of the runtimes as well as
// their presence.
std::vector<std::string> paths_of(const EnvironmentReport& report) {
  std::vector<std::string> paths;
  for (const GitRuntimeCandidate& entry : report.git_runtimes) paths.push_back(entry.path);
  return paths;
}

TEST(EnvironmentReportOf, ListsRuntimesAndRecommendsTheNewestWithoutASelection) {
  TempHome home;
  FakeGit old_system = fake_git_reporting("2.44.0");
  FakeGit system_windows = fake_git_reporting("2.44.0.windows.1");
  FakeGit managed = fake_git_reporting("2.44");
  home.managed_runtime("v2.44", managed);
  // A runtime folder without bin/git must add no entry, just like the nonexistent system location
  // below.
  fs::create_directories(home.path() / ".vantorel" / "runtimes" / "empty");
  EnvironmentProbes probes;
  probes.system_git_locations = {old_system.program(), "/nonexistent/git",
                                 system_windows.program()};

  const EnvironmentReport report = environment_report(std::nullopt, std::nullopt, probes);
  const std::string managed_path = (home.path() / ".vantorel/runtimes/v2.44/bin/git").string();
  // System locations come first, in the order they were given, and the managed runtime follows.
  EXPECT_THAT(paths_of(report), ElementsAre(old_system.program().string(),
                                            system_windows.program().string(), managed_path));
  // 2.44.0.windows.1 ranks above both 2.44.0 and 2.44, so just the middle entry is recommended;
  // neither coming first nor being managed decides it.
  EXPECT_FALSE(report.git_runtimes[0].recommended);
  EXPECT_TRUE(report.git_runtimes[1].recommended);
  EXPECT_FALSE(report.git_runtimes[2].recommended);
  EXPECT_TRUE(report.git_runtimes[2].managed);
  EXPECT_TRUE(report.credential_helpers.empty());
  EXPECT_FALSE(report.lfs_available);
  EXPECT_FALSE(report.selected_git_runtime);

  // Managed runtimes are looked up under HOME. With it unset, the two working system locations are
  // all that is left of the three entries.
  ScopedEnv no_home("HOME", nullptr);
  EXPECT_EQ(environment_report(std::nullopt, std::nullopt, probes).git_runtimes.size(), 2u);
}

TEST(EnvironmentReportOf, RecommendsTheSelectedRuntimeAndListsGlobalHelpersByLabel) {
  TempHome home;
  // An empty helper tells Git to forget the ones before it. The report still lists the snippet
  // from before that reset and drops only the empty entry, giving "custom helper" and then
  // "store".
  home.global_config("[credential]\n\thelper = \"" + std::string(kTokenHelper) +
                     "\"\n\thelper =\n\thelper = store\n");
  // Newer than the selected 2.39.5, so this shows that a selection beats the version ranking.
  FakeGit other = fake_git_reporting("2.99.0");
  EnvironmentProbes probes;
  probes.system_git_locations = {other.program()};
  probes.editors = {{"zed", "Zed", true}};
  // This path is not among the probed locations, so it is added after them. Its version is taken
  // from the selection: the report must say 2.39.5 whatever the installed Git would answer.
  const SelectedGitRuntime selected{"/usr/bin/git", "2.39.5", GitRuntimeSource::System, false};
  // A selection and a problem can be reported together; neither suppresses the other.
  const GitRuntimeProblem problem{GitRuntimeProblemKind::SidecarMissing, "no bundle", "2.38.0"};

  const EnvironmentReport report = environment_report(selected, problem, probes);
  ASSERT_EQ(report.git_runtimes.size(), 2u);
  EXPECT_FALSE(report.git_runtimes[0].recommended);
  EXPECT_EQ(report.git_runtimes[1].path, "/usr/bin/git");
  EXPECT_EQ(report.git_runtimes[1].version, "2.39.5");
  EXPECT_TRUE(report.git_runtimes[1].recommended);
  EXPECT_FALSE(report.git_runtimes[1].managed);
  EXPECT_THAT(report.credential_helpers, ElementsAre("custom helper", "store"));
  EXPECT_EQ(report.editors.size(), 1u);
  ASSERT_TRUE(report.git_runtime_problem);
  EXPECT_EQ(report.git_runtime_problem->kind, "sidecar-missing");
  EXPECT_EQ(report.git_runtime_problem->remedy, git_runtime_remedy(problem));
  EXPECT_THAT(report.to_ipc_json(), Not(HasSubstr("s3cret")));
}

// Git finding no helper is an empty list; Git failing to read the configuration leaves the
// helpers unknown, which the report says instead of showing none.
TEST(EnvironmentReportOf, AGlobalConfigurationGitCannotReadIsReportedNotEmpty) {
  struct Case {
    const char* name;
    std::optional<std::string> global;
    const char* error_holds;  // nullptr: read without error
  };
  const Case cases[] = {
      {"no global file", std::nullopt, nullptr},
      {"no helper in it", "[user]\n\tname = A\n", nullptr},
      {"unreadable file", "[credential\n\thelper = store\n", "bad config line 1"},
  };
  EnvironmentProbes probes;
  probes.system_git_locations = {};
  const SelectedGitRuntime selected{"git", "2.39.5", GitRuntimeSource::System, false};
  for (const Case& c : cases) {
    // A new home for each case, so that a file written for one cannot be read in the next.
    TempHome home;
    if (c.global) home.global_config(*c.global);
    const EnvironmentReport report = environment_report(selected, std::nullopt, probes);
    // The list is empty in all three cases; only the error field tells "none" from "unknown".
    EXPECT_TRUE(report.credential_helpers.empty()) << c.name;
    if (!c.error_holds) {
      EXPECT_EQ(report.credential_helpers_error, std::nullopt) << c.name;
      EXPECT_THAT(report.to_ipc_json(), Not(HasSubstr("credentialHelpersError"))) << c.name;
      continue;
    }
    ASSERT_TRUE(report.credential_helpers_error) << c.name;
    EXPECT_THAT(*report.credential_helpers_error, HasSubstr(c.error_holds)) << c.name;
    // The message names the command that failed, so a reader can run it and see the same
    // complaint.
    EXPECT_THAT(*report.credential_helpers_error,
                HasSubstr("`git config --global --get-all credential.helper`"))
        << c.name;
    EXPECT_THAT(report.to_ipc_json(), HasSubstr("\"credentialHelpersError\":\"")) << c.name;
  }
}

// Git LFS that answers, is missing, or could not be asked (its run ended by a signal).
TEST(EnvironmentReportOf, AnLfsProbeThatCannotRunIsReportedNotMissing) {
  const struct {
    const char* name;
    const char* lfs_script;  // the fake git's answer to `lfs version`
    bool available;
    bool error;
  } cases[] = {
      {"answers", "echo 'git-lfs/3.3.0'; exit 0", true, false},
      {"not a git command", "echo \"git: 'lfs' is not a git command.\" >&2; exit 1", false, false},
      {"ended by a signal", "kill -9 $$", false, true},
  };
  EnvironmentProbes probes;
  probes.system_git_locations = {};
  for (const auto& c : cases) {
    TempHome home;
    vnt::testing::TempDir dir;
    const fs::path program = dir.path() / "git";
    // Each script for "lfs" ends the shell itself, by exit or by signal, so exec is reached only
    // for other runs, which the real Git answers.
    vnt::testing::write_file(program, std::string("#!/bin/sh\nif [ \"$1\" = lfs ]; then ") +
                                          c.lfs_script + "; fi\nexec /usr/bin/git \"$@\"\n");
    fs::permissions(program, fs::perms::owner_all);
    const SelectedGitRuntime selected{program, "2.39.5", GitRuntimeSource::System, false};
    const EnvironmentReport report = environment_report(selected, std::nullopt, probes);
    EXPECT_EQ(report.lfs_available, c.available) << c.name;
    // The last two cases both say that LFS is unavailable; the error is set only for the one whose
    // run was killed.
    EXPECT_EQ(report.lfs_error.has_value(), c.error) << c.name;
    EXPECT_EQ(report.to_ipc_json().find("\"lfsError\":") != std::string::npos, c.error) << c.name;
  }
}

TEST(EnvironmentReportOf, ReadsTheAgentSocketAndSigningToolsFromTheEnvironment) {
  TempDir bin;
  // With only gpg.exe and a folder called gpg on the path, gpg must not be listed: the name has to
  // match exactly and be a file.
  write_file(bin / "gpg.exe", "");
  write_file(bin / "ssh", "");
  fs::create_directories(bin / "gpg");  // a folder named gpg is no program
  // The search has to get past a missing folder and an empty entry to reach the one that holds
  // ssh.
  ScopedEnv path("PATH", ("/nonexistent::" + bin.path().string()).c_str());
  ScopedEnv socket("SSH_AUTH_SOCK", (bin / "no-socket").c_str());
  EnvironmentProbes probes;
  probes.system_git_locations = {};

  EnvironmentReport report = environment_report(std::nullopt, std::nullopt, probes);
  EXPECT_THAT(report.signing_tools, ElementsAre("ssh"));
  EXPECT_FALSE(report.ssh_agent_running);
  EXPECT_TRUE(report.git_runtimes.empty());

  // An ordinary file is enough here: the agent counts as running when the path exists, without a
  // connection being tried.
  ScopedEnv present("SSH_AUTH_SOCK", (bin / "ssh").c_str());
  EXPECT_TRUE(environment_report(std::nullopt, std::nullopt, probes).ssh_agent_running);
  ScopedEnv no_path("PATH", nullptr);
  EXPECT_FALSE(find_on_path("ssh"));
}

}  // namespace
}  // namespace vnt::core
