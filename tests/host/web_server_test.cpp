// The device page through a real HTTP client: what the plug-in reads from the
// request object, what its response object does, and failures; then the
// host's own pages /stat, /ctrl and /elog.
#include <gtest/gtest.h>

#include "host/web_fakes.h"

namespace corvane::host::testing {
namespace {

using automation::Call;

class DevicePageTest : public ::testing::Test {
 protected:
  DevicePageTest() : services(dir.path() / "html") { fs::create_directories(dir.path() / "html"); }

  TempFolder dir;
  FakeServices services;
};

// The page answers one line per key: the key's value read four ways.
Variant EchoQuery(const Variant& request, const std::vector<std::string>& keys, const char* collection) {
  std::string out;
  for (const auto& k : keys) {
    Variant coll = Call(request, collection);
    out += k + "=" + Show(Call(request, collection, k)) + "|" + Show(Call(coll, "item", k)) + "|" +
           Show(Call(coll, "", k)) + "|" + Show(Call(request, "", k)) + "\n";
  }
  return Variant(out);
}

TEST_F(DevicePageTest, QueryStringIsDecodedJoinedAndReadEveryWay) {
  services.page = [](const Variant& req, const Variant&) {
    return EchoQuery(req, {"ClientAction", "a", "sp", "clientaction", "missing", "blank"}, "QueryString");
  };
  ServerUnderTest web(services);
  auto res = web.Client().Get("/Corvane/Corvane.asp?ClientAction=xx&a=1&sp=A1%3AKitchen+Lamp%26%27&a=2&blank=");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(res->body,
            "ClientAction=xx|xx|xx|xx\n"
            "a=1, 2|1, 2|1, 2|1, 2\n"
            "sp=A1:Kitchen Lamp&'|A1:Kitchen Lamp&'|A1:Kitchen Lamp&'|A1:Kitchen Lamp&'\n"
            "clientaction=xx|xx|xx|xx\n"
            "missing=<Empty>|<Empty>|<Empty>|<Empty>\n"
            "blank=|||\n");
  EXPECT_EQ(services.page_calls, 1);
}

TEST_F(DevicePageTest, CollectionsCountNamesAndAnswerTheWholeText) {
  services.page = [](const Variant& req, const Variant&) {
    Variant q = Call(req, "QueryString");
    return Variant(Show(Call(q, "Count")) + " " + Show(Call(q, "Key", int32_t{2})) + " " +
                   Show(Call(q, "Item", int32_t{1})) + " [" + q.ToString() + "] " + Show(Call(q, "Key", int32_t{9})));
  };
  ServerUnderTest web(services);
  auto res = web.Client().Get("/Corvane/Corvane.asp?x=1&y=2&x=3");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "2 y 1, 3 [x=1&y=2&x=3] <Empty>");
}

TEST_F(DevicePageTest, PostedFormIsReadApartFromTheQuery) {
  services.page = [](const Variant& req, const Variant&) {
    std::string out = EchoQuery(req, {"Save", "Background", "Refresh", "ShowInMenu", "Compatibility"}, "Form").AsString();
    out += "query Save=" + Show(Call(req, "QueryString", "Save")) + "\n";
    out += "ClientAction=" + Show(Call(req, "QueryString", "ClientAction")) + "\n";
    out += "method=" + Show(Call(req, "ServerVariables", "REQUEST_METHOD")) + "\n";
    return Variant(out);
  };
  ServerUnderTest web(services);
  auto res = web.Client().Post("/Corvane/Corvane.asp?ClientAction=xx",
                               "Save=Save+Setup&Background=%23336699&Refresh=5&Compatibility=1&Compatibility=1",
                               "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body,
            "Save=Save Setup|Save Setup|Save Setup|Save Setup\n"
            "Background=#336699|#336699|#336699|#336699\n"
            "Refresh=5|5|5|5\n"
            "ShowInMenu=<Empty>|<Empty>|<Empty>|<Empty>\n"
            "Compatibility=1, 1|1, 1|1, 1|1, 1\n"
            "query Save=<Empty>\n"
            "ClientAction=xx\n"
            "method=POST\n");
}

TEST_F(DevicePageTest, MultipartFormFieldsCountAsForm) {
  services.page = [](const Variant& req, const Variant&) { return Call(req, "Form", "Refresh"); };
  ServerUnderTest web(services);
  httplib::MultipartFormDataItems items = {{"Refresh", "7", "", ""}, {"upload", "data", "a.txt", "text/plain"}};
  auto res = web.Client().Post("/Corvane/Corvane.asp", items);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "7");
}

