/*
 * Exercises how a Git runtime is chosen: a bundled executable is preferred once its manifest, file
 * type, digest and reported version all pass, and otherwise a list of system locations is tried.
 * Fake Git programs stand in for real ones, so a test controls the version and exit code and can
 * ask whether the program was started. A resolution holds an optional runtime and an optional
 * problem; both are set when a system Git replaces an unusable bundled one. The closing tests
 * check how a problem becomes the error shown to the user.
 */
#include "vantorel/app-core/git_runtime.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app_core_fixture.h"
#include "git_runtime/sidecar.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/log/log.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;
using testing::fake_git_reporting;
using ::vnt::testing::FakeGit;
using ::vnt::testing::FakeGitBehaviour;
using ::vnt::testing::TempDir;
using ::vnt::testing::write_file;

// Expected detail when no resource directory is passed. The system-Git failures below append the
// same sentence, so their text explains both the failed search and the absent bundled runtime.
constexpr std::string_view kNoResourceDetail =
    "This process was started without an application resource directory, so there is no "
    "bundled Git runtime to verify.";

// Returns "none" when there is no problem, so a kind can be compared without first checking the
// optional.
std::string kind_of(const GitRuntimeResolution& r) {
  return r.problem ? std::string(git_runtime_problem_kind_name(r.problem->kind)) : "none";
}

// Pieces are compared as numbers and the shorter version is padded with zeros. A piece without
// leading digits counts as 0, so "2.45.1.windows.1" reads as 2, 45, 1, 0, 1. That makes
// "2.38.0.windows.1" greater than "2.38.0": its fifth piece, 1, meets a padded 0. A piece too
// large to represent also counts as 0, and the empty string equals "0".
TEST(CompareDottedVersions, ComparesLeadingDigitsOfEachPiece) {
  struct Case {
    std::string a, b;
    std::strong_ordering expected;
  } cases[] = {
      {"2.38", "2.38.0", std::strong_ordering::equal},
      {"2.45.1.windows.1", "2.45.1.0.1", std::strong_ordering::equal},
      {"2.37.9", "2.38.0", std::strong_ordering::less},
      {"2.10.0", "2.9.9", std::strong_ordering::greater},
      {"2.38.0.windows.1", "2.38.0", std::strong_ordering::greater},
      {"2.rc1", "2.0", std::strong_ordering::equal},
      {"2.3rc1", "2.3", std::strong_ordering::equal},
      {"2.99999999999999999999999", "2.0", std::strong_ordering::equal},
      {"", "0", std::strong_ordering::equal},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(compare_dotted_versions(c.a, c.b) == c.expected) << c.a << " vs " << c.b;
  }
}

TEST(BuiltinManifest, PinsTheReleaseVersionsWithoutAChecksum) {
  const ParsedManifest& manifest = builtin_sidecar_manifest();
  ASSERT_TRUE(manifest.has_value()) << manifest.error();
  EXPECT_EQ(manifest->git_version, "2.53.0");
  EXPECT_EQ(manifest->min_supported, "2.38.0");
  EXPECT_EQ(manifest->max_tested, "2.53.0");
  EXPECT_EQ(manifest->architectures, (std::vector<std::string>{"arm64", "x86_64"}));
  EXPECT_EQ(manifest->sha256, "");
  // Compares addresses, not contents: repeated calls must return the same object.
  EXPECT_EQ(&manifest, &builtin_sidecar_manifest());
}

// A successful fallback still carries a problem, which tells the caller why the bundled Git was
// not used. The chosen runtime is marked unverified because a system Git has no pinned checksum to
// match.
TEST(ResolveGitRuntime, WithoutResourceFolderTakesTheFirstWorkingSystemGit) {
  FakeGit git = fake_git_reporting("2.45.1.windows.1");
  auto resolution = resolve_git_runtime(std::nullopt, {git.program()});
  ASSERT_TRUE(resolution.runtime);
  EXPECT_EQ(*resolution.runtime, (SelectedGitRuntime{git.program(), "2.45.1.windows.1",
                                                     GitRuntimeSource::System, false}));
  ASSERT_TRUE(resolution.problem);
  EXPECT_EQ(*resolution.problem, (GitRuntimeProblem{GitRuntimeProblemKind::SidecarMissing,
                                                    std::string(kNoResourceDetail), "2.38.0"}));
  EXPECT_EQ(git.argv(), std::vector<std::string>{"--version"});
}

