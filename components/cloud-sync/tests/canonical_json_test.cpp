// The canonical text of an audit event: members sorted by their rendered text, the string
// escapes, integers and other numbers, at every level.
#include <gtest/gtest.h>

#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/json/json.h"

namespace vnt::cloud {
namespace {

TEST(CanonicalJson, SortsMembersByTheirRenderedTextAndWritesEachValueOneWay) {
  struct Case {
    std::string input;  // JSON text
    std::string canonical;
  };
  const Case cases[] = {
      {R"({"b":1,"a":[true,null]})", R"({"a":[true,null],"b":1})"},
      // A space sorts below the quotation mark that ends the shorter key.
      {R"({"a":1,"a b":2})", R"({"a b":2,"a":1})"},
      {R"({"ab":2,"a":1})", R"({"a":1,"ab":2})"},
      // The escaped quotation mark's reverse solidus sorts above the closing quotation mark.
      {R"({"a\"":1,"a":2})", R"({"a":2,"a\"":1})"},
      // Byte order: upper case before lower case, ASCII before the bytes of "é".
      {R"({"é":1,"b":2,"B":3})", R"({"B":3,"b":2,"é":1})"},
      {R"({"z":{"y":1,"x":[{"d":0,"c":0}]},"a":{}})", R"({"a":{},"z":{"x":[{"c":0,"d":0}],"y":1}})"},
      {"[]", "[]"},
      {"{}", "{}"},
      {" [ 1 , { } , [ ] ] ", "[1,{},[]]"},
      {"null", "null"},
      {"false", "false"},
      // Integers in plain decimal.
      {"-5", "-5"},
      {"0", "0"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      // Other numbers in their shortest round-trip form.
      {"1.5", "1.5"},
      {"0.1", "0.1"},
      {"2.50", "2.5"},
      {"1e20", "1e20"},
      {"1E-7", "1e-7"},
      // Strings: the quotation mark, the reverse solidus and controls escaped; the solidus,
      // DEL and non-ASCII as they are.
      {R"("a/b")", R"("a/b")"},
      {R"("\/")", R"("/")"},
      {R"("q\"b\\")", R"("q\"b\\")"},
      {R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
      {R"("\u0001\u001F\u007f")", "\"\\u0001\\u001f\x7f\""},
      {R"("\u00e9\u2028\ud83d\ude00")", "\"\xc3\xa9\xe2\x80\xa8\xf0\x9f\x98\x80\""},
  };
  for (const Case& c : cases) {
    auto value = json::parse(c.input);
    ASSERT_TRUE(value) << c.input;
    EXPECT_EQ(canonical_json(*value), c.canonical) << c.input;
  }
}

TEST(CanonicalJson, AMemberIsItsQuotedKeyAColonAndItsValue) {
  EXPECT_EQ(canonical_json_member("k\n", json::Value::object()), "\"k\\n\":{}");
  json::Value nested = json::Value::object();
  nested.set("b", 1);
  nested.set("a", "x");
  EXPECT_EQ(canonical_json_member("o", nested), R"("o":{"a":"x","b":1})");
}

}  // namespace
}  // namespace vnt::cloud
