#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/ai-gateway/ai_gateway_json.h"
#include "vantorel/base/text.h"

namespace vnt::ai_gateway {
namespace {

std::string rep(char c, std::size_t n) { return std::string(n, c); }

// "kind:count" joined with spaces, in the report's order.
std::string hits_of(const RedactionReport& report) {
  std::string out;
  for (const RedactionHit& hit : report.hits) {
    if (!out.empty()) out += ' ';
    out += hit.kind + ":" + std::to_string(hit.count);
  }
  return out;
}

const std::string kAlnum20 = "0123456789abcdefghij";
const std::string kCert = "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmg\n-----END CERTIFICATE-----\n";
const std::string kRsaKey =
    "-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA\n-----END RSA PRIVATE KEY-----";
const std::string kAccessToken = "vra_" + rep('q', 22) + "." + rep('Z', 43);
const std::string kSigned = rep('a', 20) + "." + rep('b', 40);

TEST(RedactSecrets, ReplacesEachKindAtItsBoundaries) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
    std::string hits;
  } cases[] = {
      {"empty", "", "", ""},
      {"no secret", "plain text = nothing, see http://example.com/a@b",
       "plain text = nothing, see http://example.com/a@b", ""},

      // Pass 1.
      {"key after certificate", kCert + kRsaKey + "\ntail",
       kCert + "[REDACTED:private-key]\ntail", "private-key:1"},
      {"openssh key",
       "a\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\n-----END OPENSSH PRIVATE KEY-----\nb",
       "a\n[REDACTED:private-key]\nb", "private-key:1"},
      {"encrypted key and another",
       "-----BEGIN ENCRYPTED PRIVATE KEY-----\nx\n-----END ENCRYPTED PRIVATE KEY----- and " +
           kRsaKey,
       "[REDACTED:private-key] and [REDACTED:private-key]", "private-key:2"},
      {"begin without end", "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBg\n",
       "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBg\n", ""},
      {"public key", "-----BEGIN PUBLIC KEY-----\nMIIB\n-----END PUBLIC KEY-----",
       "-----BEGIN PUBLIC KEY-----\nMIIB\n-----END PUBLIC KEY-----", ""},

      // Pass 2.
      {"bearer 19", "Authorization: Bearer " + rep('a', 19),
       "Authorization: Bearer " + rep('a', 19), ""},
      {"bearer 20", "Authorization: Bearer " + rep('a', 20) + "\r\n",
       "Authorization: [REDACTED:bearer]\r\n", "bearer:1"},
      {"bearer upper case inside a word", "xBEARER " + rep('.', 10) + rep('=', 10),
       "x[REDACTED:bearer]", "bearer:1"},
      {"two bearers", "bearer " + kAlnum20 + " then Bearer " + kAlnum20 + "-_.",
       "[REDACTED:bearer] then [REDACTED:bearer]", "bearer:2"},
      {"base64 token whole", "Bearer abcdefghij+/ABCDEFGHIJ0123456789+/abcd~=",
       "[REDACTED:bearer]", "bearer:1"},
      {"plus inside the run", "Bearer abc+" + kAlnum20, "[REDACTED:bearer]", "bearer:1"},
      {"short run then a comma", "Bearer abc," + kAlnum20, "Bearer abc," + kAlnum20, ""},

      // Pass 3.
      {"user name alone", "git clone ssh://git@example.com/r.git",
       "git clone ssh://git@example.com/r.git", ""},
      {"user and password",
       "remote https://alice:s3cret@example.com:8443/r.git?x=1 done",
       "remote https://[REDACTED:url-userinfo]@example.com:8443/r.git?x=1 done",
       "url-userinfo:1"},
      {"scheme of 12", "abcdefghijkl://u:p@host", "abcdefghijkl://[REDACTED:url-userinfo]@host",
       "url-userinfo:1"},
      {"scheme of 13", "abcdefghijklm://u:p@host", "abcdefghijklm://u:p@host", ""},
      {"scheme starting with a digit", "1http://u:p@host", "1http://u:p@host", ""},
      {"no scheme", "://u:p@host", "://u:p@host", ""},
      {"at sign first", "https://@host:1", "https://@host:1", ""},
      {"last at sign of the segment", "https://u:p@x@host/p",
       "https://[REDACTED:url-userinfo]@host/p", "url-userinfo:1"},
      {"segment ends at a quote", "\"https://u:p@h\" and a:b@c",
       "\"https://[REDACTED:url-userinfo]@h\" and a:b@c", "url-userinfo:1"},
      {"segment ends at no-break space", "https://u:p@h\u00A0x@y",
       "https://[REDACTED:url-userinfo]@h\u00A0x@y", "url-userinfo:1"},

      // Pass 4.
      {"access token at both edges", kAccessToken + " and " + kAccessToken,
       "[REDACTED:virtual-repository-access-token] and "
       "[REDACTED:virtual-repository-access-token]",
       "virtual-repository-access-token:2"},
      {"access token inside a longer run (before)", "x" + kAccessToken, "x" + kAccessToken, ""},
      {"access token inside a longer run (after)", kAccessToken + "Z", kAccessToken + "Z", ""},
      {"access token without its full stop", "vra_" + rep('q', 66),
       "vra_" + rep('q', 66), ""},

      // Pass 5.
      {"json member", "{\"x-vantorel-capability\": \"" + kSigned + "\"}",
       "{\"x-vantorel-capability\": \"[REDACTED:virtual-repository-capability]\"}",
       "virtual-repository-capability:1"},
      {"http header", "X-Vantorel-Bootstrap-Capability: " + rep('c', 43) + "\r\n",
       "X-Vantorel-Bootstrap-Capability: [REDACTED:virtual-repository-capability]\r\n",
       "virtual-repository-capability:1"},
      {"key=value", "x-vantorel-git-grant=" + kSigned + " rest",
       "x-vantorel-git-grant=[REDACTED:virtual-repository-capability] rest",
       "virtual-repository-capability:1"},
      {"single quotes", "{'x-vantorel-uploader-capability': '" + rep('c', 43) + "'}",
       "{'x-vantorel-uploader-capability': '[REDACTED:virtual-repository-capability]'}",
       "virtual-repository-capability:1"},
      {"already redacted", "x-vantorel-capability: [REDACTED:virtual-repository-capability]",
       "x-vantorel-capability: [REDACTED:virtual-repository-capability]", ""},
      {"longer header name", "ax-vantorel-capability: " + kSigned,
       "ax-vantorel-capability: " + kSigned, ""},
      {"42 characters", "x-vantorel-uploader-capability: " + rep('c', 42),
       "x-vantorel-uploader-capability: " + rep('c', 42), ""},
      {"two full stops", "x-vantorel-capability: " + kSigned + ".c",
       "x-vantorel-capability: " + kSigned + ".c", ""},
      {"unclosed quote", "x-vantorel-capability: \"" + kSigned,
       "x-vantorel-capability: \"" + kSigned, ""},

      // Pass 6.
      {"api key of 2", "API_KEY=ab", "API_KEY=ab", ""},
      {"api key of 3", "API_KEY=abc", "API_KEY=[REDACTED:env-assignment]", "env-assignment:1"},
      {"value ends at white space", "DB_PASSWORD=\"ab c\" next",
       "DB_PASSWORD=[REDACTED:env-assignment] c\" next", "env-assignment:1"},
      {"12 characters without underscore", "MYAPPXTOKENX=value",
       "MYAPPXTOKENX=[REDACTED:env-assignment]", "env-assignment:1"},
      {"bare TOKEN", "TOKEN=value", "TOKEN=value", ""},
      {"PASSWORD alone", "PASSWORD=hunter2", "PASSWORD=hunter2", ""},
      {"lower case name", "db_password=hunter2", "db_password=hunter2", ""},
      {"name after a lower-case letter", "xDB_PASSWORD=hunter2", "xDB_PASSWORD=hunter2", ""},
      {"chained assignments", "FOO=API_TOKEN=abc",
       "FOO=API_TOKEN=[REDACTED:env-assignment]", "env-assignment:1"},
      {"multibyte value", "AWS_SECRET=\u00E9\u00E9\u00E9 x",
       "AWS_SECRET=[REDACTED:env-assignment] x", "env-assignment:1"},

      // Pass 7: the sixteen rows.
      {"github classic", "ghp_" + kAlnum20, "[REDACTED:github-token]", "github-token:1"},
      {"github oauth", "a gho_" + kAlnum20, "a [REDACTED:github-token]", "github-token:1"},
      {"github user", "(ghu_" + kAlnum20 + ")", "([REDACTED:github-token])", "github-token:1"},
      {"github server", "ghs_" + kAlnum20, "[REDACTED:github-token]", "github-token:1"},
      {"github refresh", "ghr_" + kAlnum20, "[REDACTED:github-token]", "github-token:1"},
      {"github body of 19", "ghp_" + rep('a', 19), "ghp_" + rep('a', 19), ""},
      {"github after a letter", "xghp_" + kAlnum20, "xghp_" + kAlnum20, ""},
      {"github after a digit", "1ghp_" + kAlnum20, "1ghp_" + kAlnum20, ""},
      {"github after a non-ASCII letter", "\u00E9ghp_" + kAlnum20,
       "\u00E9[REDACTED:github-token]", "github-token:1"},
      {"github at a line start", "x\nghp_" + kAlnum20, "x\n[REDACTED:github-token]",
       "github-token:1"},
      {"github fine-grained", "github_pat_" + kAlnum20 + "_X", "[REDACTED:github-pat]",
       "github-pat:1"},
      {"gitlab", "glpat-" + rep('x', 15), "[REDACTED:gitlab-token]", "gitlab-token:1"},
      {"gitlab of 14", "glpat-" + rep('x', 14), "glpat-" + rep('x', 14), ""},
      {"slack kinds",
       "xoxb-1234-56789 xoxa-1234-56789 xoxp-1234-56789 xoxr-1234-56789 xoxs-1234-56789",
       "[REDACTED:slack-token] [REDACTED:slack-token] [REDACTED:slack-token] "
       "[REDACTED:slack-token] [REDACTED:slack-token]",
       "slack-token:5"},
      {"slack of 9", "xoxb-1234-5678", "xoxb-1234-5678", ""},
      {"aws", "id AKIAABCDEFGHIJ012345", "id [REDACTED:aws-access-key]", "aws-access-key:1"},
      {"aws lower case body", "AKIAabcdefghij012345", "AKIAabcdefghij012345", ""},
      {"anthropic", "sk-ant-api03-" + kAlnum20, "[REDACTED:anthropic-key]", "anthropic-key:1"},
      {"openai style", "sk-" + kAlnum20, "[REDACTED:openai-style-key]", "openai-style-key:1"},
      {"google", "AIza" + kAlnum20, "[REDACTED:google-api-key]", "google-api-key:1"},

      // Counts and precedence.
      {"counts ordered by label",
       "ghp_" + kAlnum20 + " Bearer " + rep('t', 24) + " ghp_" + kAlnum20,
       "[REDACTED:github-token] [REDACTED:bearer] [REDACTED:github-token]",
       "bearer:1 github-token:2"},
      {"bearer wins over github", "Authorization: Bearer ghp_" + kAlnum20 + kAlnum20,
       "Authorization: [REDACTED:bearer]", "bearer:1"},
      {"assignment wins over github", "GITHUB_TOKEN=ghp_" + kAlnum20,
       "GITHUB_TOKEN=[REDACTED:env-assignment]", "env-assignment:1"},
      {"url wins over github", "https://x:ghp_" + kAlnum20 + "@github.com/o/r",
       "https://[REDACTED:url-userinfo]@github.com/o/r", "url-userinfo:1"},
  };
  for (const Case& c : cases) {
    const RedactedText redacted = redact_secrets(c.input);
    EXPECT_EQ(redacted.text, c.expected) << c.name;
    EXPECT_EQ(hits_of(redacted.report), c.hits) << c.name;
    // The form that rewrites a text it is handed does the same.
    std::string in_place = c.input;
    EXPECT_EQ(hits_of(redact_secrets_in_place(in_place)), c.hits) << c.name;
    EXPECT_EQ(in_place, c.expected) << c.name;
  }
}

