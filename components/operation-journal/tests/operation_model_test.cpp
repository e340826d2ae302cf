/*
 * Checks the JSON forms of the journal's enumerations, sub-records, previews and records by
 * comparing exact texts and exact reading errors. Small types go through tables: reencode<T>()
 * binds a type, and expect_cases() runs the round trip and compares its one text result. Previews
 * use encode_preview() and decode_preview(), often on edits of kMinimal made with replaced(), and
 * Generator adds random ones from a fixed seed. The expected texts depend on key order,
 * enumeration texts and the column where reading stopped, so a change to any of these needs a
 * matching edit here.
 */
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "journal_fixture.h"

namespace vnt::journal {
namespace {

using Reencode = std::function<Expected<std::string, json::ReadError>(std::string_view)>;

// Reads a text as T and writes it again.
template <class T>
Reencode reencode() {
  // T is fixed by the template and the lambda captures nothing, so codecs for unrelated types
  // share one signature and can sit in the same table. Only the reading can fail on this path:
  // to_json hands back its text directly, while a reading error is passed on untouched, position
  // included.
  return [](std::string_view text) -> Expected<std::string, json::ReadError> {
    auto value = json::from_json<T>(text);
    if (!value) return value.error();
    return json::to_json(*value);
  };
}

// One row of a round-trip table. A single `expected` serves both outcomes, because a written text
// begins with a quote, brace or bracket and the error messages in these tables begin with a word,
// so one can't be mistaken for the other.
struct CodecCase {
  const char* name;
  Reencode codec;
  std::string input;
  std::string expected;  // the text written back, or the whole reading error
};

// EXPECT_EQ lets the loop go on after a mismatch, so one run reports all failing rows by name.
// Because value and error message are folded into one string, a row that fails where it should
// succeed shows the reader's message in the comparison.
void expect_cases(const std::vector<CodecCase>& cases) {
  for (const CodecCase& c : cases) {
    auto out = c.codec(c.input);
    EXPECT_EQ(out ? *out : out.error().message, c.expected) << c.name;
  }
}

// A refused text makes the message recite the accepted ones, so one bad input per type pins the
// complete list and its order. The column is that of the closing quote: "Commit" with its quotes
// takes eight characters and fails at column 8, "x" takes three and fails at column 3.
TEST(OperationEnumTest, UnknownTextsListEveryTextInDeclarationOrder) {
  expect_cases({
      {"type", reencode<OperationType>(), R"("Commit")",
       "unknown variant `Commit`, expected one of `commit`, `amend`, `stage`, `unstage`, "
       "`discard`, `checkout`, `switch-branch`, `branch-checkout-remote`, `branch-create`, "
       "`branch-delete`, `branch-rename`, `branch-set-upstream`, `branch-unset-upstream`, "
       "`lost-work-recover`, `tag-create`, `tag-delete`, `fetch`, `pull`, `push`, "
       "`force-push`, `remote-add`, `remote-rename`, `remote-set-url`, `remote-remove`, "
       "`remote-prune`, `remote-branch-delete`, `merge`, `rebase`, `interactive-rebase`, "
       "`cherry-pick`, `revert`, `operation-continue`, `operation-skip`, `operation-abort`, "
       "`reset`, `restore`, `clean`, `stash-create`, `stash-apply`, `stash-branch`, "
       "`stash-drop`, `stash-clear`, `worktree-create`, `worktree-remove`, `worktree-lock`, "
       "`worktree-unlock`, `worktree-prune`, `submodule-update`, `lfs-fetch`, "
       "`capsule-create`, `capsule-restore`, `repair`, `maintenance`, `agent-session`, "
       "`change-set-sync`, `clone`, `init` at line 1 column 8"},
      {"status", reencode<OperationStatus>(), R"("paused")",
       "unknown variant `paused`, expected one of `requested`, `preflighted`, "
       "`checkpointing`, `ready`, `simulating`, `awaiting-confirmation`, `executing`, "
       "`validating`, `succeeded`, `partially-succeeded`, `failed`, `rolled-back`, "
       "`compensated`, `requires-intervention`, `cancelled` at line 1 column 8"},
      {"initiator", reencode<OperationInitiator>(), R"("x")",
       "unknown variant `x`, expected one of `user`, `external`, `agent`, `automation` at "
       "line 1 column 3"},
      {"origin", reencode<OperationOrigin>(), R"("x")",
       "unknown variant `x`, expected one of `desktop`, `terminal-integration`, `provider`, "
       "`api`, `unknown` at line 1 column 3"},
      {"risk", reencode<RiskLevel>(), R"("x")",
       "unknown variant `x`, expected one of `informational`, `safe`, `caution`, "
       "`destructive`, `blocked` at line 1 column 3"},
      {"step status", reencode<StepStatus>(), R"("x")",
       "unknown variant `x`, expected one of `pending`, `started`, `completed`, `skipped`, "
       "`failed` at line 1 column 3"},
      {"cancellation", reencode<CancellationBehavior>(), R"("x")",
       "unknown variant `x`, expected one of `safe-anytime`, `safe-before-start`, "
       "`non-cancellable` at line 1 column 3"},
      {"confidence", reencode<Confidence>(), R"("x")",
       "unknown variant `x`, expected one of `low`, `medium`, `high`, `confirmed` at line 1 "
       "column 3"},
      {"simulation", reencode<SimulationConfidence>(), R"("x")",
       "unknown variant `x`, expected one of `deterministic`, `high`, `advisory`, "
       "`unavailable` at line 1 column 3"},
  });
}

TEST(OperationEnumTest, OnlyTheExactTextIsAccepted) {
  // "ok" with the text written back, the unknown-variant part of the message, or "fails"
  // for a token of the wrong kind, whose wording is the reader's own.
  auto message_start = [](Reencode codec, std::string_view text) -> std::string {
    auto out = codec(text);
    if (out) return "ok " + *out;
    const std::string& message = out.error().message;
    // rfind with position 0 tests for a prefix. Cutting at the first comma drops the list of
    // accepted texts, so "unknown variant `High`, expected one of ..." becomes "unknown variant
    // `High`". A trailing-characters message has no comma: find() gives npos and substr() then
    // keeps all of it, with its position.
    if (message.rfind("unknown variant", 0) == 0 || message.rfind("trailing", 0) == 0)
      return message.substr(0, message.find(','));
    return "fails";
  };
  struct Case {
    const char* name;
    Reencode codec;
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"exact", reencode<OperationType>(), R"( "commit" )", R"(ok "commit")"},
      {"escaped", reencode<OperationStatus>(), R"("awaiting\u002dconfirmation")",
       R"(ok "awaiting-confirmation")"},
      {"trailing blank", reencode<OperationType>(), R"("commit ")",
       "unknown variant `commit `"},
      {"capital", reencode<Confidence>(), R"("High")", "unknown variant `High`"},
      {"inner space", reencode<Confidence>(), R"(" high")", "unknown variant ` high`"},
      {"confirmed is no simulation value", reencode<SimulationConfidence>(), R"("confirmed")",
       "unknown variant `confirmed`"},
      {"deterministic is no confidence", reencode<Confidence>(), R"("deterministic")",
       "unknown variant `deterministic`"},
      {"shared text", reencode<SimulationConfidence>(), R"("high")", R"(ok "high")"},
      {"number", reencode<RiskLevel>(), "3", "fails"},
      {"null", reencode<RiskLevel>(), "null", "fails"},
      {"array", reencode<RiskLevel>(), R"(["safe"])", "fails"},
      {"second value", reencode<RiskLevel>(), R"("safe" "safe")", "trailing characters at line 1 column 8"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(message_start(c.codec, c.input), c.expected) << c.name;
}

// Keys may arrive in another order and unknown ones are skipped with their nested values, but the
// output follows the type's own order. An optional that is null or missing disappears on writing,
// whereas `recommended` set to false is a value and stays. A list must be present even when empty,
// and a missing `steps` fails with a different message from a null one.
TEST(OperationRecordCodecTest, SubRecordsReadStrictlyAndWriteInDeclarationOrder) {
  // The columns show when a fault is noticed. A missing field is known only at the closing brace,
  // so {"available":false} fails at column 19, its last character. A repeated key is refused as
  // soon as the key is read, before its value: the second `description` ends at column 32. That is
  // why equal values, or a null first value, don't help.
  expect_cases({
      {"keys in another order", reencode<Precondition>(), R"({"satisfied":true,"description":"x"})",
       R"({"description":"x","satisfied":true})"},
      {"ref only", reencode<RefMovement>(), R"({"ref":"main"})", R"({"ref":"main"})"},
      {"null before", reencode<RefMovement>(), R"({"ref":"main","before":null,"after":"a"})",
       R"({"ref":"main","after":"a"})"},
      {"no recommendation", reencode<OperationAlternative>(), R"({"label":"l","description":"d"})",
       R"({"label":"l","description":"d"})"},
      {"recommended false kept", reencode<OperationAlternative>(),
       R"({"label":"l","description":"d","recommended":false})",
       R"({"label":"l","description":"d","recommended":false})"},
      {"minimal rollback", reencode<RollbackPlan>(), R"({"available":false,"steps":[]})",
       R"({"available":false,"steps":[]})"},
      {"rollback without steps", reencode<RollbackPlan>(), R"({"available":false})",
       "missing field `steps` at line 1 column 19"},
      {"rollback with null steps", reencode<RollbackPlan>(), R"({"available":false,"steps":null})",
       "invalid type: null, expected a sequence at line 1 column 31"},
      {"unknown key dropped", reencode<ValidationResult>(),
       R"({"description":"x","extra":{"a":[1,{"b":null}]},"passed":true})",
       R"({"description":"x","passed":true})"},
      {"key twice with equal values", reencode<Precondition>(),
       R"({"description":"x","description":"x","satisfied":true})",
       "duplicate field `description` at line 1 column 32"},
      {"optional key twice", reencode<RefMovement>(), R"({"ref":"r","after":null,"after":"a"})",
       "duplicate field `after` at line 1 column 31"},
      {"capitalised key", reencode<Precondition>(), R"({"description":"x","Satisfied":true})",
       "missing field `satisfied` at line 1 column 36"},
      {"list then second value", reencode<std::vector<Precondition>>(), "[] []",
       "trailing characters at line 1 column 4"},
      {"white space around a list", reencode<std::vector<RefMovement>>(), " \n[ ]\r\n\t", "[]"},
      {"one bad element fails the list", reencode<std::vector<Precondition>>(),
       R"([{"description":"a","satisfied":true},{"description":"b"}])",
       "missing field `satisfied` at line 1 column 57"},
      {"not an object", reencode<Precondition>(), R"("x")",
       R"(invalid type: string "x", expected struct Precondition at line 1 column 3)"},
      {"unreachable commit", reencode<UnreachableCommit>(),
       R"({"reachableElsewhere":true,"subject":"s","oid":"o"})",
       R"({"oid":"o","subject":"s","reachableElsewhere":true})"},
      {"rewritten commit", reencode<RewrittenCommit>(), R"({"subject":"s","after":"b","before":"a"})",
       R"({"before":"a","after":"b","subject":"s"})"},
  });
}

TEST(OperationPreviewCodecTest, WritesEveryKeyInTableOrderWithTheSystemsEscapes) {
  OperationPreview preview = testing::sample_preview("op-1");
  preview.summary = "tab\there \"q\" back\\slash /path é \x1f";
  auto text = encode_preview(preview);
  ASSERT_OK(text);
  // Comparing the whole document pins key names, order and the handling of gaps at once. The ref
  // movement has no previous value and its `before` key is left out, while the empty
  // filesConflicted is still written as [].
  EXPECT_EQ(*text,
            R"({"operationId":"op-1","intent":"create feature branch","operationType":"branch-create",)"
            R"("riskLevel":"caution","summary":"tab\there \"q\" back\\slash /path é \u001f",)"
            R"("preconditions":[{"description":"HEAD is attached","satisfied":true}],)"
            R"("refMovements":[{"ref":"refs/heads/feature","after":"abc"}],)"
            R"("commitsUnreachable":[{"oid":"def","subject":"old work","reachableElsewhere":false}],)"
            R"("commitsRewritten":[{"before":"111","after":"222","subject":"reworded"}],)"
            R"("filesOverwritten":["a.txt"],"filesDeleted":["b.txt"],"filesConflicted":[],)"
            R"("workingTreeImplication":"unchanged","remoteImplication":"none",)"
            R"("providerPolicyWarnings":["protected branch"],"exactCommands":["git branch feature"],)"
            R"("checkpointScope":"A checkpoint of refs is taken first.",)"
            R"("rollbackPlan":{"available":true,"checkpointId":"chk-1","retentionUntil":"2024-06-01T00:00:00Z","steps":["delete the branch"],"limitations":"none"},)"
            R"("simulationConfidence":"deterministic","simulationLimitations":"hooks are not run",)"
            R"("alternatives":[{"label":"switch","description":"switch instead","recommended":true}],)"
            R"("confidence":"high"})");
}

// The smallest complete document: every optional key left out.
constexpr std::string_view kMinimal =
    R"({"intent":"i","operationType":"commit","riskLevel":"safe","summary":"s",)"
    R"("preconditions":[],"refMovements":[],"commitsUnreachable":[],"commitsRewritten":[],)"
    R"("filesOverwritten":[],"filesDeleted":[],"filesConflicted":[],"workingTreeImplication":"w",)"
    R"("providerPolicyWarnings":[],"exactCommands":[],"checkpointScope":"c",)"
    R"("rollbackPlan":{"available":false,"steps":[]},"simulationConfidence":"unavailable",)"
    R"("confidence":"low"})";

// Replaces the first occurrence only, which is why "{" reaches the document's opening brace and no
// nested one. A fragment that isn't found is reported, but the text comes back unedited and the
// test goes on, so later failures in that test may just follow from this one.
std::string replaced(std::string_view doc, std::string_view from, std::string_view to) {
  std::string out(doc);
  auto at = out.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) out.replace(at, from.size(), to);
  return out;
}

TEST(OperationPreviewCodecTest, AbsentOptionalsAreLeftOutAndReadBackAbsent) {
  auto preview = decode_preview(kMinimal);
  ASSERT_TRUE(preview) << preview.error().message;
  EXPECT_FALSE(preview->operation_id);
  EXPECT_FALSE(preview->remote_implication);
  EXPECT_FALSE(preview->simulation_limitations);
  EXPECT_FALSE(preview->alternatives);
  // Byte equality is possible because kMinimal lists its keys in the writer's order and has no
  // blanks. An edit to kMinimal must keep both properties, or this comparison and the later ones
  // fail although the codec works.
  EXPECT_EQ(*encode_preview(*preview), kMinimal);

  // An empty list of alternatives is an answer of its own; null and a missing key are not.
  const std::string with_empty = replaced(kMinimal, R"(,"confidence")", R"(,"alternatives":[],"confidence")");
  // The key goes in directly before `confidence`, its place in the written order, so with_empty
  // can be compared with the output as it stands. The pattern holds the leading comma and a
  // lowercase c, so the earlier `simulationConfidence` doesn't match.
  const std::string with_null = replaced(kMinimal, R"(,"confidence")", R"(,"alternatives":null,"confidence")");
  auto empty = decode_preview(with_empty);
  ASSERT_TRUE(empty) << empty.error().message;
  // This tests that the optional holds a list, and the next line that the list is empty. It has to
  // be an assertion, because going on without a value would dereference an empty optional.
  ASSERT_TRUE(empty->alternatives);
  EXPECT_TRUE(empty->alternatives->empty());
  EXPECT_EQ(*encode_preview(*empty), with_empty);
  auto null = decode_preview(with_null);
  ASSERT_TRUE(null) << null.error().message;
  EXPECT_FALSE(null->alternatives);
  // Null isn't preserved: with_null comes back as kMinimal, without an `alternatives` key, so one
  // pass through the codec turns null into absence.
  EXPECT_EQ(*encode_preview(*null), kMinimal);

  // The three nulls stand at the front although two of these keys are written much later, so
  // reading can't depend on their place. Comparing whole previews then shows that a null leaves
  // the same value as a missing key.
  auto nulls = decode_preview(replaced(
      kMinimal, R"({"intent")",
      R"({"operationId":null,"remoteImplication":null,"simulationLimitations":null,"intent")"));
  ASSERT_TRUE(nulls) << nulls.error().message;
  EXPECT_EQ(*nulls, *preview);
}

// Apart from the last row, the inputs start from the valid kMinimal, so the row's edit is what
// makes reading fail. With both `intent` and `confidence` removed, the message names `intent`,
// which comes earlier in the table; operationId stands before it but may be absent and isn't
// reported.
TEST(OperationPreviewCodecTest, ReadingFailsOnWhatTheRecordForbids) {
  const std::string kDoc(kMinimal);
  struct Case {
    const char* name;
    std::string input;
    std::string expected;  // the message without its position
  };
  // A null counts as a use of its key, so operationId given first as null and then as a text is a
  // duplicate. Errors from nested values come up unchanged: [{}] as preconditions gives the
  // sub-record's missing `description`. The value `unavailable` belongs to SimulationConfidence,
  // so that row also shows that `confidence` is read with its own enumeration.
  const Case cases[] = {
      {"null list", replaced(kDoc, R"("filesDeleted":[])", R"("filesDeleted":null)"),
       "invalid type: null, expected a sequence"},
      {"null required text", replaced(kDoc, R"("checkpointScope":"c")", R"("checkpointScope":null)"),
       "invalid type: null, expected a string"},
      {"missing confidence", replaced(kDoc, R"(,"confidence":"low")", ""),
       "missing field `confidence`"},
      {"first missing in table order",
       replaced(replaced(kDoc, R"(,"confidence":"low")", ""), R"("intent":"i",)", ""),
       "missing field `intent`"},
      {"summary twice", replaced(kDoc, R"("summary":"s")", R"("summary":"s","summary":"s")"),
       "duplicate field `summary`"},
      {"known key twice after null",
       replaced(kDoc, "{", R"({"operationId":null,"operationId":"op-1",)"),
       "duplicate field `operationId`"},
      {"second document", kDoc + " {}", "trailing characters"},
      {"bad sub-record", replaced(kDoc, R"("preconditions":[])", R"("preconditions":[{}])"),
       "missing field `description`"},
      {"bad enumeration", replaced(kDoc, R"("confidence":"low")", R"("confidence":"unavailable")"),
       "unknown variant `unavailable`, expected one of `low`, `medium`, `high`, `confirmed`"},
      {"not an object", R"("preview")",
       R"(invalid type: string "preview", expected struct OperationPreview)"},
  };
  for (const Case& c : cases) {
    auto out = decode_preview(c.input);
    ASSERT_FALSE(out) << c.name;
    const std::string& message = out.error().message;
    EXPECT_EQ(message.substr(0, message.rfind(" at line ")), c.expected) << c.name;
    EXPECT_NE(message.find(" at line 1 column "), std::string::npos) << c.name << ": " << message;
  }
}

TEST(OperationPreviewCodecTest, UnknownKeysAndWhiteSpaceAreTolerated) {
  // Keys are compared with case, so `OperationId` is an unknown key and must not fill
  // operation_id. `later` appears twice, with values of different kinds: the duplicate rule covers
  // known keys only.
  std::string doc = replaced(kMinimal, "{",
                             R"({ "OperationId" : "x", "later":{"a":[1,true,null]}, "later":5 ,)");
  // The blanks and line breaks go on both sides of a comma, between tokens, where JSON permits
  // them. A raw line break inside a string would not be valid.
  doc = replaced(doc, R"(,"summary")", "\r\n\t,\n\"summary\"");
  auto preview = decode_preview(doc + "\n ");
  ASSERT_TRUE(preview) << preview.error().message;
  EXPECT_FALSE(preview->operation_id);
  // Neither the spacing nor the unknown keys survive, so a document that is read and written back
  // loses any key this type doesn't know.
  EXPECT_EQ(*encode_preview(*preview), kMinimal);
}

// Texts with every class of character the writer treats specially.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  std::string text() {
    // Characters of several bytes are whole pieces, so a text stays valid UTF-8 however the pieces
    // are joined. The control characters stand in literals of their own because a hex escape
    // swallows the hex digits after it: "\x01a" would be the single character 0x1a.
    static const char* const pieces[] = {"a", "Z", "0", " ", "\"", "\\", "/", "\n", "\t",
                                         "\r", "\b", "\f", "\x01", "\x1f", "\x7f", "é", "€",
                                         "😀", "{", "}", ",", ":"};
    std::string out;
    // below(6) yields 0 to 5 pieces, so empty texts occur too. Together with maybe_text() this
    // produces both an absent optional and one that holds an empty string, which have to stay
    // distinct.
    for (int n = below(6); n > 0; --n) out += pieces[below(std::size(pieces))];
    return out;
  }
  std::optional<std::string> maybe_text() { return coin() ? std::optional(text()) : std::nullopt; }
  bool coin() { return below(2) == 1; }
  template <class E>
  E pick() {
    // The cast is right only while the enumerators count up from 0 without gaps and match
    // json::Enum<E>::texts in number. A value without a text, or a text without a value, would
    // break the round trip.
    return static_cast<E>(below(std::size(json::Enum<E>::texts)));
  }
  template <class F>
  auto list(F make) {
    // The element type is whatever `make` returns, so the lambda has to return the record or
    // string itself. The length is 0, 1 or 2, which makes empty lists common.
    std::vector<decltype(make())> out;
    for (int n = below(3); n > 0; --n) out.push_back(make());
    return out;
  }
  // Gives 0 to n - 1; n must not be zero, as the remainder would be undefined. Taking the
  // remainder of the raw output keeps results the same across standard libraries, which the
  // library's distributions don't promise.
  int below(std::size_t n) { return static_cast<int>(rng_() % n); }

  // The order of the draws decides what a seed produces, so adding or moving a field changes this
  // preview and the ones after it. Braced initializers are evaluated left to right, which keeps
  // Precondition{text(), coin()} repeatable; the arguments of an ordinary call have no such order.
  // The values are positional, so swapping two text members of a struct would still compile.
  OperationPreview preview() {
    OperationPreview p;
    p.operation_id = maybe_text();
    p.intent = text();
    p.operation_type = pick<OperationType>();
    p.risk_level = pick<RiskLevel>();
    p.summary = text();
    p.preconditions = list([&] { return Precondition{text(), coin()}; });
    p.ref_movements = list([&] { return RefMovement{text(), maybe_text(), maybe_text()}; });
    p.commits_unreachable = list([&] { return UnreachableCommit{text(), text(), coin()}; });
    p.commits_rewritten = list([&] { return RewrittenCommit{text(), text(), text()}; });
    p.files_overwritten = list([&] { return text(); });
    p.files_deleted = list([&] { return text(); });
    p.files_conflicted = list([&] { return text(); });
    p.working_tree_implication = text();
    p.remote_implication = maybe_text();
    p.provider_policy_warnings = list([&] { return text(); });
    p.exact_commands = list([&] { return text(); });
    p.checkpoint_scope = text();
    p.rollback_plan = RollbackPlan{coin(), maybe_text(), maybe_text(), list([&] { return text(); }),
                                   maybe_text()};
    p.simulation_confidence = pick<SimulationConfidence>();
    p.simulation_limitations = maybe_text();
    // Even when the coin says yes, list() may return no elements, so absent, empty and filled
    // alternatives all turn up.
    if (coin()) {
      p.alternatives = list([&] {
        // The outer coin chooses between present and absent and the inner one sets the flag:
        // `recommended` is absent about half the time, and false or true about a quarter each.
        return OperationAlternative{text(), text(), coin() ? std::optional(coin()) : std::nullopt};
      });
    }
    p.confidence = pick<Confidence>();
    return p;
  }

 private:
  // The standard fixes the sequence this engine gives for a seed, so the preview number in a
  // failure message leads to the same preview on another run.
  std::mt19937 rng_;
};

