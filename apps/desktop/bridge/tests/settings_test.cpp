// The identity commands and the open-in commands, driven through the real bridge program with
// real Git configuration under the session's HOME and recording programs on PATH.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "answer_members.h"
#include "bridge_session.h"
#include "vantorel/testing/testing.h"

namespace vnt::bridge::testing {
namespace {

namespace fs = std::filesystem;
using ::vnt::testing::GitRepo;

// Checks what the bridge reports and writes as Git identity, and which desktop programs it starts
// for a file or a repository. Small shell scripts stand in for those programs: each logs how it
// was started, and the tests poll for the log, since a command may answer before the program has
// run. Both fixtures build their repository and environment before the bridge member that depends
// on them, then catalogue a repository to obtain an id. That id is kept already quoted as JSON,
// ready to be pasted into arguments.
void write_program(const fs::path& file, const std::string& script) {
  // The temporary stream closes at the end of this statement. Linux refuses to execute a file that
  // is still open for writing, so the script must be closed before it is run.
  std::ofstream(file) << script;
  fs::permissions(file, fs::perms::owner_all);
}

// A program that records its working folder and arguments, one per line, in `<name>.log`
// beside it, written whole so that a reader never sees half of it.
void write_recorder(const fs::path& file) {
  const std::string log = file.string() + ".log";
  // printf repeats its format for each argument, so a start in /tmp with the argument /x logs
  // "/tmp\n/x\n", and a start without arguments logs the folder alone. The rename within one
  // folder makes the finished log appear in a single step. The log path sits between single quotes
  // in the script, so it must not contain one.
  write_program(file, "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > '" + log + ".part' && mv '" +
                          log + ".part' '" + log + "'\n");
}

// The fixed install locations the test cannot move, where a real editor would be started.
bool machine_has_editor() {
  for (const char* location : {"/usr/bin/code", "/usr/share/code/bin/code", "/snap/bin/code",
                               "/usr/bin/cursor", "/opt/cursor/cursor", "/usr/bin/zed"}) {
    if (fs::exists(location)) return true;
  }
  return false;
}

// What a recorder was started with, once it has run (empty when it never ran).
std::string recorded(const fs::path& recorder) {
  // Waits for the log to exist, which is enough because it appears complete. A log left by an
  // earlier start would be returned at once, so a test can read each recorder for one start only.
  const fs::path log = recorder.string() + ".log";
  vnt::testing::eventually([&] { return fs::exists(log); }, std::chrono::seconds(60));
  // Looks again because the wait may have run out; the caller then compares against an empty
  // string and fails with a readable message.
  return fs::exists(log) ? vnt::testing::read_file(log) : std::string();
}

// Fixture whose bridge starts inside a repository with a local identity, so that a command wrongly
// reading the starting folder's configuration would show "Local Person".
class IdentityBridgeTest : public ::testing::Test {
 protected:
  // Gives the repository an identity of its own and starts the program inside it.
  static BridgeOptions options_in(const GitRepo& repo) {
    // Without a scope option, git config writes to the repository's own configuration, leaving the
    // global file under the session's HOME untouched.
    repo.git({"config", "user.name", "Local Person"});
    repo.git({"config", "user.email", "local@example.com"});
    BridgeOptions options;
    options.working_directory = repo.root();
    // The agent counts as running when its socket exists; any existing path serves.
    options.environment["SSH_AUTH_SOCK"] = repo.root().string();
    return options;
  }

  // Replaces the whole file. The tests call it while the bridge is already running, so the new
  // text counts only because configuration is read when a command asks for it.
  void write_global_config(std::string_view text) {
    std::ofstream(bridge_.home() / ".gitconfig") << text;
  }

  // Returns the id with its JSON quotes, so callers paste it straight after `"repoId":` and must
  // not quote it again.
  std::string add(const GitRepo& repo) {
    IpcAnswer added =
        bridge_.call("catalogue_add", R"({"path":)" + json::quote(repo.root().string()) + "}");
    // Not an ASSERT, because those return without a value and do not compile in a function that
    // returns a string.
    EXPECT_TRUE(added.ok) << added.body;
    return json::quote(text_member(added.value, "id"));
  }

