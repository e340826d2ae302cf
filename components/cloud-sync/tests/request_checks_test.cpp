// The checks applied to what the cloud transport is asked to send and where: the endpoint
// policy, the "/v1" rule, request paths, owned origins, idempotency keys and requests.
#include <gtest/gtest.h>

#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/json/json.h"
#include "vantorel/testing/testing.h"

namespace vnt::cloud {
namespace {

// An empty value is told apart from a bad one by its code, VNT-CLOUD-0503 against
// VNT-OPERATION-0002. The refusals of bad URLs speak of a provider because they use the wording
// for provider base URLs.
TEST(CloudEndpointCheck, AnEmptyValueWasNotBuiltInAndOnlyPublicHttpsPasses) {
  struct Case {
    const char* name;
    std::string url;
    std::string code;  // empty: accepted
    // Compared for refusals only, so the accepted case leaves it empty.
    std::string what_happened{};
  };
  const Case cases[] = {
      {"public https", "https://api.vantorel.example", ""},
      {"empty", "", "VNT-CLOUD-0503",
       "The request to the cloud service could not be completed: the API cloud endpoint was not "
       "included in this build."},
      {"clear text", "http://api.vantorel.example", "VNT-OPERATION-0002",
       "a provider base URL must use https; the account token would otherwise be sent in clear text"},
      {"loopback", "https://127.0.0.1:8443", "VNT-OPERATION-0002",
       "that host is on a private or link-local network; Vantorel will not send provider "
       "credentials there"},
      {"localhost", "https://localhost", "VNT-OPERATION-0002",
       "that host is on a private or link-local network; Vantorel will not send provider "
       "credentials there"},
      {"private network", "https://10.1.2.3", "VNT-OPERATION-0002",
       "that host is on a private or link-local network; Vantorel will not send provider "
       "credentials there"},
      {"no host", "https://", "VNT-OPERATION-0002", "the provider URL has no host"},
  };
  for (const Case& c : cases) {
    // The label shows up only in the refusal of an empty value, as "the API cloud endpoint"; the
    // other texts do not name the endpoint.
    auto checked = check_cloud_endpoint(c.url, "API");
    if (c.code.empty()) {
      ASSERT_OK(checked);
      // An accepted URL comes back exactly as it was given.
      EXPECT_EQ(*checked, c.url) << c.name;
      continue;
    }
    ASSERT_FALSE(checked) << c.name;
    EXPECT_EQ(checked.error().code, c.code) << c.name;
    EXPECT_EQ(checked.error().what_happened, c.what_happened) << c.name;
  }
}

// Three trailing slashes are all removed, so that joining the base with a path such as
// "/v1/devices" gives a single slash between them. Both values are checked when they are asked
// for, not when the endpoint is filled in.
TEST(CloudEndpointCheck, TheBaseUrlLosesEveryTrailingSlashAndAnEmptyDomainIsRefused) {
  CloudEndpoint endpoint;
  endpoint.api_origin = "https://api.vantorel.example///";
  auto base = cloud_api_base_url(endpoint);
  ASSERT_OK(base);
  EXPECT_EQ(*base, "https://api.vantorel.example");

  endpoint.api_origin.clear();
  auto missing = cloud_api_base_url(endpoint);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "VNT-CLOUD-0503");
  // cloud_domain has not been set yet, so it still holds its default and is refused as not built
  // in.
  auto domain = owned_cloud_domain(endpoint);
  ASSERT_FALSE(domain);
  EXPECT_EQ(domain.error().code, "VNT-CLOUD-0503");
  // The label here is "cloud domain", set into the same sentence as "API" above, which is why the
  // word cloud appears twice in a row.
  EXPECT_EQ(domain.error().what_happened,
            "The request to the cloud service could not be completed: the cloud domain cloud "
            "endpoint was not included in this build.");
  endpoint.cloud_domain = "cloud.example";
  // value_or turns a refusal into an empty text, so a failure shows as a mismatch and an error
  // result is not dereferenced.
  EXPECT_EQ(owned_cloud_domain(endpoint).value_or(""), "cloud.example");
}

// The prefix counts only as a whole segment: "/v1/audit/batch" stays as it is, but "/v1x" and
// "/v10/x" merely begin with the same letters and get "/v1" in front. A missing leading slash is
// added, and an empty path becomes "/v1/". Applying the function to its own result changes
// nothing.
TEST(CloudApiPath, PutsEveryPathUnderV1Once) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "/v1/"},         {"v1", "/v1"},          {"/v1", "/v1"},
      {"/v1/", "/v1/"},     {"/v1x", "/v1/v1x"},    {"devices", "/v1/devices"},
      {"/v10/x", "/v1/v10/x"}, {"session/refresh", "/v1/session/refresh"},
      {"/session/refresh", "/v1/session/refresh"}, {"/v1/audit/batch", "/v1/audit/batch"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(cloud_api_path(path), expected) << path;
}

