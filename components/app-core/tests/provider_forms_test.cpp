// The provider records as the page receives them: written as text in declaration order and as
// generic values in key order, the same keys either way, absent values left out.
#include <gtest/gtest.h>

#include <string>

#include "vantorel/app-core/providers.h"
#include "vantorel/app-core/providers_json.h"

namespace vnt::core::providers {
namespace {

namespace pa = ::vnt::provider_adapters;

// Sets the plain fields and leaves the optional ones, such as the app installation and the last
// test time, unset. The exact texts below depend on that: an optional filled in here would appear
// in them as a new key.
pa::ProviderConnection bare_connection() {
  pa::ProviderConnection c;
  c.id = "pa-1";
  c.kind = ProviderKind::Gitlab;
  c.origin = "https://gitlab.example.test";
  c.provider_user_id = "5";
  c.login = "lab";
  c.display_name = "Lab";
  c.auth_method = pa::AuthMethod::PersonalAccessToken;
  c.credential_location = pa::CredentialLocation::LocalKeychainWithGateway;
  c.state = pa::ConnectionState::InsufficientScope;
  c.created_at = "2026-01-01T00:00:00Z";
  c.updated_at = "2026-01-02T00:00:00Z";
  return c;
}

// Capabilities are not set by bare_connection, so this is their default, each flag false. They are
// written in full, since false is a value and not an absence.
constexpr std::string_view kCapabilities =
    R"({"repositoryDiscovery":false,"pullRequests":false,"mergeRequests":false,"reviews":false,)"
    R"("comments":false,"checks":false,"pipelines":false,"write":false})";

TEST(ProviderForms, AbsentValuesAreLeftOutAsTextAndAsValue) {
  // The two nullopt values must vanish from the text, while the two empty lists, scopes and
  // organizations, stay as []. Absent and empty are different things to the reader of the record.
  pa::ProviderAccount account{"pa-1", ProviderKind::AzureDevops, "me", "Me", std::nullopt,
                              std::nullopt, {}, pa::ProviderAccountState::Expired, {}};
  EXPECT_EQ(json::to_json(account),
            R"({"id":"pa-1","kind":"azure-devops","login":"me","displayName":"Me","scopes":[],)"
            R"("state":"expired","organizations":[]})");
  account.avatar_color = "#123456";
  EXPECT_EQ(json::to_value(account).dump(),
            R"({"avatarColor":"#123456","displayName":"Me","id":"pa-1","kind":"azure-devops",)"
            R"("login":"me","organizations":[],"scopes":[],"state":"expired"})");

  pa::ProviderConnection connection = bare_connection();
  EXPECT_EQ(json::to_json(connection),
            R"({"id":"pa-1","kind":"gitlab","origin":"https://gitlab.example.test",)"
            R"("providerUserId":"5","login":"lab","displayName":"Lab",)"
            R"("authMethod":"personal-access-token","credentialLocation":"local-keychain-with-gateway",)"
            R"("scopes":[],"state":"insufficient-scope","capabilities":)" +
                std::string(kCapabilities) +
                R"(,"organizations":[],"createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-02T00:00:00Z"})");
  // With no app installation, authMethod is the first key in sorted order. Once one is set below,
  // appInstallation sorts ahead of it.
  EXPECT_TRUE(json::to_value(connection).dump().starts_with(R"({"authMethod":)"));

  // Leaving out absent values applies inside nested records too: the second member is nullopt, so
  // the object holds repositorySelection alone.
  connection.app_installation = pa::AppInstallation{pa::RepositorySelection::Selected, std::nullopt};
  const std::string valued = json::to_value(connection).dump();
  EXPECT_TRUE(valued.starts_with(R"({"appInstallation":{"repositorySelection":"selected"},)"))
      << valued;

  ProviderConnectionTest tested{bare_connection(), pa::ConnectionState::TlsError, "t", std::nullopt};
  const std::string test_text = json::to_json(tested);
  // The first brace closes the nested connection. Nothing follows checkedAt, because the message
  // is absent.
  EXPECT_TRUE(test_text.ends_with(R"(},"status":"tls-error","checkedAt":"t"})")) << test_text;

  pa::ProviderRepositoryPage last;
  EXPECT_EQ(json::to_json(last), R"({"repositories":[]})");
}

// The review envelopes: "cachedAt" straight after "freshness" only on a cached list, every
// optional of a link or a comment left out, and the generic value holding the same keys.
TEST(ProviderForms, ReviewEnvelopesAndLinksLeaveOutWhatIsAbsent) {
  PullRequestList live;
  EXPECT_EQ(json::to_json(live),
            R"({"pullRequests":[],"freshness":"live","partial":false,"warnings":[]})");
  PullRequestList cached{{}, DataFreshness::Cached, "2027-01-01T00:00:00Z", true,
                         {bounded_read_warning("cut")}};
  // The helper is given the summary "cut" alone; the code and the recommended action are its own
  // fixed texts.
  EXPECT_EQ(json::to_json(cached),
            R"({"pullRequests":[],"freshness":"cached","cachedAt":"2027-01-01T00:00:00Z",)"
            R"("partial":true,"warnings":[{"code":"VNT-PROVIDER-BOUNDED-READ","summary":"cut",)"
            R"("recommendedAction":"Open the review on its provider to inspect the remaining activity."}]})");
  // Parsing the text and dumping it again sorts its keys, so the two dumps can be compared
  // directly. A key or value present in one form and not in the other makes them differ.
  EXPECT_EQ(json::to_value(cached).dump(), json::parse(json::to_json(cached))->dump());

  pa::ReviewComment plain;
  plain.id = "c1";
  plain.pr_number = 4;
  plain.author.name = "Ann";
  plain.body = "b";
  plain.created_at = "t";
  PrCommentsPage page{{plain}, false, {}};
  // The author's email is a plain string and is written as "" when empty, whereas the unset line
  // and kind disappear.
  EXPECT_EQ(json::to_json(page),
            R"({"comments":[{"id":"c1","prNumber":4,"author":{"name":"Ann","email":""},"body":"b",)"
            R"("createdAt":"t","isSuggestion":false}],"partial":false,"warnings":[]})");
  // Zero is a value that was set. A writer that tested the number instead of whether the optional
  // holds one would drop it.
  plain.line = 0;
  plain.kind = pa::ReviewCommentKind::ReviewComment;
  EXPECT_NE(json::to_json(plain).find(R"("line":0,)"), std::string::npos);

  pa::RepositoryProviderLink link{"repo-1", "origin", "pa-1", "101", "octo", "app", std::nullopt,
                                  "2027-01-01T00:00:00Z"};
  EXPECT_EQ(json::to_json(link),
            R"({"repositoryId":"repo-1","remoteName":"origin","connectionId":"pa-1",)"
            R"("providerRepositoryId":"101","namespace":"octo","name":"app",)"
            R"("linkedAt":"2027-01-01T00:00:00Z"})");
  // Filled in before the comparison, so that the optional address is covered in both forms as
  // well.
  link.web_url = "https://github.com/octo/app";
  EXPECT_EQ(json::to_value(link).dump(), json::parse(json::to_json(link))->dump());
}

// These names differ from the ones in the records: AzureDevops here, "azure-devops" as the kind of
// an account. Refusals such as "provider kind AzureDevops is not supported yet" use this spelling,
// so changing it changes the messages.
TEST(ProviderForms, KindsAreNamedInMessagesByTheirDisplayNames) {
  EXPECT_EQ(provider_kind_display_name(ProviderKind::Github), "Github");
  EXPECT_EQ(provider_kind_display_name(ProviderKind::Gitlab), "Gitlab");
  EXPECT_EQ(provider_kind_display_name(ProviderKind::Bitbucket), "Bitbucket");
  EXPECT_EQ(provider_kind_display_name(ProviderKind::AzureDevops), "AzureDevops");
}

}  // namespace
}  // namespace vnt::core::providers