// Lays out a temporary resource directory with a manifest and an executable under resources/git.
// GoogleTest builds a new fixture object per test, so nothing written here carries over to another
// test. The system Git reports 2.45.1, above the 2.38.0 minimum, so a rejected bundled Git still
// leaves a usable fallback.
class SidecarTest : public ::testing::Test {
 protected:
  fs::path git_folder() const { return resources_.path() / "resources" / "git"; }
  fs::path manifest_path() const { return git_folder() / "manifest.json"; }
  fs::path executable() const { return git_folder() / "bin" / "git"; }

  void write_manifest(std::string_view text) {
    fs::create_directories(git_folder());
    write_file(manifest_path(), text);
  }
  // The shipped executable: a copy of a fake Git reporting `version`.
  void install_executable(const FakeGit& fake) {
    // The bin folder must exist before the copy. Overwriting matters where a test installs several
    // fakes in a loop, since copy_file otherwise fails on an existing target.
    fs::create_directories(executable().parent_path());
    fs::copy_file(fake.program(), executable(), fs::copy_options::overwrite_existing);
    ::chmod(executable().c_str(), 0755);
  }
  // Writes the shipped manifest equal to the given built-in one first.
  GitRuntimeResolution resolve(const ParsedManifest& builtin) {
    // The file and the built-in manifest have to agree before the executable is examined, so
    // writing one from the other lets a test reach the later checks. This replaces any manifest
    // already on disk, and the built-in one must hold a value because it is dereferenced.
    write_manifest(json::to_json(*builtin));
    return resolve_git_runtime_against(builtin, resources_.path(), {system_.program()});
  }
  // Builds a built-in manifest with the minimum fixed at 2.38.0 and no architectures listed; the
  // acceptance test below shows that an empty list does not block a bundled Git.
  static ParsedManifest pinned(std::string version, std::string sha256,
                               std::string max_tested = "2.53.0") {
    return SidecarManifest{
        std::move(version), "2.38.0", std::move(max_tested), {}, std::move(sha256)};
  }

  TempDir resources_;
  FakeGit system_ = fake_git_reporting("2.45.1");
};

// The blank checksum "  " in the file has to count as equal to the built-in empty one; a real
// difference would give "sidecar-unusable", as the "ab" case in the next test does. Without a
// pinned checksum the result is the same whether or not an executable is present.
TEST_F(SidecarTest, TheBuiltInManifestStopsAtTheMissingChecksumWithOrWithoutAnExecutable) {
  const std::string expected =
      "The Git sidecar manifest pins 2.53.0 but records no checksum, so no Git binary has been "
      "vendored into this build yet.";
  write_manifest(R"({"gitVersion":"2.53.0","minSupported":"2.38.0","maxTested":"2.53.0",
                    "architectures":["arm64","x86_64"],"bundled":false,"sha256":"  "})");
  for (bool with_executable : {false, true}) {
    FakeGit shipped = fake_git_reporting("2.53.0");
    if (with_executable) install_executable(shipped);
    auto resolution = resolve_git_runtime(resources_.path(), {system_.program()});
    ASSERT_TRUE(resolution.problem);
    EXPECT_EQ(kind_of(resolution), "sidecar-missing");
    EXPECT_EQ(resolution.problem->detail, expected);
    ASSERT_TRUE(resolution.runtime);
    EXPECT_EQ(resolution.runtime->source, GitRuntimeSource::System);
    // An executable that has no checksum to be compared with must not be run, not even to ask its
    // version.
    EXPECT_FALSE(shipped.started());
  }
}