TEST(OperationPreviewCodecTest, GeneratedPreviewsRoundTripToTheSameBytes) {
  Generator gen(20240501);
  for (int i = 0; i < 400; ++i) {
    OperationPreview preview = gen.preview();
    auto text = encode_preview(preview);
    ASSERT_OK(text);
    auto back = decode_preview(*text);
    ASSERT_TRUE(back) << "preview " << i << ": " << back.error().message << "\n" << *text;
    // Comparing values catches data lost or altered on the way; comparing the second text with the
    // first catches output that isn't stable. The loop's assertions stop the test at a failed
    // read, since the lines after them dereference the result.
    EXPECT_EQ(*back, preview) << "preview " << i << ": " << *text;
    EXPECT_EQ(*encode_preview(*back), *text) << "preview " << i;

    // ValidationResult isn't part of a preview, so it gets its own round trip through the plain
    // json functions. It draws from the same generator, so this step also influences the previews
    // of later rounds.
    auto results = gen.list([&] { return ValidationResult{gen.text(), gen.coin()}; });
    auto results_text = json::to_json(results);
    auto results_back = json::from_json<std::vector<ValidationResult>>(results_text);
    ASSERT_TRUE(results_back) << results_back.error().message;
    EXPECT_EQ(*results_back, results) << results_text;
  }
}


