// The readers of the cloud gateway's answers, as tables over every member rule and refusal:
// each case changes one member of a whole, valid answer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vantorel/app-core/providers.h"
#include "vantorel/json/json.h"
#include "vantorel/testing/testing.h"

namespace vnt::core::providers {
namespace {

// Yields a null value when the text does not parse, after recording a failure that shows the text.
// ASSERT would not compile here, because it returns without a value and the function has to return
// one.
json::Value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : json::Value();
}

using Change = std::function<void(json::Value&)>;

// Replaces or adds a member. The value is JSON text, so a string needs its own quotes: set("id",
// "11") stores the number 11, while set("id", R"("11")") stores a text. It is parsed when the
// change is applied, not when the table is built.
Change set(std::string key, std::string value_json) {
  return [key, value_json](json::Value& v) { v.set(key, parsed(value_json)); };
}
// Removing a member is not the same as setting it to null: without `account` the refusal names the
// missing identity, while a null account is refused for its login.
Change drop(std::string key) {
  return [key](json::Value& v) { v.erase(key); };
}
// Applies a change one level down, to the value held under `key`. The member must already be in
// the answer, because the pointer that find gives is used directly.
Change in(std::string key, Change change) {
  return [key, change](json::Value& v) { change(*v.find(key)); };
}
// Applies `a` first and then `b` to the same value. Calls nest when three members have to change.
Change both(Change a, Change b) {
  return [a, b](json::Value& v) { a(v); b(v); };
}

// One change to a whole answer and what the reader makes of it: the refusal text, or (when
// that is empty) a check of the record.
template <class Record>
struct Case {
  const char* name;
  Change change;
  // Compared in full with the error's what_happened, so the reader's label and punctuation count
  // too.
  std::string refusal;
  // Has to be set wherever `refusal` is empty, because calling an empty std::function throws
  // std::bad_function_call. Rows that expect a refusal leave it out.
  std::function<void(const Record&)> check = nullptr;
};

// Record is deduced from the table, and `read` may be any callable that turns the answer into a
// result. An ASSERT that fails in this function ends the whole table, so later cases go unchecked;
// one that fails inside a case's `check` leaves just that lambda, and the loop goes on.
template <class Record, class Read>
void run_cases(std::string_view whole, const std::vector<Case<Record>>& cases, Read read) {
  for (const Case<Record>& c : cases) {
    // Parsed anew for each case, so a change does not carry over into the next one.
    json::Value answer = parsed(whole);
    c.change(answer);
    auto result = read(answer);
    if (c.refusal.empty()) {
      ASSERT_OK(result) << c.name;
      c.check(*result);
      continue;
    }
    ASSERT_FALSE(result) << c.name;
    // The tables expect this one code for each refusal, so the text alone tells which member rule
    // failed.
    EXPECT_EQ(result.error().code, "VNT-CLOUD-0510") << c.name;
    EXPECT_EQ(result.error().what_happened, c.refusal) << c.name;
  }
}

// The valid answer that the connection cases start from. It has no `appInstallation`, `expiresAt`
// or `lastTestedAt`, so these may be absent. The empty second scope is accepted and kept, whereas
// a scope that is not a text refuses the whole list.
constexpr std::string_view kConnection = R"({
  "provider": "github", "id": "gw-1", "origin": "https://github.com",
  "account": {"id": "11", "login": "octo", "displayName": "Octo Cat", "avatarUrl": "https://a/1"},
  "authMethod": "oauth",
  "capabilities": {"repositoryDiscovery": true, "pullRequests": true, "mergeRequests": false,
                   "reviews": true, "comments": true, "checks": true, "pipelines": false,
                   "write": false},
  "scopes": ["repo", ""], "status": "connected",
  "createdAt": "2026-01-01T00:00:00Z", "updatedAt": "2026-01-02T00:00:00Z"})";