TEST_F(SidecarTest, ManifestFileProblemsCarryTheirDetails) {
  const std::string path = manifest_path().string();
  {
    // Has to come before the first write_manifest call, while the file does not exist. An absent
    // manifest is "missing", whereas one that is present but differs or cannot be parsed is
    // "unusable".
    auto resolution = resolve_git_runtime(resources_.path(), {system_.program()});
    EXPECT_EQ(kind_of(resolution), "sidecar-missing");
    EXPECT_EQ(resolution.problem->detail,
              "No Git sidecar manifest at " + path + ": No such file or directory.");
  }
  // In the "other checksum" case the message shows identical versions on both sides, because the
  // text names only versions while the comparison also covers the digest. In the last case column
  // 44 is the closing brace, the point at which the parser knows that minSupported is absent.
  struct Case {
    std::string name, text, detail;
  } cases[] = {
      {"other version", R"({"gitVersion":"2.52.0","minSupported":"2.30.0","maxTested":"2.53.0"})",
       "The bundled Git manifest pins 2.52.0 (minimum 2.30.0) but this build was compiled "
       "against 2.53.0 (minimum 2.38.0)."},
      {"other checksum",
       R"({"gitVersion":"2.53.0","minSupported":"2.38.0","maxTested":"2.53.0","sha256":"ab"})",
       "The bundled Git manifest pins 2.53.0 (minimum 2.38.0) but this build was compiled "
       "against 2.53.0 (minimum 2.38.0)."},
      {"missing member", R"({"gitVersion":"2.53.0","maxTested":"2.53.0"})",
       "The Git sidecar manifest at " + path +
           " could not be read: missing field `minSupported` at line 1 column 44."},
  };
  for (const Case& c : cases) {
    write_manifest(c.text);
    auto resolution = resolve_git_runtime(resources_.path(), {system_.program()});
    EXPECT_EQ(kind_of(resolution), "sidecar-unusable") << c.name;
    EXPECT_EQ(resolution.problem->detail, c.detail) << c.name;
  }
}

// Walks one path through successive states, each getting one check further: absent, not a regular
// file, wrong digest, then accepted.
TEST_F(SidecarTest, AShippedExecutableIsCheckedInOrderAgainstAPinnedChecksum) {
  write_manifest(R"({"gitVersion":"2.53.0","minSupported":"2.38.0","maxTested":"2.53.0",
                    "sha256":"PINNED"})");
  const std::string exe = executable().string();
  FakeGit reports_pinned = fake_git_reporting("2.53.0");

  // No executable at all.
  auto pinned_resolution = [&](const std::string& sha) {
    write_manifest(
        R"({"gitVersion":"2.53.0","minSupported":"2.38.0","maxTested":"2.53.0","sha256":")" + sha +
        "\"}");
    return resolve(pinned("2.53.0", sha));
  };
  auto missing = pinned_resolution("aa");
  EXPECT_EQ(kind_of(missing), "sidecar-missing");
  EXPECT_EQ(missing.problem->detail, "The manifest pins Git 2.53.0 but no binary is present at " +
                                         exe + ": No such file or directory.");

  // A folder or a link in its place.
  fs::create_directories(executable());
  // "aa" cannot match a SHA-256 digest, yet the result is "sidecar-unusable" and not a checksum
  // mismatch, so the file type is judged before the digest.
  auto folder = pinned_resolution("aa");
  EXPECT_EQ(kind_of(folder), "sidecar-unusable");
  EXPECT_EQ(folder.problem->detail, exe + " is not a regular file.");
  fs::remove(executable());
  // The link leads to a fake that reports the pinned version, and it is still refused: the path
  // itself must be a regular file, whatever it points to.
  fs::create_symlink(reports_pinned.program(), executable());
  EXPECT_EQ(pinned_resolution("aa").problem->detail, exe + " is not a regular file.");
  // Removes the link, not its target. Left in place, it would make the next copy_file call copy
  // the fake onto itself, which is an error.
  fs::remove(executable());

  // A file whose digest differs.
  install_executable(reports_pinned);
  const std::string digest = *crypto::sha256_file_hex(executable());
  // A digest of the right length, 64 hex digits, but the wrong value. The bundled Git is rejected
  // and the system one is selected in its place.
  auto mismatch = pinned_resolution(std::string(64, 'a'));
  EXPECT_EQ(kind_of(mismatch), "sidecar-checksum-mismatch");
  EXPECT_EQ(mismatch.problem->detail,
            exe + " hashes to " + digest + " but this build pins " + std::string(64, 'a') + ".");
  ASSERT_TRUE(mismatch.runtime);
  EXPECT_EQ(mismatch.runtime->path, system_.program());

  // The right digest, in upper case: accepted and verified, no system Git needed.
  std::string upper = digest;
  // Digests are compared without regard to letter case. The cast to unsigned char is needed
  // because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto accepted = pinned_resolution(upper);
  // The streamed detail is evaluated only if the expectation fails, so the empty optional is not
  // dereferenced on success.
  EXPECT_FALSE(accepted.problem) << accepted.problem->detail;
  ASSERT_TRUE(accepted.runtime);
  // The bundled Git wins although a working system Git was also offered, and it is the one marked
  // verified.
  EXPECT_EQ(*accepted.runtime,
            (SelectedGitRuntime{executable(), "2.53.0", GitRuntimeSource::Bundled, true}));
}

