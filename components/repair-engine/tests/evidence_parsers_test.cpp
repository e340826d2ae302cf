// The collector's readers of files and Git output, over recorded texts.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "evidence/collector.h"
#include "vantorel/testing/testing.h"

namespace vnt::repair_engine::evidence {
namespace {

TEST(EvidencePorcelainStatus, SortsRecordsIntoTheLists) {
  using namespace std::string_literals;
  // The s suffix keeps the NULs; a plain C string would end at the first one. The rename literal
  // is split after its \0 because \01 would be read as a single octal escape. Its second part is
  // the rename's old path, a field of its own that must be skipped although it looks like a type 1
  // record.
  const std::string bytes =
      "1 .M N... 100644 100644 100644 aaaa bbbb with space.txt\0"s
      "2 R. N... 100644 100644 100644 aaaa bbbb R100 new name\0" "1 source begins with one\0"s
      "u UU N... 100644 100644 100644 100644 aaaa bbbb cccc both.txt\0"s
      "? untracked.txt\0? other\0"s
      "! ignored\0# branch.oid x\0"s
      "1 A. N... 000000 100644 100644 0000 bbbb added\0"s;
  RepositoryEvidence evidence;
  read_porcelain_status(bytes, evidence);
  // The first letter of the pair stands for the index, the second for the worktree, and a dot
  // means unchanged: .M is unstaged only, while R. and A. are staged only.
  EXPECT_EQ(evidence.unstaged_paths, (std::vector<std::string>{"with space.txt"}));
  EXPECT_EQ(evidence.staged_paths, (std::vector<std::string>{"new name", "added"}));
  EXPECT_EQ(evidence.conflicted_paths, (std::vector<std::string>{"both.txt"}));
  // Only the two ? records count, not the ! or # ones.
  EXPECT_EQ(evidence.untracked_count, 2u);
}

TEST(EvidenceConfigFile, RecordsOnlyKeysThatRunProgramsByTheirProgramName) {
  const std::string long_value(300, 'v');
  const std::string text =
      "[Core]\n\thooksPath = /hooks\r\n\tbare = false\n"
      "[filter \"Lfs\"]\n\tclean = git-lfs clean -- %f\n"
      "[credential]\n\thelper = store\n\thelper = !echo secret\n"
      "[gpg]\nprogram = " + long_value + "\n"
      "[remote \"origin\"]\n\turl = https://user:pw@example.com/r.git\n"
      "[credential \"https://h\"]\n\thelper = \"!f() { echo password=TOKEN; }; f\"\n"
      "\thelper = /opt/bin/cred --token TOKEN ; a comment\n"
      "[core]\n\tsshCommand = \"sshpass -p TOKEN ssh\" # comment\n"
      "no equals sign here\n"
      // The keys the adapter pins for its own runs, and the command lines Git starts.
      "[diff \"hostile\"]\n\ttextconv = ./conv.sh\n\tcommand = ./ext.sh\n"
      "[core]\n\tpager = ./pager.sh\n\teditor = ./editor.sh\n"
      "[alias]\n\tsh = !./alias.sh\n\tl = log --oneline\n"
      "[merge \"hostile\"]\n\tdriver = ./merge.sh %O %A %B\n";
  RepositoryEvidence evidence;
  read_config_commands(text, evidence);
  // Entries follow the order of the text and repeat when a key does. Section and key names are
  // lowered, but a quoted subsection keeps its case, as in Lfs. A command is cut to its program
  // without folder or arguments, so /opt/bin/cred --token TOKEN becomes cred, while !./alias.sh
  // stays as written. The plain helper store and the alias l, which has no !, give no entry.
  const std::vector<ConfigCommandEntry> expected = {
      {"core.hookspath", "/hooks"},
      {"filter.Lfs.clean", "git-lfs"},
      {"credential.helper", "!echo"},
      {"gpg.program", long_value.substr(0, 120)},
      {"credential.https://h.helper", "!f"},
      {"credential.https://h.helper", "cred"},
      {"core.sshcommand", "sshpass"},
      {"diff.hostile.textconv", "conv.sh"},
      {"diff.hostile.command", "ext.sh"},
      {"core.pager", "pager.sh"},
      {"core.editor", "editor.sh"},
      {"alias.sh", "!./alias.sh"},
      {"merge.hostile.driver", "merge.sh"},
  };
  EXPECT_EQ(evidence.config_commands, expected);
  for (const ConfigCommandEntry& entry : evidence.config_commands)
    EXPECT_EQ(entry.value.find("TOKEN"), std::string::npos) << entry.key;
}

TEST(EvidenceGitmodules, NamesEachProblem) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> issues;
  };
  const Case cases[] = {
      {"complete sections", "[submodule \"a\"]\n\tpath = a\n\turl = ../lib.git\n\n[submodule \"b\"]\npath=b\nurl=https://h/b\n", {}},
      {"url without path, last section closed at the end",
       "[submodule \"a\"]\n\turl = https://h/a\n[submodule \"b\"]\n\tpath = b\n",
       {"submodule section missing path or url", "submodule section missing path or url"}},
      {"only comments", "# nothing\n; here\n", {"no [submodule] section parses"}},
      {"empty file", "  \n", {}},
      {"ext scheme", "[submodule \"a\"]\n\tpath = a\n\turl = ext://x\n", {"suspicious submodule url scheme (ext)"}},
      {"capitalised scheme", "[submodule \"a\"]\n\tpath = a\n\turl = EXT::x\n\turl = EXT://x\n",
       {"suspicious submodule url scheme (ext::x)", "suspicious submodule url scheme (ext)"}},
      {"white space in the url", "[submodule \"a\"]\n\tpath = a\n\turl = a b/c\n",
       {"suspicious submodule url scheme (a b/c)"}},
  };
  for (const Case& c : cases) {
    RepositoryEvidence evidence;
    read_gitmodules(c.text, evidence);
    EXPECT_EQ(evidence.submodule_issues, c.issues) << c.name;
  }
}