TEST_F(DevicePageTest, PathMatchesWithoutRegardToCase) {
  services.page = [](const Variant& req, const Variant&) { return Call(req, "ServerVariables", "PATH_INFO"); };
  ServerUnderTest web(services);
  for (const char* path : {"/Corvane/Corvane.asp", "/corvane/CORVANE.ASP", "/Corvane%5CCorvane.asp"}) {
    auto res = web.Client().Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
  }
  EXPECT_EQ(services.page_calls, 3);
  EXPECT_EQ(web.Client().Get("/corvane/corvane.asp")->body, "/corvane/corvane.asp");
  // A near miss is no page of the plug-in.
  EXPECT_EQ(web.Client().Get("/Corvane/Corvane.aspx")->status, 404);
  EXPECT_EQ(services.page_calls, 4);
}

TEST_F(DevicePageTest, ServerVariables) {
  services.page = [](const Variant& req, const Variant&) {
    std::string out;
    for (const char* name : {"REMOTE_ADDR", "HTTP_USER_AGENT", "AUTH_USER", "PATH_INFO", "QUERY_STRING",
                             "HTTP_AUTHORIZATION", "NO_SUCH_VARIABLE", "http_user_agent"})
      out += std::string(name) + "=" + Show(Call(req, "ServerVariables", name)) + "\n";
    return Variant(out);
  };
  ServerUnderTest web(services);
  auto res = web.Client().Get("/Corvane/Corvane.asp?ClientAction=x",
                              {{"User-Agent", "TestBrowser/1.0"}, {"Authorization", "Basic dTpw"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body,
            "REMOTE_ADDR=127.0.0.1\n"
            "HTTP_USER_AGENT=TestBrowser/1.0\n"
            "AUTH_USER=\n"
            "PATH_INFO=/Corvane/Corvane.asp\n"
            "QUERY_STRING=ClientAction=x\n"
            "HTTP_AUTHORIZATION=\n"
            "NO_SUCH_VARIABLE=\n"
            "http_user_agent=TestBrowser/1.0\n");
}

TEST_F(DevicePageTest, RedirectAnswers302AndDropsThePageText) {
  services.page = [](const Variant& req, const Variant& resp) {
    if (Show(Call(req, "QueryString", "go")) == "1") Call(resp, "Redirect", "/unauthorized.asp");
    return Variant("the page");
  };
  ServerUnderTest web(services);
  auto res = web.Client().Get("/Corvane/Corvane.asp?go=1");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 302);
  EXPECT_EQ(res->get_header_value("Location"), "/unauthorized.asp");
  EXPECT_EQ(res->body.find("the page"), std::string::npos);
  // The next request is not redirected: nothing stays from the last one.
  res = web.Client().Get("/Corvane/Corvane.asp");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "the page");
}

TEST_F(DevicePageTest, RedirectToAUrlWithLineBreaksIsRefused) {
  services.page = [](const Variant&, const Variant& resp) {
    Call(resp, "Redirect", "/x\r\nSet-Cookie: evil=1");
    return Variant("unreached");
  };
  ServerUnderTest web(services);
  auto res = web.Client().Get("/Corvane/Corvane.asp");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  EXPECT_FALSE(res->has_header("Set-Cookie"));
  EXPECT_FALSE(res->has_header("Location"));
}

TEST_F(DevicePageTest, ResponseWriteComesBeforeThePageText) {
  services.page = [](const Variant&, const Variant& resp) {
    Call(resp, "Write", "<!-- written -->");
    return Variant("<html>K\xC3\xBC" "che</html>");
  };
  ServerUnderTest web(services);
  auto res = web.Client().Get("/Corvane/Corvane.asp");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "<!-- written --><html>K\xC3\xBC" "che</html>");
  EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
}