TEST(CheckRequestPath, AppliesItsRulesInOrder) {
  // One slash and 2047 letters make 2048 characters, the longest path accepted. The case with one
  // more "a" has 2049 and is refused.
  const std::string longest = "/" + std::string(2047, 'a');
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/v1/shares?cursor=2&limit=5", std::nullopt},
      {longest, std::nullopt},
      {"", "must not be empty"},
      {longest + "a", "must be at most 2048 characters"},
      {"v1/x", "must be an absolute path beginning with /"},
      {"//evil.example/x", "must not begin with //, which names a different origin"},
      {"/a\\b", "contains a backslash, which a client reads as a path separator"},
      {"/go?to=https://x", "contains a scheme, so it is a whole URL and not a path"},
      {"/x#y", "contains a fragment, which is never sent"},
      {"/a b", "contains whitespace or a control character"},
      {"/a\u2003b", "contains whitespace or a control character"},
      {"/a\tb", "contains whitespace or a control character"},
      {"/a\x7f", "contains whitespace or a control character"},
      {"/a\u0085", "contains whitespace or a control character"},
      // An earlier rule wins over a later one.
      {"//a b#c", "must not begin with //, which names a different origin"},
      {"/a\\b#c", "contains a backslash, which a client reads as a path separator"},
  };
  for (const auto& [path, reason] : cases) EXPECT_EQ(check_request_path(path), reason) << path;
}

TEST(CheckOwnedCloudOrigin, AcceptsOnlyBareHttpsOriginsOnTheDomain) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"https://cloud.example", std::nullopt},
      {"https://app.cloud.example", std::nullopt},
      {"  https://a.b.cloud.example//  ", std::nullopt},
      {"HTTPS://cloud.example", "must be an https origin"},
      {"https://", "must be an https origin"},
      {"http://cloud.example", "must be an https origin"},
      {"https://cloud.example/path", "must be a bare origin: it contains a path"},
      {"https://cloud.example\\x", "must be a bare origin: it contains a backslash, which a client reads as a path separator"},
      {"https://cloud.example?q", "must be a bare origin: it contains a query"},
      {"https://cloud.example#f", "must be a bare origin: it contains a fragment"},
      {"https://cloud.example:8443", "must be a bare origin: it contains a port"},
      {"https://user@cloud.example", "must be a bare origin: it contains credentials"},
      // '@' comes before ':' in the list, wherever each stands.
      {"https://cloud.example:1@x", "must be a bare origin: it contains credentials"},
      {"https://cloud example", "must be a bare origin: it contains whitespace"},
      {"https://cl\u00f6ud.example", "must be an ASCII hostname"},
      {"https://cloud_x.example", "must be an ASCII hostname"},
      {"https://evilcloud.example", "must use an owned cloud.example host"},
      {"https://cloud.example.evil", "must use an owned cloud.example host"},
      {"https://CLOUD.example", "must use an owned cloud.example host"},
      {"https://.cloud.example", std::nullopt},
  };
  // The domain passed here is the one the ownership refusal names, so the last argument and the
  // expected texts must change together.
  for (const auto& [origin, reason] : cases)
    EXPECT_EQ(check_owned_cloud_origin(origin, "cloud.example"), reason) << origin;
}