// Some members change their name or form on the way: `account.id` becomes provider_user_id and
// "oauth" becomes BrowserOauth. The credential location and the organizations have no counterpart
// in the answer; the reader gives Gateway for the first and leaves the second empty.
TEST(GatewayConnectionTest, AWholeAnswerBecomesAGatewayConnection) {
  auto read = gateway_provider_connection(parsed(kConnection));
  ASSERT_OK(read);
  EXPECT_EQ(read->id, "gw-1");
  EXPECT_EQ(read->kind, ProviderKind::Github);
  EXPECT_EQ(read->origin, "https://github.com");
  EXPECT_EQ(read->provider_user_id, "11");
  EXPECT_EQ(read->login, "octo");
  EXPECT_EQ(read->display_name, "Octo Cat");
  EXPECT_EQ(read->avatar_url, "https://a/1");
  EXPECT_EQ(read->auth_method, pa::AuthMethod::BrowserOauth);
  EXPECT_EQ(read->app_installation, std::nullopt);
  EXPECT_EQ(read->credential_location, pa::CredentialLocation::Gateway);
  EXPECT_EQ(read->scopes, (std::vector<std::string>{"repo", ""}));
  EXPECT_EQ(read->state, pa::ConnectionState::Connected);
  EXPECT_TRUE(read->capabilities.checks);
  EXPECT_TRUE(read->organizations.empty());
  EXPECT_EQ(read->expires_at, std::nullopt);
  EXPECT_EQ(read->created_at, "2026-01-01T00:00:00Z");
  EXPECT_EQ(read->updated_at, "2026-01-02T00:00:00Z");
}

// Required texts are refused when missing, blank or of another kind, while optional ones bend. A
// blank display name falls back to the login, but " Oc " is kept with its spaces. An empty avatar
// stays an empty text, and a null one becomes none. An absent installation is fine, yet a null one
// is refused for lacking its repositorySelection.
TEST(GatewayConnectionTest, EachMemberRuleAndItsRefusal) {
  using pa::ConnectionState;
  // Capabilities may also come as an array, read by position: in the array case the seventh entry
  // is true and ends up in `pipelines`, which the starting answer has as false. A null account
  // passes the presence check and fails on its login, which shows that login is read before id.
  const std::vector<Case<pa::ProviderConnection>> cases = {
      {"GitHub with a capital", set("provider", R"("GitHub")"),
       "the provider gateway returned an unsupported provider"},
      {"bitbucket", set("provider", R"("bitbucket")"),
       "the provider gateway returned an unsupported provider"},
      {"no provider", drop("provider"), "the provider connection carried no valid provider"},
      {"gitlab-self-managed", set("provider", R"("gitlab-self-managed")"), "",
       [](const auto& c) { EXPECT_EQ(c.kind, ProviderKind::Gitlab); }},
      {"github-enterprise", set("provider", R"("github-enterprise")"), "",
       [](const auto& c) { EXPECT_EQ(c.kind, ProviderKind::Github); }},
      {"no account", drop("account"), "the provider connection carried no account identity"},
      {"account null", set("account", "null"), "the provider account carried no valid login"},
      {"blank login", in("account", set("login", R"("  ")")),
       "the provider account carried no valid login"},
      {"pat", set("authMethod", R"("pat")"), "",
       [](const auto& c) { EXPECT_EQ(c.auth_method, pa::AuthMethod::PersonalAccessToken); }},
      {"unknown method", set("authMethod", R"("token")"),
       "the provider gateway returned an unknown authentication method"},
      {"no capabilities", drop("capabilities"),
       "the provider connection carried no capability record"},
      {"capabilities missing a key", in("capabilities", drop("write")),
       "invalid provider capabilities: missing field `write`"},
      {"capabilities as an array", set("capabilities", "[true,true,true,true,true,true,true,false]"),
       "", [](const auto& c) { EXPECT_TRUE(c.capabilities.pipelines); }},
      {"no scopes", drop("scopes"), "the provider connection carried no scope list"},
      {"scopes an object", set("scopes", "{}"), "the provider connection carried no scope list"},
      {"a scope number", set("scopes", R"(["repo",1])"), "the provider scope list is invalid"},
      {"blank id", set("id", R"("   ")"), "the provider connection carried no valid id"},
      {"no origin", drop("origin"), "the provider connection carried no valid origin"},
      {"account id a number", in("account", set("id", "11")),
       "the provider account carried no valid id"},
      {"blank display name", in("account", set("displayName", R"("   ")")), "",
       [](const auto& c) { EXPECT_EQ(c.display_name, "octo"); }},
      {"display name kept untrimmed", in("account", set("displayName", R"(" Oc ")")), "",
       [](const auto& c) { EXPECT_EQ(c.display_name, " Oc "); }},
      {"empty avatar", in("account", set("avatarUrl", R"("")")), "",
       [](const auto& c) { EXPECT_EQ(c.avatar_url, ""); }},
      {"null avatar", in("account", set("avatarUrl", "null")), "",
       [](const auto& c) { EXPECT_EQ(c.avatar_url, std::nullopt); }},
      {"installation null", set("appInstallation", "null"),
       "the provider app installation carried no valid repositorySelection"},
      {"installation selected", set("appInstallation", R"({"repositorySelection":"selected","suspendedAt":"2026-03-01T00:00:00Z"})"),
       "", [](const auto& c) {
         // Leaves the lambda before an empty optional is dereferenced in the lines below.
         ASSERT_TRUE(c.app_installation);
         EXPECT_EQ(c.app_installation->repository_selection, pa::RepositorySelection::Selected);
         EXPECT_EQ(c.app_installation->suspended_at, "2026-03-01T00:00:00Z");
       }},
      {"installation unknown selection", set("appInstallation", R"({"repositorySelection":"some"})"),
       "the provider gateway returned an unknown repository selection some"},
      {"status with underscore", set("status", R"("reconnect_required")"), "",
       [](const auto& c) { EXPECT_EQ(c.state, ConnectionState::ReconnectRequired); }},
      {"status with hyphen", set("status", R"("reconnect-required")"), "",
       [](const auto& c) { EXPECT_EQ(c.state, ConnectionState::ReconnectRequired); }},
      {"status Connected", set("status", R"("Connected")"),
       "the provider gateway returned an unknown connection state Connected"},
      {"one-word state with underscore is no alias", set("status", R"("tls_error")"), "",
       [](const auto& c) { EXPECT_EQ(c.state, ConnectionState::TlsError); }},
      {"no status", drop("status"), "the provider connection carried no valid status"},
      {"optional times", both(set("expiresAt", R"("2026-05-01T00:00:00Z")"), set("lastTestedAt", "7")),
       "", [](const auto& c) {
         EXPECT_EQ(c.expires_at, "2026-05-01T00:00:00Z");
         // The 7 given for `lastTestedAt` is not a text. As the member is optional, it is treated
         // as absent and does not refuse the connection.
         EXPECT_EQ(c.last_tested_at, std::nullopt);
       }},
      {"no createdAt", drop("createdAt"), "the provider connection carried no valid createdAt"},
      {"blank updatedAt", set("updatedAt", R"("")"), "the provider connection carried no valid updatedAt"},
      // The first failing member decides.
      {"provider before account", both(set("provider", R"("x")"), drop("account")),
       "the provider gateway returned an unsupported provider"},
  };
  run_cases(kConnection, cases, [](const json::Value& v) { return gateway_provider_connection(v); });
}

