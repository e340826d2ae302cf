/*
 * Fixes the stored JSON form of a repository and its nested remotes, provider and access checks:
 * key order, enumeration texts, absent values and the exact error for each kind of bad input. Two
 * builders supply the data, a sparse repository and one with its optional fields filled, and
 * kBareJson is the exact text of the sparse one. The reading tests edit that text, so a change to
 * the builder, the text or the writer has to be matched in the others, along with the columns in
 * the expected errors.
 */
#include <gtest/gtest.h>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-domain/records_json.h"

namespace vnt {
namespace {

// Leaves the type, object format, ref format, backend, pinned and archived fields untouched, so
// comparing it with kBareJson also pins their defaults: standard, sha1, files, native, false and
// false.
Repository bare_repository() {
  Repository repo;
  repo.id = "repo-1";
  repo.display_name = "Vantorel";
  repo.path_alias = "C:\\Users\\ana\\src\\vantorel";
  repo.workspace_id = "default";
  repo.monitoring_enabled = true;
  repo.last_activity_at = "2024-05-01T10:00:00Z";
  return repo;
}

// The two remotes cover both sides of the optional fields: origin has a push address, a default
// branch and a last access check, while mirror has none of them and keeps the default auth state,
// untested. The access check inside origin again leaves its own default branch out. Tests below
// rely on origin being element 0 and mirror element 1.
Repository full_repository() {
  Repository repo = bare_repository();
  repo.type = RepositoryType::Submodule;
  repo.object_format = ObjectFormat::Sha256;
  repo.ref_format = RefFormat::Reftable;
  repo.default_backend = GitBackend::Gix;
  repo.pinned = true;
  repo.opened_at = "2024-05-01T09:00:00Z";
  repo.provider = RepositoryProvider{ProviderKind::AzureDevops, "org", "proj", "acct-7"};
  RemoteInfo origin;
  origin.name = "origin";
  origin.url_redacted = "https://example.com/org/proj.git";
  origin.push_url_redacted = "ssh://git@example.com/org/proj.git";
  origin.protocol = RemoteProtocol::Https;
  origin.is_reachable = true;
  origin.default_branch = "main";
  origin.auth_state = RemoteAuthState::Ok;
  origin.last_access = RemoteAccessCheck{"origin", false, RemoteAccessStatus::CredentialsExpired,
                                         "sign in again", std::nullopt};
  RemoteInfo mirror;
  mirror.name = "mirror";
  mirror.url_redacted = "/srv/mirror";
  mirror.protocol = RemoteProtocol::File;
  repo.remotes = {origin, mirror};
  repo.parent_repository_id = "repo-0";
  repo.parent_submodule_path = "libs/\xC3\xA9t\xC3\xA9";
  return repo;
}

// Error columns in the tests below are counted on this text, which is 304 bytes long. Changing the
// length of any value shifts the expected column of each error that lies after it.
constexpr std::string_view kBareJson =
    R"({"id":"repo-1","displayName":"Vantorel","pathAlias":"C:\\Users\\ana\\src\\vantorel",)"
    R"("type":"standard","objectFormat":"sha1","refFormat":"files","defaultBackend":"native",)"
    R"("workspaceId":"default","pinned":false,"archived":false,"monitoringEnabled":true,)"
    R"("lastActivityAt":"2024-05-01T10:00:00Z","remotes":[]})";

TEST(RepositoryRecord, WritesKeysInDeclarationOrderAndLeavesOutAbsentValues) {
  EXPECT_EQ(bare_repository().to_catalogue_json(), kBareJson);
  EXPECT_EQ(json::to_json(full_repository()),
            R"({"id":"repo-1","displayName":"Vantorel","pathAlias":"C:\\Users\\ana\\src\\vantorel",)"
            R"("type":"submodule","objectFormat":"sha256","refFormat":"reftable","defaultBackend":"gix",)"
            R"("workspaceId":"default","pinned":true,"archived":false,"monitoringEnabled":true,)"
            R"("openedAt":"2024-05-01T09:00:00Z","lastActivityAt":"2024-05-01T10:00:00Z",)"
            R"("provider":{"kind":"azure-devops","owner":"org","name":"proj","accountId":"acct-7"},)"
            R"("remotes":[{"name":"origin","urlRedacted":"https://example.com/org/proj.git",)"
            R"("pushUrlRedacted":"ssh://git@example.com/org/proj.git","protocol":"https","isReachable":true,)"
            R"("defaultBranch":"main","authState":"ok","lastAccess":{"remote":"origin","reachable":false,)"
            R"("status":"credentials-expired","message":"sign in again"}},)"
            R"({"name":"mirror","urlRedacted":"/srv/mirror","protocol":"file","isReachable":false,)"
            R"("authState":"untested"}],"parentRepositoryId":"repo-0",)"
            R"("parentSubmodulePath":"libs/)" "\xC3\xA9t\xC3\xA9" R"("})");
}

TEST(RepositoryRecord, RoundTripsAndConvertsToAValueInKeyOrder) {
  Repository repo = full_repository();
  // The comparison covers the whole record, so a field that is written but not read back, or the
  // reverse, shows up here as a difference.
  auto back = Repository::from_catalogue_json(repo.to_catalogue_json());
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, repo);