  // Started from inside a repository with an identity of its own, as from a terminal there.
  GitRepo started_in_;
  // Must be declared after started_in_, whose folder its options use. Members are destroyed in
  // reverse order, so the session also ends before that repository goes away.
  BridgeSession bridge_{options_in(started_in_)};
};

TEST_F(IdentityBridgeTest, TheOverviewIsTheUsersOwnConfigurationWhereverTheProgramStarted) {
  ASSERT_TRUE(bridge_.started()) << bridge_.failure();
  write_global_config(
      "[user]\n\tname = Ada\n\temail = ada@example.com\n\tsigningkey = ~/.ssh/id.pub\n"
      "[gpg]\n\tformat = ssh\n[credential]\n\thelper = store\n");

  IpcAnswer overview = bridge_.call("identity_list");
  ASSERT_TRUE(overview.ok) << overview.body;
  EXPECT_EQ(overview.body.find("Local Person"), std::string::npos) << overview.body;
  // The profile's signingKeyId stays null although a key is configured; the link is expressed from
  // the other side, in the key's usedByProfileIds.
  EXPECT_EQ(overview.value.find("profiles")->dump(),
            R"x([{"assignment":{"kind":"global","targetLabel":"Default (git global config)"},)x"
            R"("email":"ada@example.com","id":"idp-git-global","isDefault":true,"name":"Ada",)"
            R"("signingKeyId":null}])");
  // The key path is reported as written, with `~` unexpanded. The key file is never created by the
  // test, and the state expected is "unverified".
  EXPECT_EQ(overview.value.find("signing")->dump(),
            R"([{"id":"sig-configured","keyIdShort":"~/.ssh/id.pub","kind":"ssh",)"
            R"("label":"Configured signing key","state":"unverified",)"
            R"("usedByProfileIds":["idp-git-global"]}])");
  const json::Value::Array& credentials = overview.value.find("credentials")->as_array();
  // A lower bound, since the list may hold more than the agent and the store helper. The agent
  // must come first; the helper is searched for by id, wherever it stands.
  ASSERT_GE(credentials.size(), 2u) << overview.body;
  EXPECT_EQ(credentials[0].dump(),
            R"({"id":"cr-ssh-agent","kind":"ssh-agent","label":"SSH agent",)"
            R"("state":"available","target":"System agent"})");
  bool store_listed = false;
  for (const json::Value& entry : credentials) {
    if (text_member(entry, "id") != "cr-helper-store") continue;
    store_listed = true;
    EXPECT_EQ(entry.dump(),
              R"({"id":"cr-helper-store","kind":"credential-helper","label":"store",)"
              R"("occurrences":1,"scopes":["global"],"state":"available",)"
              R"("target":"git credential helper"})");
  }
  EXPECT_TRUE(store_listed) << overview.body;

  // Without a repository the diagnostics read the same configuration, null or no key alike.
  IpcAnswer no_key = bridge_.call("git_authentication_diagnostics");
  ASSERT_TRUE(no_key.ok) << no_key.body;
  // rfind with position 0 can match only at the start, so this is a prefix test; the remaining
  // diagnostics are left open.
  EXPECT_EQ(no_key.reply.rfind(R"({"configRead":"live",)", 0), 0u) << no_key.body;
  EXPECT_EQ(bridge_.call("git_authentication_diagnostics", R"({"repoId":null})").reply,
            no_key.reply);
  IpcAnswer unknown = bridge_.call("git_authentication_diagnostics", R"({"repoId":"nope"})");
  EXPECT_EQ(text_member(unknown.value, "code"), "VNT-REPO-DISCOVERY-0001") << unknown.body;
}

TEST_F(IdentityBridgeTest, TheAuthorIdentityIsWrittenTrimmedAndReadBack) {
  ASSERT_TRUE(bridge_.started()) << bridge_.failure();
  GitRepo repo;
  const std::string id = add(repo);

  IpcAnswer before = bridge_.call("git_author_identity_get", R"({"repoId":)" + id + "}");
  ASSERT_TRUE(before.ok) << before.body;
  // The session's HOME starts without a global identity, hence the two nulls. The text compared
  // stops before the value of "effective", which is not pinned here.
  EXPECT_NE(before.reply.find(R"("global":{"name":null,"email":null},"effective":)"),
            std::string::npos)
      << before.reply;

  // The padded name must come back as "Ada Lovelace", without the two leading spaces and the
  // trailing one.
  IpcAnswer set = bridge_.call(
      "git_author_identity_set",
      R"({"repoId":)" + id +
          R"(,"update":{"scope":"global","name":"  Ada Lovelace ","email":"ada@example.com"}})");
  ASSERT_TRUE(set.ok) << set.body;
  EXPECT_NE(set.reply.find(R"("global":{"name":"Ada Lovelace","email":"ada@example.com"})"),
            std::string::npos)
      << set.reply;
  // Setting answers with the same text as a fresh read, so a caller needs no second request to see
  // the result.
  EXPECT_EQ(bridge_.call("git_author_identity_get", R"({"repoId":)" + id + "}").reply, set.reply);
  EXPECT_NE(vnt::testing::read_file(bridge_.home() / ".gitconfig").find("Ada Lovelace"),
            std::string::npos);

  // The email has no "@". The scope `repository` is understood, so this is refused as a bad value
  // with a code, unlike the next call.
  IpcAnswer refused = bridge_.call(
      "git_author_identity_set",
      R"({"repoId":)" + id + R"(,"update":{"scope":"repository","name":"Ada","email":"ada"}})");
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(text_member(refused.value, "code"), "VNT-OPERATION-0002") << refused.body;

  // `local` is Git's word but not a scope name accepted here: the arguments cannot be read at all,
  // and the refusal is a plain text naming `update`.
  IpcAnswer unreadable = bridge_.call("git_author_identity_set",
                                      R"({"repoId":)" + id + R"(,"update":{"scope":"local"}})");
  ASSERT_FALSE(refused_argument_text(unreadable).empty()) << unreadable.body;
  EXPECT_EQ(refused_argument_text(unreadable).rfind(
                "invalid args `update` for command `git_author_identity_set`: ", 0),
            0u);
}

// Fixture that puts recorders ahead of the real desktop programs on the bridge's PATH and
// catalogues one repository to open things from.
class OpenInBridgeTest : public ::testing::Test {
 protected:
  // Runs after the members are initialised, so the bridge is started before these files are
  // written. That works because its PATH already names bin_ and the programs are needed only when
  // a command starts them.
  OpenInBridgeTest() {
    repo_.commit("base", "src/main.c", "int main(void) { return 0; }\n");
    // An executable script, there to be refused by util_open_file.
    write_program(repo_ / "build.sh", "#!/bin/sh\n");
    for (const char* name : {"xdg-open", "x-terminal-emulator"}) write_recorder(bin_ / name);
  }

