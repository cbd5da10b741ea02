// Other web sites against the host: Host names that are not the host's own
// (DNS rebinding), requests that another site's page makes the browser send,
// and HEAD requests, which act on nothing.
#include <gtest/gtest.h>

#include "host/request_guard.h"
#include "host/web_fakes.h"

namespace corvane::host::testing {
namespace {

TEST(HostHeaderTest, NamesWithoutPortCaseOrFinalDot) {
  struct Case {
    const char* header;
    const char* name;  // "" for none
  } cases[] = {
      {"127.0.0.1:8080", "127.0.0.1"}, {"LocalHost.:8080", "localhost"}, {"localhost", "localhost"},
      {"[::1]:8080", "::1"},           {"[::1]", "::1"},                 {"corvane.lan", "corvane.lan"},
      {"", ""},                        {":8080", ""},                    {"a:b", ""},
      {"[::1", ""},                    {"evil.com/x", ""},               {"user@host", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HostHeaderName(c.header).value_or(""), c.name) << c.header;
}

TEST(HostHeaderTest, OwnNames) {
  const std::vector<std::string> own = {"localhost", "127.0.0.1", "[::1]", "Corvane.LAN"};
  for (const char* ok : {"127.0.0.1:8080", "localhost:1", "LOCALHOST", "[::1]:8080", "corvane.lan", "corvane.lan.:80"})
    EXPECT_TRUE(IsOwnHost(ok, own)) << ok;
  for (const char* bad : {"evil.example:8080", "127.0.0.1.evil.example", "localhost.evil.example", "127.0.0.2", "",
                          "corvane.lan.evil"})
    EXPECT_FALSE(IsOwnHost(bad, own)) << bad;
}

TEST(ForeignOriginTest, WhatCountsAsAnotherSite) {
  struct Case {
    const char* what;
    RequestOrigin from;
    bool foreign;
  } cases[] = {
      {"no headers (curl)", {}, false},
      {"the host's own page", {"same-origin", "http://127.0.0.1:8080", "http://127.0.0.1:8080/Corvane/Corvane.asp"}, false},
      {"typed by the user", {"none", std::nullopt, std::nullopt}, false},
      {"another site", {"cross-site", std::nullopt, std::nullopt}, true},
      {"another port of the same address", {"same-site", std::nullopt, std::nullopt}, true},
      {"an Origin of another site", {std::nullopt, "http://evil.example", std::nullopt}, true},
      {"an Origin of another port", {std::nullopt, "http://127.0.0.1:9000", std::nullopt}, true},
      {"an Origin of another scheme", {std::nullopt, "https://127.0.0.1:8080", std::nullopt}, true},
      {"an opaque Origin", {std::nullopt, "null", std::nullopt}, true},
      {"the own Origin", {std::nullopt, "HTTP://127.0.0.1:8080", std::nullopt}, false},
      {"a Referer of another site", {std::nullopt, std::nullopt, "http://evil.example/page.html"}, true},
      {"a Referer with the own origin", {std::nullopt, std::nullopt, "http://127.0.0.1:8080/stat?x=1"}, false},
      {"the own origin hidden in a Referer's user part", {std::nullopt, std::nullopt, "http://127.0.0.1:8080@evil.example/"}, true},
      {"a same-origin claim with a foreign Origin", {"same-origin", "http://evil.example", std::nullopt}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(ForeignOrigin(c.from, "127.0.0.1:8080").has_value(), c.foreign) << c.what;
  // The default port may be left out on either side.
  EXPECT_FALSE(ForeignOrigin({std::nullopt, "http://corvane.lan", std::nullopt}, "corvane.lan:80"));
  EXPECT_FALSE(ForeignOrigin({std::nullopt, "http://corvane.lan:80", std::nullopt}, "corvane.lan"));
}

class GuardTest : public ::testing::Test {
 protected:
  GuardTest() : services(dir.path() / "html") {
    WriteText(dir.path() / "html" / "Corvane" / "led-red.gif", "GIF89a");
    services.devices = {{"A", "1", "Kitchen", "Lamp", false, 2, 100}};
    services.page = [](const Variant& req, const Variant&) {
      return Variant("action=" + Show(automation::Call(req, "QueryString", "ClientAction")));
    };
  }
  int Refusals() {
    int n = 0;
    for (const auto& e : services.log) n += e.text.rfind("Refused", 0) == 0;
    return n;
  }

  TempFolder dir;
  FakeServices services;
};

TEST_F(GuardTest, OnlyTheHostsOwnNamesAreAnswered) {
  WebServerOptions options;
  options.host_names = {"corvane.lan"};
  ServerUnderTest web(services, options);
  const std::string port = ":" + std::to_string(web.port);
  struct Case {
    std::string host;
    int status;
  } cases[] = {
      {"127.0.0.1" + port, 200}, {"localhost" + port, 200}, {"LocalHost" + port, 200}, {"corvane.lan" + port, 200},
      {"attacker.example" + port, 403}, {"127.0.0.1.attacker.example" + port, 403}, {"corvane.lan.example", 403},
  };
  for (const auto& c : cases) {
    int before = Refusals();
    auto res = web.Client().Get("/Corvane/led-red.gif", {{"Host", c.host}});
    ASSERT_TRUE(res) << c.host;
    EXPECT_EQ(res->status, c.status) << c.host;
    EXPECT_EQ(Refusals() - before, c.status == 403 ? 1 : 0) << c.host;
    if (c.status == 403) {
      EXPECT_NE(res->body.find("does not answer to the name"), std::string::npos);
    }
  }
  // The device page and the host's pages likewise.
  EXPECT_EQ(web.Client().Get("/Corvane/Corvane.asp", {{"Host", "rebound.example"}})->status, 403);
  EXPECT_EQ(web.Client().Get("/ctrl?device=A1&command=off", {{"Host", "rebound.example"}})->status, 403);
  EXPECT_EQ(services.page_calls, 0);
  EXPECT_TRUE(services.execs.empty());
  // HTTP/1.1 asks for a Host header; HTTP/1.0 clients may leave it out.
  RawClient none(web.port);
  none.Send("GET /Corvane/led-red.gif HTTP/1.1\r\n\r\n");
  none.Receive(std::chrono::seconds(1), "\r\n\r\n");
  EXPECT_EQ(none.Status(), 403);
  RawClient old(web.port);
  old.Send("GET /Corvane/led-red.gif HTTP/1.0\r\n\r\n");
  old.Receive(std::chrono::seconds(1));
  EXPECT_EQ(old.Status(), 200);
}

TEST_F(GuardTest, ChangesThatAnotherSiteAsksForAreRefusedAndLoggedOnce) {
  ServerUnderTest web(services);
  const std::string own = "http://127.0.0.1:" + std::to_string(web.port);
  using Headers = httplib::Headers;
  const Headers cross = {{"Sec-Fetch-Site", "cross-site"}};
  const Headers same_site = {{"Sec-Fetch-Site", "same-site"}, {"Origin", "http://127.0.0.1:1"}};
  const Headers evil_origin = {{"Origin", "http://evil.example"}};
  const Headers evil_referer = {{"Referer", "http://evil.example/attack.html"}};
  const Headers own_page = {{"Sec-Fetch-Site", "same-origin"}, {"Referer", own + "/Corvane/Corvane.asp"}};
  const Headers typed = {{"Sec-Fetch-Site", "none"}};
  const Headers curl = {};
  const std::string click = "/Corvane/Corvane.asp?ClientAction=A1%3AKitchen+Lamp";
  const std::string ctrl = "/ctrl?device=A1&command=off";
  struct Case {
    const char* what;
    const char* method;
    std::string path;
    Headers headers;
    int status;
  } cases[] = {
      {"a click from another site", "GET", click, cross, 403},
      {"a click from another port", "GET", click, same_site, 403},
      {"a click with a foreign Referer", "GET", click, evil_referer, 403},
      {"a posted Save from another site", "POST", "/Corvane/Corvane.asp", evil_origin, 403},
      {"a posted Rebuild from another site", "POST", "/Corvane/Corvane.asp", cross, 403},
      {"/ctrl from another site", "GET", ctrl, cross, 403},
      {"/ctrl with a foreign Referer", "GET", ctrl, evil_referer, 403},
      {"/ctrl posted from another site", "POST", "/ctrl", evil_origin, 403},
      {"the page's own click", "GET", click, own_page, 200},
      {"the page's own Save", "POST", "/Corvane/Corvane.asp", own_page, 200},
      {"/ctrl typed by the user", "GET", ctrl, typed, 200},
      {"/ctrl from curl", "GET", ctrl, curl, 200},
      {"a click from curl", "GET", click, curl, 200},
      // Reading is no change: another page may show the grid or an image.
      {"a poll from another site", "GET", "/Corvane/Corvane.asp?ClientAction=x", cross, 200},
      {"the full screen in another site's frame", "GET", "/Corvane/Corvane.asp?ClientAction=xx", cross, 200},
      {"an image on another site", "GET", "/Corvane/led-red.gif", cross, 200},
      {"the /ctrl form on another site", "GET", "/ctrl", cross, 200},
      {"/stat from another site", "GET", "/stat", evil_referer, 200},
  };
  for (const auto& c : cases) {
    services.execs.clear();
    int calls = services.page_calls;
    int before = Refusals();
    httplib::Request req;
    req.method = c.method;
    req.path = c.path;
    req.headers = c.headers;
    if (std::string(c.method) == "POST") {
      req.body = c.path == "/ctrl" ? "device=A1&command=off" : "Save=Save+Setup&Refresh=5";
      req.set_header("Content-Type", "application/x-www-form-urlencoded");
    }
    auto res = web.Client().send(req);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
    if (c.status == 403) {
      EXPECT_NE(res->body.find("another site"), std::string::npos) << c.what;
      EXPECT_EQ(services.page_calls, calls) << c.what << ": the plug-in never saw it";
      EXPECT_TRUE(services.execs.empty()) << c.what;
      EXPECT_EQ(Refusals() - before, 1) << c.what << ": one log line";
    } else {
      EXPECT_EQ(Refusals(), before) << c.what;
    }
  }
}

TEST_F(GuardTest, HeadAnswersHeadersOnlyAndActsOnNothing) {
  ServerUnderTest web(services);
  for (const char* path : {"/Corvane/Corvane.asp?ClientAction=A1%3AKitchen+Lamp", "/ctrl?device=A1&command=off",
                           "/Corvane/Corvane.asp"}) {
    auto res = web.Client().Head(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_TRUE(res->body.empty()) << path;
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8") << path;
  }
  EXPECT_EQ(services.page_calls, 0);
  EXPECT_TRUE(services.execs.empty());
  EXPECT_EQ(services.Devices()[0].status, 2);
  auto image = web.Client().Head("/Corvane/led-red.gif");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->get_header_value("Content-Length"), "6");
  EXPECT_TRUE(image->body.empty());
}

TEST_F(GuardTest, APortInUseIsReportedWithItsReason) {
  ServerUnderTest first(services);
  WebServerOptions options;
  options.port = first.port;
  WebServer second(services, options);
  try {
    second.Start();
    FAIL() << "a second server started on the same port";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("port " + std::to_string(first.port) + ": Address already in use"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace corvane::host::testing
