// The host as an attacker on the home network tries it: requests that carry
// more fields than any form, bodies whose end is ambiguous (request
// smuggling), more than one Host, absolute-form targets, redirects that
// would lead to another host, framing by other sites, the 503 answer, and
// clients that ask for a large file and never read it.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "host/web_fakes.h"

namespace corvane::host::testing {
namespace {

using namespace std::chrono_literals;

std::string Repeat(int n, const std::function<std::string(int)>& item, std::string_view separator) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? std::string(separator) : std::string()) + item(i);
  return out;
}

std::string Post(std::string_view path, std::string_view type, const std::string& body) {
  return "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: " + std::string(type) +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The value of a header of the first answer in `received`, "" when absent.
std::string HeaderOf(const std::string& received, const std::string& name) {
  const std::string head = received.substr(0, received.find("\r\n\r\n"));
  const std::string key = "\r\n" + name + ": ";
  size_t at = head.find(key);
  if (at == std::string::npos) return {};
  at += key.size();
  return head.substr(at, head.find("\r\n", at) - at);
}

class HardeningTest : public ::testing::Test {
 protected:
  HardeningTest() : services(dir.path() / "html") {
    for (const char* folder : {"Corvane", "images", "includes"})
      WriteText(dir.path() / "html" / folder / "index.html", folder);
    services.devices = {{"A", "1", "Kitchen", "Lamp", false, 3, 0}};
    services.page = [](const Variant&, const Variant&) { return Variant("the grid"); };
  }

  TempFolder dir;
  FakeServices services;
};

TEST_F(HardeningTest, RequestsThatCouldFreezeSmuggleOrRedirectAwayAreAnsweredSafely) {
  ServerUnderTest web(services);
  const std::string port = std::to_string(web.port);
  const std::string smuggled = "GET /ctrl?device=A1&command=on HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  auto field = [](int i) { return "f" + std::to_string(i) + "=v"; };
  auto flag = [](int) { return std::string("a"); };
  auto part = [](int i) {
    return "--b\r\nContent-Disposition: form-data; name=\"f" + std::to_string(i) + "\"\r\n\r\nv\r\n";
  };
  auto with_encoding = [&](const std::string& version, const std::string& lines) {
    return "POST /stat HTTP/" + version + "\r\nHost: 127.0.0.1\r\n" + lines + "\r\n" + smuggled;
  };
  struct Case {
    const char* what;
    std::string request;
    int status;
    std::string body_has;  // a text the answer's body holds
    std::string location = {};  // the Location of a redirect
  } cases[] = {
      {"1,001 query fields", "GET /stat?" + Repeat(1001, flag, "&") + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 414,
       "more than 1000 fields in the query"},
      {"1,000 form fields are still a form", Post("/stat", "application/x-www-form-urlencoded", Repeat(1000, field, "&")),
       200, "Device Status"},
      {"40,000 form fields", Post("/stat", "application/x-www-form-urlencoded", Repeat(40000, field, "&")), 413,
       "more than 1000 form fields"},
      {"1,001 multipart parts", Post("/stat", "multipart/form-data; boundary=b", Repeat(1001, part, "") + "--b--\r\n"),
       413, "more than 1000 form fields"},
      {"201 cookies",
       "GET /stat HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + Repeat(201, field, "; ") + "\r\n\r\n", 431,
       "more than 200 cookies"},
      {"a gzip body that hides a second request", with_encoding("1.1", "Transfer-Encoding: gzip\r\n"), 400,
       "Transfer-Encoding must end in chunked"},
      {"chunked, then gzip", with_encoding("1.1", "Transfer-Encoding: chunked, gzip\r\n"), 400, "400 Bad Request"},
      {"chunked twice", with_encoding("1.1", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n"), 400,
       "400 Bad Request"},
      {"chunked beside a Content-Length",
       with_encoding("1.1", "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n"), 400, "400 Bad Request"},
      {"Transfer-Encoding in HTTP/1.0", with_encoding("1.0", "Transfer-Encoding: chunked\r\n"), 400,
       "400 Bad Request"},
      {"gzip under chunked", with_encoding("1.1", "Transfer-Encoding: gzip, chunked\r\n"), 501,
       "the transfer coding gzip is not supported"},
      {"two Host headers", "GET /stat HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n\r\n", 400,
       "only one Host header"},
      {"an absolute-form target", "GET http://127.0.0.1:" + port + "/stat HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 200,
       "Device Status"},
      {"an absolute-form target names the host, not the Host header",
       "GET http://evil.example/stat HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 403,
       "evil.example"},
      {"a protocol-relative folder", "GET //Corvane?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 301, "",
       "/Corvane/?x=1"},
      {"an escaped slash", "GET /%2fimages HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 301, "", "/images/"},
      {"a backslash", "GET /\\includes HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 301, "", "/includes/"},
  };
  for (const auto& c : cases) {
    services.execs.clear();
    RawClient client(web.port);
    ASSERT_TRUE(client.ok());
    client.Send(c.request);
    const std::string received = client.Receive(5s);
    EXPECT_EQ(client.Status(), c.status) << c.what;
    const std::string body = received.substr(std::min(received.size(), received.find("\r\n\r\n")));
    if (!c.body_has.empty()) {
      EXPECT_NE(body.find(c.body_has), std::string::npos) << c.what << ": " << received;
    }
    if (c.status == 301) {
      EXPECT_EQ(HeaderOf(received, "Location"), c.location) << c.what;
    }
    // Nothing after a refused body is run as a request of its own.
    EXPECT_TRUE(services.execs.empty()) << c.what;
    EXPECT_EQ(received.find("HTTP/1.1", 1), std::string::npos) << c.what << ": one answer only";
    // No page of another site may frame any answer.
    EXPECT_EQ(HeaderOf(received, "X-Frame-Options"), "SAMEORIGIN") << c.what;
    EXPECT_EQ(HeaderOf(received, "Content-Security-Policy"), "frame-ancestors 'self'") << c.what;
  }
  EXPECT_EQ(services.Devices()[0].status, 3);
}

TEST_F(HardeningTest, ATooManyConnectionsAnswerSaysItsOwnLength) {
  WebServerOptions options;
  options.max_client_connections = 1;
  ServerUnderTest web(services, options);
  RawClient first(web.port);
  ASSERT_TRUE(first.ok());
  first.Send("GET /stat HTTP/1.1\r\nHost: 127.0.0.1\r\n");  // holds its place
  RawClient second(web.port);
  const std::string received = second.Receive(2s);
  ASSERT_EQ(second.Status(), 503) << received;
  const std::string body = received.substr(received.find("\r\n\r\n") + 4);
  EXPECT_EQ(body, "503 Service Unavailable: too many connections\n");
  EXPECT_EQ(HeaderOf(received, "Content-Length"), "46");
  EXPECT_EQ(HeaderOf(received, "Retry-After"), "5");
  EXPECT_EQ(HeaderOf(received, "X-Frame-Options"), "SAMEORIGIN");
}

// This process's resident memory, in KiB.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

TEST_F(HardeningTest, ClientsThatDoNotReadALargeFileHoldLittleMemory) {
  // 20 MB of a pattern that shows a piece out of place.
  std::string big(20 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i / 4096) % 26);
  WriteText(dir.path() / "html" / "big.bin", big);
  ServerUnderTest web(services);
  {
    // Read whole by one client, it arrives intact.
    auto whole = web.Client().Get("/big.bin");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->get_header_value("Content-Length"), std::to_string(big.size()));
    EXPECT_TRUE(whole->body == big);
  }

  const long before = ResidentKiB();
  std::vector<std::unique_ptr<RawClient>> stalled;
  for (int i = 0; i < 50; ++i) {
    stalled.push_back(std::make_unique<RawClient>(web.port));
    ASSERT_TRUE(stalled.back()->ok());
    stalled.back()->Send("GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  }
  // Once another client is answered, the loop has taken all fifty.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(web.Client().Get("/stat")->status, 200);
  const long grown_kib = ResidentKiB() - before;
  // Each file read whole would be 1,000 MB; a buffer each is a few MB.
  EXPECT_LT(grown_kib, 150 * 1024) << "grew by " << grown_kib / 1024 << " MB";
}

}  // namespace
}  // namespace corvane::host::testing
