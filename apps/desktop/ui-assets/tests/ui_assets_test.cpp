/*
 * Checks the embedded asset table against the build's output folder, which the fixture reads again
 * for each test into a map from served path to file bytes. The tests then compare that map with
 * the table directly and with what the application context serves from it. They cover paths and
 * bodies, the sharing of identical contents, the script hashes and the window icon. The expected
 * hashes are recomputed here from the files, so they do not depend on the values stored in the
 * table.
 */
#include "vantorel/ui-assets/ui-assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "vantorel/context/context.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/testing/testing.h"

namespace vnt::ui_assets {
namespace {

namespace fs = std::filesystem;

// Standard base64 with padding: each three bytes become four characters. The single byte 0x4D
// gives n = 0x4D0000, whose top two groups of six bits are 19 and 16, so the result is "TQ==".
std::string base64(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Bytes past the end count as zero, which fills the last group that carries data. The
    // characters that would hold nothing but such filler are replaced by "=" below.
    const std::uint32_t n = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                            (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += i + 1 < bytes.size() ? kAlphabet[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// Builds the form a Content-Security-Policy uses for a hash source, in which the single quotes are
// part of the value.
std::string script_hash(std::string_view bytes) {
  const auto digest = crypto::sha256(bytes);
  return "'sha256-" + base64(digest) + "'";
}

// The text of every script element without a "src", in document order.
std::vector<std::string> inline_scripts(std::string_view html) {
  std::vector<std::string> out;
  for (std::size_t at = html.find("<script"); at != std::string_view::npos;
       at = html.find("<script", at + 1)) {
    // A plain text search, enough for pages with lower-case tags. For "<script>a()</script>" the
    // tag ends at 7 and the closing tag starts at 11, so three characters from 8 are taken: "a()".
    const std::size_t open_end = html.find('>', at);
    const std::string_view open = html.substr(at, open_end - at);
    const std::size_t close = html.find("</script>", open_end);
    // The leading space keeps an attribute such as data-src from being taken for src.
    if (open.find(" src=") == std::string_view::npos)
      out.emplace_back(html.substr(open_end + 1, close - open_end - 1));
  }
  return out;
}

// The table against the folder the build made it from.
class UiAssetTableTest : public ::testing::Test {
 protected:
  // Turns each file into the path it is served by: legal/LICENSE.md below the folder becomes
  // "/legal/LICENSE.md". generic_string gives forward slashes on every platform.
  UiAssetTableTest() {
    for (const auto& entry : fs::recursive_directory_iterator(VNT_UI_BUILT_DIR))
      if (entry.is_regular_file())
        built_["/" + entry.path().lexically_relative(VNT_UI_BUILT_DIR).generic_string()] =
            testing::read_file(entry.path());
  }

  // Must stay declared before context_, which is built from it, because members are initialised in
  // the order of their declaration.
  const context::AssetTable& table_ = embedded_assets();
  context::ApplicationContext context_ = context::generated_context(table_);
  std::map<std::string, std::string> built_;  // byte order of keys
};

TEST_F(UiAssetTableTest, EveryBuiltFileIsServedByItsOwnPath) {
  // Equal counts here, together with each built file being found below, mean that the table has no
  // entry without a file.
  ASSERT_EQ(table_.entries().size(), built_.size());
  for (const auto& [key, bytes] : built_) {
    auto served = context::serve(context_, key);
    ASSERT_TRUE(served) << key << ": " << served.error();
    // An unknown path is answered with /index.html instead of an error, so only the returned key
    // shows that the file itself was found.
    EXPECT_EQ(served->key, key);
    // Bodies are compared byte for byte only for files without the nonce placeholder; for the
    // others the key is all that is checked.
    if (bytes.find(context::kStyleNoncePlaceholder) == std::string::npos) {
      EXPECT_EQ(served->body, bytes) << key;
    }
  }
  // These names are written out because a file missing from the build folder as well as from the
  // table would pass the loop above. The table is asked directly, since serve would fall back to
  // /index.html.
  for (std::string_view key : {"/index.html", "/splash.html", "/404.html", "/_not-found.html",
                               "/favicon.png", "/icons/mark-16.png", "/legal/LICENSE.md",
                               "/legal/THIRD-PARTY-NOTICES.md", "/legal/THIRD-PARTY-LICENSES.txt",
                               "/fonts/IBMPlex-OFL.txt", "/fonts/JetBrainsMono-OFL.txt",
                               "/fonts/ibm-plex-sans-latin-400-normal.woff2",
                               "/fonts/JetBrainsMono-Bold.woff2",
                               "/brand/vantorel-logo-dark.png", "/brand/vantorel-mark-light.png"})
    EXPECT_TRUE(table_.stream(key)) << key;
  auto unknown = context::serve(context_, "/no/such/path");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->key, "/index.html");
  EXPECT_EQ(context::serve(context_, "/legal/LICENSE.md")->content_type,
            "text/markdown; charset=utf-8");
}

// The licence page is the repository's MIT licence, word for word, beside the licences of what
// the program bundles.
TEST_F(UiAssetTableTest, TheLicencePageCarriesTheRepositorysLicence) {
  std::string licence = testing::read_file(VNT_SOURCE_LICENSE);
  while (!licence.empty() && licence.back() == '\n') licence.pop_back();
  // Also guards the search below: an empty licence text would be found in any page.
  ASSERT_TRUE(licence.starts_with("MIT License\n\nCopyright (c) the Vantorel authors\n")) << licence;
  auto page = context::serve(context_, "/legal/LICENSE.md");
  ASSERT_TRUE(page) << page.error();
  // A search, not a comparison, because the page also carries a pointer to the third-party
  // notices.
  EXPECT_NE(page->body.find(licence), std::string::npos) << page->body;
  EXPECT_EQ(page->body.find("All rights reserved"), std::string::npos) << page->body;
  EXPECT_NE(page->body.find("THIRD-PARTY-NOTICES.md"), std::string::npos);
  auto notices = context::serve(context_, "/legal/THIRD-PARTY-NOTICES.md");
  ASSERT_TRUE(notices) << notices.error();
  // The space after each name matters: without it, the line for react-dom would satisfy the check
  // for react.
  for (std::string_view bundled : {"- react ", "- react-dom ", "- zustand "})
    EXPECT_NE(notices->body.find(bundled), std::string::npos) << bundled;
}

TEST_F(UiAssetTableTest, IdenticalContentsShareOneStream) {
  // Groups stream numbers by file content. Files with contents A, A and B should use two streams,
  // one for both copies of A and one for B.
  std::map<std::string, std::set<std::uint32_t>> streams_of_content;
  std::set<std::uint32_t> used;
  for (const context::AssetEntry& e : table_.entries()) {
    streams_of_content[built_.at(std::string(e.key))].insert(e.stream);
    used.insert(e.stream);
  }
  for (const auto& [bytes, streams] : streams_of_content) EXPECT_EQ(streams.size(), 1u);
  // Each content has one stream by the check above, so equal counts mean that no two different
  // contents share a stream.
  EXPECT_EQ(used.size(), streams_of_content.size());
  // Every stored stream is accounted for, so none is left without an entry that uses it.
  EXPECT_EQ(table_.streams().size(), used.size());
  // A known pair of identical pages, so the sharing is tested on a real duplicate even if all
  // other files differ.
  const auto a = std::find_if(table_.entries().begin(), table_.entries().end(),
                              [](auto& e) { return e.key == "/404.html"; });
  const auto b = std::find_if(table_.entries().begin(), table_.entries().end(),
                              [](auto& e) { return e.key == "/_not-found.html"; });
  ASSERT_TRUE(a != table_.entries().end() && b != table_.entries().end());
  EXPECT_EQ(a->stream, b->stream);
}

TEST_F(UiAssetTableTest, HashesCoverEveryScriptFileAndEachPagesInlineScripts) {
  std::vector<std::string> expected_global;
  for (const auto& [key, bytes] : built_)
    if (key.ends_with(".js")) expected_global.push_back(script_hash(bytes));
  ASSERT_FALSE(expected_global.empty());
  // The order counts as well: the table must list the hashes in the byte order of the file paths,
  // which is how the map is walked.
  EXPECT_EQ(std::vector<std::string>(table_.global_script_hashes().begin(),
                                     table_.global_script_hashes().end()),
            expected_global);

  std::string bootstrap_hash;
  for (const auto& [key, bytes] : built_) {
    if (!key.ends_with(".html")) continue;
    auto own = table_.page_hashes(key);
    ASSERT_TRUE(own) << key;
    std::vector<std::string> expected;
    // Hashes stay in document order, so the first one belongs to the page's first inline script.
    for (const std::string& script : inline_scripts(bytes)) expected.push_back(script_hash(script));
    ASSERT_FALSE(expected.empty()) << key << " has no theme bootstrap";
    EXPECT_EQ(std::vector<std::string>(own->begin(), own->end()), expected) << key;
    // The theme bootstrap is the same script on every page.
    if (bootstrap_hash.empty()) bootstrap_hash = expected.front();
    EXPECT_EQ(expected.front(), bootstrap_hash) << key;
    // 8 characters of "'sha256-", 44 of base64 for the 32-byte digest and the closing quote make
    // 53.
    for (const std::string& hash : expected) EXPECT_EQ(hash.size(), 53u);
  }
}

TEST_F(UiAssetTableTest, ContextCarriesTheRenderedWindowIcon) {
  const auto& icon = context_.default_window_icon;
  EXPECT_EQ(icon.width, 256u);
  EXPECT_EQ(icon.height, 256u);
  ASSERT_EQ(icon.rgba.size(), 262144u);
  // The same address, not just equal bytes: the context refers to the table's pixels and holds no
  // copy.
  EXPECT_EQ(icon.rgba.data(), table_.window_icon_rgba().data());
  // Transparent outside the rounded tile, opaque white near its edge, ink on the trunk.
  auto pixel = [&](int x, int y) { return icon.rgba.subspan((y * 256 + x) * 4, 4); };
  EXPECT_EQ(pixel(0, 0)[3], 0u);
  EXPECT_EQ(pixel(128, 16)[0], 255u);
  EXPECT_EQ(pixel(128, 16)[3], 255u);
}

}  // namespace
}  // namespace vnt::ui_assets
