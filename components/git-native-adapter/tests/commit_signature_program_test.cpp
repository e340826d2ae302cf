// A repository's own configuration must not choose the program a read-only view starts.
#include <filesystem>

#include <gmock/gmock.h>

#include "commit_test_support.h"
#include "cli/cli.h"
#include "vantorel/testing/scoped_env.h"
#include "vantorel/git-native-adapter/commit.h"
#include "vantorel/git-native-adapter/log.h"

namespace vnt::git {
namespace {

using testing::context_for;
using testing::trimmed;
using vnt::testing::GitRepo;

// A commit object with a (meaningless) OpenPGP signature: asking for its signature letter
// makes Git start the configured gpg program.
std::string signed_commit(const GitRepo& repo) {
  // The new commit reuses HEAD's tree, so it changes no file and only its signature header sets it
  // apart from an ordinary child of HEAD.
  const std::string tree = trimmed(repo.git({"rev-parse", "HEAD^{tree}"}));
  const std::string parent = repo.head();
  // Git ends a commit's headers at the first empty line, so each further line of the gpgsig value
  // starts with a space. That includes the blank line inside the signature, written as a lone
  // space. Without it the rest of the signature would become part of the message.
  const std::string object =
      "tree " + tree + "\nparent " + parent +
      "\nauthor A U Thor <author@example.com> 1700000600 +0000"
      "\ncommitter C O Mitter <committer@example.com> 1700000600 +0000"
      "\ngpgsig -----BEGIN PGP SIGNATURE-----\n \n iQEzBAABCAAdFiEEexample\n =abcd\n"
      " -----END PGP SIGNATURE-----\n\nsigned change\n";
  const std::string oid =
      trimmed(repo.git({"hash-object", "-t", "commit", "-w", "--stdin"}, object));
  // Writing the object does not make it reachable. Moving main to it does, and so the log lists it
  // first.
  repo.git({"update-ref", "refs/heads/main", oid});
  return oid;
}

// The script appends to a file called `name` beside itself and exits with 1. That file's existence
// therefore proves that the program was started, whatever Git made of its failure.
std::filesystem::path marker_script(const std::filesystem::path& dir, const std::string& name) {
  const auto script = dir / (name + ".sh");
  vnt::testing::write_file(script, "#!/bin/sh\necho started >> '" + (dir / name).string() +
                                       "'\nexit 1\n");
  // Without the execute bit the script could not start, and a missing marker would prove nothing.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

// The user's configuration names one marker program and the repository's names another. Checking
// that the global one did start matters as much as the other check: it shows that a signature was
// really examined, so the missing local marker is not just the result of no program running.
TEST(ReadOnlyHistoryViews, RepositoryConfigCannotChooseTheSignatureProgram) {
  vnt::testing::TempDir home;
  vnt::testing::TempDir scripts;
  vnt::testing::ScopedHome scoped(home.path());
  const auto global_gpg = marker_script(scripts.path(), "global-marker");
  const auto local_gpg = marker_script(scripts.path(), "local-marker");
  vnt::testing::write_file(home.path() / ".gitconfig",
                           "[gpg]\n\tprogram = " + global_gpg.string() + "\n");

  GitRepo repo;
  repo.commit("base", "a.txt", "a\n");
  const std::string oid = signed_commit(repo);
  repo.git({"config", "gpg.program", local_gpg.string()});

  auto log = ops::commit_log(context_for(repo), 0, 0);
  ASSERT_OK(log);
  ASSERT_EQ(log->size(), 2u);
  EXPECT_EQ((*log)[0].oid, oid);
  auto detail = ops::show_commit(context_for(repo), oid);
  ASSERT_OK(detail);
  auto history = ops::file_history(context_for(repo), "a.txt", 10);
  ASSERT_OK(history);
  // The markers are looked at after the log, the commit detail and the file history have all run,
  // so a start by any of the three views is caught here.
  EXPECT_FALSE(std::filesystem::exists(scripts.path() / "local-marker"))
      << "the repository's own gpg.program was started";
  EXPECT_TRUE(std::filesystem::exists(scripts.path() / "global-marker"))
      << "the user's global gpg.program was not started";
}

// Here the home folder has no .gitconfig, so there is no global marker to expect and only the
// absence of the local one is tested. The format-specific keys need their own test because Git
// reads them apart from plain gpg.program.
TEST(ReadOnlyHistoryViews, FormatSpecificSignatureProgramsOfTheRepositoryAreIgnored) {
  vnt::testing::TempDir home;
  vnt::testing::TempDir scripts;
  vnt::testing::ScopedHome scoped(home.path());
  const auto local_gpg = marker_script(scripts.path(), "local-marker");

  GitRepo repo;
  repo.commit("base", "a.txt", "a\n");
  const std::string oid = signed_commit(repo);
  for (const char* key : {"gpg.openpgp.program", "gpg.ssh.program", "gpg.x509.program"}) {
    repo.git({"config", key, local_gpg.string()});
  }
  auto log = ops::commit_log(context_for(repo), 0, 0);
  ASSERT_OK(log);
  auto detail = ops::show_commit(context_for(repo), oid);
  ASSERT_OK(detail);
  EXPECT_FALSE(std::filesystem::exists(scripts.path() / "local-marker"))
      << "a signature program of the repository's own configuration was started";
}

// A signing run asked to pin its programs starts the user's gpg, never the repository's.
TEST(SigningRuns, PinnedSignatureProgramsIgnoreTheRepositorysOwnValue) {
  vnt::testing::TempDir home;
  vnt::testing::TempDir scripts;
  vnt::testing::ScopedHome scoped(home.path());
  const auto global_gpg = marker_script(scripts.path(), "global-marker");
  const auto local_gpg = marker_script(scripts.path(), "local-marker");
  vnt::testing::write_file(home.path() / ".gitconfig",
                           "[user]\n\tname = T\n\temail = t@example.com\n[gpg]\n\tprogram = " +
                               global_gpg.string() + "\n");
  GitRepo repo;
  repo.commit("base", "a.txt", "a\n");
  repo.git({"config", "gpg.program", local_gpg.string()});

  // With pin true only the global marker may appear. With pin false Git's usual order applies,
  // where the repository's value beats the user's, so only the local one may appear.
  for (bool pin : {true, false}) {
    SCOPED_TRACE(pin);
    // A marker file outlives the round that made it, so both are removed first; removing a file
    // that does not exist is no error.
    std::filesystem::remove(scripts.path() / "local-marker");
    std::filesystem::remove(scripts.path() / "global-marker");
    RunOptions options;
    options.allow_nonzero_exit = true;
    options.pin_signature_programs = pin;
    // The option --allow-empty lets the commit reach its signing step with nothing staged, and -S
    // makes signing mandatory, so the failing program also fails the commit.
    auto ran = run_git(context_for(repo), {"commit", "--allow-empty", "-S", "-m", "signed"},
                       options);
    ASSERT_OK(ran);
    EXPECT_NE(ran->exit_code, 0) << "the marker programs refuse to sign";
    EXPECT_EQ(std::filesystem::exists(scripts.path() / "local-marker"), !pin);
    EXPECT_EQ(std::filesystem::exists(scripts.path() / "global-marker"), pin);
  }
}

}  // namespace
}  // namespace vnt::git
