// Static files of the web root: content types, directories, letter case, the
// table of paths that try to reach something outside the root, and files
// kept between requests following every change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "host/static_files.h"
#include "host/web_fakes.h"

namespace corvane::host::testing {
namespace {

constexpr const char* kSecret = "TOP-SECRET-OUTSIDE-THE-ROOT";

class StaticFilesTest : public ::testing::Test {
 protected:
  StaticFilesTest() : root(dir.path() / "site" / "html"), services(root) {
    WriteText(dir.path() / "site" / "secret.txt", kSecret);
    WriteText(dir.path() / "site" / "config" / "users", kSecret);
    WriteText(dir.path() / "site" / "html-evil" / "x.txt", kSecret);  // a sibling whose name starts like the root
    WriteText(root / "index.html", "<html>home</html>");
    WriteText(root / "Corvane" / "led-red.gif", "GIF89a-red");
    WriteText(root / "Corvane" / "styleNoBody.css", "body{}");
    WriteText(root / "Corvane" / "index.html", "corvane index");
    WriteText(root / "app.js", "var a;");
    WriteText(root / "data.json", "{}");
    WriteText(root / "favicon.ico", "ico");
    WriteText(root / "pic.png", "png");
    WriteText(root / "pic.JPG", "jpg");
    WriteText(root / "logo.svg", "<svg/>");
    WriteText(root / "readme.txt", "text");
    WriteText(root / "blob.bin", "bin");
    WriteText(root / ".hidden", "hidden");
    fs::create_directories(root / "empty");
    fs::create_symlink(dir.path() / "site" / "secret.txt", root / "link-out");
    fs::create_symlink(dir.path() / "site", root / "dir-out");
    fs::create_symlink("Corvane/led-red.gif", root / "link-in");
    fs::create_symlink("../html-evil", dir.path() / "site" / "html" / "sibling");
  }

  TempFolder dir;
  fs::path root;
  FakeServices services;
};

TEST_F(StaticFilesTest, ServesFilesWithTheirContentTypes) {
  struct Case {
    const char* path;
    const char* type;
    const char* body;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8", "<html>home</html>"},
      {"/Corvane/led-red.gif", "image/gif", "GIF89a-red"},
      {"/Corvane/styleNoBody.css", "text/css; charset=utf-8", "body{}"},
      {"/app.js", "text/javascript; charset=utf-8", "var a;"},
      {"/data.json", "application/json", "{}"},
      {"/favicon.ico", "image/x-icon", "ico"},
      {"/pic.png", "image/png", "png"},
      {"/pic.JPG", "image/jpeg", "jpg"},
      {"/logo.svg", "image/svg+xml", "<svg/>"},
      {"/readme.txt", "text/plain; charset=utf-8", "text"},
      {"/blob.bin", "application/octet-stream", "bin"},
      {"/", "text/html; charset=utf-8", "<html>home</html>"},
      {"/Corvane/", "text/html; charset=utf-8", "corvane index"},
      {"/corvane/LED-RED.GIF", "image/gif", "GIF89a-red"},  // names match without regard to case
      {"\\Corvane\\led-red.gif", "image/gif", "GIF89a-red"},
      {"/Corvane//led-red.gif", "image/gif", "GIF89a-red"},
      {"/link-in", "image/gif", "GIF89a-red"},  // a link that stays inside, typed by its target
      {"/Corvane/led%2Dred.gif", "image/gif", "GIF89a-red"},
  };
  ServerUnderTest web(services);
  for (const auto& c : cases) {
    auto res = web.Client().Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, 200) << c.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
    EXPECT_EQ(res->body, c.body) << c.path;
  }
}

TEST_F(StaticFilesTest, DirectoriesAndMissingFiles) {
  ServerUnderTest web(services);
  auto res = web.Client().Get("/Corvane?x=1");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 301);
  EXPECT_EQ(res->get_header_value("Location"), "/Corvane/?x=1");
  EXPECT_EQ(web.Client().Get("/empty/")->status, 404);  // no listing
  EXPECT_EQ(web.Client().Get("/nothing.html")->status, 404);
  EXPECT_EQ(web.Client().Get("/index.html/x")->status, 404);
  auto head = web.Client().Head("/Corvane/led-red.gif");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_TRUE(head->body.empty());
  auto post = web.Client().Post("/index.html", "a=1", "application/x-www-form-urlencoded");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 405);
}

