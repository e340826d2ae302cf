// What a share request must pass before anything is sent: one table per check, each row an
// input and the exact refusal ("ok" when it passes).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vantorel/share-engine/share-engine.h"

namespace vnt::share {
namespace {

// Flattens a result into one string, "ok" or the code, a colon and the message, so that a single
// comparison covers both the code and the wording of a refusal. The value of a passing result is
// dropped here; a test that cares about that value has to read it from the result itself.
template <class T>
std::string check_outcome(const Result<T>& result) {
  if (result) return "ok";
  return result.error().code + ": " + result.error().what_happened;
}

// Builds the string check_outcome gives for a refusal, with the code fixed. Each row that uses it
// therefore fails if a check keeps its words but changes its code.
std::string refused(std::string_view text) { return "VNT-OPERATION-0002: " + std::string(text); }

// One text serves every fault of shape, be it the dot, the length of the tail or a character. Only
// the total length has a refusal of its own.
const std::string kCursorShape =
    refused("the audit cursor is not in the shape this service issues; request the first page again");

// The fill constructor of std::string repeats a single char, while this repeats a piece of several
// bytes. With the two bytes of "é" and 120 times, the result is 240 bytes but 120 characters,
// which is what tells a limit in characters from one in bytes.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ShareChecksIdentifiers, IdentifierRuleJudgesLengthInBytesBeforeCharacters) {
  struct Case {
    std::string value;
    std::string expected;
  };
  // The label handed to the check, "request id", appears inside both messages, so the label in the
  // loop's call and these two texts must change together.
  const std::string length = refused("the request id must be between 1 and 128 characters");
  const std::string characters =
      refused("the request id may contain only letters, digits, hyphen, and underscore");
  // The limits are met on both sides: 128 passes and 129 is refused. "caf\xC3\xA9" is only 5 bytes
  // long, so it falls to the character rule: letters outside ASCII do not count as letters. The
  // row with a zero byte gives its length, 3, because a plain literal would end at that byte and
  // leave "a", which passes.
  const std::vector<Case> cases = {
      {"req-1_A9", "ok"},
      {std::string(128, 'a'), "ok"},
      {"", length},
      {std::string(129, 'a'), length},
      // Length comes first, whatever the characters.
      {std::string(129, '.'), length},
      {"a.b", characters},
      {"a b", characters},
      {"a/b", characters},
      {"caf\xC3\xA9", characters},
      {std::string("a\0b", 3), characters},
  };
  // The value is printed on failure because the rows have no names of their own.
  for (const Case& c : cases)
    EXPECT_EQ(check_outcome(check_share_identifier(c.value, "request id")), c.expected) << c.value;
}

TEST(ShareChecksIdentifiers, AuditCursorHasTheShapeTheServiceIssues) {
  // The accepted tail after the dot is exactly 43 characters long. Rows that test something else
  // keep that length, so that only the intended fault is present.
  const std::string tail(43, 'b');
  struct Case {
    std::string cursor;
    std::string expected;
  };
  // In "a.b." plus 41 characters, 43 characters follow the first dot but one of them is a dot, and
  // only 41 follow the last, so neither way of splitting gives a good tail. The row ending in "/"
  // has 42 + 1 = 43, leaving the character as its only fault. For the total length, 468 + 1 + 43 =
  // 512 passes, while 470 + 1 + 43 = 514 is refused for length although its shape is right.
  const std::vector<Case> cases = {
      {"a." + tail, "ok"},
      {"A-_9." + std::string(42, 'x') + "_", "ok"},
      {"a." + std::string(42, 'b'), kCursorShape},
      {"a." + std::string(44, 'b'), kCursorShape},
      {"." + tail, kCursorShape},
      {"a" + tail, kCursorShape},
      {"a.b." + std::string(41, 'b'), kCursorShape},
      {"a+." + tail, kCursorShape},
      {"a." + std::string(42, 'b') + "/", kCursorShape},
      {"", refused("the audit cursor must be between 1 and 512 characters")},
      {std::string(470, 'a') + "." + tail, refused("the audit cursor must be between 1 and 512 characters")},
      {std::string(468, 'a') + "." + tail, "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(check_outcome(check_share_audit_cursor(c.cursor)), c.expected) << c.cursor;
}

TEST(ShareChecksPaths, IdsAreCheckedInOrderAndJoinedUnescaped) {
  // Both ids go into the path as they are. That works because the identifier rule admits only
  // letters, digits, hyphen and underscore, none of which needs escaping in a path segment.
  EXPECT_EQ(*share_path("org-1", "share_2"), "/organizations/org-1/shares/share_2");
  EXPECT_EQ(*source_authority_attempt_path("org-1", "att-3"),
            "/organizations/org-1/source-authority-attempts/att-3");
  // The collection paths are compared without being dereferenced, unlike the two above, and no
  // refusal is expected of them in this test.
  EXPECT_EQ(share_collection_path("org-1"), "/organizations/org-1/shares");
  EXPECT_EQ(source_authority_attempts_path("org-1"), "/organizations/org-1/source-authority-attempts");

  // One pair of ids is given to both path functions. The expected texts differ only in the label
  // of the second id, so each row needs two of them.
  struct Case {
    std::string org;
    std::string second;
    std::string share;
    std::string attempt;
  };
  // A single text is enough for both functions, since a bad organization id is reported before the
  // label of the second id can matter.
  const std::string org_length = refused("the organization id must be between 1 and 128 characters");
  // In the second row both ids break the length rule, 129 characters and none, so only the label
  // in the message shows which id was judged first.
  const std::vector<Case> cases = {
      // The organization is judged before the second id is looked at.
      {"", "a/b", org_length, org_length},
      {std::string(129, 'o'), "", org_length, org_length},
      {"org", "a/b", refused("the share id may contain only letters, digits, hyphen, and underscore"),
       refused("the source authority attempt id may contain only letters, digits, hyphen, and underscore")},
      {"org", "", refused("the share id must be between 1 and 128 characters"),
       refused("the source authority attempt id must be between 1 and 128 characters")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_outcome(share_path(c.org, c.second)), c.share) << c.org << " " << c.second;
    EXPECT_EQ(check_outcome(source_authority_attempt_path(c.org, c.second)), c.attempt)
        << c.org << " " << c.second;
  }
}

TEST(ShareChecksPaths, QueryValuesKeepUnreservedBytesAndEscapeTheRestInUpperCase) {
  struct Case {
    std::string value;
    std::string encoded;
  };
  // Encoding works byte by byte: the two bytes of "é" become two escapes, and a zero byte is kept
  // as %00 and does not end the value. A blank becomes %20 and not "+", and a real "+" becomes
  // %2B, so the two cannot be confused. "%" is escaped as well, which means a value that is
  // already encoded would be encoded a second time.
  const std::vector<Case> cases = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"https://gitlab.example.test:8443", "https%3A%2F%2Fgitlab.example.test%3A8443"},
      {"a b", "a%20b"},
      {"\xC3\xA9", "%C3%A9"},
      {"a&b=c?d#e%f+g", "a%26b%3Dc%3Fd%23e%25f%2Bg"},
      {std::string("\0\xFF", 2), "%00%FF"},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_encode_query_value(c.value), c.encoded) << c.value;
}

TEST(ShareChecksRequests, DirectPushesNeedAModeThatLetsRecipientsPush) {
  struct Case {
    ShareCreateMode mode;
    std::optional<ShareRecipientPushTarget> target;
    std::string expected;
  };
  // Only the pair of a read-only mode and a direct target is refused. The neighbouring rows change
  // one half of that pair at a time, and an absent target passes with read-only.
  const std::vector<Case> cases = {
      {ShareCreateMode::ReadOnly, ShareRecipientPushTarget::Direct,
       refused("pushing straight to the source branch needs a share that lets recipients push")},
      {ShareCreateMode::PrBridge, ShareRecipientPushTarget::Direct, "ok"},
      {ShareCreateMode::ReadOnly, ShareRecipientPushTarget::PullRequest, "ok"},
      {ShareCreateMode::ReadOnly, std::nullopt, "ok"},
  };
  for (const Case& c : cases) {
    // A fresh request for each row leaves all other fields at their defaults, so the outcome
    // depends on the mode and the target alone.
    ShareCreateRequest request;
    request.mode = c.mode;
    request.recipient_push_target = c.target;
    EXPECT_EQ(check_outcome(check_share_creation(request)), c.expected);
  }
}

TEST(ShareChecksRequests, SettingsChangesAreJudgedInOrder) {
  using Action = ShareSettingsAction;
  using Mode = ShareCreateMode;
  // Neither a CI consent id nor an evidence id counts as a change, so sending one of them alone
  // gets this refusal and not the one for stray evidence.
  const std::string nothing = refused(
      "a share settings change must alter at least one of the name, the mode, where recipient "
      "pushes go, or the share's lifecycle");
  // Blank is judged beyond ASCII: a tab followed by U+2003, three bytes in UTF-8, is still a blank
  // name. A name with blanks only around it passes.
  const std::string blank =
      refused("a share name cannot be blank; leave the name out of the change to keep the current one");
  const std::string rebind = refused(
      "rebinding a share's source authority needs the evidence id of a completed "
      "source-authority attempt");
  const std::string push = refused(
      "letting recipients push needs the evidence id of a completed source-authority attempt "
      "that proves write permission");
  // A mode change to read-only does not let recipients push, so evidence sent with it is stray,
  // just as it is with a pause.
  const std::string stray = refused(
      "a source authority evidence id belongs only to the rebind-authority action or to a mode "
      "change that lets recipients push; sent with anything else the service would ignore it "
      "and still report success");
  const std::string evidence_length =
      refused("the source authority evidence id must be between 1 and 128 characters");
  const std::string evidence_characters = refused(
      "the source authority evidence id may contain only letters, digits, hyphen, and underscore");

  // The name only labels a failure, since a change has no short text of its own to print.
  struct Case {
    const char* name;
    ShareSettingsChange change;
    std::string expected;
  };
  // Rows with two faults fix the order: a blank name wins over missing evidence, and a rebind
  // without evidence wins over the same lack for pr-bridge. The shape of an evidence id is judged
  // only where evidence belongs, hence "ev 1" with pr-bridge gives the character refusal.
  // Designated initializers must follow the order in which the fields are declared, so reordering
  // the fields of ShareSettingsChange breaks these rows.
  const std::vector<Case> cases = {
      {"empty", {}, nothing},
      {"ci consent alone", {.ci_consent_id = "ci-1"}, nothing},
      {"evidence alone", {.source_authority_evidence_id = "ev-1"}, nothing},
      {"blank name", {.name = "   "}, blank},
      {"blank name before evidence",
       {.name = "\t\xE2\x80\x83", .action = Action::RebindAuthority}, blank},
      {"name", {.name = " New name "}, "ok"},
      {"push target", {.recipient_push_target = ShareRecipientPushTarget::PullRequest}, "ok"},
      {"pause", {.action = Action::Pause}, "ok"},
      {"pause with evidence", {.action = Action::Pause, .source_authority_evidence_id = "ev-1"}, stray},
      {"read-only with evidence", {.mode = Mode::ReadOnly, .source_authority_evidence_id = "ev-1"}, stray},
      {"pr-bridge without evidence", {.mode = Mode::PrBridge}, push},
      {"pr-bridge with evidence", {.mode = Mode::PrBridge, .source_authority_evidence_id = "ev-1"}, "ok"},
      {"pr-bridge with a bad evidence id",
       {.mode = Mode::PrBridge, .source_authority_evidence_id = "ev 1"}, evidence_characters},
      {"rebind without evidence", {.action = Action::RebindAuthority}, rebind},
      {"rebind with pr-bridge and no evidence",
       {.mode = Mode::PrBridge, .action = Action::RebindAuthority}, rebind},
      {"rebind with evidence", {.action = Action::RebindAuthority, .source_authority_evidence_id = "ev-1"}, "ok"},
      {"rebind with a long evidence id",
       {.action = Action::RebindAuthority, .source_authority_evidence_id = std::string(129, 'e')},
       evidence_length},
  };
  for (const Case& c : cases) EXPECT_EQ(check_outcome(check_share_settings_change(c.change)), c.expected) << c.name;
}

TEST(ShareChecksRequests, OrganizationNamesAreTrimmedAndCountedInCharacters) {
  const std::string needs = refused("an organization needs a name; this is the name recipients see on the share");
  const std::string long_name = refused("an organization name can be at most 120 characters");
  struct Case {
    std::string name;
    std::string expected;  // the trimmed name, or the refusal
  };
  // Trimming comes before counting: a blank, 120 letters and a blank are 122 characters, yet the
  // name passes. The literal before "Acme" is split because "A" is a hexadecimal digit and would
  // otherwise be taken into the \x83 escape.
  const std::vector<Case> cases = {
      {"  Acme  ", "Acme"},
      {"\xE2\x80\x83" "Acme\t\n", "Acme"},
      {repeated("\xC3\xA9", 120), repeated("\xC3\xA9", 120)},
      {repeated("\xC3\xA9", 121), long_name},
      {" " + std::string(120, 'a') + " ", std::string(120, 'a')},
      {"\t\t", needs},
      {"", needs},
  };
  for (const Case& c : cases) {
    auto checked = check_organization_name(c.name);
    // A passing row compares the name that comes back, not "ok", which is how the trimming itself
    // is tested.
    EXPECT_EQ(checked ? *checked : check_outcome(checked), c.expected) << c.name;
  }
}

TEST(ShareChecksRequests, AppliesNameTheirPreviewAndPreviewsNameNone) {
  // Absent and empty are different faults. With no id the message names the operation, while an
  // empty or malformed id gets the identifier rule's message, which speaks of the mutation preview
  // id whatever the operation.
  EXPECT_EQ(check_outcome(require_mutation_preview_id("mp-1", "share revocation")), "ok");
  EXPECT_EQ(check_outcome(require_mutation_preview_id(std::nullopt, "share revocation")),
            refused("share revocation requires a server-issued mutation preview"));
  EXPECT_EQ(check_outcome(require_mutation_preview_id("mp 1", "share revocation")),
            refused("the mutation preview id may contain only letters, digits, hyphen, and underscore"));
  EXPECT_EQ(check_outcome(require_mutation_preview_id("", "rule update")),
            refused("the mutation preview id must be between 1 and 128 characters"));

  EXPECT_EQ(check_outcome(forbid_mutation_preview_id(std::nullopt, "share revocation")), "ok");
  // Presence alone is refused: a malformed id and an empty one give the same words as a good one,
  // so the shape of the id plays no part.
  for (const std::optional<std::string>& id : {std::optional<std::string>("mp-1"),
                                               std::optional<std::string>("not an id"),
                                               std::optional<std::string>("")})
    EXPECT_EQ(check_outcome(forbid_mutation_preview_id(id, "invitation acceptance")),
              refused("a invitation acceptance preview request cannot carry an earlier preview"));
}

TEST(ShareChecksSource, SourceIdentityKeepsOnlyTheCanonicalHttpsOrigin) {
  const std::string canonical = refused("the source instance origin must be a canonical https origin");
  struct Case {
    std::string provider;
    std::string origin;
    std::string repository;
    std::string expected;
  };
  // The provider must match in lower case. Port 8443 is kept, but 443 is refused because it is the
  // default for https and a canonical origin leaves it out. Likewise a capital in the host, a
  // trailing slash or a path is refused and not rewritten, so the caller has to send the canonical
  // form itself.
  const std::vector<Case> cases = {
      {"github", "https://github.com", "12345", "ok"},
      {"gitlab", "https://gitlab.example.test:8443", "g-1", "ok"},
      {"GitHub", "https://github.com", "12345", refused("the source provider must be github or gitlab")},
      {"bitbucket", "https://github.com", "12345", refused("the source provider must be github or gitlab")},
      // The provider is judged before the repository id, the repository id before the origin.
      {"gitlab", " https://x", "a/b",
       refused("the provider repository id may contain only letters, digits, hyphen, and underscore")},
      {"gitlab", "https://gitlab.example.test", "", refused("the provider repository id must be between 1 and 128 characters")},
      {"gitlab", " https://gitlab.example.test", "1", canonical},
      {"gitlab", "https://gitlab.example.test\t", "1", canonical},
      {"gitlab", "", "1", canonical},
      {"gitlab", "https://" + std::string(200, 'a'), "1", canonical},
      {"gitlab", "https://gitlab.example.test\x7F", "1", canonical},
      {"gitlab", "https://gitlab.example.test:443", "1", canonical},
      {"gitlab", "https://GitLab.example.test", "1", canonical},
      {"gitlab", "https://gitlab.example.test/", "1", canonical},
      {"gitlab", "https://gitlab.example.test/group", "1", canonical},
      // Admitted by the URL policy on loopback, but not https.
      {"gitlab", "http://127.0.0.1:8080", "1", canonical},
      // Refused by the URL policy itself, with its own words.
      {"gitlab", "http://gitlab.example.test", "1",
       refused("a provider base URL must use https; the account token would otherwise be sent in clear text")},
      {"gitlab", "https://user:pw@gitlab.example.test", "1",
       refused("the provider URL must not embed credentials (user:pass@host)")},
      {"gitlab", "gitlab.example.test", "1", refused("the provider URL must be absolute (https://…)")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(check_outcome(share_source_identity(c.provider, c.origin, c.repository)), c.expected)
        << c.provider << " " << c.origin << " " << c.repository;

  // The table sees only "ok" for a passing source, so the three values that are kept need a check
  // of their own.
  const auto kept = share_source_identity("gitlab", "https://gitlab.example.test:8443", "g-1");
  ASSERT_TRUE(kept);
  // The parentheses around the braced value are needed: the preprocessor does not group by braces
  // and would take its commas as separators between macro arguments.
  EXPECT_EQ(*kept, (ShareSourceIdentity{"gitlab", "https://gitlab.example.test:8443", "g-1"}));
}

}  // namespace
}  // namespace vnt::share