TEST(RedactSecrets, ABase64BearerTokenLeavesNoPartOfItself) {
  const std::string token = "AbCdEfGhIj+/KlMnOpQr+/StUvWxYz01+/234567";
  ASSERT_EQ(token.size(), 40u);
  const RedactedText redacted = redact_secrets("Authorization: Bearer " + token + "\n");
  EXPECT_EQ(redacted.text, "Authorization: [REDACTED:bearer]\n");
  for (std::size_t i = 0; i + 4 <= token.size(); ++i) {
    EXPECT_EQ(redacted.text.find(token.substr(i, 4)), std::string::npos) << i;
  }
}

TEST(RedactSecrets, OutputStaysValidUtf8AroundEveryCut) {
  const std::string around = "\u00E9\u2003\u3000\U0001F600";
  const std::string input = around + "Bearer " + kAlnum20 + around + "https://u:p@h" + around +
                            "API_KEY=\u00E9\u00E9\u00E9" + around + "ghp_" + kAlnum20 +
                            around;
  const RedactedText redacted = redact_secrets(input);
  EXPECT_TRUE(text::is_valid_utf8(redacted.text)) << redacted.text;
  EXPECT_EQ(hits_of(redacted.report), "bearer:1 env-assignment:1 github-token:1 url-userinfo:1");
}

