// The token connect and repository link requests read as the page sends them: both forms, the
// order of their refusals, and a token that never reaches an error text or a log line
// wherever it was put.
#include <gtest/gtest.h>

#include <string>

#include "read_cases.h"
#include "vantorel/log/log.h"
#include "vantorel/requests/requests.h"

namespace vnt::requests::testing {
namespace {

using Request = ProviderTokenConnectRequest;

// Only the part after "expected ", so that a case can put its own beginning in front of it.
constexpr std::string_view kKinds = "one of `github`, `gitlab`, `bitbucket`, `azure-devops`";

// The array form follows another order than the record's initialiser: kind, base URL, token,
// replaced connection. So ["azure-devops",null,"t",null] puts "t" into the token, which is the
// second member of Request.
TEST(ProviderTokenRequest, ReadsBothFormsAndRefusesInFieldOrder) {
  // Copied into a std::string because the + that builds the expected text does not take a
  // string_view before C++26.
  const std::string kinds(kKinds);
  // Texts are kept as sent: " t " keeps its blanks, and an empty replacingConnectionId is a value,
  // unlike null. Members are read in field order and the first failure ends the read, so
  // {"kind":1} reports the wrong type of the kind although the token is missing too.
  run_read_cases<Request>({
      {"kind and token", R"({"kind":"github","token":"t"})",
       Request{ProviderKind::Github, "t", std::nullopt, std::nullopt}},
      {"every member", R"({"kind":"gitlab","token":" t ","baseUrl":"https://g.example","replacingConnectionId":"pa-1","x":1})",
       Request{ProviderKind::Gitlab, " t ", "https://g.example", "pa-1"}},
      {"nulls are none, empty is empty", R"({"kind":"gitlab","token":"","baseUrl":null,"replacingConnectionId":""})",
       Request{ProviderKind::Gitlab, "", std::nullopt, ""}},
      {"one-member kind", R"({"kind":{"gitlab":null},"token":"t"})",
       Request{ProviderKind::Gitlab, "t", std::nullopt, std::nullopt}},
      {"array of four", R"(["azure-devops",null,"t",null])",
       Request{ProviderKind::AzureDevops, "t", std::nullopt, std::nullopt}},
      {"no kind before no token", R"({})", "missing field `kind`"},
      {"no token", R"({"kind":"github"})", "missing field `token`"},
      {"kind of the wrong type wins over a missing token", R"({"kind":1})",
       "invalid type: integer `1`, expected string or map"},
      {"kind null", R"({"kind":null,"token":"t"})", "invalid type: null, expected string or map"},
      {"empty kind object", R"({"kind":{},"token":"t"})",
       "invalid value: map, expected map with a single key"},
      {"array of two", R"(["github","t"])",
       "invalid length 2, expected struct ProviderTokenConnectRequest with 4 elements"},
      {"array of five", R"(["github",null,"t",null,1])",
       "invalid length 5, expected fewer elements in array"},
      {"not a record", "true", "invalid type: boolean `true`, expected struct ProviderTokenConnectRequest"},
      // The reader quotes no string it found: any of them may be the pasted token.
      {"kind with capitals", R"({"kind":"GitLab","token":"t"})",
       "unknown variant `<redacted>`, expected " + kinds},
      {"token null", R"({"kind":"github","token":null})", "invalid type: null, expected a string"},
  });
}

TEST(ProviderTokenRequest, ATokenInAnyPlaceIsNeverQuoted) {
  const std::string token = "ghp_Zt8wq1Lm0pXsecret";
  // Declared before the first read, so that log lines written during the reads are captured and
  // can be searched at the end.
  log::CapturingSink logs;
  // The token is put in place of the kind in both forms, inside an array and an object where the
  // token's text belongs, as an object key, in its right place beside a bad baseUrl, and as the
  // whole request. Each text must fail, since only a failure has an error text to search.
  for (const std::string& text : {
           R"({"kind":")" + token + R"(","token":"t"})",
           R"([")" + token + R"(",null,"t",null])",
           R"({"kind":"github","token":[")" + token + R"("]})",
           R"({"kind":"github","token":{"t":")" + token + R"("}})",
           R"(["github",null,{")" + token + R"(":1},null])",
           R"({"kind":"github","baseUrl":1,"token":")" + token + R"("})",
           R"(")" + token + R"(")",
       }) {
    auto read = read_argument<Request>(text);
    // This must be an ASSERT: std::get on the next line would throw if the request had read.
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << text;
    // Only the absence of the token is checked, not the wording, so the reasons may be reworded
    // without touching this test. On a mismatch the whole reason is printed.
    EXPECT_EQ(std::get<std::string>(read).find(token), std::string::npos)
        << std::get<std::string>(read);
  }
  // Runs once after the loop, over the events of all the reads together. Having no event at all
  // satisfies it as well.
  for (const log::Event& event : logs.events())
    EXPECT_EQ(event.text.find(token), std::string::npos) << event.text;
}

TEST(ProviderLinkRequest, ReadsBothFormsAndRefusesInFieldOrder) {
  using Link = ProviderRepositoryLinkRequest;
  // The web page is the only optional member, so plain stands for three inputs: the member absent,
  // null, and null as the last array element.
  const Link plain{"repo-1", "origin", "pa-1", "101", "octo", "app", std::nullopt};
  // A copy that differs in the web page alone, so the two expectations cannot drift apart in the
  // other six members.
  Link with_page = plain;
  with_page.web_url = "https://github.com/octo/app";
  // Here the array order is the record's own order. An object may leave the web page out, but the
  // array must hold it as null: six elements are too few, eight too many. Members are taken in
  // field order, so a null remoteName is reported before the connectionId that is missing after
  // it, and with both connectionId and name missing the first is named.
  run_read_cases<Link>({
      {"seven members", R"({"repositoryId":"repo-1","remoteName":"origin","connectionId":"pa-1",)"
                        R"("providerRepositoryId":"101","namespace":"octo","name":"app",)"
                        R"("webUrl":"https://github.com/octo/app","extra":[1]})",
       with_page},
      {"no web page", R"({"name":"app","namespace":"octo","providerRepositoryId":"101",)"
                      R"("connectionId":"pa-1","remoteName":"origin","repositoryId":"repo-1"})",
       plain},
      {"web page null", R"({"repositoryId":"repo-1","remoteName":"origin","connectionId":"pa-1",)"
                        R"("providerRepositoryId":"101","namespace":"octo","name":"app","webUrl":null})",
       plain},
      {"array of seven", R"(["repo-1","origin","pa-1","101","octo","app",null])", plain},
      {"array of six", R"(["repo-1","origin","pa-1","101","octo","app"])",
       "invalid length 6, expected struct ProviderRepositoryLinkRequest with 7 elements"},
      {"array of eight", R"(["repo-1","origin","pa-1","101","octo","app",null,1])",
       "invalid length 8, expected fewer elements in array"},
      {"only the last may be null", R"(["repo-1",null,"pa-1","101","octo","app",null])",
       "invalid type: null, expected a string"},
      {"nothing", "{}", "missing field `repositoryId`"},
      {"connection before name", R"({"repositoryId":"r","remoteName":"o","providerRepositoryId":"1",)"
                                 R"("namespace":"n"})",
       "missing field `connectionId`"},
      {"remote null", R"({"repositoryId":"r","remoteName":null})", "invalid type: null, expected a string"},
  });
}

}  // namespace
}  // namespace vnt::requests::testing
