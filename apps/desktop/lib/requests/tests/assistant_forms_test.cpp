// The assistant's answer forms as the page reads them, against their records' own writers: a
// resolution's parameters in byte order, a proposal that round-trips through the reader of
// "composer_apply", and the redaction report as an in-memory value ("count" before "kind").
#include <gtest/gtest.h>

#include <string>

#include "vantorel/ai-gateway/ai_gateway_json.h"
#include "vantorel/intent-engine/intent_json.h"
#include "vantorel/requests/records.h"

namespace vnt::requests {
namespace {

// Only the parameters are sorted: z, a, mode come out as a, mode, z. The record's own members keep
// their field order, since "preview" is written before "plainLanguageExplanation", which would
// sort first.
TEST(AssistantForms, AResolutionWritesItsParametersInByteOrder) {
  intent::IntentResolution resolution;
  resolution.intent_id = "undo-pull";
  resolution.parameters = {{"z", "last"}, {"a", "first"}, {"mode", "hard"}};
  resolution.plain_language_explanation = "Reset.";
  // The preview is written separately and spliced into the expected text, so this test fixes its
  // place in the answer but not its form.
  const std::string preview = json::to_json(resolution.preview);
  EXPECT_EQ(json::to_json(resolution),
            R"({"intentId":"undo-pull","missingParameters":[],)"
            R"("parameters":{"a":"first","mode":"hard","z":"last"},"preview":)" + preview +
                R"(,"plainLanguageExplanation":"Reset."})");

  // Emptied parameters are still written as {}, so the page finds the key in either case.
  resolution.parameters.clear();
  resolution.missing_parameters = {{"branch", "Which branch?"}};
  EXPECT_EQ(json::to_json(resolution),
            R"({"intentId":"undo-pull","missingParameters":[{"key":"branch","prompt":"Which )"
            R"(branch?"}],"parameters":{},"preview":)" + preview +
                R"(,"plainLanguageExplanation":"Reset."})");
  const std::optional<intent::IntentResolution> none;
  EXPECT_EQ(json::to_json(none), "null");
}

// The two absent optionals are written differently: the missing uncertainty note leaves no key at
// all, while the missing byte forms appear as "rawFilePaths":null. Both read back as none, which
// the comparison of whole records confirms.
TEST(AssistantForms, AProposalIsReadBackForApplyAsItWasWritten) {
  CommitGroupProposal proposal{"grp-1", "Source changes", "feat: src", {"src/a.rs"}, {"h-1"},
                               {}, {"cargo test -q"}, GroupRisk::Medium, std::nullopt, {}};
  const std::string written = json::to_json(std::vector<CommitGroupProposal>{proposal});
  EXPECT_EQ(written,
            R"([{"id":"grp-1","purpose":"Source changes","suggestedMessage":"feat: src",)"
            R"("filePaths":["src/a.rs"],"hunkIds":["h-1"],"dependsOnGroupIds":[],)"
            R"("validationCommands":["cargo test -q"],"risk":"medium","warnings":[],)"
            R"("rawFilePaths":null}])");
  auto parsed = json::parse(written);
  ASSERT_TRUE(parsed);
  auto read = commit_group_proposal_list_from_value(*parsed);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, std::vector<CommitGroupProposal>{proposal});
  // A name that is not UTF-8 comes back by its byte form.
  proposal.file_paths = {"src/caf\xE9.rs"};
  // The doubled backslash makes this the plain text \xE9, four ASCII characters, whereas
  // file_paths above holds the single byte 0xE9, which is not valid UTF-8 before a dot. Only the
  // byte form is compared after the round trip.
  proposal.raw_file_paths = std::vector<std::string>{"src/caf\\xE9.rs"};
  auto bytes = json::parse(json::to_json(std::vector<CommitGroupProposal>{proposal}));
  ASSERT_TRUE(bytes);
  auto byte_forms = commit_group_proposal_list_from_value(*bytes);
  ASSERT_TRUE(byte_forms) << byte_forms.error().message;
  EXPECT_EQ(byte_forms->at(0).raw_file_paths, proposal.raw_file_paths);

  // Once set, the note is written between the risk and the warnings. The search covers just that
  // stretch, so the other members do not matter here.
  proposal.uncertainty_note = "pairs with grp-2";
  proposal.warnings = {"SEM-003"};
  EXPECT_NE(json::to_json(proposal).find(R"("risk":"medium","uncertaintyNote":"pairs with )"
                                         R"(grp-2","warnings":["SEM-003"],)"),
            std::string::npos);
}

TEST(AssistantForms, TheRedactionReportValueWritesCountBeforeKind) {
  // The hits are filled with the kind first, so the count-first output shows that the order comes
  // from the in-memory value and not from the fields.
  const ai_gateway::RedactionReport report{{{"bearer", 2}, {"url-userinfo", 1}}};
  EXPECT_EQ(json::to_value(report).dump(),
            R"({"hits":[{"count":2,"kind":"bearer"},{"count":1,"kind":"url-userinfo"}]})");
  // A report without hits keeps its key with an empty array.
  EXPECT_EQ(json::to_value(ai_gateway::RedactionReport{}).dump(), R"({"hits":[]})");
}

}  // namespace
}  // namespace vnt::requests