  BridgeOptions options() const {
    BridgeOptions options;
    // bin_ comes first so its recorders win over installed programs of the same name; the system
    // folders stay for tools such as sh and mv.
    options.environment["PATH"] = bin_.path().string() + ":/usr/bin:/bin";
    // No session bus: the file manager is reached through the containing folder.
    options.environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/bus";
    return options;
  }

  // Returns the raw reply text, so comparisons also cover member order. `path` is quoted here,
  // while id_ already carries its quotes.
  std::string call_on(const std::string& command, std::string_view path) {
    return bridge_
        .call(command, R"({"repoId":)" + id_ + R"(,"path":)" + json::quote(path) + "}")
        .reply;
  }

  void SetUp() override {
    // Comes first, so that no test body runs where util_open_editor could start a real editor.
    // Skipping in SetUp skips the body as well.
    if (machine_has_editor()) GTEST_SKIP() << "an editor is installed where the test cannot move it";
    ASSERT_TRUE(bridge_.started()) << bridge_.failure();
    IpcAnswer added =
        bridge_.call("catalogue_add", R"({"path":)" + json::quote(repo_.root().string()) + "}");
    ASSERT_TRUE(added.ok) << added.body;
    id_ = json::quote(text_member(added.value, "id"));
    // Replies and logs are compared with this resolved form, which differs from the repository's
    // own path when the temporary folder lies behind a symbolic link.
    root_ = fs::canonical(repo_.root()).string();
  }