// The digest matches in these cases, so what decides them is the version probe that follows the
// checksum.
TEST_F(SidecarTest, TheShippedExecutableMustReportThePinnedVersion) {
  struct Case {
    std::string name;
    FakeGitBehaviour behaviour;
    // A plain function pointer works because the lambdas below capture nothing; they can call
    // pinned since it is a static member.
    ParsedManifest (*manifest)(const std::string& sha);
    std::string kind, detail_after_path;
  };
  auto pins_253 = [](const std::string& sha) { return pinned("2.53.0", sha); };
  // Pins a version below its own minimum. The fake reports 2.30.0 as pinned, so the equality check
  // passes and the comparison with 2.38.0 rejects it.
  auto pins_230 = [](const std::string& sha) {
    return ParsedManifest(SidecarManifest{"2.30.0", "2.38.0", "2.53.0", {}, sha});
  };
  FakeGitBehaviour other;
  other.stdout_text = "git version 2.52.0\n";
  FakeGitBehaviour failing;
  failing.exit_code = 1;
  FakeGitBehaviour old;
  old.stdout_text = "git version 2.30.0\n";
  Case cases[] = {
      {"other version", other, pins_253, "sidecar-unusable",
       " reports Git 2.52.0 but this build pins 2.53.0."},
      {"probe fails", failing, pins_253, "sidecar-unusable", " did not report a version: "},
      {"below the minimum", old, pins_230, "sidecar-unusable", ""},
  };
  for (const Case& c : cases) {
    FakeGit shipped(c.behaviour);
    install_executable(shipped);
    // Must be taken after installing, and again for each case, since it describes the file now in
    // place.
    const std::string digest = *crypto::sha256_file_hex(executable());
    auto resolution = resolve(c.manifest(digest));
    ASSERT_TRUE(resolution.problem) << c.name;
    EXPECT_EQ(kind_of(resolution), c.kind) << c.name;
    if (c.name == "below the minimum") {
      EXPECT_EQ(resolution.problem->detail,
                "The bundled Git is 2.30.0, below the 2.38.0 this app requires.");
    } else {
      // rfind with position 0 tests for a prefix. Only the start is compared, which leaves the
      // text after "did not report a version: " open.
      EXPECT_EQ(resolution.problem->detail.rfind(executable().string() + c.detail_after_path, 0),
                0u)
          << c.name << ": " << resolution.problem->detail;
    }
  }
}

// Exceeding maxTested is not a problem: 2.60.0 against 2.53.0 is still selected and verified, with
// a single warning logged.
TEST_F(SidecarTest, ANewerThanTestedShippedGitIsAcceptedWithAWarning) {
  // Created before the resolution so that it is in place when the warning is logged.
  log::CapturingSink logs;
  FakeGit shipped = fake_git_reporting("2.60.0");
  install_executable(shipped);
  const std::string digest = *crypto::sha256_file_hex(executable());
  write_manifest(
      R"({"gitVersion":"2.60.0","minSupported":"2.38.0","maxTested":"2.53.0","sha256":")" + digest +
      "\"}");
  auto resolution = resolve(pinned("2.60.0", digest));
  ASSERT_TRUE(resolution.runtime);
  EXPECT_TRUE(resolution.runtime->verified);
  auto warnings = logs.events("app_core");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].level, log::Level::warn);
  EXPECT_EQ(warnings[0].text.rfind("bundled Git is newer than the validated range", 0), 0u);
}