// The order shows where both rules are broken: 129 dots are too long and also not allowed, and the
// length is reported. An "é" is refused because its UTF-8 bytes are not ASCII letters.
TEST(CheckIdempotencyKey, TestsTheLengthFirstThenEachByte) {
  const std::string kLength = "an idempotency key must be between 1 and 128 characters";
  const std::string kBytes =
      "an idempotency key may contain only letters, digits, hyphen, and underscore";
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {std::string(128, 'k'), std::nullopt},
      {"Az09-_", std::nullopt},
      {"", kLength},
      {std::string(129, 'k'), kLength},
      {std::string(129, '.'), kLength},
      {"a.b", kBytes},
      {"a b", kBytes},
      {"\u00e9", kBytes},
  };
  for (const auto& [key, refusal] : cases) {
    auto checked = check_idempotency_key(key);
    if (!refusal) {
      ASSERT_OK(checked);
      // The accepted key is returned unchanged, with its case kept.
      EXPECT_EQ(*checked, key);
      continue;
    }
    ASSERT_FALSE(checked) << key;
    EXPECT_EQ(checked.error().code, "VNT-OPERATION-0002") << key;
    EXPECT_EQ(checked.error().what_happened, *refusal) << key;
  }
}

TEST(CloudRequestNew, ChecksThePathBeforeTheBodyOfAGet) {
  // An empty object is still a body. Only nullopt means none, so a GET with this value is refused.
  const json::Value body = json::Value::object();
  struct Case {
    const char* name;
    CloudMethod method;
    std::string path;
    bool with_body;
    std::optional<std::string> refusal;
  };
  // GET is the one method here that is refused for having a body; DELETE and PATCH take one. The
  // case with both a bad path and a body on a GET reports the path, which shows that the path is
  // checked first.
  const Case cases[] = {
      {"GET without a body", CloudMethod::get, "/v1/x?y=1", false, std::nullopt},
      {"DELETE with a body", CloudMethod::delete_, "/v1/x", true, std::nullopt},
      {"PATCH with a body", CloudMethod::patch, "/v1/x", true, std::nullopt},
      {"GET with a body", CloudMethod::get, "/v1/x", true, "a GET carries no body; nothing was sent"},
      {"bad path of a GET with a body", CloudMethod::get, "/a b", true,
       "the request path contains whitespace or a control character; nothing was sent"},
      {"fragment", CloudMethod::post, "/x#y", false,
       "the request path contains a fragment, which is never sent; nothing was sent"},
  };
  for (const Case& c : cases) {
    // The key is valid in every case, so a refusal can come only from the path or the body.
    auto request = CloudRequest::new_(c.method, c.path, "k1",
                                      c.with_body ? std::optional<json::Value>(body) : std::nullopt);
    if (!c.refusal) {
      ASSERT_OK(request);
      EXPECT_EQ(request->method(), c.method) << c.name;
      // The path is kept as given, query included; no "/v1" prefix or escaping is applied at this
      // point.
      EXPECT_EQ(request->path(), c.path) << c.name;
      EXPECT_EQ(request->idempotency_key(), "k1") << c.name;
      EXPECT_EQ(request->body().has_value(), c.with_body) << c.name;
      continue;
    }
    ASSERT_FALSE(request) << c.name;
    EXPECT_EQ(request.error().code, "VNT-OPERATION-0002") << c.name;
    // The reasons from check_request_path() appear here between "the request path" and "; nothing
    // was sent", so a change to their wording must be made in both tests.
    EXPECT_EQ(request.error().what_happened, *c.refusal) << c.name;
  }
}

}  // namespace
}  // namespace vnt::cloud
