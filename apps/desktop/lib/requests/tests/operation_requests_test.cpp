// Plan, execute and restore requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "read_cases.h"
#include "vantorel/requests/records.h"

namespace vnt::requests {
namespace {

// The default {} means no parameters at all, which is not equal to an empty map. That is why the
// "empty parameters" case passes an explicit std::map, while absent and null parameters are both
// compared with plain plan().
PlanOperationRequest plan(std::optional<std::map<std::string, std::string>> parameters = {},
                          OperationType type = OperationType::Commit) {
  return PlanOperationRequest{"req-1", "repo-1", type, "save work", std::move(parameters)};
}

// The extra text lands behind the intent and must bring its own leading comma, as in
// ,"parameters":{}. The four fixed members match what plan() builds, so a change to one needs the
// same change in the other.
std::string plan_object(const std::string& extra = "") {
  return R"({"requestId":"req-1","repositoryId":"repo-1","type":"commit","intent":"save work")" +
         extra + "}";
}

TEST(PlanOperationRequestReader, Cases) {
  // Only the parameters may be missing, in both forms. An array of four reads as if the fifth were
  // null, three fails with a text that names 5 elements, and six fails with the other text,
  // "expected fewer elements in array". When several members are missing, the first in declaration
  // order is named: with only an intent given, that is requestId.
  testing::run_read_cases<PlanOperationRequest>({
      {"no parameters", plan_object(), plan()},
      {"parameters null", plan_object(R"(,"parameters":null)"), plan()},
      {"empty parameters", plan_object(R"(,"parameters":{})"), plan(std::map<std::string, std::string>{})},
      {"a switch sent as a text", plan_object(R"(,"parameters":{"force":"true"})"),
       plan(std::map<std::string, std::string>{{"force", "true"}})},
      {"a parameter that is no text", plan_object(R"(,"parameters":{"force":true})"),
       "invalid type: boolean `true`, expected a string"},
      {"parameters as an array", plan_object(R"(,"parameters":["a"])"),
       "invalid type: sequence, expected a map"},
      {"a type as a one-member object",
       R"({"requestId":"req-1","repositoryId":"repo-1","type":{"merge":null},"intent":"save work"})",
       plan({}, OperationType::Merge)},
      {"a type as a number", R"({"requestId":"r","repositoryId":"p","type":3,"intent":"i"})",
       "invalid type: integer `3`, expected string or map"},
      {"an unknown key beside the five", plan_object(R"(,"parameters":{},"dryRun":[1])"),
       plan(std::map<std::string, std::string>{})},
      {"missing in declaration order", R"({"intent":"i"})", "missing field `requestId`"},
      {"missing type", R"({"requestId":"r","repositoryId":"p","intent":"i"})",
       "missing field `type`"},
      {"four elements", R"(["req-1","repo-1","commit","save work"])", plan()},
      {"five elements", R"(["req-1","repo-1","commit","save work",{"a":"b"}])",
       plan(std::map<std::string, std::string>{{"a", "b"}})},
      {"three elements", R"(["req-1","repo-1","commit"])",
       "invalid length 3, expected struct PlanOperationRequest with 5 elements"},
      {"six elements", R"(["req-1","repo-1","commit","save work",null,1])",
       "invalid length 6, expected fewer elements in array"},
  });
}

// The reason is fetched with std::get<std::string>, which throws if the request reads, so an
// accepted "Merge" fails the test too. Names match by case: "merge" is a type, "Merge" is not.
TEST(PlanOperationRequestReader, AnUnknownTypeListsAllFiftySevenInOrder) {
  auto reason = std::get<std::string>(testing::read_argument<PlanOperationRequest>(
      R"({"requestId":"r","repositoryId":"p","type":"Merge","intent":"i"})"));
  // rfind with position 0 tests for a prefix, which pins the rejected name and the first three
  // types in their order.
  EXPECT_EQ(reason.rfind("unknown variant `Merge`, expected one of `commit`, `amend`, `stage`, ", 0),
            0u)
      << reason;
  // Pins three neighbours further along the list, so the order is sampled at a second place
  // without spelling out the whole text.
  EXPECT_NE(reason.find("`change-set-sync`, `clone`, `init`"), std::string::npos) << reason;
  // Each name is wrapped in two backticks: 2 for the rejected `Merge` and 2 for each of the 57
  // listed types, 116 in all. Adding or removing an operation type changes this number and must be
  // followed here.
  EXPECT_EQ(std::count(reason.begin(), reason.end(), '`'), 2 + 2 * 57) << reason;
}

// The reader takes both members as plain texts and does not check the confirmation for being a
// time: "t" and "" read as well as a full timestamp. Both are required, so the array form must
// have exactly two elements.
TEST(ExecuteOperationRequestReader, Cases) {
  testing::run_read_cases<ExecuteOperationRequest>({
      {"both members", R"({"operationId":"op-1","confirmedAt":"2026-01-01T00:00:00Z"})",
       ExecuteOperationRequest{"op-1", "2026-01-01T00:00:00Z"}},
      {"an empty confirmation the executor refuses", R"({"operationId":"op-1","confirmedAt":""})",
       ExecuteOperationRequest{"op-1", ""}},
      {"no confirmation", R"({"operationId":"op-1"})", "missing field `confirmedAt`"},
      {"the array form", R"(["op-1","t"])", ExecuteOperationRequest{"op-1", "t"}},
      {"an array of one", R"(["op-1"])",
       "invalid length 1, expected struct ExecuteOperationRequest with 2 elements"},
      {"an array of three", R"(["op-1","t","u"])",
       "invalid length 3, expected fewer elements in array"},
  });
}

TEST(RestoreRequestReader, Cases) {
  using D = CapsuleDomain;
  // The shared tail of the unknown-variant text. It lists the eight domain names in the same order
  // as the "every domain in order" case.
  const std::string domains8 =
      "expected one of `refs`, `index`, `staged-changes`, `working-changes`, "
      "`untracked-files`, `operation-state`, `config`, `complete`";
  // The three possible sources sit between the repository and the domains: checkpoint, capsule,
  // flight event. In the array form an unused one must be null to keep the positions, so
  // ["repo",null,"cap",null,[...]] names a capsule. Domains come last and are required, hence four
  // elements are too few. The reader does not ask for a source: requests that name none read, and
  // repeated domains are kept as sent.
  testing::run_read_cases<RestoreRequest>({
      {"from a capsule, by position", R"(["repo",null,"cap",null,["refs","index"]])",
       RestoreRequest{"repo", {}, "cap", {}, {D::Refs, D::Index}}},
      {"an array of four", R"(["repo",null,"cap",null])",
       "invalid length 4, expected struct RestoreRequest with 5 elements"},
      {"from a flight event", R"({"repositoryId":"repo","flightEventId":"fe-1","domains":["complete"]})",
       RestoreRequest{"repo", {}, {}, "fe-1", {D::Complete}}},
      {"every domain in order",
       R"({"repositoryId":"r","checkpointId":"c","domains":["refs","index","staged-changes",)"
       R"("working-changes","untracked-files","operation-state","config","complete"]})",
       RestoreRequest{"r", "c", {}, {}, {D::Refs, D::Index, D::StagedChanges, D::WorkingChanges,
                                         D::UntrackedFiles, D::OperationState, D::Config,
                                         D::Complete}}},
      {"repeats kept", R"({"repositoryId":"r","domains":["refs",{"refs":null}]})",
       RestoreRequest{"r", {}, {}, {}, {D::Refs, D::Refs}}},
      {"no domains listed", R"({"repositoryId":"r","domains":[]})", RestoreRequest{"r", {}, {}, {}, {}}},
      {"domains null", R"({"repositoryId":"r","domains":null})",
       "invalid type: null, expected a sequence"},
      {"domains required", R"({"repositoryId":"r","capsuleId":"c"})", "missing field `domains`"},
      {"the repository first", R"({"capsuleId":"c"})", "missing field `repositoryId`"},
      {"a domain with a capital", R"({"repositoryId":"r","domains":["Refs"]})",
       "unknown variant `Refs`, " + domains8},
      {"a domain as a number", R"({"repositoryId":"r","domains":[1]})",
       "invalid type: integer `1`, expected string or map"},
      {"a capture id that is no text", R"({"repositoryId":"r","checkpointId":5,"domains":[]})",
       "invalid type: integer `5`, expected a string"},
  });
}

}  // namespace
}  // namespace vnt::requests
