// The plug-in's access rule on the host's own pages: with the demo site's
// ENHANCED security a client the menu database does not know (level 0) may
// look at /stat but switch nothing through /ctrl or the links of /stat, as
// it may switch nothing through the device page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/host_core.h"
#include "host/web_fakes.h"
#include "host/web_server.h"

#if defined(CORVANE_COMPONENT_PATH) && defined(CORVANE_SOURCE_DIR)

namespace corvane::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::MatchesRegex;

std::string Get(int port, const char* from, const std::string& target) {
  testing::RawClient client(port, from);
  client.Send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  return client.Receive(10s);
}

int StatusOf(const std::string& answer) { return answer.size() > 12 ? std::atoi(answer.c_str() + 9) : 0; }

TEST(HostAccessTest, ALevelZeroClientSwitchesNothingThroughTheHostsPages) {
  testing::TempFolder site;
  fs::copy(fs::path(CORVANE_SOURCE_DIR) / "demo" / "site", site.path(), fs::copy_options::recursive);
  HostOptions options;
  options.site = site.path();
  options.plugin = CORVANE_COMPONENT_PATH;
  options.web_dir = fs::path(CORVANE_SOURCE_DIR) / "web";
  options.watch_interval = 0ms;
  options.console = nullptr;
  HostCore core(options);
  WebServerOptions web_options;
  web_options.port = 0;
  WebServer web(core, web_options);
  const int port = web.Start();
  core.StartPlugin(port);
  auto a3 = [&] {
    for (const auto& d : core.Devices())
      if (d.house_code + d.unit_code == "A3") return d.status;
    return 0;
  };
  ASSERT_EQ(a3(), 3);  // off

  // 127.0.0.2 is not in the demo's MenuUsers: level 0.
  const std::string stat = Get(port, "127.0.0.2", "/stat");
  EXPECT_EQ(StatusOf(stat), 200);
  EXPECT_NE(stat.find("/ctrl?device=A3&amp;command=on"), std::string::npos);
  const size_t logged = core.RecentLog(10000).size();
  for (const std::string& target : {std::string("/ctrl?device=A3&command=on&level=100"),
                                    std::string("/ctrl?device=a3&command=on"),
                                    std::string("/ctrl?house=A&command=all_lights_on")}) {
    const std::string refused = Get(port, "127.0.0.2", target);
    EXPECT_EQ(StatusOf(refused), 403) << target;
    EXPECT_NE(refused.find("Your security level does not allow this page or action."), std::string::npos);
    EXPECT_EQ(a3(), 3) << target;
  }
  std::vector<HostLogEntry> log = core.RecentLog(10000);
  std::vector<std::string> unauthorized;
  for (size_t i = logged; i < log.size(); ++i)
    if (log[i].type == "Unauthorized") unauthorized.push_back(log[i].text);
  ASSERT_EQ(unauthorized.size(), 3u);
  // The plug-in's own form: "<who> at <address> attempted to <what> at <now>. "
  EXPECT_THAT(unauthorized[0], MatchesRegex("None at 127\\.0\\.0\\.2 attempted to switch A3 on at .+\\. "));
  EXPECT_THAT(unauthorized[1], MatchesRegex("None at 127\\.0\\.0\\.2 attempted to switch a3 on at .+\\. "));
  EXPECT_THAT(unauthorized[2],
              MatchesRegex("None at 127\\.0\\.0\\.2 attempted to switch house A all_lights_on at .+\\. "));

  // The owner's address (level 10) switches as before.
  EXPECT_EQ(StatusOf(Get(port, "127.0.0.1", "/ctrl?device=A3&command=on")), 200);
  EXPECT_EQ(a3(), 2);
  web.Stop();
  core.Shutdown();
}

}  // namespace
}  // namespace corvane::host

#endif
