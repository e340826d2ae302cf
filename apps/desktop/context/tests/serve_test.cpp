/*
 * Drives serve() with small tables compressed at run time, from address to key, body, type, policy
 * and log lines. The main fixture owns the compressed bytes and the hash lists, while the table
 * holds only views of them. Most checks go through the helper served(), which turns an error into
 * a test failure; the last test calls serve() directly because there the error is the expected
 * result.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "vantorel/context/context.h"
#include "vantorel/log/log.h"

namespace vnt::context {
namespace {

// Makes a complete stream, as decompress demands; throwing stops the fixture's construction if the
// encoder fails.
std::string brotli(std::string_view bytes) {
  // An upper bound for the compressed length, so the encoder has room for any input.
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("cannot compress");
  // The encoder has stored the true length in size. Without this cut the zero bytes behind the
  // stream would remain as unread input, and decompress would reject it.
  out.resize(size);
  return out;
}

// A small table of the shapes the build makes: pages with inline-script hashes, a script, a
// font, an image, the legal Markdown, a key of an unknown extension and one without any ".".
class ServeTableTest : public ::testing::Test {
 protected:
  static constexpr std::string_view kIndex =
      "<!doctype html><title>index</title><script>boot()</script>";
  // Two placeholders, so that a replacement stopping after the first is noticed.
  static constexpr std::string_view kNotFound =
      "<!doctype html><style nonce=\"__VANTOREL_STYLE_NONCE__\">a{}</style>"
      "<style nonce=\"__VANTOREL_STYLE_NONCE__\">b{}</style>";

  ServeTableTest() {
    // Must stay in byte order of the keys, because the lookup is a binary search: "/404.html"
    // comes before "/_not-found.html", and "/legal/LICENSE.md" before "/legal/notes.txt", as
    // capitals sort before small letters.
    const std::pair<std::string_view, std::string> files[] = {
        {"/404.html", std::string(kNotFound)},
        {"/_not-found.html", std::string(kNotFound)},
        {"/assets/app.js", "console.log(1)"},
        {"/blob", "raw"},
        {"/brand/mark.png", std::string("\x89PNG\r\n\x1a\n....", 12)},
        {"/data.weird", "<p>unknown</p>"},
        {"/fonts/a.woff2", "wOF2...."},
        {"/fonts/index.html", "<p>fonts</p>"},
        {"/icon.svg", "<svg/>"},
        {"/index.html", std::string(kIndex)},
        {"/legal/LICENSE.md", "# Licence"},
        {"/legal/notes.txt", "plain"},
        {"/so me.txt", "spaced"},
        {"/splash.html", "<p>splash</p>"},
        {"/style.css", "body{}"},
    };
    for (const auto& [key, bytes] : files) {
      // The store's current size is the index its next stream will get, so the entry has to be
      // added first.
      entries_.push_back({key, static_cast<std::uint32_t>(stream_store_.size())});
      stream_store_.push_back(brotli(bytes));
    }
    // A separate loop, after the store is full: growing the vector moves its strings and could
    // leave earlier views dangling.
    for (const std::string& s : stream_store_) streams_.push_back(s);
    // The entries and streams are complete by now; adding to either vector later could invalidate
    // the spans the table took.
    table_.emplace(entries_, streams_, global_, pages_);
  }

  std::vector<AssetEntry> entries_;
  std::vector<std::string> stream_store_;
  std::vector<std::string_view> streams_;
  const std::string_view global_[2] = {"'sha256-global1'", "'sha256-global2'"};
  const std::string_view index_hashes_[1] = {"'sha256-indexpage'"};
  const std::string_view splash_hashes_[2] = {"'sha256-splash1'", "'sha256-splash2'"};
  // Holds views of the two arrays above. No other key has an entry, so the remaining HTML answers
  // get the global hashes alone.
  const PageScriptHashes pages_[2] = {{"/index.html", index_hashes_}, {"/splash.html", splash_hashes_}};
  std::optional<AssetTable> table_;
  ApplicationContext context_ = generated_context(*table_);

  // On an error it records the failure with the address and returns an empty asset, so a loop over
  // cases goes on to the next one.
  ServedAsset served(std::string_view address) {
    auto answer = serve(context_, address);
    if (!answer) ADD_FAILURE() << address << ": " << answer.error();
    return answer ? std::move(*answer) : ServedAsset{};
  }
};

TEST_F(ServeTableTest, AddressesFindTheirKeysInLookupOrder) {
  struct Case {
    std::string_view address;
    std::string_view key;
  };
  // "/fonts" misses as itself and as "/fonts.html" and is found at the third candidate, while
  // "/no/such/path" runs through to the index page. "%73" decodes to "s"; "%zz" stays as written;
  // the bytes ff fe are not valid UTF-8, are replaced, and match no key.
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index.html?x=1", "/index.html"},
      {"/index.html#top", "/index.html"},
      {"/splash", "/splash.html"},
      {"/splash/", "/splash.html"},
      {"/404", "/404.html"},
      {"/_not-found", "/_not-found.html"},
      {"/fonts/", "/fonts/index.html"},
      {"/fonts", "/fonts/index.html"},
      {"/no/such/path", "/index.html"},
      {"/so%20me.txt", "/so me.txt"},
      {"/%73plash.html", "/splash.html"},
      {"/bad%zzescape", "/index.html"},
      {"/%ff%fe", "/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/splash.html/", "/splash.html"},
  };
  for (const Case& c : cases) EXPECT_EQ(served(c.address).key, c.key) << c.address;
  EXPECT_EQ(served("/").body, served("/index.html").body);
  // The index page contains no style placeholder, so its body must come back byte for byte.
  EXPECT_EQ(served("/").body, kIndex);
}

TEST_F(ServeTableTest, ContentTypeAndPolicyFollowTheKeyAndTheBytes) {
  struct Case {
    std::string_view address;
    std::string_view content_type;
    bool policy;
  };
  // A policy is expected exactly where the type is "text/html". That includes "/data.weird", whose
  // extension is unlisted, but not the Markdown file.
  const Case cases[] = {
      {"/index.html", "text/html", true},
      {"/assets/app.js", "text/javascript", false},
      {"/style.css", "text/css", false},
      {"/brand/mark.png", "image/png", false},
      {"/fonts/a.woff2", "application/font-woff", false},
      {"/icon.svg", "image/svg+xml", false},
      {"/legal/LICENSE.md", "text/markdown; charset=utf-8", false},
      {"/legal/notes.txt", "text/plain", false},
      {"/data.weird", "text/html", true},
      {"/blob", "application/octet-stream", false},
  };
  for (const Case& c : cases) {
    const ServedAsset asset = served(c.address);
    EXPECT_EQ(asset.content_type, c.content_type) << c.address;
    EXPECT_EQ(asset.content_security_policy.has_value(), c.policy) << c.address;
  }
  EXPECT_EQ(content_type_of("/x.png", "<svg/>"), "text/html") << "no signature: the extension";
  // The reverse of the case above: an SVG key keeps its type even when the bytes carry a PNG
  // signature.
  EXPECT_EQ(content_type_of("/x.svg", "\x89PNG\r\n\x1a\n"), "image/svg+xml");
  // The dot belongs to the directory, so the name "c" counts as having no extension.
  EXPECT_EQ(content_type_of("/a.b/c", "x"), "application/octet-stream");
  EXPECT_EQ(content_type_of("/x.json", "{}"), "application/json");
  EXPECT_EQ(content_type_of("/x.ico", "."), "image/vnd.microsoft.icon");
}

TEST_F(ServeTableTest, PagePolicyAddsSelfThenGlobalThenPageHashes) {
  const std::string stored = policy_text(context_.security_policy);
  const std::string splash = *served("/splash").content_security_policy;
  // Matched as one string, which fixes the order of the sources as well as their presence.
  EXPECT_NE(splash.find("script-src 'self' 'sha256-global1' 'sha256-global2' 'sha256-splash1' "
                        "'sha256-splash2'"),
            std::string::npos)
      << splash;
  // Every stored directive travels unchanged.
  for (const auto& [name, sources] : context_.security_policy)
    EXPECT_NE(splash.find(name + " " + sources), std::string::npos) << name;
  // The stored policy has no such directive, so the one found above was added for the answer.
  EXPECT_EQ(stored.find("script-src"), std::string::npos);

  // A key that is not a page gets the global hashes only.
  const std::string other = *served("/data.weird").content_security_policy;
  // The closing ";" proves that no page hash follows. It is there because the map sorts
  // "style-src" after "script-src".
  EXPECT_NE(other.find("script-src 'self' 'sha256-global1' 'sha256-global2';"), std::string::npos)
      << other;
}

TEST_F(ServeTableTest, EachNotFoundAnswerCarriesFreshStyleNonces) {
  const ServedAsset first = served("/404.html");
  const ServedAsset second = served("/404.html");
  EXPECT_EQ(first.body.find("__VANTOREL_STYLE_NONCE__"), std::string::npos);
  ASSERT_TRUE(first.content_security_policy && second.content_security_policy);
  // The nonces are the only part that can differ between two answers for one key; two equal 64-bit
  // random numbers are too unlikely to matter.
  EXPECT_NE(*first.content_security_policy, *second.content_security_policy);
  EXPECT_NE(first.body, second.body);

  // Both placeholders of the page are filled, each nonce named in "style-src".
  const std::string& policy = *first.content_security_policy;
  std::size_t at = 0;
  int nonces = 0;
  while ((at = first.body.find("nonce=\"", at)) != std::string::npos) {
    // Steps over the 7 characters of nonce=" to the first digit; the value ends at the next quote.
    at += 7;
    const std::string nonce = first.body.substr(at, first.body.find('"', at) - at);
    EXPECT_FALSE(nonce.empty());
    EXPECT_NE(policy.find("'nonce-" + nonce + "'"), std::string::npos) << policy;
    ++nonces;
  }
  EXPECT_EQ(nonces, 2);
  // Nonces are appended behind the stored sources, which stay in front unchanged.
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline' 'nonce-"), std::string::npos) << policy;
}

TEST_F(ServeTableTest, FallbacksAreLoggedAtDebugLevel) {
  // Set up before the requests, so that their messages are captured.
  log::CapturingSink logs;
  EXPECT_EQ(served("/fonts/").key, "/fonts/index.html");
  EXPECT_EQ(served("/no/such").key, "/index.html");
  std::vector<std::string> texts;
  for (const log::Event& e : logs.events("assets")) {
    EXPECT_EQ(e.level, log::Level::debug);
    texts.push_back(e.text);
  }
  // One line per missed candidate that has a successor: two for "/fonts/", found third, and three
  // for "/no/such", found last. The path appears without its slashes at either end.
  const std::vector<std::string> expected = {
      "Asset `fonts` not found; fallback to fonts.html",
      "Asset `fonts` not found; fallback to fonts/index.html",
      "Asset `no/such` not found; fallback to no/such.html",
      "Asset `no/such` not found; fallback to no/such/index.html",
      "Asset `no/such` not found; fallback to index.html",
  };
  EXPECT_EQ(texts, expected);
}

// The two ways serve() itself can fail: a key that is found but whose stream does not decode, and
// a table in which even the index page is missing.
TEST(ServeFailureTest, TableWithoutIndexOrWithACorruptStreamIsAnError) {
  const AssetEntry entries[] = {{"/index.html", 0}};
  const std::string_view bad[] = {"not brotli at all"};
  AssetTable corrupt(entries, bad, {}, {});
  // The policy may be empty, since the failure comes before any policy is built.
  auto answer = serve(corrupt, {}, "/");
  ASSERT_FALSE(answer);
  // Tells this error from the missing index page, whose text lacks the word.
  EXPECT_NE(answer.error().find("corrupt"), std::string::npos) << answer.error();

  AssetTable empty({}, {}, {}, {});
  EXPECT_FALSE(serve(empty, {}, "/anything"));
}

}  // namespace
}  // namespace vnt::context