// The four two-part states are accepted with a hyphen or an underscore; the other five have a
// single spelling.
TEST(GatewayConnectionTest, EveryStateWordAndNoOther) {
  using S = pa::ConnectionState;
  const std::pair<const char*, S> accepted[] = {
      {"connected", S::Connected}, {"pending", S::Pending}, {"expired", S::Expired},
      {"revoked", S::Revoked}, {"unreachable", S::Unreachable},
      {"insufficient-scope", S::InsufficientScope}, {"insufficient_scope", S::InsufficientScope},
      {"sso-required", S::SsoRequired}, {"sso_required", S::SsoRequired},
      {"tls-error", S::TlsError}, {"tls_error", S::TlsError},
      {"reconnect-required", S::ReconnectRequired}};
  for (const auto& [word, state] : accepted) {
    auto parsed_state = parse_gateway_connection_state(word);
    ASSERT_OK(parsed_state) << word;
    EXPECT_EQ(*parsed_state, state) << word;
  }
  // Matching is exact: no trimming and no change of case. "un_reachable" and "pending_" show that
  // underscores are not simply stripped before the comparison.
  for (const char* word : {"", "Pending", "connected ", "un_reachable", "pending_"}) {
    EXPECT_FALSE(parse_gateway_connection_state(word)) << word;
  }
}

// The valid answer for the pull request cases. The target has a ref but no oid, so the oid is
// demanded of the source alone. `isDraft` and `automation` are absent and may stay so.
constexpr std::string_view kPullRequest = R"({
  "provider": "gitlab", "providerPullRequestId": "gl-77", "number": 7, "state": "open",
  "title": "Add it", "author": {"login": "ann", "displayName": "Ann"},
  "source": {"ref": "feature", "oid": "abc123"}, "target": {"ref": "main"},
  "labels": ["bug", ""], "createdAt": "2026-01-01T00:00:00Z",
  "updatedAt": "2026-01-02T00:00:00Z", "webUrl": "https://gitlab.com/g/p/-/merge_requests/7",
  "commentCount": 3})";