  // The value form sorts its keys, while the stored text keeps declaration order. Reading must
  // therefore not depend on key order, which from_value below confirms by rebuilding the same
  // repository from the sorted form.
  JsonValue value = repo.to_json_value();
  std::vector<std::string> keys;
  for (const json::Member& member : value.as_object()) keys.push_back(member.key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "archived", "defaultBackend", "displayName", "id", "lastActivityAt",
                      "monitoringEnabled", "objectFormat", "openedAt", "parentRepositoryId",
                      "parentSubmodulePath", "pathAlias", "pinned", "provider", "refFormat",
                      "remotes", "type", "workspaceId"}));
  auto from_value = json::from_value<Repository>(value);
  ASSERT_TRUE(from_value) << from_value.error().message;
  EXPECT_EQ(*from_value, repo);
}

TEST(RepositoryRecord, ReadsNullOptionalsAndUnknownKeysAsAbsent) {
  std::string text(kBareJson);
  // Inserting at size() - 1 puts the new members just before the closing brace. The unknown key
  // appears twice, with an object and then a number, and both are skipped; a repeated known key
  // such as id is an error instead, as the next test shows.
  text.insert(text.size() - 1,
              R"(,"openedAt":null,"provider":null,"fromNewerVersion":{"x":[1,2]},)"
              R"("fromNewerVersion":7)");
  auto read = Repository::from_catalogue_json(text);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, bare_repository());
  // Unknown keys are not carried along: reading such a text and writing it again gives the plain
  // form without them.
  EXPECT_EQ(read->to_catalogue_json(), kBareJson);
}

TEST(RepositoryRecord, RefusesWhatTheCatalogueNeverWrote) {
  // Replaces the first occurrence of a text that must be present. If kBareJson no longer held it,
  // find would return npos and replace would throw std::out_of_range, so a case cannot quietly run
  // on the unedited text.
  auto replace = [](std::string_view from, std::string_view to) {
    std::string text(kBareJson);
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The column shows where reading stopped. A wrong variant is reported at its closing quote:
  // "Standard" fills columns 92 to 101, giving 101. A null in place of the type fails at its first
  // character, 92, but a null display name at its last, 33. A missing field is noticed at the
  // closing brace of the object that lacks it, so dropping the 13 characters of remotes moves that
  // brace from 304 to 291. Text after the document is reported at its first character, 305.
  struct Case {
    const char* name;
    std::string text;
    const char* expected;
  } cases[] = {
      {"type in another case", replace(R"("standard")", R"("Standard")"),
       "unknown variant `Standard`, expected one of `standard`, `bare`, `worktree-link`, "
       "`nested`, `submodule` at line 1 column 101"},
      {"object format of two", replace(R"("sha1")", R"("SHA1")"),
       "unknown variant `SHA1`, expected `sha1` or `sha256` at line 1 column 123"},
      {"null type", replace(R"("standard")", "null"), "expected value at line 1 column 92"},
      {"null display name", replace(R"("Vantorel")", "null"),
       "invalid type: null, expected a string at line 1 column 33"},
      {"number for a boolean", replace(R"("pinned":false)", R"("pinned":0)"),
       "invalid type: integer `0`, expected a boolean at line 1 column 204"},
      {"remotes removed", replace(R"(,"remotes":[])", ""),
       "missing field `remotes` at line 1 column 291"},
      {"string for remotes", replace(R"("remotes":[])", R"("remotes":"none")"),
       "invalid type: string \"none\", expected a sequence at line 1 column 307"},
      {"id twice", replace(R"("id":"repo-1")", R"("id":"repo-1","id":"repo-1")"),
       "duplicate field `id` at line 1 column 19"},
      {"provider without account",
       replace(R"("remotes")", R"("provider":{"kind":"github","owner":"o","name":"n"},"remotes")"),
       "missing field `accountId` at line 1 column 342"},
      {"unknown access status",
       replace(R"("remotes":[])",
               R"("remotes":[{"name":"o","urlRedacted":"u","protocol":"ssh","isReachable":true,)"
               R"("authState":"ok","lastAccess":{"remote":"o","reachable":true,"status":"timeout",)"
               R"("message":"m"}}])"),
       "unknown variant `timeout`, expected one of `ok`, `network`, `host-unreachable`, "
       "`repository-not-found`, `access-denied`, `credentials-required`, `credentials-expired`, "
       "`host-key`, `certificate`, `failed` at line 1 column 447"},
      {"empty object", "{}", "missing field `id` at line 1 column 2"},
      {"second document", std::string(kBareJson) + "{}", "trailing characters at line 1 column 305"},
  };
  for (const Case& c : cases) {
    auto read = Repository::from_catalogue_json(c.text);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().message, c.expected) << c.name;
  }
}