TEST_F(StaticFilesTest, WithoutIndexTheRootShowsTheHostHomePage) {
  fs::remove(root / "index.html");
  ServerUnderTest web(services);
  auto res = web.Client().Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_NE(res->body.find("/Corvane/Corvane.asp"), std::string::npos);
}

// A change to a kept file, or to the way to it, shows at the next request.
struct ChangeCase {
  const char* what;
  const char* path;
  std::function<void(const fs::path& root, const fs::path& site)> change;
  int status;
  const char* body;  // after the change (for 200)
  // Changes that no watch of a folder on the way tells of are seen once the
  // file is looked at again, within a second.
  bool unwatched = false;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.what; }

const ChangeCase kChanges[] = {
    {"rewritten in place, same length", "/Corvane/led-red.gif",
     [](const fs::path& root, const fs::path&) { WriteText(root / "Corvane" / "led-red.gif", "GIF89a-RED"); }, 200,
     "GIF89a-RED"},
    {"replaced by a rename", "/Corvane/led-red.gif",
     [](const fs::path& root, const fs::path&) {
       WriteText(root / "Corvane" / "new.tmp", "renamed over");
       fs::rename(root / "Corvane" / "new.tmp", root / "Corvane" / "led-red.gif");
     },
     200, "renamed over"},
    {"removed", "/Corvane/led-red.gif",
     [](const fs::path& root, const fs::path&) { fs::remove(root / "Corvane" / "led-red.gif"); }, 404, ""},
    {"its folder moved away and another put in its place", "/Corvane/led-red.gif",
     [](const fs::path& root, const fs::path&) {
       fs::rename(root / "Corvane", root / "Old");
       WriteText(root / "Corvane" / "led-red.gif", "the new folder's");
     },
     200, "the new folder's"},
    {"its folder removed", "/Corvane/led-red.gif",
     [](const fs::path& root, const fs::path&) { fs::remove_all(root / "Corvane"); }, 404, ""},
    {"an entry of the exact name added beside one that matched without case", "/corvane/led-red.gif",
     [](const fs::path& root, const fs::path&) { WriteText(root / "corvane" / "led-red.gif", "exact name"); }, 200,
     "exact name"},
    {"replaced by a link out of the root", "/Corvane/led-red.gif",
     [](const fs::path& root, const fs::path& site) {
       fs::remove(root / "Corvane" / "led-red.gif");
       fs::create_symlink(site / "secret.txt", root / "Corvane" / "led-red.gif");
     },
     403, ""},
    {"a folder's index rewritten", "/Corvane/",
     [](const fs::path& root, const fs::path&) { WriteText(root / "Corvane" / "index.html", "new index"); }, 200,
     "new index"},
    {"reached through a link, its target rewritten", "/link-in",
     [](const fs::path& root, const fs::path&) { WriteText(root / "Corvane" / "led-red.gif", "through the link"); },
     200, "through the link"},
    {"written through a second hard link outside the root", "/readme.txt",
     [](const fs::path& root, const fs::path& site) {
       fs::create_hard_link(root / "readme.txt", site / "readme-link.txt");
       WriteText(site / "readme-link.txt", "written elsewhere");
     },
     200, "written elsewhere", true},
};

class KeptFileTest : public StaticFilesTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(KeptFileTest, AChangeShowsAtTheNextRequest) {
  const ChangeCase& c = GetParam();
  ServerUnderTest web(services);
  // Kept-alive, as browsers ask: the kept answer's own way.
  httplib::Client client("127.0.0.1", web.port);
  client.set_url_encode(false);
  client.set_keep_alive(true);
  auto first = client.Get(c.path);
  ASSERT_TRUE(first) << c.what;
  ASSERT_EQ(first->status, 200) << c.what;
  auto kept = client.Get(c.path);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->body, first->body) << c.what;
  c.change(root, dir.path() / "site");
  if (c.unwatched) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  for (bool keep_alive : {true, false}) {
    auto after = keep_alive ? client.Get(c.path) : web.Client().Get(c.path);
    ASSERT_TRUE(after) << c.what;
    EXPECT_EQ(after->status, c.status) << c.what << (keep_alive ? " (kept alive)" : " (closed)");
    if (c.status == 200) EXPECT_EQ(after->body, c.body) << c.what;
    EXPECT_EQ(after->body.find(kSecret), std::string::npos) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, KeptFileTest, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<ChangeCase>& p) {
                           return "Case" + std::to_string(p.index);
                         });

