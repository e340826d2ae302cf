/*
 * Checks what answer_scheme_request returns for a path: the asset key, content type, body and
 * headers, above all the Content-Security-Policy. The fixture builds an in-memory table of
 * Brotli-compressed assets with script hashes, wraps it in an application context and lets the
 * tests ask for paths. FolderAssets is tested the same way over a temporary folder, whose table
 * goes through the same context and the same request function.
 */
#include "vantorel/window/scheme.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "vantorel/testing/testing.h"

namespace vnt::window {
namespace {

std::string brotli(std::string_view bytes) {
  // The buffer starts at the largest size the encoder may need. The size variable carries that
  // capacity in and the number of bytes written out, and the string is then cut to it.
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("cannot compress");
  out.resize(size);
  return out;
}

std::string header(const SchemeAnswer& answer, std::string_view name) {
  for (const auto& [key, value] : answer.headers)
    if (key == name) return value;
  // A marker rather than an empty string, so that a missing header can be told from one with an
  // empty value.
  return "(none)";
}

// A table of the shapes the build makes: two pages with their inline-script hashes, one with
// style nonces, a script, a font and the legal Markdown.
class SchemeAnswerTest : public ::testing::Test {
 protected:
  SchemeAnswerTest() {
    const std::pair<std::string_view, std::string> files[] = {
        {"/404.html", "<style nonce=\"__VANTOREL_STYLE_NONCE__\">a{}</style>"},
        {"/assets/index-abc.js", "console.log(1)"},
        {"/fonts/JetBrainsMono-Bold.woff2", "wOF2...."},
        {"/index.html", "<!doctype html><script>boot()</script>"},
        {"/legal/LICENSE.md", "# Vantorel licence"},
        {"/splash.html", "<!doctype html><script>boot()</script><script>splash()</script>"},
    };
    for (const auto& [key, bytes] : files) {
      // The size before the push is the index the stream is about to get, so the first file has
      // index 0 and the sixth index 5.
      entries_.push_back({key, static_cast<std::uint32_t>(store_.size())});
      store_.push_back(brotli(bytes));
    }
    // The views are taken only once store_ is complete. A later push_back could move the strings
    // and leave earlier views pointing at freed memory.
    for (const std::string& s : store_) streams_.push_back(s);
    table_.emplace(entries_, streams_, global_, pages_);
    app_ = context::generated_context(*table_);
  }