// The whole record is compared, so members not set here must have their default values too: a
// reader that filled `checks` or `is_draft` without cause would fail. The author's name comes from
// displayName, and the repository id comes from the call, since the answer carries none.
TEST(GatewayPullRequestTest, AWholeAnswerBecomesAPartialPullRequest) {
  auto read = gateway_pull_request(parsed(kPullRequest), "repo-1");
  ASSERT_OK(read);
  pa::PullRequest expected;
  expected.id = "gl-77";
  expected.repository_id = "repo-1";
  expected.number = 7;
  expected.provider = ProviderKind::Gitlab;
  expected.title = "Add it";
  expected.author.name = "Ann";
  expected.state = pa::PullRequestState::Open;
  expected.url = "https://gitlab.com/g/p/-/merge_requests/7";
  expected.base_ref = "main";
  expected.head_ref = "feature";
  expected.head_oid = "abc123";
  expected.labels = {"bug", ""};
  expected.comment_count = 3;
  expected.created_at = "2026-01-01T00:00:00Z";
  expected.updated_at = "2026-01-02T00:00:00Z";
  // The answer says nothing about the review decision or mergeability. The reader gives these
  // neutral values and marks the record as partial, so that None is not mistaken for a decision
  // that was looked up.
  expected.review_decision = pa::ReviewDecision::None;
  expected.mergeable = pa::PullRequestMergeability::Unknown;
  expected.details_partial = true;
  EXPECT_EQ(*read, expected);
}

