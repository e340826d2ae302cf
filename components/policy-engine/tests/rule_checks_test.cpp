// Each evaluated rule against the operations it judges, through one policy that switches it on.
#include "engine_fixture.h"

namespace vnt::policy {
namespace {

using testing::describe;
using testing::kOnMain;
using testing::policy;
using Type = OperationType;

// One row of a test table. The tables fill it by position, so the order of the fields is part of
// every row: a moved field breaks or silently shifts the rows. `name` only labels a failure, and
// `expected` is the whole text that `describe` gives, either "allow" or the effect, the rule id
// and the reason, as in "block: restrict-no-verify=...".
struct Case {
  std::string name;
  // Spliced into the policy as raw JSON, so it must be a complete array. An element is either a
  // bare rule id, which takes the rule's defaults, or an object with "id" and options such as
  // "effect" or "branches".
  std::string rules;  // the "rules" array of the one policy
  Type type;
  ParameterMap parameters;
  PolicyContext context;
  std::string expected;
};

// The second member is empty, which the rebase rows rely on as work that is not published, and so
// is the third, the author's email.
const PolicyContext kOnFeature{"feature", std::nullopt, std::nullopt};
// No current branch at all, so a rule that would judge the checked-out branch finds nothing to
// judge.
const PolicyContext kDetached{};

// Evaluates each row on its own against a list holding just one policy, so a verdict can come only
// from the rules that the row names.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The pieces join into one object: for ["restrict-no-verify"] the policy text is
    // {"rules":["restrict-no-verify"]}.
    auto evaluation = detail::evaluate_policies({policy("p1", R"({"rules":)" + c.rules + "}")},
                                                c.type, c.parameters, c.context);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. All rows fail on
    // this same line, so the name is what tells them apart.
    EXPECT_EQ(describe(evaluation), c.expected) << c.name;
  }
}

// The branch judged depends on the operation: "name" for a local delete, "branch" for a remote
// one, "ref" or else the current branch for a forced push, and the current branch for a hard
// reset. Names are trimmed, but their case counts.
TEST(RuleChecks, ProtectedBranchesJudgesDeletesForcedPushesAndHardResets) {
  const std::string on = R"(["protected-branches"])";
  // Shared by the exact and the padded row, because the reason quotes the name after trimming: "
  // main\t" is reported as "main".
  const std::string deleting_main =
      R"(block: protected-branches=deleting the protected branch "main" is blocked)";
  // An explicit "ref" outweighs the checkout in both directions: main is refused from a feature
  // branch, and a feature branch is allowed from main. A plain push counts as forced only when
  // "forceWithLease" reads as a flag; "TRUE" does not, so that push of main passes.
  run_cases({
      {"delete main", on, Type::BranchDelete, {{"name", "main"}}, kOnFeature, deleting_main},
      {"delete main written with blanks", on, Type::BranchDelete, {{"name", " main\t"}},
       kOnFeature, deleting_main},
      {"delete another branch", on, Type::BranchDelete, {{"name", "topic"}}, kOnMain, "allow"},
      {"delete Main differs in case", on, Type::BranchDelete, {{"name", "Main"}}, kOnFeature,
       "allow"},
      {"delete without a name", on, Type::BranchDelete, {}, kOnMain, "allow"},
      {"remote delete of master", on, Type::RemoteBranchDelete,
       {{"remote", "origin"}, {"branch", "master "}}, kOnFeature,
       R"(block: protected-branches=deleting the protected branch "master" is blocked)"},
      {"remote delete of a topic", on, Type::RemoteBranchDelete, {{"branch", "topic"}}, kOnMain,
       "allow"},
      {"force-push of the current branch", on, Type::ForcePush, {{"leaseBasis", "abc"}},
       PolicyContext{"master", std::nullopt, std::nullopt},
       R"(block: protected-branches=force-pushing the protected branch "master" is blocked)"},
      {"force-push of main from a feature checkout", on, Type::ForcePush,
       {{"ref", " main"}, {"leaseBasis", "abc"}}, kOnFeature,
       R"(block: protected-branches=force-pushing the protected branch "main" is blocked)"},
      {"force-push of a feature from a main checkout", on, Type::ForcePush,
       {{"ref", "feature"}, {"leaseBasis", "abc"}}, kOnMain, "allow"},
      {"force-push detached without ref", on, Type::ForcePush, {}, kDetached, "allow"},
      {"push with a lease of main", on, Type::Push, {{"forceWithLease", "yes"}, {"ref", "main"}},
       kOnFeature,
       R"(block: protected-branches=force-pushing the protected branch "main" is blocked)"},
      {"plain push of main", on, Type::Push, {{"ref", "main"}}, kOnMain, "allow"},
      {"push whose lease flag is not a flag", on, Type::Push, {{"forceWithLease", "TRUE"}},
       kOnMain, "allow"},
      {"hard reset on main", on, Type::Reset, {{"mode", "hard"}}, kOnMain,
       R"(block: protected-branches=hard reset on the protected branch "main" is blocked)"},
      {"hard reset written with a blank", on, Type::Reset, {{"mode", "hard "}}, kOnMain,
       R"(block: protected-branches=hard reset on the protected branch "main" is blocked)"},
      {"soft reset on main", on, Type::Reset, {{"mode", "soft"}}, kOnMain, "allow"},
      {"Hard reset is not hard", on, Type::Reset, {{"mode", "Hard"}}, kOnMain, "allow"},
      {"hard reset on a feature", on, Type::Reset, {{"mode", "hard"}}, kOnFeature, "allow"},
      {"hard reset detached", on, Type::Reset, {{"mode", "hard"}}, kDetached, "allow"},
  });
}