  // Declaration order matters: the views in streams_ point into store_, and table_ and app_ are
  // built last from the members above them, so they are also destroyed first.
  std::vector<context::AssetEntry> entries_;
  std::vector<std::string> store_;
  std::vector<std::string_view> streams_;
  // The same hash stands in the global list and in both page lists, which is why the expected
  // policies of those pages name it twice.
  const std::string_view global_[1] = {"'sha256-boot'"};
  const std::string_view index_hashes_[1] = {"'sha256-boot'"};
  const std::string_view splash_hashes_[2] = {"'sha256-boot'", "'sha256-splash'"};
  const context::PageScriptHashes pages_[2] = {{"/index.html", index_hashes_},
                                               {"/splash.html", splash_hashes_}};
  std::optional<context::AssetTable> table_;
  std::optional<context::ApplicationContext> app_;
};

TEST_F(SchemeAnswerTest, PathsAnswerTheirKeyTypeAndPolicy) {
  const std::string stored = context::policy_text(app_->security_policy);
  struct Case {
    std::string_view path;
    std::string_view key;
    std::string_view type;
    std::string_view scripts;  // the page's script-src, or empty for no policy
  };
  // An empty path and "/" mean the index page, the query and fragment are dropped, "/splash" finds
  // its file by adding ".html", and an unknown path falls back to the index page. "%2E" is decoded
  // to a dot before the lookup. "/404.html" has no page hashes of its own, so it shows the global
  // one once.
  const Case cases[] = {
      {"/", "/index.html", "text/html", "'self' 'sha256-boot' 'sha256-boot'"},
      {"", "/index.html", "text/html", "'self' 'sha256-boot' 'sha256-boot'"},
      {"/index.html?from=reload#top", "/index.html", "text/html", "'self' 'sha256-boot' 'sha256-boot'"},
      {"/splash", "/splash.html", "text/html", "'self' 'sha256-boot' 'sha256-boot' 'sha256-splash'"},
      {"/no/such/page", "/index.html", "text/html", "'self' 'sha256-boot' 'sha256-boot'"},
      {"/404.html", "/404.html", "text/html", "'self' 'sha256-boot'"},
      {"/assets/index-abc.js", "/assets/index-abc.js", "text/javascript", ""},
      {"/fonts/JetBrainsMono-Bold.woff2", "/fonts/JetBrainsMono-Bold.woff2", "application/font-woff", ""},
      {"/legal/LICENSE%2Emd", "/legal/LICENSE.md", "text/markdown; charset=utf-8", ""},
  };
  for (const Case& c : cases) {
    auto answer = answer_scheme_request(*app_, c.path);
    ASSERT_TRUE(answer) << c.path << ": " << answer.error();
    EXPECT_EQ(answer->key, c.key) << c.path;
    EXPECT_EQ(answer->content_type, c.type) << c.path;
    EXPECT_EQ(header(*answer, "Cache-Control"), "no-store") << c.path;
    const std::string policy = header(*answer, "Content-Security-Policy");
    if (c.scripts.empty()) {
      EXPECT_EQ(policy, "(none)") << c.path;
      continue;
    }
    // The closing semicolon pins the end of the list, so one hash too many fails as surely as one
    // missing.
    EXPECT_NE(policy.find("script-src " + std::string(c.scripts) + ";"), std::string::npos)
        << c.path << ": " << policy;
    // The stored directives come through unchanged.
    for (std::string_view directive : {"default-src 'self'", "object-src 'none'", "frame-ancestors 'none'"})
      EXPECT_NE(policy.find(directive), std::string::npos) << c.path << ": " << policy;
    EXPECT_NE(stored.find("default-src 'self'"), std::string::npos);
  }
}

TEST_F(SchemeAnswerTest, EachAnswerGetsFreshStyleNonces) {
  auto first = answer_scheme_request(*app_, "/404.html");
  auto second = answer_scheme_request(*app_, "/404.html");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->body.find("__VANTOREL_STYLE_NONCE__"), std::string::npos) << first->body;
  EXPECT_NE(first->body, second->body);
  const std::string policy = header(*first, "Content-Security-Policy");
  // The 7 is the length of nonce=" including the quote, so the nonce runs from there up to the
  // next quote.
  const auto at = first->body.find("nonce=\"") + 7;
  const std::string nonce = first->body.substr(at, first->body.find('"', at) - at);
  EXPECT_NE(policy.find("'nonce-" + nonce + "'"), std::string::npos) << policy;
  // The first answer's nonce must not be allowed by the second answer's policy, or a nonce could
  // be used again.
  EXPECT_EQ(header(*second, "Content-Security-Policy").find("'nonce-" + nonce + "'"), std::string::npos);
}

TEST(FolderAssetsTest, ServesTheFilesOfAFolderUnderThePolicy) {
  testing::TempDir dir;
  testing::write_file(dir / "index.html", "<!doctype html><script src=\"/probe.js\"></script>");
  testing::write_file(dir / "probe.js", "window.probe = 1;");
  testing::write_file(dir / "deep/page.html", "<p>deep</p>");
  auto folder = FolderAssets::load(dir.path());
  ASSERT_TRUE(folder) << folder.error();
  const context::ApplicationContext app = context::generated_context((*folder)->table());
  struct Case {
    std::string_view path;
    std::string_view key;
    std::string_view body;
  };
  // Keys are the paths below the folder with a leading slash. Adding ".html" works in nested
  // folders too, and a missing path gets the index page as it does with the built-in table.
  for (const Case& c : {Case{"/", "/index.html", "<!doctype html><script src=\"/probe.js\"></script>"},
                        Case{"/probe.js", "/probe.js", "window.probe = 1;"},
                        Case{"/deep/page", "/deep/page.html", "<p>deep</p>"},
                        Case{"/missing", "/index.html", "<!doctype html><script src=\"/probe.js\"></script>"}}) {
    auto answer = answer_scheme_request(app, c.path);
    ASSERT_TRUE(answer) << c.path << ": " << answer.error();
    EXPECT_EQ(answer->key, c.key) << c.path;
    EXPECT_EQ(answer->body, c.body) << c.path;
  }
  auto page = answer_scheme_request(app, "/");
  // The semicolon right after 'self' shows that a folder brings no script hashes, so its page
  // loads its script from a file instead of inline.
  EXPECT_NE(header(*page, "Content-Security-Policy").find("script-src 'self';"), std::string::npos)
      << header(*page, "Content-Security-Policy");

  EXPECT_FALSE(FolderAssets::load(dir / "no-such-folder"));
}

}  // namespace
}  // namespace vnt::window
