/*
 * Checks the record parser and the lane layout on hand-made input, without running Git. The record
 * tests change a few members of Fields, join them into log text with record(), and compare the
 * CommitSummary values that parse_commit_records or a CommitRecordStream makes of it. The lane
 * tests go through laid_out(), which gives assign_commit_lanes commits holding only an id and
 * parents, listed children before parents as in a log. Rows in the expected edges are indexes into
 * that list. No state is shared between tests.
 */
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parsers/commit_stream.h"
#include "vantorel/git-native-adapter/log.h"

namespace vnt::git {
namespace {

// One commit as `git log --format=<COMMIT_RECORD_FORMAT>` prints it: 0x1E, 13 fields
// separated by 0x1F, a line feed.
struct Fields {
  std::string oid = std::string(40, 'a');
  std::string short_oid = "aaaaaaa";
  std::string subject = "Add parser";
  std::string body;
  std::string author_name = "A U Thor";
  std::string author_email = "author@example.com";
  std::string committer_name = "C O Mitter";
  std::string committer_email = "committer@example.com";
  // The two times differ in minute and offset, as the names and addresses differ between author
  // and committer, so a parser that swapped the positions would be caught.
  std::string authored_at = "2023-11-14T22:14:20+00:00";
  std::string committed_at = "2023-11-14T22:15:20+01:00";
  std::string parents;
  std::string decorations;
  std::string signature = "N";
};

std::string record(const Fields& f) {
  // The parser knows a field only by its position, so this order is the contract: a new field
  // belongs at the end, and moving one breaks every test that uses record().
  const std::vector<std::string> parts = {
      f.oid,          f.short_oid,      f.subject,           f.body,
      f.author_name,  f.author_email,   f.committer_name,    f.committer_email,
      f.authored_at,  f.committed_at,   f.parents,           f.decorations,
      f.signature};
  std::string out = "\x1e";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The separator goes before each field but the first, so 13 fields give 12 separators and an
    // empty field still holds its place.
    if (i > 0) out += '\x1f';
    out += parts[i];
  }
  return out + "\n";
}

TEST(CommitRecordsParse, FillsEveryFieldByPosition) {
  Fields f;
  f.body = "Longer text.\n\nSecond paragraph.\n";
  f.parents = std::string(40, 'b') + " " + std::string(40, 'c');
  f.decorations = "HEAD -> refs/heads/main, tag: refs/tags/v1";
  const auto commits = parse_commit_records(record(f));
  ASSERT_EQ(commits.size(), 1u);
  const CommitSummary& c = commits[0];
  EXPECT_EQ(c.oid, f.oid);
  EXPECT_EQ(c.short_oid, "aaaaaaa");
  EXPECT_EQ(c.subject, "Add parser");
  // The line feed that ends the body is cut off, while the blank line between the paragraphs
  // stays.
  EXPECT_EQ(c.body, "Longer text.\n\nSecond paragraph.");
  EXPECT_EQ(c.author, (Person{"A U Thor", "author@example.com", std::nullopt}));
  EXPECT_EQ(c.committer, (Person{"C O Mitter", "committer@example.com", std::nullopt}));
  EXPECT_EQ(c.authored_at, "2023-11-14T22:14:20+00:00");
  EXPECT_EQ(c.committed_at, "2023-11-14T22:15:20+01:00");
  EXPECT_EQ(c.parents, (std::vector<std::string>{std::string(40, 'b'), std::string(40, 'c')}));
  ASSERT_EQ(c.refs.size(), 2u);
  EXPECT_EQ(c.refs[0].name, "refs/heads/main");
  EXPECT_EQ(c.refs[1].name, "refs/tags/v1");
  EXPECT_EQ(c.signature, SignatureState::Unsigned);
  // No field of the record carries these three, so parsing leaves them unset.
  EXPECT_FALSE(c.agent_session_id || c.pull_request_number || c.ci_state);
}

TEST(CommitRecordsParse, BodyAndControlCharacters) {
  struct Case {
    const char* name;
    std::string subject;
    std::string body;
    std::string expected_subject;
    std::optional<std::string> expected_body;
  };
  // A body made only of line feeds counts as absent, but a lone CR gives a present, empty body:
  // the trailing line feeds go and emptiness is judged before control characters are dropped. For
  // "a\r\nb\r\n" the last line feed goes first, then both CRs, which leaves "a\nb". Of an escape
  // sequence only the ESC byte is dropped, so "[31m" stays as text.
  const Case cases[] = {
      {"empty body", "s", "", "s", std::nullopt},
      {"body of line feeds only", "s", "\n\n", "s", std::nullopt},
      {"two trailing line feeds", "s", "text\n\n", "s", std::string("text")},
      {"single CR", "s", "\r", "s", std::string("")},
      {"CRLF body", "s", "a\r\nb\r\n", "s", std::string("a\nb")},
      {"TAB kept, ESC dropped", "a\tb\x1b[31mc", "x\ty\x1bz", "a\tb[31mc", std::string("x\tyz")},
      {"DEL and non-ASCII kept", "caf\xc3\xa9\x7f", "", "caf\xc3\xa9\x7f", std::nullopt},
  };
  for (const auto& c : cases) {
    Fields f;
    f.subject = c.subject;
    f.body = c.body;
    const auto commits = parse_commit_records(record(f));
    ASSERT_EQ(commits.size(), 1u) << c.name;
    EXPECT_EQ(commits[0].subject, c.expected_subject) << c.name;
    EXPECT_EQ(commits[0].body, c.expected_body) << c.name;
  }
  // The literal is split before "d" because d is a hex digit and would otherwise become part of
  // the \x01 escape. The two functions differ on the line feed: the first drops it, the second
  // keeps it.
  EXPECT_EQ(strip_control_chars("a\nb\rc\x01" "d"), "abcd");
  EXPECT_EQ(strip_control_chars_multiline("a\nb\rc\x01" "d"), "a\nbcd");
}

TEST(CommitRecordsParse, DecorationsAreClassifiedByTheirFullNames) {
  Fields f;
  // Nine entries, of which five are kept. The bare HEAD, the stash, the notes ref and the prefix
  // with no name after it are dropped, and the spaces around the last entry are trimmed.
  // "refs/heads/origin/next" is a local branch although its short name looks like a remote one,
  // because the full prefix decides.
  f.decorations =
      "HEAD -> refs/heads/feature/x, refs/remotes/origin/feature/x, tag: refs/tags/rel-1, HEAD, "
      "refs/heads/origin/next, refs/stash, refs/notes/commits, refs/heads/,  refs/heads/main ";
  const auto commits = parse_commit_records(record(f));
  ASSERT_EQ(commits.size(), 1u);
  struct Expected {
    const char* name;
    const char* short_name;
    RefType type;
  };
  const Expected expected[] = {
      {"refs/heads/feature/x", "feature/x", RefType::LocalBranch},
      {"refs/remotes/origin/feature/x", "origin/feature/x", RefType::RemoteBranch},
      {"refs/tags/rel-1", "rel-1", RefType::Tag},
      {"refs/heads/origin/next", "origin/next", RefType::LocalBranch},
      {"refs/heads/main", "main", RefType::LocalBranch},
  };
  const auto& refs = commits[0].refs;
  // This must stop the test on a mismatch, since the loop indexes expected by the size of refs.
  ASSERT_EQ(refs.size(), std::size(expected));
  for (std::size_t i = 0; i < refs.size(); ++i) {
    EXPECT_EQ(refs[i].name, expected[i].name) << i;
    EXPECT_EQ(refs[i].short_name, expected[i].short_name) << i;
    EXPECT_EQ(refs[i].type, expected[i].type) << i;
    // A decoration has no id of its own in the text; each ref takes the id of the commit it is
    // printed on.
    EXPECT_EQ(refs[i].oid, f.oid) << i;
    EXPECT_FALSE(refs[i].upstream || refs[i].ahead_behind) << i;
  }
}

TEST(CommitRecordsParse, SignatureLetters) {
  // Only a field that is exactly G, B or N has a state of its own. An empty field or a longer one
  // such as "GG" falls to Unknown, not to the state of its first letter.
  const std::pair<const char*, SignatureState> cases[] = {
      {"G", SignatureState::SignedValid}, {"B", SignatureState::SignedInvalid},
      {"N", SignatureState::Unsigned},    {"U", SignatureState::Unknown},
      {"X", SignatureState::Unknown},     {"E", SignatureState::Unknown},
      {"", SignatureState::Unknown},      {"GG", SignatureState::Unknown},
  };
  for (const auto& [letter, state] : cases) {
    Fields f;
    f.signature = letter;
    const auto commits = parse_commit_records(record(f));
    ASSERT_EQ(commits.size(), 1u) << "'" << letter << "'";
    EXPECT_EQ(commits[0].signature, state) << "'" << letter << "'";
  }
  EXPECT_EQ(signature_state_text(SignatureState::SignedValid), "signed-valid");
  EXPECT_EQ(ref_type_text(RefType::VantorelTemp), "vantorel-temp");
}

TEST(CommitRecordsParse, MalformedRecordsAreDropped) {
  Fields first;
  first.oid = std::string(40, '1');
  Fields second;
  second.oid = std::string(40, '2');
  std::string twelve = record(Fields{});
  // Erasing to the end takes the line feed too, so the next record's 0x1E directly follows the
  // twelfth field.
  twelve.erase(twelve.rfind('\x1f'));  // the signature field and its separator gone
  // Besides the record of twelve fields, this has text before the first 0x1E, a record holding
  // only line feeds, and a last 0x1E with nothing after it. None of them yields a commit or
  // disturbs its neighbours.
  const std::string text = "stray text before the first record\n" + record(first) + twelve +
                           "\x1e\n\n" + record(second) + "\x1e";
  const auto commits = parse_commit_records(text);
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_EQ(commits[0].oid, first.oid);
  EXPECT_EQ(commits[1].oid, second.oid);
  EXPECT_TRUE(parse_commit_records("").empty());
}

TEST(CommitRecordsParse, RecordsAreTheSameInAnyChunking) {
  Fields a;
  a.oid = std::string(40, '1');
  a.subject = "caf\xc3\xa9";
  a.body = "multi\nline\n";
  Fields b;
  b.oid = std::string(40, '2');
  b.parents = a.oid;
  b.subject = "bad \xff byte";
  const std::string text = record(b) + record(a);
  const auto whole = parse_commit_records(text);
  ASSERT_EQ(whole.size(), 2u);
  // 0xFF can't occur in UTF-8, so it comes out as U+FFFD, three bytes in place of one.
  EXPECT_EQ(whole[0].subject, "bad \xef\xbf\xbd byte");
  // A step of 1 splits the two bytes of the accented letter and puts every separator in a chunk of
  // its own, so the stream has to carry unfinished input from one feed to the next.
  for (std::size_t step : {1u, 2u, 7u, 64u}) {
    detail::CommitRecordStream stream;
    for (std::size_t i = 0; i < text.size(); i += step) stream.feed(text.substr(i, step));
    // finish() is called on an rvalue and uses the stream up, hence a new stream for each step.
    EXPECT_EQ(std::move(stream).finish(), whole) << step;
  }
}

TEST(CommitRecordsParse, ARecordOverItsLimitEndsTheStream) {
  Fields big;
  big.body = std::string(300, 'x');
  // The second argument is the limit for one record. A default record is 179 bytes and fits in
  // 200; with the 300-byte body it is 479 and does not.
  detail::CommitRecordStream stream(0, 200);
  stream.feed(record(Fields{}));
  EXPECT_FALSE(stream.overflowed());
  stream.feed(record(big));
  stream.feed(record(Fields{}));
  // The overflow is still reported after a further record that would have fitted.
  EXPECT_TRUE(stream.overflowed());
}

TEST(CommitRecordsParse, FollowedPathIsKeptWhereItDiffers) {
  // log --follow --name-status -z: each record ends in NUL, a line feed and the listing.
  auto followed = [](Fields f, std::string listing) {
    std::string text = record(f);
    text.back() = '\0';
    return text + "\n" + listing;
  };
  Fields after, rename, merge, before;
  after.oid = std::string(40, '4');
  rename.oid = std::string(40, '3');
  merge.oid = std::string(40, '2');
  before.oid = std::string(40, '1');
  // The lengths are given because a plain C string would end at the first NUL. They count the
  // literal's own terminator as well: "M", NUL, "new.txt" and NUL are 10 bytes, and the terminator
  // makes 11.
  const std::string text = followed(after, std::string("M\0new.txt\0", 11)) +
                           followed(rename, std::string("R100\0old.txt\0new.txt\0", 22)) +
                           followed(merge, "") +
                           followed(before, std::string("A\0old.txt\0", 11));
  // The third argument is the path that was asked for; a commit's path is set only where the file
  // had another name. The records run from newest to oldest, so the rename at index 1 changes the
  // name for the commits after it in the list.
  detail::CommitRecordStream stream(0, std::numeric_limits<std::size_t>::max(), "new.txt");
  stream.feed(text);
  const auto commits = std::move(stream).finish();
  ASSERT_EQ(commits.size(), 4u);
  EXPECT_EQ(commits[0].path, std::nullopt);
  EXPECT_EQ(commits[1].path, std::nullopt);  // the rename commit has the new name
  EXPECT_EQ(commits[2].path, "old.txt");     // a merge keeps the name the newer commits led to
  EXPECT_EQ(commits[3].path, "old.txt");
  // The last field is followed by a NUL and the listing here; it must be cut at the NUL, or "N"
  // would no longer match as a single letter.
  EXPECT_EQ(commits[3].signature, SignatureState::Unsigned);
}

TEST(CommitRecordsParse, FieldsAfterTheThirteenthAreIgnored) {
  std::string text = record(Fields{});
  // Inserted before the closing line feed, so "N" is still the thirteenth field. The literal is
  // split because the "e" of "extra" would be read as part of the hex escape.
  text.insert(text.size() - 1, "\x1f" "extra\x1f" "more");
  const auto commits = parse_commit_records(text);
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(commits[0].signature, SignatureState::Unsigned);
}

// Lane layout of a list given as (id, parents) rows.
struct Row {
  std::string oid;
  // The order matters: the first parent gives a Parent edge, a further one a Merge edge.
  std::vector<std::string> parents;
};

std::vector<CommitSummary> laid_out(const std::vector<Row>& rows) {
  std::vector<CommitSummary> commits;
  for (const auto& row : rows) {
    CommitSummary c;
    c.oid = row.oid;
    c.parents = row.parents;
    commits.push_back(c);
  }
  // Fills lane and lane_edges in place, so it has to run once the whole list is built.
  assign_commit_lanes(commits);
  return commits;
}

LaneEdge edge(uint32_t from_lane, uint32_t to_lane, uint32_t from_row, uint32_t to_row,
              LaneEdgeKind kind = LaneEdgeKind::Parent) {
  return LaneEdge{from_lane, to_lane, from_row, to_row, kind};
}

TEST(CommitLanes, LinearHistoryStaysInLaneZero) {
  const auto c = laid_out({{"c3", {"c2"}}, {"c2", {"c1"}}, {"c1", {"c0"}}});
  for (const auto& commit : c) EXPECT_EQ(commit.lane, 0u) << commit.oid;
  EXPECT_EQ(c[0].lane_edges, (std::vector<LaneEdge>{edge(0, 0, 0, 1)}));
  EXPECT_EQ(c[1].lane_edges, (std::vector<LaneEdge>{edge(0, 0, 1, 2)}));
  // c0 is not on this page: the edge runs to one past the last row.
  EXPECT_EQ(c[2].lane_edges, (std::vector<LaneEdge>{edge(0, 0, 2, 3)}));
}

TEST(CommitLanes, MergeWhoseSidesMeetAgain) {
  const auto c = laid_out({{"M", {"A", "B"}}, {"A", {"C"}}, {"B", {"C"}}, {"C", {}}});
  EXPECT_EQ(c[0].lane, 0u);
  EXPECT_EQ(c[0].lane_edges,
            (std::vector<LaneEdge>{edge(0, 0, 0, 1), edge(0, 1, 0, 2, LaneEdgeKind::Merge)}));
  EXPECT_EQ(c[1].lane, 0u);
  EXPECT_EQ(c[1].lane_edges, (std::vector<LaneEdge>{edge(0, 0, 1, 3)}));
  EXPECT_EQ(c[2].lane, 1u);
  EXPECT_EQ(c[2].lane_edges, (std::vector<LaneEdge>{edge(1, 0, 2, 3)}));  // C already expected
  EXPECT_EQ(c[3].lane, 0u);
  EXPECT_TRUE(c[3].lane_edges.empty());
}

// After a merge whose side branch Git lists before main's own commit, main's line of first
// parents stays straight in lane 0 (M, B, A) and the merged-in branch joins it at A.
TEST(CommitLanes, TheFirstParentLineStaysStraightPastAMergedInBranch) {
  // S stands before B, so up to row 1 nothing places A in lane 0. The edge of S still has to name
  // lane 0, the lane where A ends up at row 3.
  const auto c = laid_out({{"M", {"B", "S"}}, {"S", {"A"}}, {"B", {"A"}}, {"A", {}}});
  EXPECT_EQ(c[0].lane, 0u);
  EXPECT_EQ(c[1].lane, 1u);
  EXPECT_EQ(c[2].lane, 0u);
  EXPECT_EQ(c[3].lane, 0u);
  EXPECT_EQ(c[1].lane_edges, (std::vector<LaneEdge>{edge(1, 0, 1, 3)}))
      << "the side branch's edge ends where A stands";
  EXPECT_EQ(c[2].lane_edges, (std::vector<LaneEdge>{edge(0, 0, 2, 3)}));
}

TEST(CommitLanes, EmptiedSlotsAreReused) {
  // B empties lane 1 (its parent C is expected in lane 0); the next merge parent takes lane 1
  // again instead of widening the graph.
  const auto c = laid_out({{"M", {"A", "B"}},
                           {"A", {"C"}},
                           {"B", {"C"}},
                           {"C", {"D", "E"}},
                           {"D", {}},
                           {"E", {}}});
  EXPECT_EQ(c[3].lane, 0u);
  EXPECT_EQ(c[3].lane_edges,
            (std::vector<LaneEdge>{edge(0, 0, 3, 4), edge(0, 1, 3, 5, LaneEdgeKind::Merge)}));
  EXPECT_EQ(c[4].lane, 0u);
  EXPECT_EQ(c[5].lane, 1u);
}

TEST(CommitLanes, RootCommitFreesItsLane) {
  // R is a root in the middle of the list: its lane 1 is free again for X, which no earlier
  // row expected.
  const auto c = laid_out({{"M", {"A", "R"}}, {"R", {}}, {"A", {"Z"}}, {"X", {"Y"}}});
  EXPECT_EQ(c[1].lane, 1u);
  EXPECT_TRUE(c[1].lane_edges.empty());
  EXPECT_EQ(c[2].lane, 0u);
  EXPECT_EQ(c[3].lane, 1u);
  // Y is not in the list, so the edge runs to row 4, one past the last. X can't have lane 0, which
  // is still held for Z, the parent of A that is also not in the list.
  EXPECT_EQ(c[3].lane_edges, (std::vector<LaneEdge>{edge(1, 1, 3, 4)}));
}

TEST(CommitLanes, MergeParentNeverTakesTheCommitsOwnLane) {
  // Y starts a new lane (1); its first parent A is already expected in lane 0, so its own lane
  // ends, yet its merge parent B goes to a fresh lane rather than into lane 1.
  const auto c = laid_out({{"X", {"A"}}, {"Y", {"A", "B"}}, {"A", {}}, {"B", {}}});
  EXPECT_EQ(c[1].lane, 1u);
  EXPECT_EQ(c[1].lane_edges,
            (std::vector<LaneEdge>{edge(1, 0, 1, 2), edge(1, 2, 1, 3, LaneEdgeKind::Merge)}));
  EXPECT_EQ(c[2].lane, 0u);
  // B stays in the lane kept for it at row 1, although lanes 0 and 1 are both free by row 3.
  EXPECT_EQ(c[3].lane, 2u);
}

TEST(CommitLanes, RepeatedIdMapsToItsLaterRow) {
  const auto c = laid_out({{"A", {"B"}}, {"B", {}}, {"B", {}}});
  // B stands at rows 1 and 2, and the edge from A goes to the later one.
  EXPECT_EQ(c[0].lane_edges[0].to_row, 2u);
}

}  // namespace
}  // namespace vnt::git
