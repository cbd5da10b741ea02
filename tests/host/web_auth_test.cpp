// HTTP Basic authentication: the users file, password hashes, and logins
// through a real HTTP client.
#include <crypt.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "host/auth.h"
#include "host/web_fakes.h"

namespace corvane::host::testing {
namespace {

using namespace std::string_view_literals;

TEST(PasswordHashTest, HashesAreSaltedYescryptAndCheckOnlyTheRightPassword) {
  std::string a = HashPassword("wonderland");
  std::string b = HashPassword("wonderland");
  EXPECT_EQ(a.rfind("$y$", 0), 0u) << a;
  EXPECT_NE(a, b);  // a fresh salt each time
  EXPECT_EQ(a.find("wonderland"), std::string::npos);
  EXPECT_TRUE(CheckPassword("wonderland", a));
  EXPECT_TRUE(CheckPassword("wonderland", b));
  EXPECT_FALSE(CheckPassword("Wonderland", a));
  EXPECT_FALSE(CheckPassword("", a));
  EXPECT_FALSE(CheckPassword("wonderland", ""));
  EXPECT_FALSE(CheckPassword("wonderland", "$y$"));
  EXPECT_FALSE(CheckPassword("wonderland", "*0"));
}

TEST(PasswordHashTest, LegacyHashesNeverMatch) {
  // A DES hash of the right password: crypt itself would accept it.
  crypt_data data{};
  std::string des = crypt_r("wonderland", "ab", &data);
  ASSERT_EQ(des.size(), 13u);
  EXPECT_FALSE(CheckPassword("wonderland", des));
  memset(&data, 0, sizeof data);
  const char* md5 = crypt_r("wonderland", "$1$saltsalt", &data);
  ASSERT_TRUE(md5 && md5[0] == '$');
  EXPECT_FALSE(CheckPassword("wonderland", md5));
}

TEST(PasswordHashTest, ConstantTimeEquals) {
  EXPECT_TRUE(ConstantTimeEquals("", ""));
  EXPECT_TRUE(ConstantTimeEquals("$y$abc", "$y$abc"));
  EXPECT_FALSE(ConstantTimeEquals("$y$abc", "$y$abd"));
  EXPECT_FALSE(ConstantTimeEquals("$y$abc", "$y$ab"));
  EXPECT_FALSE(ConstantTimeEquals("$y$ab", "$y$ab\0"sv));
}

TEST(UsersFileTest, ParsesNamesAndHashesSkippingCommentsAndJunk) {
  auto users = ParseUsersFile(
      "# users\n\nalice:$y$a\r\nbad line\nbob:$y$b:with:colons\n:nohash\nsp ace:$y$c\ncarol:\n");
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[0].name, "alice");
  EXPECT_EQ(users[0].hash, "$y$a");
  EXPECT_EQ(users[1].name, "bob");
  EXPECT_EQ(users[1].hash, "$y$b:with:colons");
  EXPECT_EQ(users[2].name, "carol");
  EXPECT_EQ(users[2].hash, "");
}

TEST(UsersFileTest, SetUserLineReplacesOrAppendsAndKeepsTheRest) {
  const std::string text = "# comment alice:x\nalice:old\nbob:b\nalice:dup\n";
  EXPECT_EQ(SetUserLine(text, "alice", "new"), "# comment alice:x\nalice:new\nbob:b\n");
  EXPECT_EQ(SetUserLine(text, "carol", "c"), text + "carol:c\n");
  EXPECT_EQ(SetUserLine("bob:b", "carol", "c"), "bob:b\ncarol:c\n");  // no final line break
  EXPECT_EQ(SetUserLine("", "carol", "c"), "carol:c\n");
  EXPECT_EQ(SetUserLine("ali:x\n", "alice", "a"), "ali:x\nalice:a\n");  // whole names only
}

TEST(UsersFileTest, ValidUserNames) {
  for (const char* ok : {"alice", "Bob_2", "x", "user@example.org"}) EXPECT_TRUE(ValidUserName(ok)) << ok;
  for (const char* bad : {"", "a:b", "a b", "#x", "tab\tname", "line\nbreak"}) EXPECT_FALSE(ValidUserName(bad)) << bad;
  EXPECT_FALSE(ValidUserName(std::string(65, 'a')));
}

TEST(UsersFileTest, WriteIsAtomicWithMode0600) {
  TempFolder dir;
  fs::path file = dir.path() / "users";
  WriteText(file, "old\n");
  chmod(file.c_str(), 0644);
  WriteUsersFile(file, "alice:$y$x\n");
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "alice:$y$x");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  EXPECT_THROW(WriteUsersFile(dir.path() / "missing" / "users", "x"), std::runtime_error);
}

