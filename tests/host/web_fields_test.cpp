// Decoding query strings, forms and cookies into the request's fields.
#include <gtest/gtest.h>

#include "host/asp_objects.h"

namespace corvane::host {
namespace {

TEST(PercentDecodeTest, DecodesValidEscapesOnly) {
  struct Case {
    const char* in;
    bool plus;
    const char* out;
  } cases[] = {
      {"a%20b", false, "a b"},     {"a+b", true, "a b"},       {"a+b", false, "a+b"},
      {"%2B", true, "+"},          {"%41%62", false, "Ab"},    {"%", false, "%"},
      {"%4", false, "%4"},         {"100%", false, "100%"},    {"%zz", false, "%zz"},
      {"%%41", false, "%A"},       {"%C3%BC", false, "\xC3\xBC"}, {"", true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentDecode(c.in, c.plus), c.out) << c.in;
  EXPECT_EQ(PercentDecode("%00x", false), std::string("\0x", 2));
}

TEST(PercentEncodeTest, KeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(PercentEncode("A1"), "A1");
  EXPECT_EQ(PercentEncode("a b&c=d/e'\""), "a%20b%26c%3Dd%2Fe%27%22");
  EXPECT_EQ(PercentEncode("-_.~"), "-_.~");
  EXPECT_EQ(PercentDecode(PercentEncode("K\xC3\xBC" "che 50%"), false), "K\xC3\xBC" "che 50%");
}

TEST(FieldListTest, UrlEncodedFields) {
  FieldList f = FieldList::ParseUrlEncoded("a=1&&b=&c&a=2&=x&d=%3D%26&E=e+e");
  EXPECT_EQ(f.Get("a"), "1, 2");
  EXPECT_EQ(f.Get("A"), "1, 2");
  EXPECT_EQ(f.Get("b"), "");
  EXPECT_EQ(f.Get("c"), "");  // a name without "=" is present and empty
  EXPECT_EQ(f.Get("d"), "=&");
  EXPECT_EQ(f.Get("e"), "e e");
  EXPECT_EQ(f.Get("missing"), std::nullopt);
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"a", "b", "c", "", "d", "E"}));
  EXPECT_EQ(f.raw(), "a=1&&b=&c&a=2&=x&d=%3D%26&E=e+e");
}

TEST(FieldListTest, Cookies) {
  FieldList f = FieldList::ParseCookies(" session = abc ; theme=dark;flag; =bad; x=a+b%20c");
  EXPECT_EQ(f.Get("session"), "abc");
  EXPECT_EQ(f.Get("theme"), "dark");
  EXPECT_EQ(f.Get("flag"), "");
  EXPECT_EQ(f.Get("x"), "a+b c");  // "+" stays in cookies
  EXPECT_EQ(f.Names().size(), 4u);
}

}  // namespace
}  // namespace corvane::host
