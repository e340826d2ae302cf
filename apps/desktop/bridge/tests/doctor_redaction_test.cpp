// What the doctor lets out of a hostile repository through the real bridge program: its scan
// answer and every kind of exported report hold no credential of its remotes or its
// program-running configuration, and masked paths are masked under HOME's resolved form too.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogued_bridge.h"

namespace vnt::bridge::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// HOME is a link to a folder of its own, as on machines whose home lies on another disk.
struct LinkedHome {
  LinkedHome() {
    fs::create_directories(real);
    fs::create_symlink(real, link);
  }
  ::vnt::testing::TempDir dir;
  fs::path real = dir / "disks/home-real";
  fs::path link = dir / "home";
};

BridgeOptions with_home(const LinkedHome& home) {
  BridgeOptions options;
  options.environment["HOME"] = home.link.string();
  return options;
}

// A base of its own, so that the folders exist before the bridge is started with them.
struct HomeHolder {
  LinkedHome home_;
};

class DoctorRedactionTest : protected HomeHolder, public CataloguedBridgeTest {
 protected:
  DoctorRedactionTest() : HomeHolder(), CataloguedBridgeTest(with_home(home_)) {}

  void SetUp() override {
    ASSERT_TRUE(bridge_.started()) << bridge_.failure();
    repo_.commit("first", "a.txt", "one\n");
    // One recognisable token per form a remote or a configuration value can carry it in.
    const std::vector<std::pair<std::string, std::string>> remotes = {
        {"https", "https://bob:TOKEN-https@example.com/r.git"},
        {"ftps", "ftps://bob:TOKEN-ftps@example.com/r.git"},
        {"file", "file://u:TOKEN-file@localhost/srv/r.git"},
        {"ext", "ext::ssh -p 22 bob:TOKEN-ext@example.com %S r"},
        {"scp", "TOKEN-scp@example.com:team/r.git"},
        {"private", "https://gitlab.example.com/r.git?private_token=TOKEN-private"},
        {"signed", "https://blob.example.com/r.git?sv=1&sig=TOKEN-sig"},
    };
    for (const auto& [name, url] : remotes) repo_.git({"remote", "add", name, url});
    repo_.git({"config", "core.sshCommand", "sshpass -p TOKEN-ssh ssh"});
    repo_.git({"config", "credential.helper", "!f() { echo password=TOKEN-helper; }; f"});
    // A worktree made under HOME and deleted since: Git keeps its path in resolved form.
    repo_.git({"worktree", "add", "-q", (home_.link / "wt-gone").string()});
    fs::remove_all(home_.real / "wt-gone");
    id_ = catalogue(repo_);
  }

  static void expect_no_token(const std::string& text, const std::string& what) {
    EXPECT_THAT(text, Not(HasSubstr("TOKEN"))) << what << ":\n" << text;
  }

  ::vnt::testing::GitRepo repo_;
  std::string id_;
};

TEST_F(DoctorRedactionTest, NoTokenReachesTheScanOrAnyExport) {
  IpcAnswer scan = bridge_.call("doctor_scan", with_repo(id_, R"(,"deep":false)"));
  ASSERT_TRUE(scan.ok) << scan.body;
  expect_no_token(scan.body, "doctor_scan");
  // The program-running entries are listed by their program only.
  EXPECT_THAT(scan.body, HasSubstr("config entries execute external programs"));
  EXPECT_THAT(scan.body, HasSubstr(R"("value":"sshpass")"));
  EXPECT_THAT(scan.body, HasSubstr(R"("value":"!f")"));
  IpcAnswer findings = bridge_.call("doctor_findings", with_repo(id_));
  ASSERT_TRUE(findings.ok) << findings.body;
  expect_no_token(findings.body, "doctor_findings");

  for (const char* kind : {"plain", "technical"}) {
    for (const bool masked : {false, true}) {
      const std::string what = std::string(kind) + (masked ? ", masked" : ", unmasked");
      IpcAnswer exported = bridge_.call(
          "doctor_export", with_repo(id_, std::string(R"(,"kind":")") + kind + R"(","redactPaths":)" +
                                              (masked ? "true" : "false")));
      ASSERT_TRUE(exported.ok) << what << ": " << exported.body;
      const std::string written = ::vnt::testing::read_file(text_member(exported.value, "path"));
      expect_no_token(written, what);
      expect_no_token(exported.body, what + " (answer)");
      if (std::string(kind) == "technical") {
        EXPECT_THAT(written, HasSubstr("remote: scp\texample.com:team/r.git (fetch)")) << what;
        EXPECT_THAT(written, HasSubstr("core.sshcommand = sshpass\n")) << what;
      }
      if (masked) {
        EXPECT_THAT(written, Not(HasSubstr(home_.real.string()))) << what;
        EXPECT_THAT(written, Not(HasSubstr(home_.link.string()))) << what;
        EXPECT_THAT(written, Not(HasSubstr(repo_.root().string()))) << what;
      }
    }
  }
}

TEST_F(DoctorRedactionTest, TheDeletedWorktreeUnderTheRealHomeIsMasked) {
  ASSERT_TRUE(bridge_.call("doctor_scan", with_repo(id_, R"(,"deep":false)")).ok);
  IpcAnswer plain = bridge_.call("doctor_export", with_repo(id_, R"(,"kind":"technical","redactPaths":false)"));
  ASSERT_TRUE(plain.ok) << plain.body;
  const std::string unmasked = ::vnt::testing::read_file(text_member(plain.value, "path"));
  // The fixture holds what it means to: Git names the worktree by the real folder.
  ASSERT_THAT(unmasked, HasSubstr((fs::canonical(home_.real) / "wt-gone").string()));

  IpcAnswer masked = bridge_.call("doctor_export", with_repo(id_, R"(,"kind":"technical","redactPaths":true)"));
  ASSERT_TRUE(masked.ok) << masked.body;
  const std::string written = ::vnt::testing::read_file(text_member(masked.value, "path"));
  EXPECT_THAT(written, HasSubstr("~/wt-gone"));
  EXPECT_THAT(written, Not(HasSubstr("home-real")));
}

}  // namespace
}  // namespace vnt::bridge::testing