// A record whose enumerations differ from the defaults of a fresh OperationRecord: fetch, agent,
// terminal-integration and caution against commit, user, desktop and safe. A field that the codec
// forgot would therefore fall back to another value on reading and show up in the comparison.
OperationRecord full_record() {
  OperationRecord r;
  r.id = "op-9";
  r.repository_id = "repo-1";
  r.change_set_id = "cs-1";
  r.type = OperationType::Fetch;
  r.intent = "fetch origin";
  r.initiator = OperationInitiator::Agent;
  r.origin = OperationOrigin::TerminalIntegration;
  r.risk_level = RiskLevel::Caution;
  r.recipe_version = "v2";
  r.preconditions = {{"remote exists", true}};
  // The keys go in as remote, b, a and are expected as a, b, remote, so the written order comes
  // from sorting and not from insertion.
  r.input_parameters["remote"] = "origin";
  r.input_parameters["b"] = "2";
  r.input_parameters["a"] = "1";
  r.affected_refs = {{"refs/remotes/origin/main", "aaa", "bbb"}};
  r.affected_paths = {"x.txt"};
  r.checkpoint_id = "chk-1";
  r.simulation_id = "sim-1";
  // The planned step leaves its four optional texts absent and the executed step below fills them,
  // so one record covers both forms of the same type. The four are positional: command, start,
  // completion, result.
  r.planned_steps = {{1, "git-fetch", StepStatus::Pending, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, CancellationBehavior::SafeAnytime}};
  r.executed_steps = {{1, "git-fetch", StepStatus::Failed, "git fetch origin",
                       "2024-05-01T10:00:00Z", "2024-05-01T10:00:01Z", "exit 128",
                       CancellationBehavior::NonCancellable}};
  // The output summary is present but empty and must be written as "", not left out. The exit code
  // is negative to show that the sign survives.
  r.command_records = {{{"git", "fetch", "origin"}, "/repo", "2.39.5", "native", -9, 1200,
                        "", "fatal: killed"}};
  r.started_at = "2024-05-01T10:00:00Z";
  r.completed_at = "2024-05-01T10:00:02Z";
  r.validation_results = {{"refs unchanged", false}};
  r.rollback_plan = RollbackPlan{true, "chk-1", std::nullopt, {"restore refs"}, std::nullopt};
  r.status = OperationStatus::RolledBack;
  r.redacted_error = "fetch failed";
  r.progress = ProgressMarker{40, "fetch"};
  return r;
}

