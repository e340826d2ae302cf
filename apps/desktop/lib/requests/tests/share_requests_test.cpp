// Share requests read through the command layer: the whole argument error the page receives,
// from the one reader the sharing engine defines.
#include <gtest/gtest.h>

#include <string>

#include "vantorel/log/log.h"
#include "vantorel/requests/requests.h"
#include "vantorel/share-engine/share_json.h"

namespace vnt::requests {
namespace {

// Gives "read" for a success and otherwise the full error text with its frame. The record that was
// read is dropped, so these tests check only whether a request is accepted and what its failure
// says.
template <class T>
std::string outcome(const char* command, const std::string& text) {
  // The text is the whole body of the call, including the "request" key. That lets a case leave
  // the key out, which the helpers that add the key themselves cannot express.
  auto args = json::parse(text);
  EXPECT_TRUE(args) << text;
  auto read = from_command_arg<T>(CommandCall{command, &*args}, "request");
  return read ? "read" : read.error().text;
}

// Several share records are read under their own command names, since the command is part of the
// frame and a wrong one would show.
TEST(ShareRequestArguments, FailuresNameTheCommandAndTheRequest) {
  EXPECT_EQ(outcome<share::ShareCreateRequest>("share_create", R"({"request":{"name":null}})"),
            "invalid args `request` for command `share_create`: invalid type: null, expected a "
            "string");
  // Without the key the command appears twice, once in the frame and once in the reason, and both
  // must name the command that was called.
  EXPECT_EQ(outcome<share::ShareCreateRequest>("share_preview_create", R"({})"),
            "invalid args `request` for command `share_preview_create`: command "
            "share_preview_create missing required key request");
  EXPECT_EQ(outcome<share::ShareSyncRequest>("share_sync_now", R"({"request":[]})"),
            "invalid args `request` for command `share_sync_now`: invalid length 0, expected "
            "struct ShareSyncRequest with 2 elements");
  // A list of three names reads "expected one of ...", while the role further down, with two
  // names, reads "expected `read` or `write`".
  EXPECT_EQ(outcome<share::ShareSettingsUpdate>("share_update_settings",
                                                R"({"request":{"requestId":"r1","action":"hold"}})"),
            "invalid args `request` for command `share_update_settings`: unknown variant "
            "`hold`, expected one of `pause`, `resume`, `rebind-authority`");
  // The members are sent in another order than elsewhere in this test, and no others are given, so
  // the remaining fields of the record must be optional.
  EXPECT_EQ(outcome<share::ShareTreeRequest>("share_tree_children",
                                             R"({"request":{"sourceOid":"c","requestId":"q"}})"),
            "read");
  EXPECT_EQ(outcome<share::ShareGrantAdd>("share_grant_add",
                                          R"({"request":{"requestId":"r1","role":"admin"}})"),
            "invalid args `request` for command `share_grant_add`: unknown variant `admin`, "
            "expected `read` or `write`");
}

// An invitation token sent as the bare request is never echoed, to the page or the log.
TEST(ShareRequestArguments, AnInvitationTokenIsNeverQuoted) {
  const std::string token = "inv_Zt8wq1Lm0pX";
  // Has to exist before the two reads below, so that their log lines are captured.
  log::CapturingSink logs;
  // A text in place of the record would normally be quoted in the type error. The quotes stay, but
  // the token between them is replaced by <redacted>.
  EXPECT_EQ(outcome<share::ShareInvitationAcceptRequest>(
                "share_invitation_accept", R"({"request":")" + token + R"("})"),
            "invalid args `request` for command `share_invitation_accept`: invalid type: string "
            "\"<redacted>\", expected struct ShareInvitationAcceptRequest");
  // Here the token is in its right place and the failure lies elsewhere, so the reason names just
  // the missing field.
  EXPECT_EQ(outcome<share::ShareInvitationAcceptRequest>(
                "share_preview_invitation_accept", R"({"request":{"token":")" + token + R"("}})"),
            "invalid args `request` for command `share_preview_invitation_accept`: missing "
            "field `requestId`");
  // Searches the events of both reads; the comparisons above cover only the text returned to the
  // page.
  for (const log::Event& event : logs.events())
    EXPECT_EQ(event.text.find(token), std::string::npos) << event;
}

}  // namespace
}  // namespace vnt::requests
