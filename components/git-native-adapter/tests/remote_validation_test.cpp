#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "vantorel/testing/scoped_env.h"
#include "vantorel/git-native-adapter/remotes.h"

namespace vnt::git {
namespace {

// Sets the local-clone switch for one test and restores what was there before.
class LocalSourceSwitch : public vnt::testing::ScopedEnv {
 public:
  explicit LocalSourceSwitch(const char* value) : ScopedEnv(kAllowLocalCloneSourceEnv, value) {}
};

// Accepted: nullopt; refused: the what-happened text (the code is checked too).
template <class Check>
std::optional<std::string> refusal(Check check, std::string_view input) {
  auto result = check(input);
  if (result) return std::nullopt;
  EXPECT_EQ(result.error().code, "VNT-OPERATION-0002") << input;
  return result.error().what_happened;
}

struct UrlCase {
  const char* name;
  std::string input;
  std::optional<std::string> refused_with;
};

constexpr const char* kCloneScheme = "use an https:// or ssh:// repository URL (or user@host:path)";

TEST(RemoteValidation, CloneUrls) {
  LocalSourceSwitch off(nullptr);
  const UrlCase cases[] = {
      {"https padded", "  https://host/org/repo.git  ", std::nullopt},
      {"http", "http://host/repo", std::nullopt},
      {"git", "git://host/repo", std::nullopt},
      {"ssh with user", "ssh://git@host:22/repo", std::nullopt},
      {"scp-like", "git@host:org/repo.git", std::nullopt},
      {"scp-like colon first", "host:path@x", std::nullopt},
      {"empty", "  ", "a clone needs a repository URL"},
      {"option", "-uhttps://x",
       "that URL starts with \"-\", which git would read as a command-line option"},
      {"space", "https://host/org my repo", "a repository URL cannot contain spaces"},
      {"no-break space", "https://host/a\u00A0b", "a repository URL cannot contain spaces"},
      {"ideographic space after a letter", "https://host/\u00E9\u3000x",
       "a repository URL cannot contain spaces"},
      {"non-ascii letters", "https://host/\u00E9\u4E2D", std::nullopt},
      {"ill-formed bytes", "https://host/\xE2\x80x", std::nullopt},
      {"ext with space", "EXT::sh -c x", "a repository URL cannot contain spaces"},
      {"ext", "ext::x", "\"ext::\" is not allowed in a clone URL"},
      {"file with switch off", "file:///srv/repo", "\"file://\" is not allowed in a clone URL"},
      {"upload-pack", "--upload-pack=x", "that URL starts with \"-\", which git would read as a "
                                         "command-line option"},
      {"other helper", "fd::3", "\"::\" is not allowed in a clone URL"},
      {"helper after scheme", "https://host/a::b", "\"::\" is not allowed in a clone URL"},
      {"host:path", "host:path", kCloneScheme},
      {"absolute path", "/srv/repo", kCloneScheme},
      {"ftp", "ftp://host/repo", kCloneScheme},
      {"https token", "https://user:token@host/repo", "a repository URL must not embed credentials"},
      {"https user", "https://user@host/repo", "a repository URL must not embed credentials"},
      {"ssh password", "ssh://user:pw@host/repo", "an SSH repository URL must not embed a password"},
      {"at in path only", "https://host/a@b", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refusal(validate_clone_url, c.input), c.refused_with) << c.name;
}

TEST(RemoteValidation, LocalCloneSourcesNeedTheExactSwitch) {
  struct SwitchCase {
    const char* value;
    bool allowed;
  } switches[] = {{"1", true}, {"true", false}, {"yes", false}, {"01", false},
                  {" 1", false}, {"1 ", false}, {"", false},   {nullptr, false}};
  for (const auto& s : switches) {
    LocalSourceSwitch guard(s.value);
    const std::string label = s.value ? std::string("'") + s.value + "'" : "unset";
    EXPECT_EQ(local_clone_source_allowed("FILE:///srv/my repo"), s.allowed) << label;
    EXPECT_EQ(local_clone_source_allowed(" /srv/my repo"), s.allowed) << label;
    EXPECT_FALSE(local_clone_source_allowed("C:\\srv\\repo")) << label;
    EXPECT_FALSE(local_clone_source_allowed("https://host/x")) << label;
    EXPECT_EQ(validate_clone_url("FILE:///srv/my repo").has_value(), s.allowed) << label;
    EXPECT_EQ(validate_clone_url("/srv/my repo").has_value(), s.allowed) << label;
  }
  LocalSourceSwitch on("1");
  EXPECT_EQ(refusal(validate_clone_url, "-/srv/x"),
            "that URL starts with \"-\", which git would read as a command-line option");
}

TEST(RemoteValidation, RemoteUrls) {
  const std::string long_path = "https://host/" + std::string(4096 - 13, 'a');
  ASSERT_EQ(long_path.size(), 4096u);
  const UrlCase cases[] = {
      {"https", "https://host/repo.git", std::nullopt},
      {"exactly 4096 bytes", long_path, std::nullopt},
      {"4097 bytes", long_path + "a", "that remote URL uses an unsupported or unsafe transport"},
      {"helper", "ext::sh", "that remote URL uses an unsupported or unsafe transport"},
      {"empty", " ", "a remote URL is required"},
      {"option", "-x", "a remote URL is required"},
      {"control", "https://host/\x01", "a remote URL is required"},
      {"c1 control", "https://host/\u0085x", "a remote URL is required"},
      {"ftp", "ftp://host/repo", "use an https, ssh, git, file, or local-path remote URL"},
      {"bare scheme", "https://",
       "a network remote URL cannot contain spaces, query parameters, or fragments"},
      {"query", "https://host/repo?x=1",
       "a network remote URL cannot contain spaces, query parameters, or fragments"},
      {"fragment in file url", "file:///srv/r#x",
       "a network remote URL cannot contain spaces, query parameters, or fragments"},
      {"space", "https://host/a b",
       "a network remote URL cannot contain spaces, query parameters, or fragments"},
      {"https user", "https://user@host/repo", "a remote URL must not embed credentials"},
      {"ssh password", "ssh://user:secret@host/repo", "an SSH remote URL must not embed a password"},
      {"ssh user", "ssh://user@host/repo", std::nullopt},
      {"ssh port", "ssh://host:22/repo", std::nullopt},
      {"ssh at in path", "ssh://host/a:b@c", std::nullopt},
      {"windows path", "C:\\repos\\x", std::nullopt},
      {"relative path", "..\\x", std::nullopt},
      {"scp-like", "git@host:org/x", std::nullopt},
      {"user at host", "user@host",
       "an SSH-style remote URL needs a host and path (user@host:path)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refusal(validate_remote_url, c.input), c.refused_with) << c.name;
}

TEST(RemoteValidation, BranchAndRemoteNames) {
  const UrlCase branches[] = {
      {"plain", "main", std::nullopt},
      {"trailing dot", "feature/x.", std::nullopt},
      {"at brace", "a@{b", std::nullopt},
      {"padded", " main ", std::nullopt},
      {"empty", "", "that branch name is not usable"},
      {"option", "-x", "that branch name is not usable"},
      {"space", "my branch", "\"my branch\" is not a valid branch name"},
      {"dots", "a..b", "\"a..b\" is not a valid branch name"},
      {"trailing slash", "a/", "\"a/\" is not a valid branch name"},
      {"lock", "a.lock", "\"a.lock\" is not a valid branch name"},
      {"tilde", "a~1", "\"a~1\" is not a valid branch name"},
      {"caret", "a^", "\"a^\" is not a valid branch name"},
      {"colon", "a:b", "\"a:b\" is not a valid branch name"},
      {"question", "a?", "\"a?\" is not a valid branch name"},
      {"star", "a*", "\"a*\" is not a valid branch name"},
      {"bracket", "a[", "\"a[\" is not a valid branch name"},
      {"backslash", "a\\b", "\"a\\b\" is not a valid branch name"},
  };
  for (const auto& c : branches)
    EXPECT_EQ(refusal(validate_branch_name, c.input), c.refused_with) << c.name;

  constexpr const char* kBad = "that remote name is not usable";
  const UrlCase remotes[] = {
      {"plain", "origin", std::nullopt},
      {"padded", " upstream ", std::nullopt},
      {"trailing dot", "origin.", kBad},
      {"at brace", "a@{b", kBad},
      {"empty", "", kBad},
      {"option", "-o", kBad},
      {"space", "my remote", kBad},
      {"dots", "a..b", kBad},
      {"slash", "a/", kBad},
      {"lock", "a.lock", kBad},
      {"colon", "a:b", kBad},
      {"control", "a\x7f", kBad},
      {"c1 control", "a\u009f", kBad},
  };
  for (const auto& c : remotes)
    EXPECT_EQ(refusal(validate_remote_name, c.input), c.refused_with) << c.name;
}

TEST(RemoteValidation, ConfiguredRemoteUrls) {
  const UrlCase cases[] = {
      {"https", "https://host/repo", std::nullopt},
      {"empty", "  ", "that remote has no configured URL"},
      {"option", "-oProxyCommand=x",
       "that remote's URL starts with \"-\", which Git would read as a command-line option"},
      {"control", "https://host/\n", std::nullopt},  // trimmed away
      {"inner control", "https://ho\tst/", "that remote's URL contains control characters"},
      {"ext", "ext::sh -c x",
       "that remote uses the Git remote-helper transport \"ext::\", which runs a program of the "
       "repository's choosing"},
      {"fd keeps case", "FD::3",
       "that remote uses the Git remote-helper transport \"FD::\", which runs a program of the "
       "repository's choosing"},
      {"drive path", "C:\\x::y", std::nullopt},
      {"absolute path", "/srv/a::b", std::nullopt},
      {"after scheme", "https://host/a::b", std::nullopt},
      {"leading colons", "::x", std::nullopt},
      {"upload-pack after space", "host:repo --upload-pack=x",
       "that remote's URL contains \"--upload-pack\", which names a program for Git to run"},
      {"upload-pack without space", "host:repo--upload-pack=x", std::nullopt},
      {"receive-pack", "x --Receive-Pack=y",
       "that remote's URL contains \"--receive-pack\", which names a program for Git to run"},
      {"exec", "x --exec=y",
       "that remote's URL contains \"--exec\", which names a program for Git to run"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refusal(check_configured_remote_url, c.input), c.refused_with) << c.name;
}

TEST(RemoteValidation, SymrefDefaultBranch) {
  struct SymrefCase {
    const char* name;
    std::string output;
    std::optional<std::string> expected;
  } cases[] = {
      {"main", "ref: refs/heads/main\tHEAD\r\n0123abcd\tHEAD\n", "refs/heads/main"},
      {"no ref line", "0123abcd\tHEAD\n", std::nullopt},
      {"ref of another name", "ref: refs/heads/x\tOTHER\nref: refs/heads/dev\tHEAD\n",
       "refs/heads/dev"},
      {"not a branch", "ref: refs/tags/v1\tHEAD\n", std::nullopt},
      {"no tab", "ref: refs/heads/main HEAD\n", std::nullopt},
      {"no space after ref", "ref:refs/heads/main\tHEAD\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_symref_default_branch(c.output), c.expected) << c.name;
}

TEST(RemoteValidation, LsRemoteFirstWord) {
  const std::string id(40, 'a');
  struct LsRemoteCase {
    const char* name;
    std::string output;
    std::optional<std::string> expected;
  } cases[] = {
      {"one ref", id + "\trefs/heads/main\n", id},
      {"first of several", id + "\trefs/heads/main\r\n" + std::string(40, 'b') + "\tHEAD\n", id},
      {"leading blank lines", "\n \r\n" + id + " refs/heads/main", id},
      {"ends at a carriage return", id + "\r\n", id},
      {"ill-formed bytes replaced", "\xff\tx\n", "\xef\xbf\xbd"},
      {"no ref listed", "", std::nullopt},
      {"only white space", " \t\r\n\f\v", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ls_remote_first_word(c.output), c.expected) << c.name;
}

}  // namespace
}  // namespace vnt::git