// "{" does not parse, so the built-in manifest holds an error instead of a value. The search then
// ends at once: the working system Git is neither selected nor started.
TEST(ResolveGitRuntime, AnInvalidBuiltInManifestSearchesNoSystemGit) {
  FakeGit git = fake_git_reporting("2.45.1");
  auto resolution =
      resolve_git_runtime_against(parse_sidecar_manifest("{"), std::nullopt, {git.program()});
  EXPECT_FALSE(resolution.runtime);
  EXPECT_EQ(kind_of(resolution), "sidecar-unusable");
  EXPECT_EQ(
      resolution.problem->detail.rfind("the compiled-in Git sidecar manifest is not valid: ", 0),
      0u);
  EXPECT_FALSE(git.started());
}

// The minimum is inclusive, and "2.38" meets it because it equals 2.38.0. No upper bound applies
// to a system Git: 3.0 is accepted although the built-in maxTested is 2.53.0.
TEST(ResolveGitRuntime, SystemVersionsAreJudgedAgainstTheMinimum) {
  struct Case {
    std::string version;
    bool accepted;
  } cases[] = {{"2.38", true}, {"2.38.0.windows.1", true}, {"2.37.9", false}, {"3.0", true}};
  for (const Case& c : cases) {
    FakeGit git = fake_git_reporting(c.version);
    auto resolution = resolve_git_runtime(std::nullopt, {git.program()});
    EXPECT_EQ(resolution.runtime.has_value(), c.accepted) << c.version;
  }
}

// Of the candidates that report a version successfully, the highest is named, here 2.37.1. Two
// report it, and the path listed first is kept.
TEST(ResolveGitRuntime, TheNewestTooOldGitIsNamedAndTheEarlierWinsATie) {
  FakeGit older = fake_git_reporting("2.30.0");
  FakeGit newer = fake_git_reporting("2.37.1");
  FakeGit same = fake_git_reporting("2.37.1");
  FakeGitBehaviour broken_behaviour;
  broken_behaviour.stdout_text = "git version 2.37.5\n";
  // Prints 2.37.5, higher than the others, but exits with 1, so its output must not count.
  broken_behaviour.exit_code = 1;
  FakeGit broken(broken_behaviour);

  auto resolution = resolve_git_runtime(
      std::nullopt, {older.program(), broken.program(), newer.program(), same.program()});
  EXPECT_FALSE(resolution.runtime);
  ASSERT_EQ(kind_of(resolution), "system-git-too-old");
  EXPECT_EQ(resolution.problem->required_version, "2.38.0");
  EXPECT_EQ(resolution.problem->detail,
            "The newest Git found is 2.37.1 at " + newer.program().string() +
                ", but Vantorel requires Git 2.38.0 or newer. The bundled Git runtime was not "
                "usable either: " +
                std::string(kNoResourceDetail));
  // Shows that the failing candidate was tried and then discarded, not skipped.
  EXPECT_TRUE(broken.started());

  auto error = git_runtime_unavailable_error(*resolution.problem);
  EXPECT_EQ(error.code, "VNT-GIT-RUNTIME-0008");
  EXPECT_EQ(error.details, R"({"kind":"system-git-too-old"})");
  EXPECT_EQ(
      error.recommended_action.rfind("Install Git 2.38.0 or newer, then restart Vantorel.", 0), 0u);
}

