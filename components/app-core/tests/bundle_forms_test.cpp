// The forms a support bundle and its answer are written in: the environment report as one
// value with sorted keys, the answer's three members, and the wire texts of the enumerations
// that the bundle and its neighbours carry.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vantorel/ai-gateway/ai_gateway_json.h"
#include "vantorel/app-core/diagnostics_json.h"
#include "vantorel/app-core/doctor_json.h"
#include "vantorel/git-domain/records_json.h"
#include "vantorel/json/pretty.h"

namespace vnt::core {
namespace {

// Compares the exact JSON text that the core writes with literals, so a renamed key, a changed
// order or a dropped member shows as a failed comparison. An EnvironmentReport goes through
// serialize_for_bundle, which can fail and yields a JSON value. SupportBundle and the enumerations
// go straight through json::to_json. The helper below notes a serialization error and hands back
// an empty string, so the comparison that follows fails too and the message tells why.
std::string bundle_form(const EnvironmentReport& report) {
  auto value = report.serialize_for_bundle();
  EXPECT_TRUE(value) << (value ? "" : value.error().message);
  return value ? value->dump() : std::string();
}

// The optional parts, such as the selected runtime, the runtime problem and the two error texts,
// leave no key behind when unset. The lists and flags are written even at their defaults, as []
// and false.
TEST(BundleFormsTest, AnEmptyEnvironmentHasItsSixAlwaysWrittenMembersInKeyOrder) {
  EXPECT_EQ(bundle_form(EnvironmentReport{}),
            R"({"credentialHelpers":[],"editors":[],"gitRuntimes":[],"lfsAvailable":false,)"
            R"("signingTools":[],"sshAgentRunning":false})");
}

TEST(BundleFormsTest, AFullEnvironmentNestsItsRecordsSortedAndKeepsWhatGitCouldNotAnswer) {
  EnvironmentReport report;
  // The third value of a runtime is recommended and the fourth is managed, while the output sorts
  // managed first. The two entries carry opposite flags, so swapping the two members would show.
  report.git_runtimes = {{"/usr/bin/git", "2.39.5", true, false}, {"/opt/git/bin/git", "2.45.1", false, true}};
  report.ssh_agent_running = true;
  report.credential_helpers = {"cache"};
  report.editors = {{"vscode", "Visual Studio Code", true}};
  report.lfs_available = true;
  report.signing_tools = {"gpg", "ssh"};
  report.selected_git_runtime = ReportedGitRuntime{"/opt/git/bin/git", "2.45.1", GitRuntimeSource::Bundled, true};
  report.git_runtime_problem = ReportedGitRuntimeProblem{"sidecar-missing", "d", "r", false};
  auto value = report.serialize_for_bundle();
  ASSERT_TRUE(value);
  // Only object keys are sorted. The arrays keep the order of the report, so /usr/bin/git stays
  // ahead of /opt/git/bin/git.
  EXPECT_EQ(*json::pretty_print(value->dump()),
            "{\n"
            "  \"credentialHelpers\": [\n    \"cache\"\n  ],\n"
            "  \"editors\": [\n    {\n      \"available\": true,\n      \"id\": \"vscode\",\n"
            "      \"name\": \"Visual Studio Code\"\n    }\n  ],\n"
            "  \"gitRuntimeProblem\": {\n    \"commandLineToolsReachFloor\": false,\n"
            "    \"detail\": \"d\",\n    \"kind\": \"sidecar-missing\",\n    \"remedy\": \"r\"\n  },\n"
            "  \"gitRuntimes\": [\n"
            "    {\n      \"managed\": false,\n      \"path\": \"/usr/bin/git\",\n"
            "      \"recommended\": true,\n      \"version\": \"2.39.5\"\n    },\n"
            "    {\n      \"managed\": true,\n      \"path\": \"/opt/git/bin/git\",\n"
            "      \"recommended\": false,\n      \"version\": \"2.45.1\"\n    }\n  ],\n"
            "  \"lfsAvailable\": true,\n"
            "  \"selectedGitRuntime\": {\n    \"path\": \"/opt/git/bin/git\",\n"
            "    \"source\": \"bundled\",\n    \"verified\": true,\n    \"version\": \"2.45.1\"\n  },\n"
            "  \"signingTools\": [\n    \"gpg\",\n    \"ssh\"\n  ],\n"
            "  \"sshAgentRunning\": true\n"
            "}");

  // A flag nobody knows is left out; a failed read of the helpers or of LFS is carried, so
  // an empty list or a false never stands in for a question Git did not answer.
  report.git_runtime_problem->command_line_tools_reach_floor.reset();
  // An empty optional must drop the whole selectedGitRuntime member rather than write null, which
  // is why find has to answer nullptr for it further down.
  report.selected_git_runtime.reset();
  report.credential_helpers.clear();
  report.credential_helpers_error = "git config --get-all credential.helper timed out";
  report.lfs_error = "git lfs version was cut";
  const json::Value again = *report.serialize_for_bundle();
  EXPECT_EQ(again.find("gitRuntimeProblem")->dump(), R"({"detail":"d","kind":"sidecar-missing","remedy":"r"})");
  // The empty list is still written beside its error text. A reader tells "no helpers" from "could
  // not ask" by whether credentialHelpersError is present.
  EXPECT_EQ(again.find("credentialHelpers")->dump(), "[]");
  EXPECT_EQ(again.find("credentialHelpersError")->as_string(),
            "git config --get-all credential.helper timed out");
  EXPECT_EQ(again.find("lfsError")->as_string(), "git lfs version was cut");
  EXPECT_EQ(again.find("selectedGitRuntime"), nullptr);
}

// Here the members stand in the order path, files, redactions, not sorted as in the environment
// report. The count 4294967295 is the largest 32-bit unsigned value, so going through a signed
// 32-bit number would be caught.
TEST(BundleFormsTest, TheAnswerWritesItsThreeMembersAlways) {
  EXPECT_EQ(json::to_json(SupportBundle{}), R"({"path":"","files":[],"redactions":0})");
  EXPECT_EQ(json::to_json(SupportBundle{"/data/exports/support-bundle-2024-05-01T10-20-30Z",
                                        {"environment.json", "logs/a.jsonl", "manifest.json"},
                                        4294967295u}),
            R"({"path":"/data/exports/support-bundle-2024-05-01T10-20-30Z",)"
            R"("files":["environment.json","logs/a.jsonl","manifest.json"],"redactions":4294967295})");
}

// Casts 0 to count - 1 to E, so the enumerators must run from zero without gaps. The count is
// passed by hand and has to grow with the enumeration for a new last value to be checked. The
// texts keep their JSON quotes, as the expected lists do.
template <class E>
std::vector<std::string> texts_of(int count) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back(json::to_json(static_cast<E>(i)));
  return texts;
}

TEST(BundleFormsTest, EnumerationTextsInDeclarationOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> written;
    std::vector<std::string> expected;
  };
  // Two different enumerations are called ProviderKind, one of the core and one of ai_gateway, and
  // the name column keeps them apart in a failure message.
  const Case cases[] = {
      {"ProviderKind", texts_of<ProviderKind>(4),
       {R"("github")", R"("gitlab")", R"("bitbucket")", R"("azure-devops")"}},
      {"GitConfigScope", texts_of<GitConfigScope>(6),
       {R"("system")", R"("global")", R"("local")", R"("worktree")", R"("command")", R"("unknown")"}},
      {"GitRuntimeSource", texts_of<GitRuntimeSource>(2), {R"("bundled")", R"("system")"}},
      {"ai_gateway::ProviderKind", texts_of<ai_gateway::ProviderKind>(6),
       {R"("local")", R"("byok-anthropic")", R"("byok-google")", R"("byok-openrouter")",
        R"("vantorel-hosted")", R"("enterprise-private")"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.written, c.expected) << c.name;
}

}  // namespace
}  // namespace vnt::core