// A draft flag turns an open pull request into Draft but leaves a merged one Merged, with is_draft
// still set; a text "true" is not a flag. Source and target are read ref first: an empty source is
// refused for its ref, and the oid is named only once a ref is there.
TEST(GatewayPullRequestTest, EachMemberRuleAndItsRefusal) {
  using State = pa::PullRequestState;
  // `number` is strict, refusing 0, -1, 1.5 and "7", while the comment count is forced into range:
  // 4294967296 is one more than 32 bits hold and becomes 4294967295, -3 becomes 0, and a missing
  // count is 0. An automation record that is unavailable or in an unknown state such as "done"
  // adds no check and is no refusal.
  const std::vector<Case<pa::PullRequest>> cases = {
      {"bitbucket", set("provider", R"("bitbucket")"),
       "the provider returned an unsupported pull request kind"},
      {"open draft", set("isDraft", "true"), "",
       [](const auto& p) { EXPECT_EQ(p.state, State::Draft); EXPECT_TRUE(p.is_draft); }},
      {"draft as text is no draft", set("isDraft", R"("true")"), "",
       [](const auto& p) { EXPECT_EQ(p.state, State::Open); EXPECT_FALSE(p.is_draft); }},
      {"merged draft", both(set("state", R"("merged")"), set("isDraft", "true")), "",
       [](const auto& p) { EXPECT_EQ(p.state, State::Merged); EXPECT_TRUE(p.is_draft); }},
      {"closed", set("state", R"("closed")"), "",
       [](const auto& p) { EXPECT_EQ(p.state, State::Closed); }},
      {"state opened", set("state", R"("opened")"),
       "the provider returned an unknown pull request state"},
      {"no source", drop("source"), "provider pull request carried no source branch"},
      {"no target", drop("target"), "provider pull request carried no target branch"},
      {"automation success", set("automation", R"({"available":true,"state":"success","kind":"pipeline","url":"https://ci/1"})"),
       "", [](const auto& p) {
         // One available automation record becomes exactly one check, whose id is
         // "provider-automation-" followed by the pull request's id, here gl-77.
         ASSERT_EQ(p.checks.size(), 1u);
         EXPECT_EQ(p.checks[0].id, "provider-automation-gl-77");
         EXPECT_EQ(p.checks[0].name, "pipeline");
         EXPECT_EQ(p.checks[0].state, pa::CheckRunState::Success);
         EXPECT_EQ(p.checks[0].url, "https://ci/1");
         EXPECT_EQ(p.checks[0].duration_sec, std::nullopt);
         EXPECT_EQ(p.checks[0].cached_at, std::nullopt);
       }},
      {"automation of another kind", set("automation", R"({"available":true,"state":"failure","kind":"Pipeline","url":5})"),
       "", [](const auto& p) {
         // The kind is matched with its case, so "Pipeline" is not "pipeline" and the check gets
         // the general name "checks". A url that is not a text is left out.
         ASSERT_EQ(p.checks.size(), 1u);
         EXPECT_EQ(p.checks[0].name, "checks");
         EXPECT_EQ(p.checks[0].url, std::nullopt);
       }},
      {"automation done", set("automation", R"({"available":true,"state":"done"})"), "",
       [](const auto& p) { EXPECT_TRUE(p.checks.empty()); }},
      {"automation unavailable", set("automation", R"({"available":false,"state":"success"})"), "",
       [](const auto& p) { EXPECT_TRUE(p.checks.empty()); }},
      {"automation needs the id", both(set("automation", R"({"available":true,"state":"pending"})"),
                                       set("providerPullRequestId", R"(" ")")),
       "the provider pull request carried no valid providerPullRequestId"},
      {"no labels", drop("labels"), "provider pull request carried no label list"},
      {"empty labels", set("labels", "[]"), "",
       [](const auto& p) { EXPECT_TRUE(p.labels.empty()); }},
      {"a label number", set("labels", R"(["a",2])"), "provider pull request label is invalid"},
      {"no id", drop("providerPullRequestId"),
       "the provider pull request carried no valid providerPullRequestId"},
      {"number 0", set("number", "0"), "provider pull request carried no valid number"},
      {"number -1", set("number", "-1"), "provider pull request carried no valid number"},
      {"number 1.5", set("number", "1.5"), "provider pull request carried no valid number"},
      {"number as text", set("number", R"("7")"), "provider pull request carried no valid number"},
      {"no title", drop("title"), "the provider pull request carried no valid title"},
      {"no author", drop("author"), "provider pull request carried no author"},
      {"author without login", set("author", R"({"displayName":"Ann"})"),
       "the provider pull request author carried no valid login"},
      {"author's blank name", set("author", R"({"login":"ann","displayName":" "})"), "",
       [](const auto& p) { EXPECT_EQ(p.author.name, "ann"); EXPECT_EQ(p.author.email, ""); }},
      {"target without ref", set("target", "{}"), "the provider target branch carried no valid ref"},
      {"source without oid", set("source", R"({"ref":"f"})"),
       "the provider source branch carried no valid oid"},
      {"source ref before oid", set("source", "{}"),
       "the provider source branch carried no valid ref"},
      {"no webUrl", drop("webUrl"), "the provider pull request carried no valid webUrl"},
      {"comment count above 32 bits", set("commentCount", "4294967296"), "",
       [](const auto& p) { EXPECT_EQ(p.comment_count, 4294967295u); }},
      {"negative comment count", set("commentCount", "-3"), "",
       [](const auto& p) { EXPECT_EQ(p.comment_count, 0u); }},
      {"no comment count", drop("commentCount"), "",
       [](const auto& p) { EXPECT_EQ(p.comment_count, 0u); }},
  };
  run_cases(kPullRequest, cases, [](const json::Value& v) { return gateway_pull_request(v, "repo-1"); });
}

// `namespace` and `owner` differ, so a case can tell which of the two was used. There is no https
// address, and the record then holds none; it is not derived from `webUrl`.
constexpr std::string_view kRepository = R"({
  "providerRepositoryId": "101", "namespace": "octo", "owner": "someone", "name": "app",
  "fullName": "octo/app", "webUrl": "https://github.com/octo/app",
  "sshUrl": "git@github.com:octo/app.git", "isPrivate": true,
  "permissions": {"read": true, "write": true, "admin": false}})";

// The owner stands in only when `namespace` is missing. An empty namespace is refused even though
// an owner is at hand. Permissions may come as an array by position, but then all three entries
// are needed, so [true,false] is refused with its length. Privacy must be a real boolean, and a
// missing one is refused instead of being taken as public.
TEST(GatewayRepositoryTest, EachMemberRuleAndItsRefusal) {
  const std::vector<Case<pa::ProviderRepository>> cases = {
      {"whole", [](json::Value&) {}, "", [](const auto& r) {
         EXPECT_EQ(r.provider_repository_id, "101");
         EXPECT_EQ(r.namespace_, "octo");
         EXPECT_EQ(r.name, "app");
         EXPECT_EQ(r.full_name, "octo/app");
         EXPECT_EQ(r.web_url, "https://github.com/octo/app");
         EXPECT_EQ(r.ssh_url, "git@github.com:octo/app.git");
         EXPECT_EQ(r.https_url, std::nullopt);
         EXPECT_TRUE(r.is_private);
         EXPECT_TRUE(r.permissions.write);
         EXPECT_FALSE(r.permissions.admin);
       }},
      {"no permissions", drop("permissions"), "provider repository carried no permissions"},
      {"permissions short", set("permissions", "[true,false]"),
       "invalid provider repository permissions: invalid length 2, expected struct "
       "ProviderRepositoryPermissions with 3 elements"},
      {"no id", drop("providerRepositoryId"),
       "the provider repository carried no valid providerRepositoryId"},
      {"owner when no namespace", drop("namespace"), "",
       [](const auto& r) { EXPECT_EQ(r.namespace_, "someone"); }},
      {"an empty namespace never falls back", set("namespace", R"("")"),
       "provider repository carried no namespace"},
      {"neither", both(drop("namespace"), drop("owner")), "provider repository carried no namespace"},
      {"no fullName", drop("fullName"), "the provider repository carried no valid fullName"},
      {"blank webUrl", set("webUrl", R"(" ")"), "the provider repository carried no valid webUrl"},
      {"privacy as text", set("isPrivate", R"("yes")"), "provider repository carried no privacy state"},
      {"no privacy", drop("isPrivate"), "provider repository carried no privacy state"},
  };
  run_cases(kRepository, cases, [](const json::Value& v) { return gateway_provider_repository(v); });
}