TEST(OperationRecordFormTest, WritesEveryKeyInTableOrder) {
  EXPECT_EQ(json::to_json(full_record()),
            R"({"id":"op-9","repositoryId":"repo-1","changeSetId":"cs-1","type":"fetch",)"
            R"("intent":"fetch origin","initiator":"agent","origin":"terminal-integration",)"
            R"("riskLevel":"caution","recipeVersion":"v2",)"
            R"("preconditions":[{"description":"remote exists","satisfied":true}],)"
            R"("inputParameters":{"a":"1","b":"2","remote":"origin"},)"
            R"("affectedRefs":[{"ref":"refs/remotes/origin/main","before":"aaa","after":"bbb"}],)"
            R"("affectedPaths":["x.txt"],"checkpointId":"chk-1","simulationId":"sim-1",)"
            R"("plannedSteps":[{"sequence":1,"stepType":"git-fetch","status":"pending",)"
            R"("cancellationBehavior":"safe-anytime"}],)"
            R"("executedSteps":[{"sequence":1,"stepType":"git-fetch","status":"failed",)"
            R"("redactedCommand":"git fetch origin","startedAt":"2024-05-01T10:00:00Z",)"
            R"("completedAt":"2024-05-01T10:00:01Z","resultSummary":"exit 128",)"
            R"("cancellationBehavior":"non-cancellable"}],)"
            R"("commandRecords":[{"argv":["git","fetch","origin"],"cwd":"/repo",)"
            R"("gitVersion":"2.39.5","backend":"native","exitCode":-9,"durationMs":1200,)"
            R"("stdoutSummary":"","stderrSummary":"fatal: killed"}],)"
            R"("startedAt":"2024-05-01T10:00:00Z","completedAt":"2024-05-01T10:00:02Z",)"
            R"("validationResults":[{"description":"refs unchanged","passed":false}],)"
            R"("rollbackPlan":{"available":true,"checkpointId":"chk-1","steps":["restore refs"]},)"
            R"("status":"rolled-back","redactedError":"fetch failed",)"
            R"("progress":{"percent":40,"phase":"fetch"}})");
}