TEST_F(DevicePageTest, EachCookieThePageSetsIsOneSetCookieHeader) {
  services.page = [](const Variant&, const Variant& resp) {
    Variant a[] = {Variant("theme"), Variant("dark")};
    automation::Invoke(resp, "Cookies", automation::CallKind::PropertyPut, automation::Args(a, 2));
    Variant b[] = {Variant("seen"), Variant("1")};
    automation::Invoke(resp, "Cookies", automation::CallKind::PropertyPut, automation::Args(b, 2));
    return Variant("<html></html>");
  };
  ServerUnderTest web(services);
  auto res = web.Client().Get("/Corvane/Corvane.asp");
  ASSERT_TRUE(res);
  std::vector<std::string> cookies;
  for (auto [it, end] = res->headers.equal_range("Set-Cookie"); it != end; ++it) cookies.push_back(it->second);
  EXPECT_EQ(cookies, (std::vector<std::string>{"theme=dark; path=/", "seen=1; path=/"}));
}

TEST_F(DevicePageTest, FailingPluginAnswers500AndLogs) {
  services.page = [](const Variant&, const Variant&) -> Variant {
    throw automation::Error(automation::err::kTypeMismatch, "Type mismatch");
  };
  ServerUnderTest web(services);
  auto res = web.Client().Get("/Corvane/Corvane.asp?ClientAction=xx");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_NE(res->body.find("Type mismatch"), std::string::npos);
  EXPECT_NE(services.LogText().find("Type mismatch"), std::string::npos);
  // The server goes on serving.
  services.page = [](const Variant&, const Variant&) { return Variant("ok"); };
  EXPECT_EQ(web.Client().Get("/Corvane/Corvane.asp")->body, "ok");
}

TEST_F(DevicePageTest, ObjectsKeptByThePluginStayUsableAfterTheRequest) {
  Variant kept;
  services.page = [&kept](const Variant& req, const Variant&) {
    kept = req;
    return Variant("");
  };
  {
    ServerUnderTest web(services);
    ASSERT_TRUE(web.Client().Get("/Corvane/Corvane.asp?k=v"));
  }
  EXPECT_EQ(Show(Call(kept, "QueryString", "k")), "v");
}

TEST_F(DevicePageTest, StartFailsOnAPortInUse) {
  ServerUnderTest first(services);
  WebServerOptions options;
  options.port = first.port;
  WebServer second(services, options);
  EXPECT_THROW(second.Start(), std::runtime_error);
}