  GitRepo repo_;
  vnt::testing::TempDir bin_;
  // options() reads bin_, so bin_ has to be declared above this member. id_ and root_ are filled
  // later, in SetUp.
  BridgeSession bridge_{options()};
  std::string id_;
  std::string root_;
};

TEST_F(OpenInBridgeTest, FilesAreLocatedInsideTheWorkingFolderAndHandedToTheirPrograms) {
  EXPECT_EQ(call_on("util_file_location", "src/main.c"),
            R"({"name":"main.c","relativePath":"src/main.c","absolutePath":)" +
                json::quote(root_ + "/src/main.c") + R"(,"exists":true,"editorAvailable":false})");
  // `src` is there but is a folder, and "exists" is true only for something that can be opened as
  // a file; util_open_file below refuses it on the same ground.
  EXPECT_EQ(call_on("util_file_location", "src"),
            R"({"name":"src","relativePath":"src","absolutePath":)" + json::quote(root_ + "/src") +
                R"(,"exists":false,"editorAvailable":false})");

  IpcAnswer outside = bridge_.call("util_open_file", R"({"repoId":)" + id_ + R"(,"path":"../x"})");
  EXPECT_EQ(text_member(outside.value, "whatHappened"),
            "the file path must be a repository-relative path without traversal")
      << outside.body;
  IpcAnswer folder = bridge_.call("util_open_file", R"({"repoId":)" + id_ + R"(,"path":"src"})");
  EXPECT_EQ(text_member(folder.value, "whatHappened"),
            "the file does not exist in the current working directory")
      << folder.body;
  IpcAnswer program =
      bridge_.call("util_open_file", R"({"repoId":)" + id_ + R"(,"path":"build.sh"})");
  EXPECT_EQ(text_member(program.value, "code"), "VNT-OPERATION-0002");
  EXPECT_EQ(text_member(program.value, "whatHappened"),
            "this file is a program or launcher, so Vantorel does not open it; reveal it in the "
            "file manager instead");
  // Covers the three refusals above. It has to stand before the successful open, which creates
  // this very log.
  EXPECT_FALSE(fs::exists(bin_ / "xdg-open.log"));

  EXPECT_EQ(call_on("util_open_file", "src/main.c"), "null");
  const std::string opened = recorded(bin_ / "xdg-open");
  // The leading newline skips the log's first line, the working folder, and the trailing one
  // ensures that the path is a whole argument and not part of a longer one.
  EXPECT_NE(opened.find("\n" + root_ + "/src/main.c\n"), std::string::npos) << opened;
}

// A file is named by its text ("path", taken as it is) or by its byte form ("rawPath"): a
// name that is not UTF-8 is reached by its bytes, never by the name that displays alike, and
// a name that holds a backslash is one name, whichever way it is spelled.
TEST_F(OpenInBridgeTest, AFileIsNamedByItsTextOrByItsByteForm) {
  // Two pairs that are easily confused. The byte FF displays as U+FFFD, which the second name
  // really contains; and `a\x41.txt`, if its backslash were read as an escape, would become
  // `aA.txt`, since 0x41 is `A`.
  for (const char* name : {"x-\xFF.txt", "x-\xEF\xBF\xBD.txt", "a\\x41.txt", "aA.txt"})
    repo_.write(name, "text\n");
  auto by_bytes = [&](const std::string& command, std::string_view form) {
    return bridge_.call(command, R"({"repoId":)" + id_ + R"(,"rawPath":)" + json::quote(form) + "}");
  };

  const std::string shown = root_ + "/x-\xEF\xBF\xBD.txt";  // how both names display
  // The ordinary members show the replacement character, and the raw members keep the byte as
  // `\xFF`, whose backslash JSON doubles. The raw members are absent from the answer for
  // src/main.c, where the text already says everything.
  EXPECT_EQ(by_bytes("util_file_location", "x-\\xFF.txt").reply,
            R"({"name":"x-�.txt","relativePath":"x-�.txt","absolutePath":)" +
                json::quote(shown) +
                R"(,"exists":true,"editorAvailable":false,"rawRelativePath":"x-\\xFF.txt",)"
                R"("rawAbsolutePath":)" + json::quote(root_ + "/x-\\xFF.txt") + "}");
  EXPECT_EQ(by_bytes("util_open_file", "x-\\xFF.txt").reply, "null");
  const std::string opened = recorded(bin_ / "xdg-open");
  // The program must be handed the real byte FF. Had the displayed name been passed on, the other
  // file would have been opened.
  EXPECT_NE(opened.find("\n" + root_ + "/x-\xFF.txt\n"), std::string::npos) << opened;

  // In byte form the backslash itself is written `\x5C`, so `a\x41.txt` becomes `a\x5Cx41.txt`.
  // Both spellings must lead to this one answer.
  const std::string spelled = R"({"name":"a\\x41.txt","relativePath":"a\\x41.txt","absolutePath":)" +
                              json::quote(root_ + "/a\\x41.txt") +
                              R"(,"exists":true,"editorAvailable":false,"rawRelativePath":"a\\x5Cx41.txt",)"
                              R"("rawAbsolutePath":)" + json::quote(root_ + "/a\\x5Cx41.txt") + "}";
  EXPECT_EQ(call_on("util_file_location", "a\\x41.txt"), spelled);
  EXPECT_EQ(by_bytes("util_file_location", "a\\x5Cx41.txt").reply, spelled);
  // On Linux a backslash is a character of a name, never a separator.
  EXPECT_NE(call_on("util_file_location", "src\\main.c").find(R"("exists":false)"), std::string::npos);

  // The text sent is `a\b`. In byte form a backslash must begin an escape such as `\x5C`, so this
  // is refused instead of being taken as a literal name.
  IpcAnswer malformed = by_bytes("util_file_location", "a\\b");
  EXPECT_EQ(text_member(malformed.value, "code"), "VNT-OPERATION-0002") << malformed.body;
  EXPECT_NE(text_member(malformed.value, "whatHappened").find("is not a path's byte form"),
            std::string::npos)
      << malformed.body;
}

TEST_F(OpenInBridgeTest, TheRepositoryOpensInATerminalTheFileManagerAndAnEditor) {
  IpcAnswer terminal = bridge_.call("util_open_terminal", R"({"repoId":)" + id_ + "}");
  EXPECT_EQ(terminal.reply, "null");
  // Exact equality: the terminal is started in the repository's folder and given no arguments.
  EXPECT_EQ(recorded(bin_ / "x-terminal-emulator"), root_ + "\n");

  EXPECT_EQ(bridge_.call("util_reveal", R"({"repoId":)" + id_ + "}").reply, "null");
  const std::string revealed = recorded(bin_ / "xdg-open");
  // With the session bus out of reach, revealing the repository means opening its parent folder
  // through xdg-open.
  EXPECT_NE(revealed.find("\n" + fs::path(root_).parent_path().string() + "\n"), std::string::npos)
      << revealed;

  // Has to run before the recorder for Zed is written below, while no editor can be found.
  IpcAnswer no_editor = bridge_.call("util_open_editor", R"({"repoId":)" + id_ + "}");
  EXPECT_EQ(text_member(no_editor.value, "code"), "VNT-EDITOR-0001") << no_editor.body;
  IpcAnswer unknown = bridge_.call("util_reveal", R"({"repoId":"nope"})");
  EXPECT_EQ(text_member(unknown.value, "code"), "VNT-REPO-DISCOVERY-0001") << unknown.body;

  // Zed's place under HOME is the one install location a test may fill.
  const fs::path zed = bridge_.home() / ".local/bin/zed";
  fs::create_directories(zed.parent_path());
  write_recorder(zed);
  // The same request now succeeds in the same running bridge, so the search for an editor is
  // repeated and an earlier miss is not remembered.
  EXPECT_EQ(bridge_.call("util_open_editor", R"({"repoId":)" + id_ + "}").reply, "null");
  // The match begins after a newline, so the repository must be passed as an argument; being the
  // working folder would not be enough.
  EXPECT_NE(recorded(zed).find("\n" + root_ + "\n"), std::string::npos);
}

}  // namespace
}  // namespace vnt::bridge::testing