TEST(OperationRecordFormTest, AbsentOptionalsAreLeftOutAndEmptyListsWritten) {
  // Fields not set here expose the defaults of OperationRecord, so changing a default changes the
  // expected text. `safe` is the second text in RiskLevel's list, so that default isn't simply the
  // first enumerator.
  OperationRecord r;
  r.id = "op-1";
  r.intent = "i";
  r.started_at = "2024-05-01T10:00:00Z";
  r.status = OperationStatus::RequiresIntervention;
  r.planned_steps = {{0, "s", StepStatus::Pending, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, CancellationBehavior::SafeBeforeStart}};
  const std::string text = json::to_json(r);
  EXPECT_EQ(text,
            R"({"id":"op-1","type":"commit","intent":"i","initiator":"user","origin":"desktop",)"
            R"("riskLevel":"safe","preconditions":[],"inputParameters":{},"affectedRefs":[],)"
            R"("affectedPaths":[],"plannedSteps":[{"sequence":0,"stepType":"s","status":"pending",)"
            R"("cancellationBehavior":"safe-before-start"}],"executedSteps":[],"commandRecords":[],)"
            R"("startedAt":"2024-05-01T10:00:00Z","validationResults":[],)"
            R"("rollbackPlan":{"available":false,"steps":[]},"status":"requires-intervention"})");
  // This search covers the whole text, so it works only while none of the sample values contains
  // the word itself.
  EXPECT_EQ(text.find("null"), std::string::npos);

  auto back = json::from_json<OperationRecord>(text);
  ASSERT_TRUE(back) << back.error().message;
  // The sparse record and the full one below are the two extremes: the first proves that missing
  // keys read back as absent, the second that filled ones keep their values.
  EXPECT_EQ(*back, r);
  auto full = json::from_json<OperationRecord>(json::to_json(full_record()));
  ASSERT_TRUE(full) << full.error().message;
  EXPECT_EQ(*full, full_record());
}