// Covers three ways a location can fail: a path that does not exist, a program exiting with 127
// and a directory. None yields a version, so the kind is "no-git-found" and not
// "system-git-too-old".
TEST(ResolveGitRuntime, NoGitAtAnyLocationNamesThemInOrder) {
  TempDir empty;
  FakeGitBehaviour failing;
  failing.exit_code = 127;
  FakeGit broken(failing);
  const fs::path a = empty / "a" / "git";
  auto resolution = resolve_git_runtime(std::nullopt, {a, broken.program(), empty.path()});
  EXPECT_FALSE(resolution.runtime);
  ASSERT_EQ(kind_of(resolution), "no-git-found");
  EXPECT_EQ(resolution.problem->detail,
            "None of the known Git locations (" + a.string() + ", " + broken.program().string() +
                ", " + empty.path().string() +
                ") provided a working binary. The bundled Git runtime was not usable either: " +
                std::string(kNoResourceDetail));

  auto error = git_runtime_unavailable_error(*resolution.problem);
  EXPECT_EQ(error.code, "VNT-GIT-RUNTIME-0008");
  EXPECT_EQ(error.summary, "No Git executable was found.");
  EXPECT_EQ(error.what_happened, resolution.problem->detail);
  EXPECT_EQ(error.what_remains_safe,
            "Repositories on disk are untouched; Vantorel ran no Git command.");
  EXPECT_EQ(error.details, R"({"kind":"no-git-found"})");
}

// The order matters because the first working Git is taken, so /usr/bin is preferred over
// /usr/local/bin.
TEST(ResolveGitRuntime, TheDefaultLocationsAreTheTwoStandardOnes) {
  EXPECT_EQ(default_system_git_locations(),
            (std::vector<fs::path>{"/usr/bin/git", "/usr/local/bin/git"}));
}

}  // namespace
}  // namespace vnt::core

namespace vnt::core {
namespace {

// The code is shared by all six kinds; the kind name in the details is what tells them apart for a
// program reading the error. Remedies are matched by their beginning, and the two install remedies
// end in a space here, so further text must follow the sentence.
TEST(GitRuntimeUnavailableError, EachKindCarriesItsNameSummaryAndRemedy) {
  struct Case {
    GitRuntimeProblemKind kind;
    std::string name, summary, remedy_start;
  } cases[] = {
      {GitRuntimeProblemKind::SidecarMissing, "sidecar-missing",
       "This build has no bundled Git runtime.", "Vantorel is using the Git already installed"},
      {GitRuntimeProblemKind::SidecarWrongArchitecture, "sidecar-wrong-architecture",
       "The bundled Git runtime does not match this computer's processor.", "Reinstall"},
      {GitRuntimeProblemKind::SidecarChecksumMismatch, "sidecar-checksum-mismatch",
       "The bundled Git runtime failed verification.",
       "This copy of Vantorel is damaged or was modified. Download it again from the official "
       "release page and reinstall it."},
      {GitRuntimeProblemKind::SidecarUnusable, "sidecar-unusable",
       "The bundled Git runtime could not be used.",
       "Reinstall Vantorel from a signed release. If it keeps happening, include the detail "
       "above in a support report."},
      {GitRuntimeProblemKind::SystemGitTooOld, "system-git-too-old",
       "The installed Git is too old for Vantorel.",
       "Install Git 2.38.0 or newer, then restart Vantorel. "},
      {GitRuntimeProblemKind::NoGitFound, "no-git-found", "No Git executable was found.",
       "Install Git 2.38.0 or newer, then restart Vantorel. "},
  };
  for (const Case& c : cases) {
    // The required version supplies the number in "Install Git 2.38.0 or newer", and the detail
    // passes unchanged into what_happened.
    GitRuntimeProblem problem{c.kind, "the detail", "2.38.0"};
    VntError error = git_runtime_unavailable_error(problem);
    EXPECT_EQ(git_runtime_problem_kind_name(c.kind), c.name);
    EXPECT_EQ(error.code, "VNT-GIT-RUNTIME-0008") << c.name;
    EXPECT_EQ(error.summary, c.summary) << c.name;
    EXPECT_EQ(error.what_happened, "the detail") << c.name;
    EXPECT_EQ(error.recommended_action, git_runtime_remedy(problem)) << c.name;
    EXPECT_EQ(error.recommended_action.rfind(c.remedy_start, 0), 0u) << c.name;
    // The raw string pieces join into JSON such as {"kind":"sidecar-missing"}.
    EXPECT_EQ(error.details, R"({"kind":")" + c.name + R"("})") << c.name;
  }
}

}  // namespace
}  // namespace vnt::core
