/*
 * Exercises reading and writing the Git author identity, the identity overview and the
 * authentication diagnostics by running real Git processes. The fixture points HOME and
 * XDG_CONFIG_HOME into a temporary folder, so global configuration written here stays out of the
 * user's. Most tests start a core, call its identity service, and then ask Git directly what was
 * stored, so that an answer is not taken at its word. Where Git has to fail at one chosen step, a
 * wrapper script takes the place of the program.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <string>

#include "app_core_fixture.h"
#include "fake_programs.h"
#include "vantorel/app-core/identity.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/testing/scoped_env.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::vnt::testing::GitRepo;
using ::vnt::testing::ScopedEnv;
using ::vnt::testing::ScopedHome;
using testing::AppCoreTest;
using testing::outcome;

// Real Git configuration in a HOME of the test's own, optionally behind a wrapper script
// that misbehaves for one kind of run and passes every other run to the real Git.
class IdentityTest : public AppCoreTest {
 protected:
  // Both variables are needed, because Git also reads a global file below XDG_CONFIG_HOME, and a
  // value inherited from the machine would mix with the test's own. The folders are created before
  // any test body runs Git.
  IdentityTest()
      : home_(dir_.path() / "home"), xdg_("XDG_CONFIG_HOME", (dir_.path() / "home/.config").c_str()) {
    fs::create_directories(dir_.path() / "home/.config");
  }

  // Starts the core with `git` as its Git (the real one by default) and catalogues repo_.
  std::string start_with(const fs::path& git = "/usr/bin/git") {
    // If cataloguing fails, the failure is reported and the id comes back empty.
    start(system_git(git));
    auto added = core_->repositories().catalogue_add(repo_.root().string());
    EXPECT_EQ(outcome(added), "ok");
    return added ? added->id : std::string();
  }

  fs::path wrapper(std::string_view when, std::string_view action) {
    const fs::path program = dir_.path() / "wrapper-git";
    testing::write_with_mode(program,
                             "#!/bin/sh\ncase \"$*\" in " + std::string(when) + ") " +
                                 std::string(action) + ";; esac\nexec /usr/bin/git \"$@\"\n",
                             fs::perms::owner_all);
    return program;
  }

  // The text keeps Git's trailing newline, which is why expected values end in "\n".
  std::string global_value(const std::string& key) {
    return run_git_config({"config", "--global", "--get", key});
  }
  std::string local_value(const std::string& key) {
    return run_git_config({"config", "--local", "--get", key});
  }
  // Runs through repo_ and not through the core's Git, so it shows the stored configuration even
  // when the core uses a wrapper. Any non-zero exit reads as "<unset>", a real failure included.
  std::string run_git_config(const std::vector<std::string>& args) {
    auto result = repo_.git_result(args);
    return result.exit_code == 0 ? result.out : "<unset>";
  }

  // Declared ahead of the two environment guards, so it is created before they change anything and
  // destroyed after them.
  GitRepo repo_;
  ScopedHome home_;
  ScopedEnv xdg_;
};

// The checks run before the repository is looked up, so an id that is not catalogued shows
// which input passed them.
TEST_F(IdentityTest, InvalidNamesAndEmailsAreRefusedBeforeTheRepositoryIsResolved) {
  start(system_git("/usr/bin/git"));
  std::string e_acute;
  // 256 letters of two bytes each make 512 bytes. The name is accepted, so the limit of 256 counts
  // characters and not bytes.
  for (int i = 0; i < 256; ++i) e_acute += "\xC3\xA9";
  const std::string not_catalogued =
      "VNT-REPO-DISCOVERY-0001: No catalogue entry exists for repository id \"nope\".";
  const std::string email_example =
      "VNT-OPERATION-0002: Enter a Git author email address such as ada@example.com.";
  // An over-long address gets this same message: 309 letters plus the 12 of "@example.com" make
  // 321 characters.
  const std::string email_control =
      "VNT-OPERATION-0002: Git author email must be a normal address without control "
      "characters.";
  // Each row gives the input and the first complaint expected. A no-break space passes in a name
  // but counts as a space in an address, and U+0085 is refused as a control character despite its
  // two bytes. The last row passes because trimming comes before the checks, so its newline is
  // gone by then. The literal "A\xC2\x85" "da" is split because d and a are hex digits and would
  // extend the escape.
  struct Case {
    std::string name;
    std::string email;
    std::string expected;
  } cases[] = {
      {"Ada", "ada@example.com", not_catalogued},
      {std::string(256, 'a'), "ada@example.com", not_catalogued},
      {e_acute, "ada@example.com", not_catalogued},
      {"Ada\xC2\xA0Lovelace", "ada@example.com", not_catalogued},
      {"   ", "ada@example.com", "VNT-OPERATION-0002: Git author name cannot be empty."},
      {std::string(257, 'a'), "ada@example.com",
       "VNT-OPERATION-0002: Git author name must be 256 characters or fewer."},
      {"A\tda", "ada@example.com",
       "VNT-OPERATION-0002: Git author name cannot contain control characters."},
      {"A\xC2\x85" "da", "ada@example.com",
       "VNT-OPERATION-0002: Git author name cannot contain control characters."},
      {"Ada", "", email_example},
      {"Ada", "ada.example.com", email_example},
      {"Ada", "ada @example.com", email_example},
      {"Ada", "ada\xC2\xA0@example.com", email_example},
      {"Ada", "ada\xE3\x80\x80@example.com", email_example},
      {"Ada", std::string(309, 'a') + "@example.com", email_control},
      {"Ada", "ada\x07@example.com", email_control},
      {"  Ada  ", "  ada@example.com\n", not_catalogued},
  };
  for (const auto& c : cases) {
    auto result = core_->identity().git_author_identity_set(
        "nope", {c.name, c.email, GitAuthorIdentityScope::Repository});
    EXPECT_EQ(outcome(result), c.expected) << c.name << " / " << c.email;
  }
}

TEST_F(IdentityTest, WritesTheTrimmedIdentityAtEachScopeAndReadsItBack) {
  const std::string id = start_with();
  repo_.git({"config", "--global", "user.name", "Global Person"});
  repo_.git({"config", "--global", "user.email", ""});  // empty is absent

  auto before = core_->identity().git_author_identity_get(id);
  ASSERT_EQ(outcome(before), "ok");
  EXPECT_EQ(before->repository, (GitAuthorIdentity{}));
  EXPECT_EQ(before->global, (GitAuthorIdentity{"Global Person", std::nullopt}));
  // With nothing set in the repository, the effective name comes from the global scope; the email
  // stays absent.
  EXPECT_EQ(before->effective, (GitAuthorIdentity{"Global Person", std::nullopt}));

  auto local = core_->identity().git_author_identity_set(
      id, {"  Ada Lovelace ", " ada@example.com ", GitAuthorIdentityScope::Repository});
  ASSERT_EQ(outcome(local), "ok");
  EXPECT_EQ(local->repository, (GitAuthorIdentity{"Ada Lovelace", "ada@example.com"}));
  EXPECT_EQ(local->effective, (GitAuthorIdentity{"Ada Lovelace", "ada@example.com"}));
  // Git itself is asked as well, to show that the trimmed text was stored and not just returned.
  EXPECT_EQ(local_value("user.name"), "Ada Lovelace\n");
  EXPECT_EQ(global_value("user.name"), "Global Person\n");

  // A value given more than once is replaced, not added to.
  repo_.git({"config", "--global", "--add", "user.name", "Second Person"});
  // user.name now has two global values, a state in which a plain "git config" write is refused.
  auto global = core_->identity().git_author_identity_set(
      id, {"Grace", "grace@example.com", GitAuthorIdentityScope::Global});
  ASSERT_EQ(outcome(global), "ok");
  EXPECT_EQ(global->global, (GitAuthorIdentity{"Grace", "grace@example.com"}));
  // --get-all is needed here, since --get prints just the last value and would hide a leftover
  // one.
  EXPECT_EQ(run_git_config({"config", "--global", "--get-all", "user.name"}), "Grace\n");
  // The repository's values still win over the new global ones.
  EXPECT_EQ(global->effective, (GitAuthorIdentity{"Ada Lovelace", "ada@example.com"}));
}

TEST_F(IdentityTest, SafeModeRefusesOnlyTheRepositoryScope) {
  const std::string id = start_with();
  // Writes a scan row with safe_mode 1 for this repository straight into the store, which is what
  // puts it in Safe Mode for the calls below.
  exec("INSERT INTO doctor_scans (id, repository_id, scanned_at, status, confidence, "
       "safe_mode, report_json) VALUES ('scan-1', '" + id +
       "', '2024-05-01T10:00:00Z', 'unsafe', 'high', 1, '{}')");

  auto refused = core_->identity().git_author_identity_set(
      id, {"Ada", "ada@example.com", GitAuthorIdentityScope::Repository});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-OPERATION-0001");
  EXPECT_EQ(refused.error().summary, "This repository is open in Safe Mode.");
  // The refusal has to come before the write, so Git must hold no name.
  EXPECT_EQ(local_value("user.name"), "<unset>");

  auto global = core_->identity().git_author_identity_set(
      id, {"Ada", "ada@example.com", GitAuthorIdentityScope::Global});
  ASSERT_EQ(outcome(global), "ok");
  EXPECT_EQ(global_value("user.email"), "ada@example.com\n");
}

// A scan table that cannot be read says nothing about Safe Mode, so the repository's own
// configuration is not written; the user's global one still is.
TEST_F(IdentityTest, AnUnreadableSafeModeFlagRefusesTheRepositoryScope) {
  const std::string id = start_with();
  // Renaming the table makes the Safe Mode lookup fail while the rest of the store goes on
  // working.
  exec("ALTER TABLE doctor_scans RENAME TO doctor_scans_moved");

  auto refused = core_->identity().git_author_identity_set(
      id, {"Ada", "ada@example.com", GitAuthorIdentityScope::Repository});
  ASSERT_FALSE(refused);
  // The store's own error comes through, distinct from the VNT-OPERATION-0001 of a repository
  // known to be in Safe Mode.
  EXPECT_EQ(refused.error().code, "VNT-STORE-0001");
  EXPECT_EQ(local_value("user.name"), "<unset>");

  auto global = core_->identity().git_author_identity_set(
      id, {"Ada", "ada@example.com", GitAuthorIdentityScope::Global});
  EXPECT_EQ(outcome(global), "ok");
}

TEST_F(IdentityTest, TheOverviewListsAProfileOnlyWithBothValuesAndFailsWithGit) {
  start(system_git("/usr/bin/git"));
  // A name without an email is half an identity, so no profile is listed, yet the signing key
  // below is reported on its own.
  repo_.git({"config", "--global", "user.name", "Ada"});
  repo_.git({"config", "--global", "user.signingkey", "ABCD1234"});

  auto overview = core_->identity().identity_list();
  ASSERT_EQ(outcome(overview), "ok");
  EXPECT_EQ(overview->find("profiles")->dump(), "[]");
  EXPECT_EQ(overview->find("signing")->as_array().at(0).find("kind")->as_string(), "gpg");

  // The first core is released before another is started with a different Git.
  core_.reset();
  // Exit 128 is not Git's "not set", which is 1, so the overview must fail and not merely leave
  // the profile out.
  start(system_git(wrapper("*--get\\ user.email*", "exit 128")));
  auto failed = core_->identity().identity_list();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "VNT-GIT-RUNTIME-0003");
}

// With the temporary folder inside a repository, that repository's identity and helpers must
// not pose as the user's: the runs that mean no repository find none.
TEST_F(IdentityTest, ARepositoryHoldingTheTemporaryFolderDoesNotSpeakForTheUser) {
  start(system_git("/usr/bin/git"));
  repo_.git({"config", "--global", "user.name", "Ada"});
  repo_.git({"config", "--global", "user.email", "ada@example.com"});
  GitRepo planted;
  planted.git({"config", "user.name", "Planted Name"});
  planted.git({"config", "user.email", "planted@example.com"});
  planted.git({"config", "credential.helper", "planted-helper"});
  // Git looks for a repository by walking up the parent folders, so a run started in this folder
  // would find the planted one unless it is kept from doing so.
  const fs::path tmp = planted.root() / "tmp";
  fs::create_directories(tmp);
  // Lasts until the end of the test, so the overview and the diagnostics both make their temporary
  // folders inside the planted repository.
  const ScopedEnv tmpdir("TMPDIR", tmp.c_str());

  auto overview = core_->identity().identity_list();
  ASSERT_EQ(outcome(overview), "ok");
  const json::Value& profile = overview->find("profiles")->as_array().at(0);
  EXPECT_EQ(profile.find("name")->as_string(), "Ada");
  EXPECT_EQ(profile.find("email")->as_string(), "ada@example.com");
  // The whole text is searched, so a planted value would be caught in any field and not just in
  // the profile.
  EXPECT_THAT(overview->dump(), Not(HasSubstr("planted")));

  // No repository is named, so the helper configured in the planted one must not appear.
  auto diagnostics = core_->identity().git_authentication_diagnostics(std::nullopt);
  ASSERT_EQ(outcome(diagnostics), "ok");
  EXPECT_THAT(diagnostics->to_ipc_json(), Not(HasSubstr("planted-helper")));
  EXPECT_TRUE(fs::is_empty(tmp)) << "a private folder outlived its runs";
}

TEST_F(IdentityTest, ARejectedEmailAfterTheNameSaysTheNameMayHaveChanged) {
  // Matches just the write of the email; the write of the name, which comes first, reaches the
  // real Git and succeeds.
  const std::string id = start_with(wrapper(
      "*--replace-all\\ user.email*", "echo 'error: could not lock config file' >&2; exit 255"));

  auto result = core_->identity().git_author_identity_set(
      id, {"Ada", "ada@example.com", GitAuthorIdentityScope::Global});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "VNT-OPERATION-0001");
  EXPECT_EQ(result.error().summary, "Git could not save the complete author identity.");
  EXPECT_EQ(result.error().what_happened,
            "Git saved the author name in your global Git configuration but rejected the "
            "email. The name may have changed. Git could not save the author identity.");
  // The name that was already written is not rolled back, which is why the message warns about it.
  EXPECT_EQ(global_value("user.name"), "Ada\n");
  EXPECT_EQ(global_value("user.email"), "<unset>");
}

TEST_F(IdentityTest, AnotherToolChangingTheNameBeforeTheReadBackIsNotASuccess) {
  // The script does the real email write and then changes the name, so the write succeeds but the
  // read-back finds "Someone Else". The final exit matters: without it the script would go on to
  // run the same write a second time.
  const std::string id = start_with(wrapper(
      "*--replace-all\\ user.email*",
      "/usr/bin/git \"$@\" && /usr/bin/git config --local user.name 'Someone Else'; exit $?"));

  auto result = core_->identity().git_author_identity_set(
      id, {"Ada", "ada@example.com", GitAuthorIdentityScope::Repository});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().summary, "Git did not verify the author identity change.");
  EXPECT_THAT(result.error().what_happened,
              HasSubstr("requested name and email in this repository after writing them."));
}

// Git's "not set" (exit 1) is an answer; any other exit is a failure that says which.
TEST_F(IdentityTest, ReadingAKeyFailsOnAnyExitButZeroAndOne) {
  start(system_git("/usr/bin/git"));
  const fs::path bad = wrapper("*--get*", "echo 'fatal: bad config line 1' >&2; exit 3");
  const git::GitContext real{"/usr/bin/git", repo_.root()};
  // Same repository as `real`, but with the failing script as its program, so a different result
  // comes from the program alone.
  const git::GitContext broken{bad, repo_.root()};

  // No scope is given, so Git looks through all its configuration files.
  auto unset = Identity::git_config_get(real, std::nullopt, "user.signingkey");
  ASSERT_EQ(outcome(unset), "ok");
  // The call succeeded and holds an empty optional: unset is a value here, not an error.
  EXPECT_FALSE(*unset);

  auto failed = Identity::git_config_get(broken, "--global", "user.name");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_EQ(failed.error().summary, "Git could not read its configuration.");
  // The message carries the key, the exit code and what Git wrote to its error output.
  EXPECT_EQ(failed.error().what_happened,
            "Git could not read user.name from the requested configuration scope (exit code "
            "3). fatal: bad config line 1");

  // This overwrites the script behind `broken`, as both share one path, so the exit 3 case has to
  // be finished by now. The shell kills itself, which leaves a signal and no exit code.
  const fs::path killed = wrapper("*--get*", "kill -9 $$");
  auto signalled = Identity::git_config_get({killed, repo_.root()}, std::nullopt, "user.name");
  ASSERT_FALSE(signalled);
  EXPECT_EQ(signalled.error().code, "VNT-GIT-RUNTIME-0003");
}

}  // namespace
}  // namespace vnt::core