TEST(OperationRecordFormTest, CommandSummariesAndExitCodeAreLeftOutEachOnItsOwn) {
  // The closing brace is left off so that a row can append keys. `backend` is the last of the
  // required keys, and the optional ones follow it in written order, so input and output can be
  // the same text.
  const std::string head = R"({"argv":[],"cwd":"/r","gitVersion":"2.39","backend":"native")";
  // An exit code of 0 is a result and must not be treated as absence. 2147483648 is one more than
  // a signed 32-bit integer can hold, and the error points at its last digit: 60 characters of
  // head, 12 for the key with comma and colon, and 10 digits make column 82.
  expect_cases({
      {"nothing recorded", reencode<CommandRecord>(), head + "}", head + "}"},
      {"only a duration", reencode<CommandRecord>(), head + R"(,"durationMs":5})",
       head + R"(,"durationMs":5})"},
      {"exit code zero kept", reencode<CommandRecord>(), head + R"(,"exitCode":0})",
       head + R"(,"exitCode":0})"},
      {"null summaries read as none", reencode<CommandRecord>(),
       head + R"(,"stdoutSummary":null,"stderrSummary":"e"})", head + R"(,"stderrSummary":"e"})"},
      {"exit code out of range", reencode<CommandRecord>(), head + R"(,"exitCode":2147483648})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 82"},
      {"list of records", reencode<std::vector<CommandRecord>>(), "[" + head + "}," + head + "}]",
       "[" + head + "}," + head + "}]"},
      {"progress", reencode<ProgressMarker>(), R"({"phase":"p","percent":100})",
       R"({"percent":100,"phase":"p"})"},
      {"progress without phase", reencode<ProgressMarker>(), R"({"percent":1})",
       "missing field `phase` at line 1 column 13"},
  });
}

}  // namespace
}  // namespace vnt::journal