// A configured list replaces the default pair instead of extending it, but only if at least one
// text element is left in it.
TEST(RuleChecks, ProtectedBranchesOptionTakesTextElementsOrFallsBackToMainAndMaster) {
  // The "effect" option changes only the leading word of the result, from "block" to "warn"; the
  // reason keeps its wording.
  const std::string release = R"([{"id":"protected-branches","branches":["release"],"effect":"warning"}])";
  // Elements that are not text are dropped first. [7,"prod",null] leaves "prod", so main may be
  // deleted, while [1,2] leaves nothing and the defaults protect main again, as they do for an
  // empty list or a value that is not an array.
  run_cases({
      {"configured list spares main", release, Type::BranchDelete, {{"name", "main"}}, kOnMain,
       "allow"},
      {"configured list with its effect", release, Type::BranchDelete, {{"name", "release"}},
       kOnMain, R"(warn: protected-branches=deleting the protected branch "release" is blocked)"},
      {"empty list", R"([{"id":"protected-branches","branches":[]}])", Type::BranchDelete,
       {{"name", "master"}}, kOnMain,
       R"(block: protected-branches=deleting the protected branch "master" is blocked)"},
      {"numbers only", R"([{"id":"protected-branches","branches":[1,2]}])", Type::BranchDelete,
       {{"name", "main"}}, kOnMain,
       R"(block: protected-branches=deleting the protected branch "main" is blocked)"},
      {"not an array", R"([{"id":"protected-branches","branches":"release"}])",
       Type::BranchDelete, {{"name", "main"}}, kOnMain,
       R"(block: protected-branches=deleting the protected branch "main" is blocked)"},
      {"text elements among others", R"([{"id":"protected-branches","branches":[7,"prod",null]}])",
       Type::BranchDelete, {{"name", "main"}}, kOnMain, "allow"},
  });
}

