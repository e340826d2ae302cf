// The arguments of the fifty sharing commands through the dispatcher: every key of every
// command refused when it is missing, of the wrong type, null, in a byte payload or an array,
// with the exact text the page receives; keys read in order, the first fault the only one
// told; keys the command does not read, and unknown members of a request, ignored. Nothing
// here reaches the sharing service, which the fixture's fake would report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "share_entry_fixture.h"
#include "vantorel/tasks/tasks.h"

namespace vnt::shell::testing {
namespace {

// One argument: a text when `record` is empty, else the request record of that name, whose
// first required member in declaration order is `first` and whose array form holds
// `elements` members (0: the record is read from an object only).
struct Argument {
  std::string key;
  std::string record;
  std::string first;
  int elements = 0;
};

struct Row {
  std::string command;
  // The order is the order in which the command reads its keys, because the tests expect the first
  // faulty one to be named. A record argument stands last in each row and no row is empty; the
  // tests below rely on both.
  std::vector<Argument> arguments;
};

// The empty record marks the argument as a text, so `wrong` expects "a string" for it and the
// tests never look at its `first` and `elements`.
Argument text(std::string key) { return {std::move(key), "", "", 0}; }

// Holds the 48 commands with at least one required argument; share_organizations and
// share_received_list read none and have their own test. An optional argument such as the cursor
// of share_audit_page has no entry, since leaving it out is not refused. A preview and its apply
// read the same arguments, so a changed record means changing both rows.
std::vector<Row> share_rows() {
  const Argument org = text("orgId"), share = text("shareId"), repo = text("repoId");
  // Has no record name yet, so used as it stands it would count as a text. Rows pass it through
  // `named` first.
  const Argument confirm = {"request", "", "requestId", 2};
  // Record arguments all travel under the key "request", so a row gives only what differs. For
  // ShareGrantAdd, "requestId" is the member told as missing from an empty object, and its array
  // form holds 6 members.
  auto request = [](std::string record, std::string first, int elements) {
    return Argument{"request", std::move(record), std::move(first), elements};
  };
  // Takes its argument by value, so the shared `confirm` stays unnamed for the next row.
  auto named = [](Argument a, std::string record) {
    a.record = std::move(record);
    return a;
  };
  return {
      {"share_organization_create", {request("ShareOrganizationCreate", "requestId", 2)}},
      {"share_organization_get", {org}},
      {"share_list", {text("accountId"), org, repo}},
      {"share_get", {org, share}},
      {"share_get_operation", {org, share, text("operationId")}},
      {"share_source_authority_start", {request("ShareSourceAuthorityStart", "accountId", 9)}},
      {"share_source_authority_status", {org, text("attemptId")}},
      {"share_source_authority_cancel",
       {org, text("attemptId"), request("ShareSourceAuthorityCancel", "requestId", 1)}},
      {"share_preview_create", {request("ShareCreateRequest", "accountId", 25)}},
      {"share_create", {request("ShareCreateRequest", "accountId", 25)}},
      {"share_preview_rules", {org, share, request("ShareRulesUpdate", "requestId", 4)}},
      {"share_update_rules", {org, share, request("ShareRulesUpdate", "requestId", 4)}},
      {"share_preview_settings", {org, share, request("ShareSettingsUpdate", "requestId", 0)}},
      {"share_update_settings", {org, share, request("ShareSettingsUpdate", "requestId", 0)}},
      {"share_preview_grant_add", {org, share, request("ShareGrantAdd", "requestId", 6)}},
      {"share_grant_add", {org, share, request("ShareGrantAdd", "requestId", 6)}},
      {"share_preview_grant_update", {org, share, request("ShareGrantUpdate", "requestId", 0)}},
      {"share_grant_update", {org, share, request("ShareGrantUpdate", "requestId", 0)}},
      {"share_preview_revoke", {org, share, named(confirm, "ShareRevokeRequest")}},
      {"share_revoke", {org, share, named(confirm, "ShareRevokeRequest")}},
      {"share_preview_delete", {org, share, request("ShareDeleteRequest", "requestId", 3)}},
      {"share_delete", {org, share, request("ShareDeleteRequest", "requestId", 3)}},
      {"share_preview_sync", {org, share, named(confirm, "ShareSyncRequest")}},
      {"share_sync_now", {org, share, named(confirm, "ShareSyncRequest")}},
      {"share_preview_delivery_retry",
       {org, share, request("ShareDeliveryRetryRequest", "requestId", 3)}},
      {"share_delivery_retry", {org, share, request("ShareDeliveryRetryRequest", "requestId", 3)}},
      {"share_preview_branch_add", {org, share, request("ShareBranchAddRequest", "requestId", 11)}},
      {"share_branch_add", {org, share, request("ShareBranchAddRequest", "requestId", 11)}},
      {"share_preview_branch_remove",
       {org, share, text("branchId"), named(confirm, "ShareBranchRemoveRequest")}},
      {"share_branch_remove",
       {org, share, text("branchId"), named(confirm, "ShareBranchRemoveRequest")}},
      {"share_preview_finding_acknowledge",
       {org, share, request("FindingAcknowledgement", "requestId", 5)}},
      {"share_finding_acknowledge", {org, share, request("FindingAcknowledgement", "requestId", 5)}},
      {"share_preview_invite_resend",
       {org, share, text("grantId"), named(confirm, "ShareInvitationResendRequest")}},
      {"share_invite_resend",
       {org, share, text("grantId"), named(confirm, "ShareInvitationResendRequest")}},
      {"share_preview_invitation_accept",
       {request("ShareInvitationAcceptRequest", "requestId", 3)}},
      {"share_invitation_accept", {request("ShareInvitationAcceptRequest", "requestId", 3)}},
      {"share_preview_received_token_mint",
       {text("grantId"), request("ShareAccessTokenMintRequest", "requestId", 4)}},
      {"share_received_token_mint",
       {text("grantId"), request("ShareAccessTokenMintRequest", "requestId", 4)}},
      {"share_preview_received_token_revoke",
       {text("grantId"), text("tokenId"), named(confirm, "ShareAccessTokenRevokeRequest")}},
      {"share_received_token_revoke",
       {text("grantId"), text("tokenId"), named(confirm, "ShareAccessTokenRevokeRequest")}},
      {"share_audit_page", {org, share}},
      {"share_source_review_snapshot", {org, repo, text("remoteName"), text("sourceBranch")}},
      {"share_source_review", {org, request("ShareSourceReviewRequest", "requestId", 14)}},
      {"share_tree_children", {org, repo, request("ShareTreeRequest", "sourceOid", 6)}},
      {"share_tree_search", {org, repo, request("ShareTreeSearchRequest", "sourceOid", 4)}},
      {"share_preview_manifest", {org, repo, request("ShareManifestRequest", "sourceOid", 3)}},
      {"share_tree_cancel", {text("requestId")}},
      {"permission_settings_open", {text("target")}},
  };
}

// Wraps a reader's reason in the frame's outer text: "invalid args `orgId` for command
// `share_get`: " and then the reason. A fault inside a record is still told under the key
// `request`; only the reason names the inner member.
std::string refusal(const Row& row, const Argument& argument, std::string_view reason) {
  return "invalid args `" + argument.key + "` for command `" + row.command +
         "`: " + std::string(reason);
}

// What `value` in place of the argument is refused with.
std::string wrong(const Argument& argument, std::string_view found) {
  // A 7 for `orgId` gives "invalid type: integer `7`, expected a string"; for the request of
  // share_grant_add it ends in "expected struct ShareGrantAdd".
  const std::string expected =
      argument.record.empty() ? "a string" : "struct " + argument.record;
  return "invalid type: " + std::string(found) + ", expected " + expected;
}

// The arguments before `upto`, each a readable text, and `rest` (members, comma first).
std::string payload(const Row& row, std::size_t upto, std::string_view rest = "") {
  // The unread member shows that unknown keys are ignored, and lets each later member start with a
  // comma even when `upto` is 0. For share_get with `upto` 1 and a `rest` of ,"shareId":7 the
  // result is {"unread":1,"orgId":"v","shareId":7}.
  std::string out = R"({"unread":1)";
  // "v" can be read as a text but not as a record, so this works only while no record stands
  // before another argument.
  for (std::size_t i = 0; i < upto; ++i) out += ",\"" + row.arguments[i].key + "\":\"v\"";
  return out + std::string(rest) + "}";
}

// For each argument, the ones before it get a readable value, this one is made faulty and the
// later ones are left out. Several keys can therefore be at fault at once, and the exact text
// shows that reading stopped at the first.
TEST_F(ShareEntryTest, EveryArgumentOfEveryShareCommandIsRefusedWithTheFramesText) {
  for (const Row& row : share_rows()) {
    SCOPED_TRACE(row.command);
    for (std::size_t i = 0; i < row.arguments.size(); ++i) {
      const Argument& a = row.arguments[i];
      SCOPED_TRACE(a.key);
      // The value goes in as raw JSON without added quotes, so callers pass text such as 7, null
      // or [].
      auto refused_with = [&](std::string_view value) {
        return shown(call(row.command, payload(row, i, ",\"" + a.key + "\":" + std::string(value))));
      };
      // For share_get at i = 1 the payload is {"unread":1,"orgId":"v"} and the reason is "command
      // share_get missing required key shareId".
      EXPECT_EQ(shown(call(row.command, payload(row, i))),
                refused_argument(refusal(
                    row, a, "command " + row.command + " missing required key " + a.key)));
      EXPECT_EQ(refused_with("7"),
                refused_argument(refusal(row, a, wrong(a, "integer `7`"))));
      // A null under a required key is a value of the wrong type, not a missing key, so its text
      // differs from the first one.
      EXPECT_EQ(refused_with("null"),
                refused_argument(refusal(row, a, wrong(a, "null"))));
      // An array is refused for a text even when it holds one. The checks after this need a
      // record's `first` and `elements`, so the loop moves on.
      if (a.record.empty()) {
        EXPECT_EQ(refused_with(R"(["v"])"),
                  refused_argument(refusal(row, a, wrong(a, "sequence"))));
        continue;
      }
      // Inside a request: unknown members skipped, the first required one missing told.
      EXPECT_EQ(refused_with(R"({"unknown":true})"),
                refused_argument(refusal(row, a, "missing field `" + a.first + "`")));
      // An array is read by position, so an empty one fails on its length and not on a named
      // member: "invalid length 0, expected struct ShareSourceAuthorityCancel with 1 element". A
      // record without an array form refuses the array as a wrong type instead.
      EXPECT_EQ(refused_with("[]"),
                refused_argument(refusal(
                    row, a,
                    a.elements == 0 ? wrong(a, "sequence")
                                    : "invalid length 0, expected struct " + a.record +
                                          " with " + std::to_string(a.elements) +
                                          (a.elements == 1 ? " element" : " elements"))));
    }

    // A byte payload fails on the first key; a payload wrong in every key names the first.
    ReplyBox bytes;
    // Passing std::nullopt where the parsed arguments would go makes this a byte payload. The
    // reply lands in the box, and wait() hands it over.
    dispatcher_->invoke(invocation(row.command, bytes, std::nullopt));
    const Argument& first = row.arguments.front();
    EXPECT_EQ(shown(bytes.wait()), refused_argument(refusal(
                                row, first, "command " + row.command + " expected a value for key " +
                                                first.key + " but the IPC call used a bytes payload")));
    // Each member leaves a comma behind it and the closing brace overwrites the last one:
    // {"orgId":7,"shareId":7, becomes {"orgId":7,"shareId":7}. With no arguments the opening brace
    // would be overwritten.
    std::string all_wrong = "{";
    for (const Argument& a : row.arguments) all_wrong += "\"" + a.key + "\":7,";
    all_wrong.back() = '}';
    EXPECT_EQ(shown(call(row.command, all_wrong)),
              refused_argument(refusal(row, first, wrong(first, "integer `7`"))));
  }
  // Looked at once after all rows: a call that got past its arguments to the service would have
  // left a request here.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ShareEntryTest, TheAuditCursorMayBeLeftOutOrNullButNotAnotherType) {
  const std::string route = "/v1/organizations/{orgId}/shares/{shareId}/audit";
  // The answer has to stand for two calls, one for each accepted form of the cursor.
  server_.serve("GET", route, fakes::cloud_json(200, R"({"entries":[],"nextCursor":null})"));
  for (const char* arguments : {R"({"orgId":"o1","shareId":"s1"})",
                                R"({"orgId":"o1","shareId":"s1","cursor":null})"})
    EXPECT_EQ(shown(call("share_audit_page", arguments)),
              R"(ok {"entries":[],"nextCursor":null})")
        << arguments;
  // Being optional does not relax the type: a cursor that is present and not null must be a
  // string, and the expected type is worded as for a required text.
  EXPECT_EQ(shown(call("share_audit_page", R"({"orgId":"o1","shareId":"s1","cursor":7})")),
            refused_argument("invalid args `cursor` for command `share_audit_page`: "
                                       "invalid type: integer `7`, expected a string"));
  // Two equal requests without a query show that a null cursor is sent like an absent one. The
  // refused third call adds none.
  EXPECT_EQ(sent(), (std::vector<std::string>(2, "GET /v1/organizations/o1/shares/s1/audit\n"
                                                 "Authorization: Bearer tok-1")));
}

TEST_F(ShareEntryTest, TheCommandsWithoutArgumentsReadNone) {
  // The service wraps its lists in an object and the page gets the bare list, hence "ok []" below.
  server_.serve("GET", "/v1/organizations", fakes::cloud_json(200, R"({"organizations":[]})"));
  server_.serve("GET", "/v1/received-shares", fakes::cloud_json(200, R"({"receivedShares":[]})"));
  for (const char* command : {"share_organizations", "share_received_list"}) {
    // Both members would be refused by a command that reads them, so success shows that neither is
    // looked at.
    EXPECT_EQ(shown(call(command, R"({"orgId":7,"request":null})")), "ok []")
        << command;
    // The same payload makes a command with arguments fail on its first key; here no key is asked
    // for, so the call goes through.
    ReplyBox bytes;
    dispatcher_->invoke(invocation(command, bytes, std::nullopt));
    EXPECT_EQ(shown(bytes.wait()), "ok []") << command;
  }
}

TEST(ShareEntryTable, EveryShareCommandHasItsEntryPoint) {
  for (std::string_view name : commands_without_entry_point())
    EXPECT_FALSE(name.starts_with("share_")) << name;
  // The 50 are the 48 rows of `share_rows` and the two commands without arguments. A new sharing
  // command changes this number and, if it has required arguments, needs a row there.
  std::size_t sharing = 0;
  for (const CommandRow& row : command_table()) {
    // permission_settings_open belongs to the sharing commands without having their prefix, so it
    // is let through by name; without that the count would be 49.
    if (!row.name.starts_with("share_") && row.name != "permission_settings_open") continue;
    ++sharing;
    EXPECT_NE(row.entry, nullptr) << row.name;
    EXPECT_EQ(row.runs, RunsIn::task) << row.name;
  }
  EXPECT_EQ(sharing, 50u);
}

TEST(ShareEntryTable, WithoutTheCoreEveryShareCommandNamesTheMissingState) {
  // No core is handed to this state, unlike the fixture's, so a command that asks for one cannot
  // find it.
  Dispatcher dispatcher(std::make_shared<ShellState>(), std::make_shared<tasks::TaskPool>());
  for (const CommandRow& row : command_table()) {
    if (!row.name.starts_with("share_")) continue;
    // The empty object also lacks the required keys, yet the missing state is what gets told: the
    // core is looked up before the arguments are read.
    EXPECT_EQ(shown(call(dispatcher, std::string(row.name), parsed("{}"))),
              refused(state_not_managed("state", row.name)))
        << row.name;
  }
  // The one sharing command that takes no core still reads its argument first.
  EXPECT_EQ(shown(call(dispatcher, "permission_settings_open", parsed(R"({"target":"keychain"})"))),
            refused("macOS permission recovery is only available on macOS"));
  // With no target the argument's refusal comes back in place of the platform's, which fixes the
  // order of the two checks.
  EXPECT_EQ(shown(call(dispatcher, "permission_settings_open", parsed("{}"))),
            refused_argument("invalid args `target` for command "
                                       "`permission_settings_open`: command "
                                       "permission_settings_open missing required key target"));
}

}  // namespace
}  // namespace vnt::shell::testing
