// The catalogue, identity and open-in entry points: each argument read by its key in order,
// the first one that cannot be read refused before the core runs, and the core's refusals
// answered as envelopes.
#include <gtest/gtest.h>

#include <string>

#include "shell_fixture.h"

namespace vnt::shell {
namespace {

using testing::call;
using testing::parsed;
using testing::RecordingEmitter;

class CatalogueEntryTest : public testing::ShellTest {
 protected:
  CommandReply run(const std::string& command, std::string_view arguments) {
    return call(*shell_.dispatcher, command, parsed(arguments));
  }
};

std::string invalid(std::string_view key, std::string_view command, std::string_view reason) {
  return testing::argument_refused("invalid args `" + std::string(key) + "` for command `" +
                                   std::string(command) + "`: " + std::string(reason))
      .json;
}
std::string missing(std::string_view key, std::string_view command) {
  return invalid(key, command,
                 "command " + std::string(command) + " missing required key " + std::string(key));
}

TEST_F(CatalogueEntryTest, ArgumentsAreReadInOrderAndTheFirstUnreadableOneIsRefused) {
  struct Case {
    std::string command;
    std::string arguments;
    std::string refusal;
  };
  const Case cases[] = {
      {"catalogue_add", "{}", missing("path", "catalogue_add")},
      {"catalogue_remove", R"({"repoId":null})", ""},
      {"catalogue_open_submodule", "{}", missing("parentRepoId", "catalogue_open_submodule")},
      {"catalogue_open_submodule", R"({"parentRepoId":"p"})",
       missing("path", "catalogue_open_submodule")},
      {"util_file_location", R"({"path":"a"})", missing("repoId", "util_file_location")},
      {"util_open_file", R"({"repoId":"r"})", missing("path", "util_open_file")},
      {"util_reveal", "{}", missing("repoId", "util_reveal")},
      {"git_author_identity_get", "{}", missing("repoId", "git_author_identity_get")},
      {"git_author_identity_set", R"({"repoId":"r"})", missing("update", "git_author_identity_set")},
      {"git_authentication_diagnostics", R"({"repoId":7})", ""},
  };
  for (const Case& c : cases) {
    CommandReply reply = run(c.command, c.arguments);
    EXPECT_FALSE(reply.ok) << c.command;
    if (!c.refusal.empty()) {
      EXPECT_EQ(reply.json, c.refusal) << c.command;
    } else {
      // A value of the wrong kind is the reader's refusal, a rejected input naming the argument.
      EXPECT_TRUE(testing::refused_argument_text(reply.json).starts_with("invalid args `"))
          << c.command << ": " << reply.json;
    }
  }
}

TEST_F(CatalogueEntryTest, TheCoresRefusalsAreEnvelopesAndAbsentRowsAnswerFalse) {
  EXPECT_EQ(run("catalogue_list", R"({"ignored":1})").json, "[]");
  CommandReply removed = run("catalogue_remove", R"({"repoId":"nope"})");
  EXPECT_TRUE(removed.ok);
  EXPECT_EQ(removed.json, "false");

  for (const char* command : {"util_reveal", "util_open_terminal", "util_open_editor",
                              "git_author_identity_get"}) {
    CommandReply reply = run(command, R"({"repoId":"nope"})");
    EXPECT_FALSE(reply.ok) << command;
    const json::Value envelope = parsed(reply.json);
    ASSERT_TRUE(envelope.is_object()) << command << ": " << reply.json;
    EXPECT_EQ(envelope.find("code")->as_string(), "VNT-REPO-DISCOVERY-0001") << command;
  }
  for (const char* command : {"util_file_location", "util_open_file", "util_reveal_file",
                              "util_open_file_editor"}) {
    CommandReply reply = run(command, R"({"repoId":"nope","path":"a.txt"})");
    const json::Value envelope = parsed(reply.json);
    ASSERT_TRUE(envelope.is_object()) << command << ": " << reply.json;
    EXPECT_EQ(envelope.find("code")->as_string(), "VNT-REPO-DISCOVERY-0001") << command;
  }
  // The update is checked before the repository is looked up.
  CommandReply blank = run("git_author_identity_set",
                           R"({"repoId":"nope","update":{"scope":"global","name":" ","email":"a@b"}})");
  EXPECT_EQ(parsed(blank.json).find("whatHappened")->as_string(), "Git author name cannot be empty.");
}

// As the page sends them: a log offset beyond 32 bits is an empty page, not a refused
// argument nor the first page again, and a path holding a NUL is refused, not cut short.
TEST_F(CatalogueEntryTest, WideLogOffsetsAndPathsHoldingANulThroughTheEntryPoints) {
  ::vnt::testing::GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  const std::string path = json::quote(repo.root().string());
  CommandReply added = run("catalogue_add", R"({"path":)" + path + "}");
  ASSERT_TRUE(added.ok) << added.json;
  const std::string id = json::quote(parsed(added.json).find("id")->as_string());

  for (const std::string offset : {"2147483648", "4294967296", "18446744073709551615"}) {
    CommandReply page =
        run("repository_log", R"({"repoId":)" + id + R"(,"offset":)" + offset + R"(,"limit":10})");
    EXPECT_TRUE(page.ok) << offset << ": " << page.json;
    EXPECT_EQ(page.json, "[]") << offset;
  }

  const std::string cut = path.substr(0, path.size() - 1) + R"(\u0000/elsewhere")";
  CommandReply refused = run("catalogue_add", R"({"path":)" + cut + "}");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(parsed(refused.json).find("code")->as_string(), "VNT-REPO-DISCOVERY-0004")
      << refused.json;
}

}  // namespace
}  // namespace vnt::shell
