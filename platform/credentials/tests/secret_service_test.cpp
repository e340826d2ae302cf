// The Secret Service for real: a private session bus (dbus-run-session with a configuration
// of our own that starts no service on demand) and an unlocked gnome-keyring-daemon whose
// files live in a temporary folder, so the user's own keyring is never reached.
#include "vantorel/credentials/secret_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vantorel/testing/testing.h"

namespace vnt::credentials {
namespace {

using ::vnt::testing::TempDir;

std::string bus_configuration(const std::string& folder) {
  return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" + folder + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

// Runs `steps` in the private keyring; each answer line is "<step>: <answer>".
struct KeyringRun {
  int exit_code = -1;
  std::vector<std::string> lines;
  std::string text;
};

KeyringRun run_in_private_keyring(const TempDir& folder, const std::vector<std::string>& steps) {
  const std::string root = folder.path().string();
  ::vnt::testing::write_file(folder / "bus.conf", bus_configuration(root));
  std::vector<std::string> argv = {"dbus-run-session", "--config-file=" + root + "/bus.conf", "--",
                                   VNT_CREDENTIAL_PROBE, "keyring", root};
  argv.insert(argv.end(), steps.begin(), steps.end());
  auto result = ::vnt::testing::run_process(
      argv, folder.path(),
      {{"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
       {"HOME", root},
       {"XDG_DATA_HOME", root + "/data"},
       {"XDG_RUNTIME_DIR", std::nullopt}});
  KeyringRun run{result.exit_code, {}, result.out + result.err};
  std::size_t start = 0;
  for (std::size_t end; (end = result.out.find('\n', start)) != std::string::npos; start = end + 1)
    run.lines.push_back(result.out.substr(start, end - start));
  return run;
}

TEST(SecretService, EntriesCrossProcessesAsRawBytesAndFailuresAreNeverNoEntry) {
  TempDir folder;
  const std::string alice = "vantorel/provider/connection/alice";
  // Bytes that are not UTF-8, with a NUL inside.
  const std::string raw = "00ff41fe0a";
  KeyringRun run = run_in_private_keyring(
      folder, {"write " + alice + " " + raw, "read " + alice, "read " + alice + "2",
               "write " + alice + " 7365636f6e64", "read " + alice, "nobus-read " + alice,
               "delete " + alice, "read " + alice, "delete " + alice, "write " + alice + " 61",
               "lock", "read " + alice, "read " + alice + "2", "write " + alice + " 62",
               "delete " + alice});
  if (run.exit_code == 77) GTEST_SKIP() << "no keyring daemon could start here: " << run.text;
  if (run.exit_code == 127) GTEST_SKIP() << "dbus-run-session could not start: " << run.text;
  ASSERT_EQ(run.exit_code, 0) << run.text;
  ASSERT_EQ(run.lines.size(), 16u) << run.text;

  // Before the daemon: a bus but no Secret Service is a failure, not an empty entry.
  EXPECT_EQ(run.lines[0].rfind("without service: failed", 0), 0u) << run.lines[0];
  const std::vector<std::string> expected = {
      "write " + alice + " " + raw + ": done",
      "read " + alice + ": bytes " + raw,
      // Exact attribute match: a longer name is another entry.
      "read " + alice + "2: none",
      // A second write replaces the item.
      "write " + alice + " 7365636f6e64: done",
      "read " + alice + ": bytes 7365636f6e64",
  };
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(run.lines[i + 1], expected[i]);
  EXPECT_EQ(run.lines[6].rfind("nobus-read " + alice + ": failed", 0), 0u) << run.lines[6];
  EXPECT_EQ(run.lines[7], "delete " + alice + ": done");
  EXPECT_EQ(run.lines[8], "read " + alice + ": none");
  EXPECT_EQ(run.lines[9], "delete " + alice + ": none");

  // A locked collection (the unlock prompt cannot be shown here, so it is dismissed): a call
  // on an entry it holds fails rather than answer "none". The search still sees locked
  // items, so a name held nowhere is truly none.
  EXPECT_EQ(run.lines[10], "write " + alice + " 61: done");
  EXPECT_EQ(run.lines[11], "lock: done");
  for (std::size_t i : {12u, 14u, 15u})
    EXPECT_EQ(run.lines[i].find(": failed"), run.lines[i].find(':')) << run.lines[i];
  EXPECT_EQ(run.lines[13], "read " + alice + "2: none");
}

// A keyring daemon that answers nothing (stopped): the call ends at its limit as a time-out,
// not a failure after the bus's own 25 s nor a wait; once the daemon answers again, so does
// the entry.
TEST(SecretService, ACallTheKeyringDoesNotAnswerEndsAtItsLimit) {
  TempDir folder;
  const std::string alice = "vantorel/provider/connection/alice";
  KeyringRun run = run_in_private_keyring(
      folder, {"write " + alice + " 61", "pause", "quick-read " + alice, "resume", "read " + alice});
  if (run.exit_code == 77) GTEST_SKIP() << "no keyring daemon could start here: " << run.text;
  if (run.exit_code == 127) GTEST_SKIP() << "dbus-run-session could not start: " << run.text;
  ASSERT_EQ(run.exit_code, 0) << run.text;
  ASSERT_EQ(run.lines.size(), 6u) << run.text;
  EXPECT_EQ(run.lines[1], "write " + alice + " 61: done");
  EXPECT_EQ(run.lines[3].rfind("quick-read " + alice + ": timed out: no answer within 0.3 seconds", 0),
            0u)
      << run.lines[3];
  EXPECT_EQ(run.lines[5], "read " + alice + ": bytes 61");
}

TEST(SecretService, ItemsAreLabelledWithTheEntryName) {
  EXPECT_EQ(secret_item_label("cloud/session"), "Vantorel: cloud/session");
}

}  // namespace
}  // namespace vnt::credentials