// A kept file's answer is the same bytes as its first one; HEAD gives its
// head alone, and the connection stays open for the next request.
TEST_F(StaticFilesTest, AKeptAnswerHasTheBytesOfTheFirst) {
  ServerUnderTest web(services);
  RawClient client(web.port);
  ASSERT_TRUE(client.ok());
  const std::string get = "GET /Corvane/led-red.gif HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string head = "HEAD /Corvane/led-red.gif HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_TRUE(client.Send(get));
  const std::string first = client.Receive(std::chrono::seconds(5), "GIF89a-red");
  ASSERT_NE(first.find("\r\n\r\nGIF89a-red"), std::string::npos) << first;
  ASSERT_TRUE(client.Send(get + head + get));
  const std::string head_part = first.substr(0, first.find("\r\n\r\n") + 4);
  const std::string all = first + first + head_part + first;
  EXPECT_EQ(client.Receive(std::chrono::seconds(5), all), all);
  EXPECT_FALSE(client.closed());
}

// Paths that try to leave the web root. Each is sent exactly as written.
struct TraversalCase {
  const char* path;
  int status;
  const char* what;
};
void PrintTo(const TraversalCase& c, std::ostream* os) { *os << c.path; }

const TraversalCase kTraversal[] = {
    {"/../secret.txt", 403, "parent segment"},
    {"/Corvane/../../secret.txt", 403, "parent after a folder"},
    {"/%2e%2e/secret.txt", 403, "encoded parent"},
    {"/%2E%2E%2Fsecret.txt", 403, "encoded parent and slash"},
    {"/Corvane/..%2f..%2fsecret.txt", 403, "encoded slashes"},
    {"/..%5csecret.txt", 403, "encoded backslash"},
    {"\\..\\secret.txt", 403, "backslashes"},
    {"/Corvane\\..\\..\\secret.txt", 403, "mixed separators"},
    {"/./index.html", 403, "current-folder segment"},
    {"/%252e%252e/secret.txt", 404, "double encoding is decoded once"},
    {"/%c0%ae%c0%ae/secret.txt", 404, "overlong UTF-8 dot"},
    {"/%u002e%u002e/secret.txt", 404, "%u escapes are no escapes"},
    {"//etc/passwd", 404, "absolute path after a doubled slash"},
    {"/etc/passwd", 404, "absolute system path"},
    {"/%2Fetc%2Fpasswd", 404, "encoded absolute path"},
    {"/C:/Windows/win.ini", 403, "drive letter"},
    {"/link-out", 403, "file link out of the root"},
    {"/dir-out/secret.txt", 403, "folder link out of the root"},
    {"/dir-out/config/users", 403, "folder link to the site's config"},
    {"/sibling/x.txt", 403, "link to a sibling folder sharing the root's name prefix"},
    {"/.hidden", 403, "hidden file"},
    {"/%2ehidden", 403, "encoded hidden file"},
    {"/index.html%00.txt", 400, "NUL byte"},
    {"/index.html%0a", 400, "line feed"},
    {"/Corvane/../Corvane/Corvane.asp", 403, "parent in the device page's path"},
};

class TraversalTest : public StaticFilesTest, public ::testing::WithParamInterface<TraversalCase> {};

TEST_P(TraversalTest, NeverServesAFileOutsideTheRoot) {
  const TraversalCase& c = GetParam();
  ServerUnderTest web(services);
  for (const char* method : {"GET", "HEAD"}) {
    httplib::Request req;
    req.method = method;
    req.path = c.path;
    auto res = web.Client().send(req);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << method << " " << c.path << " (" << c.what << ")";
    EXPECT_EQ(res->body.find(kSecret), std::string::npos) << c.path;
  }
  EXPECT_EQ(services.page_calls, 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, TraversalTest, ::testing::ValuesIn(kTraversal),
                         [](const ::testing::TestParamInfo<TraversalCase>& p) {
                           return "Case" + std::to_string(p.index);
                         });

TEST(IsInsideTest, ComparesWholeSegments) {
  EXPECT_TRUE(IsInside("/a/html", "/a/html"));
  EXPECT_TRUE(IsInside("/a/html", "/a/html/x/y"));
  EXPECT_TRUE(IsInside("/a/html/", "/a/html/x"));
  EXPECT_FALSE(IsInside("/a/html", "/a/html-evil/x"));
  EXPECT_FALSE(IsInside("/a/html", "/a"));
  EXPECT_FALSE(IsInside("/a/html", "/b/html"));
}

}  // namespace
}  // namespace corvane::host::testing