TEST(RepositoryRecord, StoresTextsEscapedOnlyWhereNeeded) {
  Repository repo = bare_repository();
  repo.display_name = "tab\there \x1f \xC3\xA9 /";
  std::string text = repo.to_catalogue_json();
  EXPECT_NE(text.find(R"("displayName":"tab\there \u001f )" "\xC3\xA9" R"( /")"), std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("C:\\Users\\ana\\src\\vantorel")"), std::string::npos) << text;
}

// The body of a remote test: the default branch only when the remote named one.
TEST(RemoteAccessCheckRecord, WritesItsBodyWithTheDefaultBranchOnlyWhenKnown) {
  EXPECT_EQ(json::to_json(RemoteAccessCheck{"origin", true, RemoteAccessStatus::Ok,
                                            "The remote accepted the Git operation.", "main"}),
            R"({"remote":"origin","reachable":true,"status":"ok",)"
            R"("message":"The remote accepted the Git operation.","defaultBranch":"main"})");
  EXPECT_EQ(json::to_json(RemoteAccessCheck{"up", false, RemoteAccessStatus::HostUnreachable,
                                            "Could not resolve host", std::nullopt}),
            R"({"remote":"up","reachable":false,"status":"host-unreachable",)"
            R"("message":"Could not resolve host"})");
}

// Checks an enumeration by position: the texts must be listed in declaration order, and the
// enumerators must count up from 0 without gaps, since each ordinal is cast straight to E. A
// reordered enumerator therefore fails even if its own text is unchanged.
template <class E>
void expect_texts(std::initializer_list<std::string_view> texts) {
  std::size_t ordinal = 0;
  for (std::string_view text : texts) {
    E value = static_cast<E>(ordinal++);
    EXPECT_EQ(json::to_json(value), "\"" + std::string(text) + "\"");
    // Reading back the text just written proves that the two directions agree for this value.
    auto back = json::from_json<E>(json::to_json(value));
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, value) << text;
  }
  // The loop covers just the texts listed by the caller, so an entry added to the table but not to
  // the list would pass it. Comparing the sizes catches that.
  EXPECT_EQ(std::size(json::Enum<E>::texts), texts.size());
}

TEST(RepositoryRecord, EnumerationTextsInDeclarationOrder) {
  expect_texts<RepositoryType>({"standard", "bare", "worktree-link", "nested", "submodule"});
  expect_texts<ObjectFormat>({"sha1", "sha256"});
  expect_texts<RefFormat>({"files", "reftable"});
  expect_texts<GitBackend>({"native", "libgit2", "gix"});
  expect_texts<ProviderKind>({"github", "gitlab", "bitbucket", "azure-devops"});
  expect_texts<RemoteProtocol>({"https", "ssh", "file"});
  expect_texts<RemoteAuthState>({"ok", "expired", "missing", "untested"});
  expect_texts<RemoteAccessStatus>({"ok", "network", "host-unreachable", "repository-not-found",
                                    "access-denied", "credentials-required",
                                    "credentials-expired", "host-key", "certificate", "failed"});
}

// A repository's stored remotes are replaced only when the newly read list differs: element by
// element, every field, optional ones by presence and value.
TEST(RemoteInfoList, DiffersByAnyFieldOfAnyRemoteOrByOrder) {
  const std::vector<RemoteInfo> stored = full_repository().remotes;
  // Each call builds a fresh list, so equality here rests on the field values and not on shared
  // storage.
  EXPECT_EQ(stored, full_repository().remotes);
  std::vector<RemoteInfo> no_push = stored;
  no_push[0].push_url_redacted.reset();
  EXPECT_NE(stored, no_push) << "one remote lost its optional push address";
  const std::vector<RemoteInfo> reordered = {stored[1], stored[0]};
  EXPECT_NE(stored, reordered) << "the same remotes in another order";
  std::vector<RemoteInfo> checked = stored;
  // Element 0 has to be used because mirror has no access check, and dereferencing its empty
  // optional would be undefined.
  checked[0].last_access->message = "sign in once more";
  EXPECT_NE(stored, checked) << "a nested record's text";
  std::vector<RemoteInfo> state = stored;
  state[1].auth_state = RemoteAuthState::Missing;
  EXPECT_NE(stored, state) << "an enumeration value";
}

}  // namespace
}  // namespace vnt
