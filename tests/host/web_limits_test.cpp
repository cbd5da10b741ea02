// The web server's limits against real sockets: slow and oversized requests,
// too many connections, kept-alive connections, and the longest click the
// host must take.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "host/asp_objects.h"
#include "host/web_fakes.h"

namespace corvane::host::testing {
namespace {

using namespace std::chrono_literals;

class LimitsTest : public ::testing::Test {
 protected:
  LimitsTest() : services(dir.path() / "html") {
    WriteText(dir.path() / "html" / "index.html", "home");
    services.page = [](const Variant& req, const Variant&) {
      return Variant("action=" + Show(automation::Call(req, "QueryString", "ClientAction")));
    };
    options.head_timeout = 400ms;
    options.body_timeout = 400ms;
    options.idle_timeout = 600ms;
  }

  TempFolder dir;
  FakeServices services;
  WebServerOptions options;
};

struct OversizeCase {
  const char* what;
  std::string request;
  int status;
};

TEST_F(LimitsTest, OversizedRequestsAreRefusedWithTheirStatus) {
  std::string many_headers = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (int i = 0; i < 101; ++i) many_headers += "X-H" + std::to_string(i) + ": x\r\n";
  const OversizeCase cases[] = {
      {"101 header lines", many_headers + "\r\n", 431},
      {"a 20 KB header", "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n",
       431},
      {"a 5,000-byte target", "GET /" + std::string(5000, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 414},
      {"a request line beyond the head limit", "GET /" + std::string(20000, 'a'), 414},
      {"a 2 MB body", "POST /Corvane/Corvane.asp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2000000\r\n\r\n", 413},
      {"a malformed request line", "GET\r\n\r\n", 400},
      {"a target that is no path", "GET index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400},
  };
  ServerUnderTest web(services, options);
  for (const auto& c : cases) {
    RawClient client(web.port);
    ASSERT_TRUE(client.ok());
    client.Send(c.request);
    client.Receive(2s, "\r\n\r\n");
    EXPECT_EQ(client.Status(), c.status) << c.what;
    client.Receive(1s);
    EXPECT_TRUE(client.closed()) << c.what << ": the connection is closed after a refusal";
  }
  EXPECT_EQ(services.page_calls, 0);
  // The largest body that is allowed arrives whole.
  services.page = [](const Variant& req, const Variant&) {
    return Variant(std::to_string(automation::Call(req, "Form", "big").ToString().size()));
  };
  auto res = web.Client().Post("/Corvane/Corvane.asp", "big=" + std::string((1 << 20) - 4, 'b'),
                               "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, std::to_string((1 << 20) - 4));
}

TEST_F(LimitsTest, ASlowHeadIsCutOffAtItsDeadlineWhileOthersAreServed) {
  ServerUnderTest web(services, options);
  RawClient slow(web.port);
  ASSERT_TRUE(slow.ok());
  const auto start = std::chrono::steady_clock::now();
  slow.Send("GET /index.html HTTP/1.1\r\n");
  // One header line every 100 ms: each arrives, the head never ends.
  for (int i = 0; i < 10 && !slow.closed(); ++i) {
    auto asked = std::chrono::steady_clock::now();
    auto res = web.Client().Get("/index.html");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "home");
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 200ms) << "another client waits for the slow one";
    if (!slow.Send("X-Slow-" + std::to_string(i) + ": 1\r\n")) break;
    slow.Receive(100ms);
  }
  slow.Receive(2s);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(slow.Status(), 408);
  EXPECT_TRUE(slow.closed());
  EXPECT_GE(took, 400ms);
  EXPECT_LT(took, 1500ms);
}

TEST_F(LimitsTest, AnIdleConnectionIsClosedAfterItsTimeout) {
  ServerUnderTest web(services, options);
  RawClient idle(web.port);
  ASSERT_TRUE(idle.ok());
  idle.Receive(2s);
  EXPECT_TRUE(idle.closed());
  EXPECT_EQ(idle.Status(), 0);  // no answer to a request never made
  // A kept-alive connection gets the same time after its last answer.
  RawClient kept(web.port);
  kept.Send("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  kept.Receive(1s, "home");
  EXPECT_EQ(kept.Status(), 200);
  EXPECT_FALSE(kept.closed());
  kept.Receive(2s);
  EXPECT_TRUE(kept.closed());
}

TEST_F(LimitsTest, TwoRequestsOnOneKeptAliveConnectionAreBothAnswered) {
  ServerUnderTest web(services, options);
  httplib::Client client("127.0.0.1", web.port);
  client.set_keep_alive(true);
  auto first = client.Get("/Corvane/Corvane.asp?ClientAction=x");
  auto second = client.Get("/index.html");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->body, "action=x");
  EXPECT_EQ(second->body, "home");
  // Two requests sent together on a raw connection: two answers in order.
  RawClient raw(web.port);
  raw.Send("GET /Corvane/Corvane.asp?ClientAction=y HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
           "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  std::string both = raw.Receive(2s, "home");
  size_t a = both.find("action=y");
  size_t b = both.find("home");
  ASSERT_NE(a, std::string::npos) << both;
  ASSERT_NE(b, std::string::npos) << both;
  EXPECT_LT(a, b);
  EXPECT_FALSE(raw.closed());
}

TEST_F(LimitsTest, ConnectionsBeyondTheLimitOfOneAddressAreRefusedWhileOthersAreServed) {
  options.max_client_connections = 3;
  ServerUnderTest web(services, options);
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RawClient>(web.port));
    ASSERT_TRUE(held.back()->ok());
  }
  // The connections are counted as the server takes them.
  held[0]->Send("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  held[0]->Receive(1s, "home");
  RawClient extra(web.port);
  extra.Send("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  extra.Receive(1s);
  EXPECT_EQ(extra.Status(), 503);
  EXPECT_TRUE(extra.closed());
  // Another address is served, and so are the connections already open.
  RawClient other(web.port, "127.0.0.2");
  ASSERT_TRUE(other.ok());
  other.Send("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  other.Receive(1s, "home");
  EXPECT_EQ(other.Status(), 200);
  held[1]->Send("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  held[1]->Receive(1s, "home");
  EXPECT_EQ(held[1]->Status(), 200);
  // One connection fewer: a new one is taken again.
  held.pop_back();
  std::this_thread::sleep_for(100ms);
  RawClient again(web.port);
  again.Send("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  again.Receive(1s, "home");
  EXPECT_EQ(again.Status(), 200);
  // One log line for the refusals of that address.
  std::string log = services.LogText();
  EXPECT_NE(log.find("Too many connections: new ones from 127.0.0.1"), std::string::npos) << log;
}

// Fills every free descriptor below the process's limit; they are closed
// with the object.
struct AllDescriptorsTaken {
  AllDescriptorsTaken() {
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fds.push_back(fd);
  }
  ~AllDescriptorsTaken() {
    for (int fd : fds) ::close(fd);
  }
  void Free(size_t n) {
    for (; n > 0 && !fds.empty(); --n) {
      ::close(fds.back());
      fds.pop_back();
    }
  }
  std::vector<int> fds;
};

int HighestOpenDescriptor() {
  int highest = -1;
  DIR* dir = ::opendir("/proc/self/fd");
  while (dirent* e = ::readdir(dir)) highest = std::max(highest, std::atoi(e->d_name));
  ::closedir(dir);
  return highest;
}

// A socket made before the descriptors run out, connected afterwards.
int Connect(int fd, int port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  return ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// What arrives on `fd` until the server closes it (or two seconds pass).
std::string ReceiveAll(int fd) {
  std::string text;
  char chunk[4096];
  auto end = std::chrono::steady_clock::now() + 2s;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  return text;
}

TEST_F(LimitsTest, AnAnswerLargerThanTheSocketBuffersArrivesWholeWhileOthersAreServed) {
  std::string big;
  for (int i = 0; big.size() < (8 << 20); ++i) big += "<td>" + std::to_string(i) + "</td>";
  services.page = [&](const Variant&, const Variant&) { return Variant(big); };
  ServerUnderTest web(services, options);
  const int reader = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int small = 4096;
  ::setsockopt(reader, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_EQ(Connect(reader, web.port), 0);
  const std::string get = "GET /Corvane/Corvane.asp?ClientAction=xx HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ::send(reader, get.data(), get.size(), MSG_NOSIGNAL);
  // The reader reads nothing for a while; the rest of the answer waits on
  // the server, which answers another client meanwhile.
  std::this_thread::sleep_for(200ms);
  RawClient other(web.port);
  other.Send("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  other.Receive(2s, "home");
  EXPECT_EQ(other.Status(), 200);
  std::string text;
  size_t head = std::string::npos;
  auto end = std::chrono::steady_clock::now() + 10s;
  while ((head == std::string::npos || text.size() < head + 4 + big.size()) && std::chrono::steady_clock::now() < end) {
    char chunk[65536];
    pollfd p{reader, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    ssize_t n = ::recv(reader, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
    if (head == std::string::npos) head = text.find("\r\n\r\n");
  }
  ASSERT_NE(head, std::string::npos);
  EXPECT_EQ(text.rfind("HTTP/1.1 200 ", 0), 0u);
  ASSERT_EQ(text.size() - head - 4, big.size());
  EXPECT_TRUE(text.compare(head + 4, big.size(), big) == 0) << "the answer's bytes differ";
  // The connection is kept alive after the answer.
  const std::string again = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  ::send(reader, again.data(), again.size(), MSG_NOSIGNAL);
  EXPECT_NE(ReceiveAll(reader).find("home"), std::string::npos);
  ::close(reader);
}

// Runs in a child process of its own, whose descriptor limit it lowers: the
// server, out of descriptors, answers the waiting connection with 503 instead
// of leaving it to wait, and serves again as soon as descriptors are free.
std::string OutOfDescriptorsScenario() {
  TempFolder dir;
  WriteText(dir.path() / "html" / "index.html", "home");
  FakeServices services(dir.path() / "html");
  ServerUnderTest web(services);
  {
    RawClient first(web.port);
    first.Send("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    first.Receive(2s);
    if (first.Status() != 200 || !first.closed()) return "the first request was not served";
  }
  // The server's side of that connection is closed too before the
  // descriptors are counted.
  std::this_thread::sleep_for(200ms);
  const int refused = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(HighestOpenDescriptor() + 1);
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return "cannot lower the limit";
  AllDescriptorsTaken taken;
  if (Connect(refused, web.port) != 0) return "cannot connect";
  const std::string busy = ReceiveAll(refused);
  if (busy.rfind("HTTP/1.1 503 ", 0) != 0) return "out of descriptors, the server answered: " + busy;
  // Some free again (a few more than the connection needs: the sanitizers'
  // runtimes take descriptors of their own): the server serves again, at
  // once or within a few tries.
  taken.Free(16);
  std::string answer;
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int served = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Connect(served, web.port) != 0) return "cannot connect again";
    const std::string get = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ::send(served, get.data(), get.size(), MSG_NOSIGNAL);
    answer = ReceiveAll(served);
    ::close(served);
    if (answer.rfind("HTTP/1.1 200 ", 0) == 0 && answer.find("home") != std::string::npos) break;
    std::this_thread::sleep_for(100ms);
  }
  if (answer.rfind("HTTP/1.1 200 ", 0) != 0 || answer.find("home") == std::string::npos)
    return "with descriptors free again, the server answered: " + answer;
  if (services.LogText().find("Out of file descriptors") == std::string::npos) return "no log line";
  return "";
}

TEST(LimitsDeathTest, OutOfDescriptorsTheServerRefusesWith503AndServesAgainOnceSomeAreFree) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#ifdef CORVANE_UBSAN_NEEDS_DESCRIPTORS
  // The undefined-behaviour sanitizer checks an object's type with a pipe,
  // which it cannot make while no descriptor is free, and reports the object
  // as broken; the test runs in the other builds (./scripts/tsan among them).
  GTEST_SKIP() << "the sanitizer's type checks need free descriptors";
#endif
  EXPECT_EXIT(
      {
        std::string failure = OutOfDescriptorsScenario();
        std::fprintf(stderr, "%s\n", failure.empty() ? "passed" : failure.c_str());
        std::_Exit(failure.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "passed");
}

TEST_F(LimitsTest, AClickOnTheLongestDeviceTheHostTakesFits) {
  // A cell's text is "code:location name", each of name and location up to
  // 200 bytes; every byte may travel as %XX.
  const std::string location(200, '\xE4');
  const std::string name(200, '&');
  const std::string cell = "P99:" + location + " " + name;
  std::string target = "/Corvane/Corvane.asp?ClientAction=" + PercentEncode(cell);
  ASSERT_GT(target.size(), 1200u);
  ServerUnderTest web(services, options);
  auto res = web.Client().Get(target);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "action=" + cell);
}

}  // namespace
}  // namespace corvane::host::testing
