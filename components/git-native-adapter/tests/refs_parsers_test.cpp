#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantorel/git-native-adapter/refs.h"

namespace vnt::git {
namespace {

using namespace std::string_literals;

const std::string kOid = std::string(40, 'a');

std::string line(std::string name, std::string upstream = "", std::string track = "") {
  return name + "\0"s + kOid + "\0"s + upstream + "\0"s + track + "\n";
}

TEST(RefListParse, KindsUpstreamsAndTracking) {
  struct Case {
    const char* name;
    std::string text;
    std::string short_name;
    RefType type;
    std::optional<std::string> upstream;
    std::optional<AheadBehind> counts;
  };
  const Case cases[] = {
      {"diverged", line("refs/heads/main", "refs/remotes/origin/main", "[ahead 2, behind 3]"),
       "main", RefType::LocalBranch, "origin/main", AheadBehind{2, 3, true}},
      {"ahead only", line("refs/heads/topic", "refs/remotes/origin/topic", "[ahead 1]"), "topic",
       RefType::LocalBranch, "origin/topic", AheadBehind{1, 0, false}},
      {"behind only", line("refs/heads/b", "refs/remotes/origin/b", "[behind 4]"), "b",
       RefType::LocalBranch, "origin/b", AheadBehind{0, 4, false}},
      {"even", line("refs/heads/even", "refs/remotes/origin/even", ""), "even",
       RefType::LocalBranch, "origin/even", AheadBehind{0, 0, false}},
      {"gone", line("refs/heads/old", "refs/remotes/origin/old", "[gone]"), "old",
       RefType::LocalBranch, "origin/old", std::nullopt},
      {"unreadable count", line("refs/heads/u", "refs/remotes/origin/u", "[ahead x]"), "u",
       RefType::LocalBranch, "origin/u", AheadBehind{0, 0, false}},
      {"local upstream", line("refs/heads/feature", "refs/heads/develop", ""), "feature",
       RefType::LocalBranch, "develop", AheadBehind{0, 0, false}},
      {"no upstream", line("refs/heads/solo"), "solo", RefType::LocalBranch, std::nullopt,
       std::nullopt},
      {"remote-tracking HEAD", line("refs/remotes/origin/HEAD"), "origin/HEAD",
       RefType::RemoteBranch, std::nullopt, std::nullopt},
      {"tag", line("refs/tags/v1.0"), "v1.0", RefType::Tag, std::nullopt, std::nullopt},
      {"note", line("refs/notes/commits"), "commits", RefType::Note, std::nullopt, std::nullopt},
      {"stash", line("refs/stash"), "stash", RefType::Stash, std::nullopt, std::nullopt},
      {"bare tags namespace", line("refs/tags/"), "", RefType::Tag, std::nullopt, std::nullopt},
      {"CRLF", "refs/heads/w\0"s + kOid + "\0\0\r\n"s, "w", RefType::LocalBranch, std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto refs = parse_ref_list_with_tracking(c.text);
    ASSERT_EQ(refs.size(), 1u) << c.name;
    EXPECT_EQ(refs[0].short_name, c.short_name) << c.name;
    EXPECT_EQ(refs[0].type, c.type) << c.name;
    EXPECT_EQ(refs[0].oid, kOid) << c.name;
    EXPECT_EQ(refs[0].upstream, c.upstream) << c.name;
    EXPECT_EQ(refs[0].ahead_behind, c.counts) << c.name;
  }
}

TEST(RefListParse, SkipsWhatDoesNotFit) {
  const std::string text = "refs/heads/three\0"s + kOid + "\0only\n"s + line("refs/replace/x") +
                           line("refs/pull/1/head") + "\n" + line("refs/heads/kept");
  const auto refs = parse_ref_list_with_tracking(text);
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].name, "refs/heads/kept");
}

TEST(ReflogRecordParse, RecordedEntries) {
  const std::string date = "2023-11-14T22:14:20+00:00";
  struct Case {
    const char* name;
    std::string record;
    std::optional<ReflogEntry> expected;
  };
  const Case cases[] = {
      {"checkout", kOid + "\x1fHEAD@{" + date + "}\x1f" "checkout: moving from main to topic\n",
       ReflogEntry{kOid, "HEAD@{" + date + "}", "checkout", "moving from main to topic", date}},
      {"initial commit", kOid + "\x1fHEAD@{" + date + "}\x1f" "commit (initial): first",
       ReflogEntry{kOid, "HEAD@{" + date + "}", "commit (initial)", "first", date}},
      {"no colon", kOid + "\x1fHEAD@{" + date + "}\x1f" "something happened",
       ReflogEntry{kOid, "HEAD@{" + date + "}", "update", "something happened", date}},
      {"SHA-256 id", std::string(64, 'F') + "\x1fHEAD@{" + date + "}\x1f" "reset: moving to x",
       ReflogEntry{std::string(64, 'F'), "HEAD@{" + date + "}", "reset", "moving to x", date}},
      {"short id", "abc1234\x1fHEAD@{" + date + "}\x1f" "commit: x", std::nullopt},
      {"no date", kOid + "\x1fHEAD@{}\x1f" "commit: x", std::nullopt},
      {"no braces", kOid + "\x1fHEAD\x1f" "commit: x", std::nullopt},
      {"unclosed", kOid + "\x1fHEAD@{" + date + "\x1f" "commit: x", std::nullopt},
      {"two fields", kOid + "\x1fHEAD@{" + date + "}", std::nullopt},
      {"four fields", kOid + "\x1fHEAD@{" + date + "}\x1f" "a\x1f" "b", std::nullopt},
      {"empty", "\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_reflog_record(c.record), c.expected) << c.name;
}

}  // namespace
}  // namespace vnt::git