// A basis that is empty or only white space counts as missing. The rule covers a push only when
// its lease flag is set, which is why the plain push passes without a basis.
TEST(RuleChecks, UnconditionalForcePushNeedsALeaseBasis) {
  const std::string on = R"(["disallow-unconditional-force-push"])";
  const std::string refused =
      "block: disallow-unconditional-force-push=force push without a lease basis is refused "
      "(unconditional)";
  run_cases({
      {"force-push without basis", on, Type::ForcePush, {}, kOnFeature, refused},
      {"force-push with a blank basis", on, Type::ForcePush, {{"leaseBasis", " \t"}}, kOnFeature,
       refused},
      {"force-push with an empty basis", on, Type::ForcePush, {{"leaseBasis", ""}}, kOnFeature,
       refused},
      {"force-push with a basis", on, Type::ForcePush, {{"leaseBasis", "0123abcd"}}, kOnFeature,
       "allow"},
      {"push with a lease and no basis", on, Type::Push, {{"forceWithLease", "1"}}, kOnFeature,
       refused},
      {"push with a lease and a basis", on, Type::Push,
       {{"forceWithLease", "true"}, {"leaseBasis", "0123abcd"}}, kOnFeature, "allow"},
      {"plain push", on, Type::Push, {}, kOnFeature, "allow"},
  });
}

TEST(RuleChecks, DestructiveOperationsNeedASimulationOrAnOverride) {
  const std::string on = R"(["require-simulation-for-destructive"])";
  // The adjacent literals join into one string, so the blank that ends the first piece belongs to
  // the expected text.
  const std::string needed =
      "approval: require-simulation-for-destructive=destructive or history-rewriting operation "
      "requires a simulated preview or an explicit override";
  // Differs from kOnFeature only in the second member, the upstream. That alone turns a rebase
  // from allowed into one that needs approval.
  const PolicyContext published{"feature", "origin/feature", std::nullopt};
  // No row supplies a preview or an override, so each "allow" here means that the operation did
  // not count as destructive. A reset counts by its trimmed mode ("\nhard" is hard), a clean even
  // without parameters, and a merge not even on published work.
  run_cases({
      {"rebase of unpublished work", on, Type::Rebase, {}, kOnFeature, "allow"},
      {"rebase of published work", on, Type::Rebase, {}, published, needed},
      {"interactive rebase of published work", on, Type::InteractiveRebase, {}, published, needed},
      {"hard reset", on, Type::Reset, {{"mode", "\nhard"}}, kOnFeature, needed},
      {"mixed reset", on, Type::Reset, {{"mode", "mixed"}}, kOnFeature, "allow"},
      {"clean", on, Type::Clean, {}, kDetached, needed},
      {"merge", on, Type::Merge, {}, published, "allow"},
  });
}

// This value is compared as it stands, without trimming and without the flag reading used for
// "sign": "1" and "yes" do not trigger the rule. The fetch row shows that it is not tied to
// commits.
TEST(RuleChecks, NoVerifyIsRefusedOnlyForTheExactWordTrue) {
  const std::string on = R"(["restrict-no-verify"])";
  const std::string refused = "block: restrict-no-verify=--no-verify hook bypass is refused";
  run_cases({
      {"commit", on, Type::Commit, {{"noVerify", "true"}}, kOnMain, refused},
      {"fetch", on, Type::Fetch, {{"noVerify", "true"}}, kOnMain, refused},
      {"one", on, Type::Commit, {{"noVerify", "1"}}, kOnMain, "allow"},
      {"yes", on, Type::Commit, {{"noVerify", "yes"}}, kOnMain, "allow"},
      {"True", on, Type::Commit, {{"noVerify", "True"}}, kOnMain, "allow"},
      {"padded", on, Type::Commit, {{"noVerify", " true"}}, kOnMain, "allow"},
  });
}

