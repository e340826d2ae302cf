/*
 * Checks how a commit request is read from JSON, in its object form and its array form, down to
 * the exact failure texts. Each case pairs a JSON text with the record or the failure it must
 * give. The inputs start from one valid object, which helpers extend at its end or cut a member
 * from, and a replacement member is then inserted at position 1, just after the opening brace. The
 * expected records start from a matching base record, so the base object and the base record have
 * to be changed together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read_cases.h"
#include "vantorel/requests/records.h"

namespace vnt::requests {
namespace {

using testing::ReadCase;

// Shared by the JSON texts and the expected record, so both sides carry the same tree id.
const std::string kTree = "0123456789abcdef0123456789abcdef01234567";

// The eight required members, with `extra` spliced in before the closing brace.
std::string commit_object(const std::string& extra = "") {
  return R"({"requestId":"r-1","message":"Fix","amend":false,"profileId":"repository-git-config",)"
         R"("sign":false,"expectedIndexTreeOid":")" +
         kTree + R"(","expectedStagedPaths":["a.txt"],"expectedHeadRef":"refs/heads/main")" +
         extra + "}";
}

// The same object with one member taken out.
std::string commit_object_without(const std::string& member) {
  // The member must be present and must not be the last one, because only the comma after it is
  // removed. Its value must hold no comma or closing brace, since the first of these after the
  // colon ends the cut. For "amend" this takes out "amend":false and its comma, leaving
  // "profileId" right after "message".
  std::string text = commit_object();
  std::size_t at = text.find("\"" + member + "\":");
  std::size_t end = text.find_first_of(",}", text.find(':', at) + 1);
  // A list is cut at its closing bracket instead, so commas between paths would not end it early.
  if (member == "expectedStagedPaths") end = text.find(']', at) + 1;
  if (text[end] == ',') ++end;
  return text.erase(at, end - at);
}

// The record that the bare object reads into. The amend and sign switches keep the record's
// defaults, which the first case compares with the false values in the JSON.
CommitRequest basic() {
  CommitRequest r;
  r.request_id = "r-1";
  r.message = "Fix";
  r.profile_id = "repository-git-config";
  r.expected_index_tree_oid = kTree;
  r.expected_staged_paths = {"a.txt"};
  r.expected_head_ref = "refs/heads/main";
  return r;
}

// Takes a plain function pointer, so the lambdas passed to it cannot capture anything; each states
// only how its case differs from the base record.
CommitRequest with(void (*change)(CommitRequest&)) {
  CommitRequest r = basic();
  change(r);
  return r;
}

// Eleven values in field order, with null for the three absent optional texts. The closing bracket
// is left off so that a case can end the array here or add the byte forms as a twelfth value.
const std::string kArray11 = R"(["r-1","Fix",null,false,"repository-git-config",null,false,")" +
                             kTree + R"(",["a.txt"],"refs/heads/main",null)";

// In the object form the members present are read in byte order of their keys, and missing ones
// are looked for afterwards. So with "message":7 and "expectedHeadOid":5 the failure names 5,
// wherever the two stand in the text, and a bad "sign" is reported although "requestId" is missing
// too. Missing fields are named in declaration order instead.
TEST(CommitRequestReader, Cases) {
  // In the array form the values are read by position. Eleven are enough because the trailing byte
  // forms may be left out, but ten fail with a text that counts all twelve, and a thirteenth is
  // refused. The first bad element decides: the 7 in second place is reported, not the 0 in the
  // last.
  testing::run_read_cases<CommitRequest>({
      {"the eight required members", commit_object(), basic()},
      {"optional members null", commit_object(R"(,"description":null,"expectedHeadOid":null)"),
       basic()},
      {"an empty description is a description", commit_object(R"(,"description":"")"),
       with([](CommitRequest& r) { r.description = ""; })},
      {"all members", commit_object(R"(,"description":"d","newBranchName":"b","expectedHeadOid":"h")"),
       with([](CommitRequest& r) {
         r.description = "d";
         r.new_branch_name = "b";
         r.expected_head_oid = "h";
       })},
      {"values are the core's to judge",
       R"({"requestId":"","message":"   ","amend":true,"profileId":"other","sign":true,)"
       R"("expectedIndexTreeOid":"x","expectedStagedPaths":["a","a"],"expectedHeadRef":"HEAD"})",
       CommitRequest{"", "   ", {}, true, "other", {}, true, "x", {"a", "a"}, "HEAD", {}}},
      {"missing amend", commit_object_without("amend"), "missing field `amend`"},
      {"the first missing in declaration order",
       R"({"message":"Fix","amend":false,"profileId":"p","expectedIndexTreeOid":"t",)"
       R"("expectedStagedPaths":[],"expectedHeadRef":"h"})",
       "missing field `requestId`"},
      {"a switch given as a string", commit_object_without("amend").insert(1, R"("amend":"false",)"),
       "invalid type: string \"false\", expected a boolean"},
      {"a switch given as a number", commit_object_without("sign").insert(1, R"("sign":1,)"),
       "invalid type: integer `1`, expected a boolean"},
      {"paths given as one string",
       commit_object_without("expectedStagedPaths").insert(1, R"("expectedStagedPaths":"a.txt",)"),
       "invalid type: string \"a.txt\", expected a sequence"},
      {"paths null", commit_object_without("expectedStagedPaths").insert(1, R"("expectedStagedPaths":null,)"),
       "invalid type: null, expected a sequence"},
      {"a path that is a number",
       commit_object_without("expectedStagedPaths").insert(1, R"("expectedStagedPaths":["a",2],)"),
       "invalid type: integer `2`, expected a string"},
      {"the byte forms beside the texts", commit_object(R"(,"rawExpectedStagedPaths":["x-\\xFF.txt"])"),
       with([](CommitRequest& r) { r.raw_expected_staged_paths = std::vector<std::string>{"x-\\xFF.txt"}; })},
      {"no paths", commit_object_without("expectedStagedPaths").insert(1, R"("expectedStagedPaths":[],)"),
       with([](CommitRequest& r) { r.expected_staged_paths.clear(); })},
      {"of two bad members the first key in byte order",
       commit_object_without("message").insert(1, R"("message":7,"expectedHeadOid":5,)"),
       "invalid type: integer `5`, expected a string"},
      {"a bad member before any missing one",
       R"({"sign":"yes","message":"m"})", "invalid type: string \"yes\", expected a boolean"},
      {"a required text null", commit_object_without("message").insert(1, R"("message":null,)"),
       "invalid type: null, expected a string"},
      {"unknown keys with any value", commit_object(R"(,"zzz":[1,{"a":[]}],"Message":5,"":0)"),
       basic()},
      {"a key differing in case is unknown",
       commit_object_without("requestId").insert(1, R"("requestID":"r-1",)"),
       "missing field `requestId`"},
      {"a repeated key keeps its last value",
       commit_object(R"(,"message":"Second")"), with([](CommitRequest& r) { r.message = "Second"; })},
      {"the array form", kArray11 + "]", basic()},
      {"an array of 10", R"(["r-1","Fix",null,false,"p",null,false,"t",[],"refs/heads/main"])",
       "invalid length 10, expected struct CommitRequest with 12 elements"},
      {"an array of 2", R"(["r-1","Fix"])",
       "invalid length 2, expected struct CommitRequest with 12 elements"},
      {"the array form with the byte forms last", kArray11 + R"(,["a\\x5C.txt"]])",
       with([](CommitRequest& r) { r.raw_expected_staged_paths = std::vector<std::string>{"a\\x5C.txt"}; })},
      {"an array of 13", kArray11 + ",null,0]", "invalid length 13, expected fewer elements in array"},
      {"an array of 12 with a bad element",
       R"(["r-1",7,null,false,"p",null,false,"t",[],"h",null,0])",
       "invalid type: integer `7`, expected a string"},
      {"a number", "5", "invalid type: integer `5`, expected struct CommitRequest"},
      {"a string", R"("r-1")", "invalid type: string \"r-1\", expected struct CommitRequest"},
      {"a boolean", "true", "invalid type: boolean `true`, expected struct CommitRequest"},
      {"a float", "1.5", "invalid type: floating point `1.5`, expected struct CommitRequest"},
      {"null", "null", "invalid type: null, expected struct CommitRequest"},
  });
}

}  // namespace
}  // namespace vnt::requests