// Two warnings are the same when code and summary agree, whatever action they recommend. w1_other
// differs from w1 in its action alone, so it is dropped and the held entry keeps its own text. w2
// arrives twice in one batch and is added once, so the incoming list is also checked against
// itself.
TEST(ReviewWarningTest, BoundedReadWarningsMergeByCodeAndSummary) {
  const ReviewWarning w1 = bounded_read_warning("first");
  EXPECT_EQ(w1.code, "VNT-PROVIDER-BOUNDED-READ");
  EXPECT_EQ(w1.recommended_action,
            "Open the review on its provider to inspect the remaining activity.");
  ReviewWarning w1_other = w1;
  w1_other.recommended_action = "something else";
  const ReviewWarning w2 = bounded_read_warning("second");
  std::vector<ReviewWarning> held{w1};
  merge_unique_warnings(held, {w1_other, w2, w2});
  EXPECT_EQ(held, (std::vector<ReviewWarning>{w1, w2}));
}

// An empty text, a number, null and a missing member all mean that no page follows. The number 12
// is not turned into the text "12", and a cursor of another kind ends the listing without an
// error.
TEST(GatewayPageTest, AnEmptyNextCursorEndsTheListing) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {R"({"nextCursor":"12"})", "12"}, {R"({"nextCursor":""})", std::nullopt},
      {R"({"nextCursor":12})", std::nullopt}, {R"({"nextCursor":null})", std::nullopt},
      {R"({})", std::nullopt}};
  for (const auto& [page, cursor] : cases) EXPECT_EQ(gateway_next_cursor(parsed(page)), cursor) << page;
}

TEST(ProviderReadersTest, SmallReadersOfTheGatewayRoute) {
  for (const char* word : {"success", "failure", "pending", "cancelled", "neutral", "skipped"}) {
    EXPECT_TRUE(parse_check_run_state(word)) << word;
  }
  // Unknown words give no state instead of an error, which lets the pull request reader skip such
  // a check and carry on.
  EXPECT_EQ(parse_check_run_state("none"), std::nullopt);
  EXPECT_EQ(parse_check_run_state("Success"), std::nullopt);

  // Scheme, host and port must all agree. The host is compared with its case, so "Host" and "host"
  // are different endpoints and both sides need the same spelling beforehand.
  const ProviderOrigin a{"https", "host", 443};
  EXPECT_TRUE(provider_endpoint_eq(a, ProviderOrigin{"https", "host", 443}));
  EXPECT_FALSE(provider_endpoint_eq(a, ProviderOrigin{"https", "host", 8443}));
  EXPECT_FALSE(provider_endpoint_eq(a, ProviderOrigin{"http", "host", 443}));
  EXPECT_FALSE(provider_endpoint_eq(a, ProviderOrigin{"https", "Host", 443}));

  EXPECT_EQ(invalid_provider_capabilities_error("x").what_happened, "invalid provider capabilities: x");

  auto comment = [](std::string id, std::string at) {
    pa::ReviewComment c;
    c.id = std::move(id);
    c.created_at = std::move(at);
    return c;
  };
  // "b" and "d" share a time and go in with "b" first, so a sort that does not keep the order of
  // equals could swap them. "a" has the time of "c" plus one more character.
  std::vector<pa::ReviewComment> comments{comment("b", "2026-01-02"), comment("a", "2026-01-01T"),
                                          comment("c", "2026-01-01"), comment("d", "2026-01-02")};
  sort_review_comments(comments);
  std::vector<std::string> ids;
  for (const auto& c : comments) ids.push_back(c.id);
  // A prefix comes first; equal times keep their order.
  EXPECT_EQ(ids, (std::vector<std::string>{"c", "a", "b", "d"}));
}