// The flag words are "true", "yes" and "1", matched exactly. "True" and "true " therefore count as
// unsigned, and the rule's default effect is only a warning.
TEST(RuleChecks, CommitSigningReadsSignAsAFlag) {
  const std::string on = R"(["require-commit-signing"])";
  const std::string unsigned_commit = "warn: require-commit-signing=the commit is not signed";
  run_cases({
      {"no sign", on, Type::Commit, {}, kOnMain, unsigned_commit},
      {"sign true", on, Type::Commit, {{"sign", "true"}}, kOnMain, "allow"},
      {"sign yes", on, Type::Commit, {{"sign", "yes"}}, kOnMain, "allow"},
      {"sign 1", on, Type::Commit, {{"sign", "1"}}, kOnMain, "allow"},
      {"sign True", on, Type::Commit, {{"sign", "True"}}, kOnMain, unsigned_commit},
      {"sign padded", on, Type::Commit, {{"sign", "true "}}, kOnMain, unsigned_commit},
      {"amend is not examined", on, Type::Amend, {}, kOnMain, "allow"},
  });
}

TEST(RuleChecks, AuthorDomainComesAfterTheLastAtSign) {
  // The number 5 is skipped like other elements that are not text, which leaves "corp" as the only
  // allowed domain.
  const std::string corp = R"([{"id":"allowed-author-domains","domains":["corp",5]}])";
  // Varies only the third member, the author's email; std::nullopt stands for an author without
  // one.
  auto as = [](std::optional<std::string> email) {
    return PolicyContext{"main", std::nullopt, std::move(email)};
  };
  // "dev@evil@corp" is judged as "corp". A missing email gives the empty domain, which is refused
  // unless the list itself contains "". Without a configured list the rule has nothing to compare
  // with and allows any author.
  run_cases({
      {"allowed", corp, Type::Commit, {}, as("dev@corp"), "allow"},
      {"last at sign decides", corp, Type::Commit, {}, as("dev@evil@corp"), "allow"},
      {"case matters", corp, Type::Commit, {}, as("dev@Corp"),
       R"(warn: allowed-author-domains=author domain "Corp" is not in the allowed list)"},
      {"no at sign", corp, Type::Commit, {}, as("corp"), "allow"},
      {"no email", corp, Type::Commit, {}, as(std::nullopt),
       R"(warn: allowed-author-domains=author domain "" is not in the allowed list)"},
      {"empty domain allowed", R"([{"id":"allowed-author-domains","domains":["corp",""]}])",
       Type::Commit, {}, as(std::nullopt), "allow"},
      {"no list", R"(["allowed-author-domains"])", Type::Commit, {}, as("dev@x"), "allow"},
      {"amend is not examined", corp, Type::Amend, {}, as("dev@x"), "allow"},
  });
}

// The name is trimmed before it is matched, and the reason quotes the trimmed form.
TEST(RuleChecks, BranchNamesFollowTheConvention) {
  const std::string on = R"(["branch-naming-convention"])";
  auto refused = [](std::string_view name) {
    return "warn: branch-naming-convention=branch name \"" + std::string(name) +
           "\" does not match the convention (lowercase alnum + . _ / -, starting alnum)";
  };
  std::vector<Case> cases;
  // " feature/trimmed " can pass only because of the trimming, since a blank inside a name is
  // refused below. "9.x_y" shows that a digit may come first.
  for (std::string good : {"feature/x-1", "9.x_y", " feature/trimmed "}) {
    cases.push_back({good, on, Type::BranchCreate, {{"name", good}}, kOnMain, "allow"});
  }
  // Several of these fail on the first character alone: '-', '_', '.' and '/' are accepted later
  // in a name but not at its start. "café" fails because only ASCII letters count.
  for (std::string bad : {"Feature/x", "-x", "x y", "_x", ".x", "/x", "café"}) {
    cases.push_back({bad, on, Type::BranchCreate, {{"name", bad}}, kOnMain, refused(bad)});
  }
  // An absent name and a blank one are both judged as the empty name, so they are refused rather
  // than skipped.
  cases.push_back({"absent", on, Type::BranchCreate, {}, kOnMain, refused("")});
  cases.push_back({"blank", on, Type::BranchCreate, {{"name", "  "}}, kOnMain, refused("")});
  // "X" would break the convention, so "allow" can only mean that renames are not looked at.
  cases.push_back({"rename is not examined", on, Type::BranchRename, {{"name", "X"}}, kOnMain,
                   "allow"});
  run_cases(cases);
}