TEST(BasicHeaderTest, ParsesUserAndPassword) {
  struct Case {
    const char* header;
    bool ok;
    const char* user;
    const char* password;
  } cases[] = {
      {"Basic YWxpY2U6d29uZGVybGFuZA==", true, "alice", "wonderland"},
      {"basic YWxpY2U6d29uZGVybGFuZA==", true, "alice", "wonderland"},
      {"Basic   YWxpY2U6d29uZGVybGFuZA==  ", true, "alice", "wonderland"},
      {"Basic YWxpY2U6YTpi", true, "alice", "a:b"},  // the password may hold colons
      {"Basic OnB3", true, "", "pw"},
      {"Basic YWxpY2U=", false, "", ""},  // no colon
      {"Basic !!!", false, "", ""},
      {"Bearer YWxpY2U6d29uZGVybGFuZA==", false, "", ""},
      {"", false, "", ""},
      {"Basic", false, "", ""},
  };
  for (const auto& c : cases) {
    auto parsed = ParseBasicAuthorization(c.header);
    ASSERT_EQ(parsed.has_value(), c.ok) << c.header;
    if (!c.ok) continue;
    EXPECT_EQ(parsed->user, c.user) << c.header;
    EXPECT_EQ(parsed->password, c.password) << c.header;
  }
}

class AuthServerTest : public ::testing::Test {
 protected:
  AuthServerTest() : services(dir.path() / "html") {
    WriteText(dir.path() / "html" / "index.html", "home");
    users = dir.path() / "users";
    WriteUsersFile(users, SetUserLine("", "alice", HashPassword("wonderland")));
    services.page = [](const Variant& req, const Variant&) {
      return Variant("user=" + Show(automation::Call(req, "ServerVariables", "AUTH_USER")));
    };
    options.users_file = users;
  }

  TempFolder dir;
  FakeServices services;
  fs::path users;
  WebServerOptions options;
};

TEST_F(AuthServerTest, LoginsDecideEveryPath) {
  ServerUnderTest web(services, options);
  for (const char* path : {"/Corvane/Corvane.asp", "/index.html", "/stat", "/nothing"}) {
    auto none = web.Client().Get(path);
    ASSERT_TRUE(none) << path;
    EXPECT_EQ(none->status, 401) << path;
    EXPECT_EQ(none->get_header_value("WWW-Authenticate"), "Basic realm=\"Corvane\"") << path;

    auto c = web.Client();
    c.set_basic_auth("alice", "wrong");
    auto wrong = c.Get(path);
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 401) << path;

    auto u = web.Client();
    u.set_basic_auth("mallory", "wonderland");
    EXPECT_EQ(u.Get(path)->status, 401) << path;
  }
  EXPECT_EQ(services.page_calls, 0);

  auto c = web.Client();
  c.set_basic_auth("alice", "wonderland");
  auto res = c.Get("/Corvane/Corvane.asp");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "user=alice");
  EXPECT_EQ(c.Get("/index.html")->status, 200);
  EXPECT_EQ(c.Get("/nothing")->status, 404);
  EXPECT_EQ(services.LogText().find("wonderland"), std::string::npos);
}

// A GET of /index.html from `from` with a Basic login; its status.
int LoginFrom(int port, const char* from, const char* credentials_base64) {
  RawClient client(port, from);
  if (!client.ok()) return 0;
  client.Send(std::string("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nAuthorization: Basic ") +
              credentials_base64 + "\r\n\r\n");
  client.Receive(std::chrono::seconds(20));
  return client.Status();
}

constexpr const char* kWrong = "YWxpY2U6d3Jvbmc=";       // alice:wrong
constexpr const char* kRight = "YWxpY2U6d29uZGVybGFuZA==";  // alice:wonderland

