// Static files of the web root: content types, directories, letter case, and
// the table of paths that try to reach something outside the root.
#include <gtest/gtest.h>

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