// ---- Listing metadata, comments and reviews of the activity pages ----------------------

TEST(GatewayMetadataTest, FreshnessAndCacheTimeMustAgree) {
  // The label is handed to the reader and opens its refusals about freshness and completeness, so
  // one reader can serve several listings. Refusals about a single warning do not carry it.
  constexpr std::string_view kLabel = "provider pull request list";
  // With a freshness word, the cache time has to match it: "cached" needs a time and "live" must
  // not have one. If freshness is absent or not a text, the time alone decides, so `freshness: 1`
  // with a time counts as cached. A time that is not a text counts as missing. `partial` and
  // `warnings` are required, and a malformed warning refuses the whole listing.
  const std::vector<Case<GatewayResultMetadata>> cases = {
      {"neither freshness nor cache time is live", Change([](json::Value&) {}), "",
       [](const auto& m) { EXPECT_FALSE(m.cached); EXPECT_FALSE(m.partial); }},
      {"a cache time alone is cached", set("cachedAt", R"("t1")"), "",
       [](const auto& m) { EXPECT_TRUE(m.cached); EXPECT_EQ(m.cached_at, "t1"); }},
      {"a cache time of another kind counts as none", set("cachedAt", "5"), "",
       [](const auto& m) { EXPECT_FALSE(m.cached); EXPECT_EQ(m.cached_at, std::nullopt); }},
      {"cached with its time", both(set("freshness", R"("cached")"), set("cachedAt", R"("t1")")), "",
       [](const auto& m) { EXPECT_TRUE(m.cached); }},
      {"cached without a time", set("freshness", R"("cached")"),
       "provider pull request list marked itself cached without a cache timestamp"},
      {"live with a time", both(set("freshness", R"("live")"), set("cachedAt", R"("t1")")),
       "provider pull request list contradicted its live freshness with a cache timestamp"},
      {"another freshness word", set("freshness", R"("stale")"),
       "provider pull request list carried an unknown freshness state"},
      {"freshness of another kind", both(set("freshness", "1"), set("cachedAt", R"("t1")")), "",
       [](const auto& m) { EXPECT_TRUE(m.cached); }},
      {"no partial", drop("partial"), "provider pull request list carried no completeness state"},
      {"partial a text", set("partial", R"("true")"),
       "provider pull request list carried no completeness state"},
      {"no warnings", drop("warnings"), "provider pull request list carried no warning list"},
      {"a warning with a blank summary",
       set("warnings", R"([{"code":"C","summary":" ","recommendedAction":"r"}])"),
       "the provider warning carried no valid summary"},
      {"a warning kept", set("warnings", R"([{"code":"C","summary":"s","recommendedAction":"r"}])"),
       "", [](const auto& m) {
         EXPECT_EQ(m.warnings, (std::vector<ReviewWarning>{{"C", "s", "r"}}));
       }},
  };
  run_cases(R"({"partial":false,"warnings":[]})", cases,
            [&](const json::Value& v) { return gateway_result_metadata(v, kLabel); });
}

// Holds just the members a comment must have, so the first case shows what the reader gives when
// the optional ones are absent.
constexpr std::string_view kComment = R"({"id":"c1","author":{"login":"ann"},"body":"b",
  "createdAt":"2027-01-01T00:00:00Z"})";

