// Response.Cookies: the cookies a page (or a script it runs) sets become
// Set-Cookie headers of the response.
#include <gtest/gtest.h>

#include <memory>

#include "automation/dispatch.h"
#include "host/asp_objects.h"
#include "support/errors.h"

namespace corvane::host {
namespace {

using automation::Args;
using automation::CallKind;
using automation::Variant;

std::vector<std::string> SetCookies(const AspResponseState& s) {
  std::vector<std::string> out;
  for (const auto& [name, value] : s.headers)
    if (name == "Set-Cookie") out.push_back(value);
  return out;
}

void PutCookie(const Variant& response, const char* name, Variant value) {
  Variant args[] = {Variant(name), std::move(value)};
  automation::Invoke(response, "Cookies", CallKind::PropertyPut, Args(args, 2));
}

TEST(ResponseCookiesTest, EachCookieIsOneHeaderRewrittenOnChange) {
  auto state = std::make_shared<AspResponseState>();
  Variant response = MakeAspResponse(state);
  PutCookie(response, "theme", "dark blue; x=1");
  PutCookie(response, "Last", "5");
  PutCookie(response, "THEME", "light");  // the same cookie: names ignore case
  Variant cookie = automation::Call(response, "Cookies", "last");
  automation::Put(cookie, "Path", "/Corvane");
  automation::Put(cookie, "Secure", true);
  EXPECT_EQ(automation::Call(cookie, "").ToString(), "5");
  EXPECT_EQ(SetCookies(*state), (std::vector<std::string>{"theme=light; path=/", "Last=5; path=/Corvane; secure"}));
}

TEST(ResponseCookiesTest, ExpiresIsWrittenInGmt) {
  setenv("TZ", "UTC", 1);
  tzset();
  auto state = std::make_shared<AspResponseState>();
  Variant response = MakeAspResponse(state);
  Variant cookie = automation::Call(response, "Cookies", "seen");
  automation::Put(cookie, "", "1");
  automation::Put(cookie, "Expires", automation::Date{47484.5});  // 1 January 2030, noon
  EXPECT_EQ(SetCookies(*state), (std::vector<std::string>{"seen=1; path=/; expires=Tue, 01 Jan 2030 12:00:00 GMT"}));
  EXPECT_EQ(testing::ErrorNumberOf([&] { automation::Put(cookie, "Expires", "soon"); }), 13);
}

TEST(ResponseCookiesTest, NamesAndAttributesCannotSplitTheHeader) {
  auto state = std::make_shared<AspResponseState>();
  Variant response = MakeAspResponse(state);
  for (const char* bad : {"", "a b", "a;b", "a=b", "a\r\nSet-Cookie: x", "a,b"})
    EXPECT_EQ(testing::ErrorNumberOf([&] { PutCookie(response, bad, "v"); }), 5) << bad;
  Variant cookie = automation::Call(response, "Cookies", "ok");
  EXPECT_EQ(testing::ErrorNumberOf([&] { automation::Put(cookie, "Path", "/; secure"); }), 5);
  EXPECT_EQ(testing::ErrorNumberOf([&] { automation::Put(cookie, "Domain", "a\nb"); }), 5);
  PutCookie(response, "ok", "line\r\nbreak");
  EXPECT_EQ(SetCookies(*state), (std::vector<std::string>{"ok=line%0D%0Abreak; path=/"}));
}

}  // namespace
}  // namespace corvane::host