TEST(EvidenceFiles, CheckoutHistoryKeepsEachBranchOnceAtItsLatestMove) {
  testing::TempDir dir;
  const std::string a(40, 'a'), b(40, 'b'), c(40, 'c');
  testing::write_file(dir / "logs" / "HEAD",
                      a + " " + b + " A <a@x> 1 +0000\tcheckout: moving from main to topic\n" +
                      b + " " + c + " A <a@x> 2 +0000\tcommit: work\n" +
                      c + " " + a + " A <a@x> 3 +0000\tcheckout: moving from topic to main\r\n" +
                      a + " " + b + " A <a@x> 4 +0000\tcheckout: moving from main to " + c + "\n" +
                      "no tab here\n" + a + " " + b + " A <a@x> 5 +0000\tcheckout: moving from x\n");
  // A move records the branch that was left with the old id of its line, so leaving topic on the
  // third line gives topic at c. Main is left twice but kept once, at its last place, hence after
  // topic. The commit line, the line without a tab and the move without a target add nothing.
  EXPECT_EQ(read_checkout_history(dir.path()),
            (std::vector<CheckoutMove>{{"refs/heads/topic", c}, {"refs/heads/main", a}}));
}

TEST(EvidenceFiles, ReadsUnsignedNumbersOrZero) {
  testing::TempDir dir;
  struct Case {
    const char* text;
    std::uint32_t value;
  };
  // 4294967295 is the largest value that fits, and one more reads as 0. A minus sign gives 0
  // rather than a wrapped number, and 1.5 gives 0 rather than its leading 1.
  const Case cases[] = {{" 7\n", 7}, {"+12", 12}, {"4294967295", 4294967295u}, {"4294967296", 0},
                        {"-1", 0},   {"1.5", 0},  {"", 0},                     {"x", 0}};
  for (const Case& c : cases) {
    testing::write_file(dir / "rebase-merge" / "msgnum", c.text);
    EXPECT_EQ(read_u32_file(dir.path(), "rebase-merge", "msgnum"), c.value) << "[" << c.text << "]";
  }
  // A missing file gives 0 too, so the result alone does not tell it from a file that holds 0.
  EXPECT_EQ(read_u32_file(dir.path(), "rebase-merge", "missing"), 0u);
}

// A file is read whole, whatever its size; a FIFO planted where a file should be is read as
// what it holds now (nothing) instead of holding the collection until a writer comes; a
// folder or a missing file cannot be read.
TEST(EvidenceFiles, ReadsFilesWholeAndNeverWaitsOnAFifo) {
  testing::TempDir dir;
  std::string large;
  for (int i = 0; large.size() < 300'000; ++i) large += std::to_string(i) + "\n";
  testing::write_file(dir / "large", large);
  testing::write_file(dir / "empty", "");
  // No writer ever opens the pipe, so a blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(read_bytes(dir / "large"), large);
  EXPECT_EQ(read_bytes(dir / "empty"), "");
  EXPECT_EQ(read_bytes(dir / "pipe"), "");
  EXPECT_EQ(read_bytes(dir.path()), std::nullopt);
  EXPECT_EQ(read_bytes(dir / "missing"), std::nullopt);
}

TEST(EvidenceFiles, ListFilesStopsAtItsLimitAndStaysInsideTheTree) {
  testing::TempDir outside, root;
  testing::write_file(outside / "x.lock", "");
  for (int i = 0; i < 5; ++i) testing::write_file(root / ("d" + std::to_string(i)) / "f", "");
  std::filesystem::create_directory_symlink(outside.path(), root / "link");
  EXPECT_EQ(list_files(root.path(), 5).size(), 5u);
  EXPECT_EQ(list_files(root.path(), 4).size(), 4u);
  // The limit of 100 is far above the five files, so it cannot end the walk before the link is
  // met; following the link would list x.lock.
  for (const auto& file : list_files(root.path(), 100))
    EXPECT_NE(file.filename(), "x.lock") << file;
}

}  // namespace
}  // namespace vnt::repair_engine::evidence