TEST_F(DevicePageTest, ConcurrentRequestsAreServedOneAtATimeOnTheApartment) {
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  services.page = [&](const Variant& req, const Variant&) {
    int now = ++inside;
    most = std::max(most.load(), now);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    --inside;
    return Call(req, "QueryString", "n");
  };
  ServerUnderTest web(services);
  std::vector<std::thread> clients;
  std::atomic<int> right{0};
  for (int i = 0; i < 8; ++i) {
    clients.emplace_back([&, i] {
      auto res = web.Client().Get("/Corvane/Corvane.asp?n=" + std::to_string(i));
      if (res && res->body == std::to_string(i)) ++right;
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(right, 8);
  EXPECT_EQ(most, 1);
}

// ---- host pages ----

class HostPagesTest : public DevicePageTest {
 protected:
  HostPagesTest() {
    services.devices = {
        {"A", "1", "Kitchen", "Lamp", true, 2, 100},
        {"A", "2", "Hall", "<b>Light</b> & \"Co\"", false, 3, 0},
        {"B", "12", "Porch", "Flood", true, 4, 40},
    };
  }
};

TEST_F(HostPagesTest, StatListsDevicesEscapedWithSwitchLinks) {
  ServerUnderTest web(services);
  auto res = web.Client().Get("/stat");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  const std::string& b = res->body;
  EXPECT_NE(b.find("&lt;b&gt;Light&lt;/b&gt; &amp; &quot;Co&quot;"), std::string::npos);
  EXPECT_EQ(b.find("<b>Light"), std::string::npos);
  EXPECT_NE(b.find("<td class=\"state\">on</td>"), std::string::npos);
  EXPECT_NE(b.find("<td class=\"state\">dimmed (40%)</td>"), std::string::npos);
  EXPECT_NE(b.find("/ctrl?device=A1&amp;command=off"), std::string::npos);  // on: a link to switch it off
  EXPECT_NE(b.find("/ctrl?device=A2&amp;command=on"), std::string::npos);
  EXPECT_NE(b.find("/ctrl?device=B12&amp;command=dim"), std::string::npos);
  EXPECT_EQ(b.find("/ctrl?device=A2&amp;command=dim"), std::string::npos);  // A2 cannot dim
}

TEST_F(HostPagesTest, CtrlSwitchesThroughExecX10) {
  struct Case {
    const char* query;
    const char* code;
    const char* command;
    int16_t level;
  } cases[] = {
      {"device=A1&command=off", "A1", "off", 0},
      {"device=a2&command=ON", "A2", "on", 100},
      {"device=B12&command=dim&level=30", "B12", "dim", 30},
      {"device=B12&command=dim", "B12", "dim", 50},
      {"device=+A1+&command=on&level=75", "A1", "on", 75},
  };
  ServerUnderTest web(services);
  for (const auto& c : cases) {
    services.execs.clear();
    auto res = web.Client().Get(std::string("/ctrl?") + c.query);
    ASSERT_TRUE(res) << c.query;
    EXPECT_EQ(res->status, 200) << c.query;
    ASSERT_EQ(services.execs.size(), 1u) << c.query;
    EXPECT_EQ(services.execs[0], std::make_tuple(std::string(c.code), std::string(c.command), c.level)) << c.query;
    EXPECT_NE(res->body.find("switched"), std::string::npos) << c.query;
  }
  // The form posts too.
  services.execs.clear();
  auto res = web.Client().Post("/ctrl", "device=A1&command=off&level=0", "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(services.execs.size(), 1u);
  EXPECT_EQ(services.Devices()[0].status, 3);
}

TEST_F(HostPagesTest, CtrlRefusesBadRequestsWith400) {
  const char* bad[] = {
      "device=C9&command=on",          // unknown device
      "device=%3Cscript%3E&command=on",  // unknown device with markup
      "device=A1&command=toggle",      // unknown command
      "device=A1",                     // no command
      "command=on",                    // no device
      "device=A1&command=dim&level=abc",
      "device=A1&command=dim&level=101",
      "device=A1&command=dim&level=-5",
  };
  ServerUnderTest web(services);
  for (const char* q : bad) {
    auto res = web.Client().Get(std::string("/ctrl?") + q);
    ASSERT_TRUE(res) << q;
    EXPECT_EQ(res->status, 400) << q;
    EXPECT_NE(res->body.find("class=\"error\""), std::string::npos) << q;
    EXPECT_EQ(res->body.find("<script>"), std::string::npos) << q;
  }
  EXPECT_TRUE(services.execs.empty());
}

TEST_F(HostPagesTest, CtrlWithoutParametersShowsTheForm) {
  ServerUnderTest web(services);
  auto res = web.Client().Get("/ctrl");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_NE(res->body.find("<form method=\"get\" action=\"/ctrl\">"), std::string::npos);
  EXPECT_NE(res->body.find("<option value=\"B12\">"), std::string::npos);
  EXPECT_NE(res->body.find("name=\"level\""), std::string::npos);
  EXPECT_TRUE(services.execs.empty());
}

TEST_F(HostPagesTest, ElogShowsTheNewestEntriesEscaped) {
  for (int i = 0; i < 5; ++i) services.WriteLog("Corvane", "entry " + std::to_string(i));
  services.WriteLog("Web", "<img src=x onerror=alert(1)>");
  ServerUnderTest web(services);
  auto res = web.Client().Get("/elog?n=3");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_NE(res->body.find("entry 4"), std::string::npos);
  EXPECT_EQ(res->body.find("entry 2"), std::string::npos);
  EXPECT_NE(res->body.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
  EXPECT_EQ(res->body.find("<img"), std::string::npos);
}

}  // namespace
}  // namespace corvane::host::testing