// The colon must follow the prefix directly, so "feat(ui): x" is refused. Leading blanks are
// ignored, case is not, and a commit without a message is refused as well.
TEST(RuleChecks, CommitMessagesStartWithAPrefixAndColon) {
  const std::string on = R"(["commit-message-convention"])";
  const std::string refused =
      "warn: commit-message-convention=commit message does not start with a conventional prefix "
      "(feat, fix, chore, docs, test, refactor)";
  // Replaces the default prefixes: "feat: x" is now refused, and the reason lists "JIRA, ops" in
  // configured order with the 3 left out.
  const std::string custom = R"([{"id":"commit-message-convention","prefixes":["JIRA",3,"ops"]}])";
  run_cases({
      {"fix", on, Type::Commit, {{"message", "fix: typo"}}, kOnMain, "allow"},
      {"leading blank", on, Type::Commit, {{"message", "  docs: x"}}, kOnMain, "allow"},
      {"upper case", on, Type::Commit, {{"message", "Fix: typo"}}, kOnMain, refused},
      {"no colon", on, Type::Commit, {{"message", "fix typo"}}, kOnMain, refused},
      {"scoped", on, Type::Commit, {{"message", "feat(ui): x"}}, kOnMain, refused},
      {"absent", on, Type::Commit, {}, kOnMain, refused},
      {"custom allowed", custom, Type::Commit, {{"message", "ops: x"}}, kOnMain, "allow"},
      {"custom listed in order", custom, Type::Commit, {{"message", "feat: x"}}, kOnMain,
       "warn: commit-message-convention=commit message does not start with a conventional "
       "prefix (JIRA, ops)"},
      {"amend is not examined", on, Type::Amend, {{"message", "x"}}, kOnMain, "allow"},
  });
}

// These ids are accepted in a policy but produce no finding. The rows use a hard reset and a force
// push without a basis on main, which rules tested above would stop, so "allow" is a real result.
// The raw strings of the second row join into one array of six ids.
TEST(RuleChecks, RulesThisEngineDoesNotEvaluateNeverDecide) {
  run_cases({
      {"capsule rule", R"(["require-capsule-before-selected-operations"])", Type::Reset,
       {{"mode", "hard"}}, kOnMain, "allow"},
      {"every listed-only rule",
       R"(["require-fresh-fetch-before-force-with-lease","restrict-hooks-filters-untrusted",)"
       R"("restrict-agent-paths-and-git-actions","require-validation-commands",)"
       R"("capsule-retention-cloud-sync-rules","approved-ai-providers-and-redaction"])",
       Type::ForcePush, {}, kOnMain, "allow"},
  });
}

// Checks the two readers directly. `param_optional` trims and treats blank as missing, whereas
// `param_flag` compares the raw text.
TEST(RuleChecks, ParameterReadersMatchTheStepBuilder) {
  // The no-break space U+00A0 and the em space U+2003 show that trimming covers Unicode white
  // space and not just ASCII. The blank inside "x y" must survive.
  const ParameterMap parameters{{"a", " \u00a0x y\t"}, {"blank", "\u2003 "}, {"t", "true"},
                                {"y", "yes"}, {"one", "1"}, {"T", "True"}, {"pad", "1 "}};
  EXPECT_EQ(detail::param_optional(parameters, "a"), "x y");
  EXPECT_EQ(detail::param_optional(parameters, "blank"), std::nullopt);
  EXPECT_EQ(detail::param_optional(parameters, "missing"), std::nullopt);
  for (std::string key : {"t", "y", "one"}) EXPECT_TRUE(detail::param_flag(parameters, key)) << key;
  // "pad" holds "1 ", which would be a flag if it were trimmed first; a missing key reads as
  // false.
  for (std::string key : {"T", "pad", "a", "missing"}) {
    EXPECT_FALSE(detail::param_flag(parameters, key)) << key;
  }
}

}  // namespace
}  // namespace vnt::policy
