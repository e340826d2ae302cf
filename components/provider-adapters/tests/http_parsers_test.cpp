// The pure readers behind the client: next links, the decimal header values, and the
// resolution of a redirect's Location.
#include <gtest/gtest.h>

#include "http/response_headers.h"
#include "http/url_reference.h"

namespace vnt::provider_adapters {
namespace {

TEST(ProviderHttpParsers, TakesTheNextLinkFromTheFirstNextEntryOnly) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"<https://h/p?page=2>; rel=\"next\", <https://h/p?page=5>; rel=\"last\"", "https://h/p?page=2"},
      {"<https://h/p?page=1>; rel=\"prev\",   <https://h/p?page=3>; rel=\"next\"", "https://h/p?page=3"},
      {"<https://h/p?page=2>; rel=next", std::nullopt},
      {"https://h/p?page=2; rel=\"next\", <https://h/p?page=3>; rel=\"next\"", std::nullopt},
      {"<https://h/p?page=2; rel=\"next\"", std::nullopt},
      {"rel=\"next\" <https://h/x>", "https://h/x"},
      {"<>; rel=\"next\"", ""},
      {"", std::nullopt},
      {"<https://h/p?page=2>; rel=\"last\"", std::nullopt},
  };
  for (const auto& [link, next] : cases) EXPECT_EQ(parse_next_link(link), next) << link;
}

TEST(ProviderHttpParsers, ReadsDecimalHeadersStrictly) {
  const std::pair<const char*, std::optional<uint64_t>> retry[] = {
      {"120", 120}, {"+5", 5}, {"0", 0}, {"007", 7}, {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt}, {"-1", std::nullopt}, {"+", std::nullopt},
      {"", std::nullopt}, {"1 2", std::nullopt}, {"++1", std::nullopt}, {"1.5", std::nullopt},
      {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
  };
  for (const auto& [text, value] : retry) EXPECT_EQ(parse_retry_after(text), value) << text;
  const std::pair<const char*, bool> remaining[] = {
      {"0", true},   {"+0", true},  {"000", true},        {"-0", false},         {"1", false},
      {"0 0", false}, {"", false},  {"4294967295", false}, {"4294967296", false}, {"0x0", false},
  };
  for (const auto& [text, zero] : remaining) EXPECT_EQ(rate_limit_exhausted(text), zero) << text;
}

TEST(ProviderHttpParsers, ResolvesALocationAgainstTheUrlThatAnswered) {
  // The normal and abnormal examples of RFC 3986 section 5.4 that a Location can take.
  const char* base = "https://a.example/b/c/d;p?q";
  const std::pair<const char*, const char*> cases[] = {
      {"g", "https://a.example/b/c/g"},
      {"./g", "https://a.example/b/c/g"},
      {"g/", "https://a.example/b/c/g/"},
      {"/g", "https://a.example/g"},
      {"//g", "https://g"},
      {"?y", "https://a.example/b/c/d;p?y"},
      {"g?y", "https://a.example/b/c/g?y"},
      {"#s", "https://a.example/b/c/d;p?q#s"},
      {"", "https://a.example/b/c/d;p?q"},
      {".", "https://a.example/b/c/"},
      {"..", "https://a.example/b/"},
      {"../g", "https://a.example/b/g"},
      {"../../g", "https://a.example/g"},
      {"../../../g", "https://a.example/g"},
      {"/./g", "https://a.example/g"},
      {"/../g", "https://a.example/g"},
      {"g.", "https://a.example/b/c/g."},
      {"..g", "https://a.example/b/c/..g"},
      {"./g/.", "https://a.example/b/c/g/"},
      {"g/../h", "https://a.example/b/c/h"},
      {"g?y/./x", "https://a.example/b/c/g?y/./x"},
      {"https://other.example/x/../y", "https://other.example/y"},
      {"https:g", "https:g"},
      {"/api/v4/x", "https://a.example/api/v4/x"},
  };
  for (const auto& [reference, target] : cases)
    EXPECT_EQ(resolve_reference(base, reference), target) << reference;
  EXPECT_EQ(resolve_reference("https://a.example", "x"), "https://a.example/x");
}

}  // namespace
}  // namespace vnt::provider_adapters