TEST(RedactionReport, TotalWrapsAndJsonFormKeepsTheListOrder) {
  RedactionReport report{{{"bearer", 1}, {"github-token", 0xFFFFFFFFu}}};
  EXPECT_EQ(report.total(), 0u);
  EXPECT_EQ(json::to_json(report),
            R"({"hits":[{"kind":"bearer","count":1},{"kind":"github-token","count":4294967295}]})");
  EXPECT_EQ(json::to_json(RedactionReport{}), R"({"hits":[]})");
}

TEST(RedactJsonValue, RedactsStringValuesOnlyAndAddsToTheCounts) {
  json::Value doc = json::Value::object();
  doc.set("API_KEY", "API_KEY=secretvalue");
  doc.set("ghp_" + kAlnum20, "name is kept");
  doc.set("count", 5);
  doc.set("ratio", -1.5);
  doc.set("flag", true);
  json::Value list = json::Value::array();
  list.push_back("Bearer " + kAlnum20);
  list.push_back(nullptr);
  list.push_back("GITHUB_TOKEN=ghp_" + kAlnum20);
  doc.set("nested", std::move(list));

  RedactionCounts counts{{"bearer", 2}};
  const json::Value out = redact_json_value(doc, counts);
  EXPECT_EQ(out.dump(),
            "{\"API_KEY\":\"API_KEY=[REDACTED:env-assignment]\",\"count\":5,\"flag\":true,"
            "\"ghp_" + kAlnum20 + "\":\"name is kept\",\"nested\":[\"[REDACTED:bearer]\",null,"
            "\"GITHUB_TOKEN=[REDACTED:env-assignment]\"],\"ratio\":-1.5}");
  EXPECT_EQ(counts, (RedactionCounts{{"bearer", 3}, {"env-assignment", 2}}));

  const RedactedJson whole = redact_json(doc);
  EXPECT_EQ(whole.value, out);
  EXPECT_EQ(hits_of(whole.report), "bearer:1 env-assignment:2");
  EXPECT_EQ(redact_json(json::Value(7)).value, json::Value(7));
}

}  // namespace
}  // namespace vnt::ai_gateway