TEST_F(AuthServerTest, AnAddressThatGuessesIsLoggedAndRefusedForAWhileWhileOthersLogIn) {
  options.max_failed_logins = 3;
  ServerUnderTest web(services, options);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LoginFrom(web.port, "127.0.0.3", kWrong), 401) << i;
  // Refused now, even with the right password, and told when to come back.
  RawClient refused(web.port, "127.0.0.3");
  refused.Send(std::string("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic ") + kRight +
               "\r\n\r\n");
  const std::string answer = refused.Receive(std::chrono::seconds(5), "seconds.\n");
  EXPECT_EQ(refused.Status(), 429) << answer;
  EXPECT_NE(answer.find("\r\nRetry-After: 60\r\n"), std::string::npos) << answer;
  EXPECT_NE(answer.find("too many failed logins from this address; try again in 60 seconds."), std::string::npos);
  // Another address logs in as usual.
  EXPECT_EQ(LoginFrom(web.port, "127.0.0.4", kRight), 200);
  EXPECT_EQ(services.LogText(),
            "Web: Failed login as alice from 127.0.0.3\n"
            "Web: Failed login as alice from 127.0.0.3\n"
            "Web: Failed login as alice from 127.0.0.3\n"
            "Web: Too many failed logins from 127.0.0.3: its logins are refused for 60 s\n");
}

TEST_F(AuthServerTest, ALoginDoesNotWaitBehindAnotherAddresssGuesses) {
  options.max_failed_logins = 1000;
  ServerUnderTest web(services, options);
  constexpr int kGuesses = 40;
  std::vector<std::unique_ptr<RawClient>> guesses;
  for (int i = 0; i < kGuesses; ++i) {
    guesses.push_back(std::make_unique<RawClient>(web.port, "127.0.0.5"));
    guesses.back()->Send(std::string("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                     "Authorization: Basic ") + kWrong + "\r\n\r\n");
  }
  // The guesses are queued once the loop has answered something else.
  EXPECT_EQ(LoginFrom(web.port, "127.0.0.6", ""), 401);
  EXPECT_EQ(LoginFrom(web.port, "127.0.0.6", kRight), 200);
  int answered = 0;
  for (auto& g : guesses) answered += !g->Receive(std::chrono::milliseconds(0)).empty();
  EXPECT_LT(answered, kGuesses / 2) << "the login waited for most of the guesses";
  for (auto& g : guesses) {
    g->Receive(std::chrono::seconds(30));
    EXPECT_EQ(g->Status(), 401);
  }
}

TEST_F(AuthServerTest, AChangedUsersFileTakesEffectWithoutARestart) {
  ServerUnderTest web(services, options);
  auto bob = web.Client();
  bob.set_basic_auth("bob", "builder");
  EXPECT_EQ(bob.Get("/index.html")->status, 401);

  std::ifstream in(users);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WriteUsersFile(users, SetUserLine(text, "bob", HashPassword("builder")));
  auto res = bob.Get("/Corvane/Corvane.asp");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "user=bob");

  // Removing the file locks everybody out.
  fs::remove(users);
  EXPECT_EQ(bob.Get("/index.html")->status, 401);
}

TEST_F(AuthServerTest, ARememberedLoginNeverOutlivesItsPassword) {
  BasicAuthenticator auth(users);
  const std::string right = "Basic YWxpY2U6d29uZGVybGFuZA==";  // alice:wonderland
  const std::string wrong = "Basic YWxpY2U6d29uZGVy";          // alice:wonder
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(auth.Authenticate(right), "alice");
    EXPECT_EQ(auth.Authenticate(wrong), std::nullopt);
  }
  // A new password replaces the remembered login at once.
  WriteUsersFile(users, SetUserLine("", "alice", HashPassword("wonder")));
  EXPECT_EQ(auth.Authenticate(right), std::nullopt);
  EXPECT_EQ(auth.Authenticate(wrong), "alice");
}

TEST_F(AuthServerTest, WithoutAuthenticationAuthUserIsEmpty) {
  options.users_file.clear();
  ServerUnderTest web(services, options);
  auto res = web.Client().Get("/Corvane/Corvane.asp");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "user=");
}

TEST_F(AuthServerTest, AMissingUsersFileStopsTheStart) {
  options.users_file = dir.path() / "no-such-file";
  options.port = 0;
  WebServer web(services, options);
  EXPECT_THROW(web.Start(), std::runtime_error);
}

TEST_F(AuthServerTest, AUsersFileReadableByOthersIsReported) {
  chmod(users.c_str(), 0644);
  ServerUnderTest web(services, options);
  EXPECT_NE(services.LogText().find("chmod 600"), std::string::npos);
}

}  // namespace
}  // namespace corvane::host::testing