TEST(GatewayActivityTest, EachCommentRuleAndItsRefusal) {
  using K = pa::ReviewCommentKind;
  const std::vector<Case<pa::ReviewComment>> cases = {
      {"a bare comment", Change([](json::Value&) {}), "", [](const auto& c) {
         EXPECT_EQ(c.kind, K::Comment);
         // The number is the one passed to the reader; the comment itself does not carry it.
         EXPECT_EQ(c.pr_number, 7u);
         EXPECT_EQ(c.author.name, "ann");
         EXPECT_EQ(c.line, std::nullopt);
         EXPECT_EQ(c.is_resolved, std::nullopt);
         EXPECT_FALSE(c.is_suggestion);
         EXPECT_EQ(c.review_state, std::nullopt);
       }},
      {"a review comment on line 0",
       both(set("kind", R"("review-comment")"), both(set("line", "0"), set("path", R"("a.c")"))), "",
       [](const auto& c) {
         EXPECT_EQ(c.kind, K::ReviewComment);
         EXPECT_EQ(c.line, 0u);
         EXPECT_EQ(c.path, "a.c");
       }},
      {"the kind in capitals is a plain comment", set("kind", R"("Review-Comment")"), "",
       [](const auto& c) { EXPECT_EQ(c.kind, K::Comment); }},
      {"a negative or fractional line is none", set("line", "-1"), "",
       [](const auto& c) { EXPECT_EQ(c.line, std::nullopt); }},
      {"a fractional line is none", set("line", "1.5"), "",
       [](const auto& c) { EXPECT_EQ(c.line, std::nullopt); }},
      {"resolved and a suggestion", both(set("resolved", "false"), set("isSuggestion", "true")), "",
       [](const auto& c) {
         // is_resolved is optional: false here means the thread is known to be open, whereas the
         // bare comment holds no value at all.
         EXPECT_EQ(c.is_resolved, false);
         EXPECT_TRUE(c.is_suggestion);
       }},
      {"no author", drop("author"), "provider comment carried no author"},
      {"an author without login", set("author", "{}"),
       "the provider comment author carried no valid login"},
      {"a blank body", set("body", R"("  ")"), "the provider comment carried no valid body"},
      {"no id", drop("id"), "the provider comment carried no valid id"},
      {"no time", drop("createdAt"), "the provider comment carried no valid createdAt"},
  };
  // The reader takes a list, so the case's comment is wrapped in an array of one and unwrapped
  // again. VNT_TRY passes a refusal on to run_cases. The return type is written out because the
  // lambda returns either an error or a record.
  run_cases(kComment, cases, [](const json::Value& v) -> Result<pa::ReviewComment> {
    json::Value list = json::Value::array();
    list.push_back(v);
    VNT_TRY(auto read, gateway_review_comments(list.as_array(), 7));
    return read.at(0);
  });
}

// Two layers tell the outcomes apart: the result says whether the review could be read, and the
// optional inside it says whether it was submitted. The submission time is looked at first, so an
// unsubmitted review without an author gives an empty optional and no refusal.
TEST(GatewayActivityTest, EachReviewRuleAndItsRefusal) {
  using D = pa::ReviewDecision;
  // State words are matched with their case, and an unknown one such as "APPROVED" becomes None
  // without a refusal. A review may lack a body and then gets an empty one, unlike a comment,
  // whose body is required.
  const std::vector<Case<std::optional<pa::ReviewComment>>> cases = {
      {"approved", Change([](json::Value&) {}), "", [](const auto& r) {
         ASSERT_TRUE(r);
         EXPECT_EQ(r->kind, pa::ReviewCommentKind::Review);
         EXPECT_EQ(r->review_state, D::Approved);
         // A review's created_at is filled from `submittedAt`, which puts reviews and comments on
         // the same time field.
         EXPECT_EQ(r->created_at, "2027-01-02T00:00:00Z");
         EXPECT_EQ(r->body, "ok");
       }},
      {"pending asks for a review", set("state", R"("pending")"), "",
       [](const auto& r) { EXPECT_EQ(r->review_state, D::ReviewRequired); }},
      {"changes requested", set("state", R"("changes-requested")"), "",
       [](const auto& r) { EXPECT_EQ(r->review_state, D::ChangesRequested); }},
      {"another word is none", set("state", R"("APPROVED")"), "",
       [](const auto& r) { EXPECT_EQ(r->review_state, D::None); }},
      {"no body is an empty one", drop("body"), "", [](const auto& r) { EXPECT_EQ(r->body, ""); }},
      {"never submitted", drop("submittedAt"), "", [](const auto& r) { EXPECT_FALSE(r); }},
      {"a blank submission time", set("submittedAt", R"(" ")"), "",
       [](const auto& r) { EXPECT_FALSE(r); }},
      {"unsubmitted reviews are not read further", both(drop("submittedAt"), drop("author")), "",
       [](const auto& r) { EXPECT_FALSE(r); }},
      {"no author", drop("author"), "provider review carried no author"},
      {"no id", drop("id"), "the provider review carried no valid id"},
  };
  run_cases(R"({"id":"r1","author":{"login":"bob"},"state":"approved","body":"ok",
      "submittedAt":"2027-01-02T00:00:00Z"})",
            cases, [](const json::Value& v) { return gateway_review(v, 7); });
}

}  // namespace
}  // namespace vnt::core::providers
