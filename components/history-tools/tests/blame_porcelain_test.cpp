// Recorded `git blame --porcelain` output and the lines read from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vantorel/history-tools/history-tools.h"

namespace vnt::history_tools {
namespace {

// Ids of full length; the short ids expected below are their first seven characters.
const std::string kA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const std::string kB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
const std::string kZero = "0000000000000000000000000000000000000000";

// The keyword lines Git writes for a commit's first group.
std::string details(const std::string& author, const std::string& time,
                    const std::string& summary) {
  // Holds neither the header line before these keywords nor the tabbed content line after them, so
  // each case adds both. The committer's name and time differ from the author's, so taking one for
  // the other would show.
  return "author " + author + "\nauthor-mail <x@example.com>\nauthor-time " + time +
         "\nauthor-tz +0000\ncommitter C\ncommitter-mail <c@example.com>\ncommitter-time 1\n"
         "committer-tz +0000\nsummary " +
         summary + "\nfilename f.txt\n";
}

// "lineNo oid shortOid author authorTime summary content uncommitted" of each line.
std::vector<std::string> describe(const std::vector<BlameLine>& lines) {
  // One string per line puts every field into the failure message at once. The separators are not
  // escaped, so the cases keep "|" out of their texts.
  std::vector<std::string> out;
  for (const BlameLine& l : lines)
    out.push_back(std::to_string(l.line_no) + "|" + l.oid + "|" + l.short_oid + "|" + l.author +
                  "|" + l.author_time + "|" + l.summary + "|" + l.content + "|" +
                  (l.uncommitted ? "U" : "-"));
  return out;
}

struct PorcelainCase {
  const char* name;
  std::string output;
  // One entry for each content line of the output, in order.
  std::vector<std::string> expected;
};

TEST(BlamePorcelain, RecordedOutputs) {
  const std::vector<PorcelainCase> cases = {
      {"alternating commits keep their first group's details",
       kA + " 1 1 1\n" + details("Ann", "1700000000", "first") + "\tone\n" + kB + " 2 2 1\n" +
           details("Bob", "1700000060", "second") + "\ttwo\n" + kA + " 3 3 1\n\tthree\n" + kB +
           " 4 4\n\tfour",
       {"1|" + kA + "|aaaaaaa|Ann|2023-11-14T22:13:20Z|first|one|-",
        "2|" + kB + "|bbbbbbb|Bob|2023-11-14T22:14:20Z|second|two|-",
        "3|" + kA + "|aaaaaaa|Ann|2023-11-14T22:13:20Z|first|three|-",
        "4|" + kB + "|bbbbbbb|Bob|2023-11-14T22:14:20Z|second|four|-"}},
      {"a later group does not replace the details",
       kA + " 1 1 1\n" + details("Ann", "1700000000", "first") + "\tone\n" + kA +
           " 2 2 1\nauthor Mallory\n\ttwo\n",
       {"1|" + kA + "|aaaaaaa|Ann|2023-11-14T22:13:20Z|first|one|-",
        "2|" + kA + "|aaaaaaa|Mallory|2023-11-14T22:13:20Z|first|two|-"}},
      {"boundary id",
       "^" + kA + " 1 1 1\n" + details("Ann", "1700000000", "root") + "boundary\n\tx\n",
       {"1|^" + kA + "|aaaaaaa|Ann|2023-11-14T22:13:20Z|root|x|-"}},
      {"all-zero id is uncommitted",
       kZero + " 1 1 1\n" +
           details("Not Committed Yet", "1700000120", "Version of f.txt from f.txt") + "\tedited\n",
       {"1|" + kZero +
        "|0000000|Not Committed Yet|2023-11-14T22:15:20Z|Version of f.txt from "
        "f.txt|edited|U"}},
      {"carriage return stays in content; tab after the first kept",
       kA + " 1 1 1\n" + details("Ann", "1700000000", "crlf") + "\tline\r\n\t\tindented\r\n",
       {"1|" + kA + "|aaaaaaa|Ann|2023-11-14T22:13:20Z|crlf|line\r|-",
        "2|" + kA + "|aaaaaaa|Ann|2023-11-14T22:13:20Z|crlf|\tindented\r|-"}},
      {"author time not a number stays raw",
       kA + " 1 1 1\nauthor-time soon\n\tx\n" + kB + " 2 2 1\nauthor-time +60\n\ty\n" + kZero +
           " 3 3 1\nauthor-time +\n\tz\n",
       {"1|" + kA + "|aaaaaaa||soon||x|-", "2|" + kB + "|bbbbbbb||1970-01-01T00:01:00Z||y|-",
        "3|" + kZero + "|0000000||+||z|U"}},
      {"content before any header", "\tstray\n", {"1||||||stray|U"}},
      {"short and long ids; extra tokens still a header",
       "abcdef1 1 1 1 extra\n\tx\n" + kA + kA.substr(0, 24) + " 1 1\n\ty\n",
       {"1|abcdef1|abcdef1||||x|-", "2|" + kA + kA.substr(0, 24) + "|aaaaaaa||||y|-"}},
      {"not a header: short id or a word where a number goes",
       kA + " 1 1 1\n\ta\nabcdef 1 1\n\tb\n" + kB + " x\n\tc\n",
       {"1|" + kA + "|aaaaaaa||||a|-", "2|" + kA + "|aaaaaaa||||b|-",
        "3|" + kA + "|aaaaaaa||||c|-"}},
      {"invalid UTF-8 replaced",
       kA + " 1 1 1\nauthor \xff\n\t\xfe!\n",
       {"1|" + kA + "|aaaaaaa|\xEF\xBF\xBD|||\xEF\xBF\xBD!|-"}},
      {"empty output", "", {}},
  };
  // Every case runs even after one fails, and the name tells which did.
  for (const PorcelainCase& c : cases)
    EXPECT_EQ(describe(parse_blame_porcelain(c.output)), c.expected) << c.name;
}

}  // namespace
}  // namespace vnt::history_tools
