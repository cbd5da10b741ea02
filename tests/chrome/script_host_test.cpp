// Loading the host's include files into a script host: the set-up calls of
// HTMLInit, and HTMLBuild over small fixture trees, against a script control
// that records what it is asked.
#include "chrome/script_host.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "platform/create_object.h"
#include "platform/file_system.h"
#include "platform/platform_test_util.h"
#include "support/fake_host.h"

namespace corvane::chrome {
namespace {

using automation::Args;
using automation::CallKind;
using automation::Error;
using automation::EqualsNoCase;
using automation::MakeRef;
using automation::Object;
using automation::Ref;

// A script control that keeps what it is told. AddCode rejects a text that
// contains SYNTAX_ERROR, as an engine rejects a syntax error.
class RecordingScriptControl : public Object {
 public:
  Variant Invoke(std::string_view name, CallKind kind, Args args) override {
    std::string member(name);
    if (automation::IsPut(kind)) {
      calls.push_back(member + "=" + automation::TypeName(args.back()) + ":" + args.back().ToString());
      return {};
    }
    if (EqualsNoCase(name, "AddObject")) {
      calls.push_back("AddObject " + args[0].ToString() + "," + automation::TypeName(args[1]) + "," +
                      args[2].ToString());
      added.push_back(args[1]);
      return {};
    }
    if (EqualsNoCase(name, "AddCode")) {
      std::string text = args[0].ToString();
      if (text.find("SYNTAX_ERROR") != std::string::npos) throw Error(1002, "Syntax error at line 2");
      code.push_back(text);
      calls.push_back("AddCode");
      return {};
    }
    throw Error(automation::err::kMemberNotSupported);
  }
  std::vector<std::string> calls;
  std::vector<std::string> code;  // the texts added, in order
  std::vector<Variant> added;     // the objects of AddObject
};

// A file-system object that notes every FileExists path and answers with
// the real one.
class SpyFileSystem : public Object {
 public:
  Variant Invoke(std::string_view name, CallKind kind, Args args) override {
    if (EqualsNoCase(name, "FileExists")) asked.push_back(args[0].ToString());
    return real->Invoke(name, kind, args);
  }
  Ref<Object> real = platform::NewFileSystemObject();
  std::vector<std::string> asked;
};

class ScriptHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.app_path = site.path().string();
    st.host.hs = host.hs();
    platform::RegisterObjectClass("MSScriptControl.ScriptControl", [this] { return Ref<Object>(control); });
    platform::RegisterObjectClass("Scripting.FileSystemObject", [this] { return Ref<Object>(files); });
  }
  void TearDown() override {
    platform::RegisterObjectClass("Scripting.FileSystemObject", platform::NewFileSystemObject);
  }
  std::string HostPath(const std::string& relative) const { return host.app_path + relative; }

  platform::testing::TempFolder site;
  testing::FakeHost host;
  PluginState st;
  Ref<RecordingScriptControl> control = MakeRef<RecordingScriptControl>();
  Ref<SpyFileSystem> files = MakeRef<SpyFileSystem>();
};

TEST_F(ScriptHostTest, InitSetsUpTheControlInOrderAndAddsThePrelude) {
  HTMLInit(st);
  EXPECT_EQ(control->calls, (std::vector<std::string>{"Language=String:VBScript", "AllowUI=Boolean:True",
                                                      "AddObject hs,HomeSeer,True", "Timeout=Long:60000",
                                                      "AddCode"}));
  ASSERT_EQ(control->code.size(), 1u);
  EXPECT_EQ(control->code[0],
            "Dim Request, Response\r\nsub setObjects(pRequest,pResponse)\r\nSet Request = pRequest\r\n"
            "Set Response = pResponse\r\nEnd sub\r\n");
  EXPECT_EQ(control->added, std::vector<Variant>{host.hs()});
  EXPECT_TRUE(st.script.ScriptHost.IsObject());
  EXPECT_FALSE(st.script.ScriptHostReady);
  EXPECT_TRUE(host.log.empty());
}

TEST_F(ScriptHostTest, TimeoutComesFromBrissetIni) {
  host.SetIni("Brisset.ini", "Corvane", "ScriptTimeout", "1500");
  HTMLInit(st);
  EXPECT_EQ(control->calls[3], "Timeout=String:1500");
}

TEST_F(ScriptHostTest, InitWithoutAScriptControlLogsEachStep) {
  platform::RegisterObjectClass("MSScriptControl.ScriptControl", []() -> Ref<Object> {
    throw Error(automation::err::kCannotCreateObject);
  });
  HTMLInit(st);
  ASSERT_EQ(host.log.size(), 6u);
  EXPECT_EQ(host.log[0].text, "HTMLInit Line 10 ActiveX component can't create object");
  EXPECT_EQ(host.log[5].text.rfind("HTMLInit Line 60 ", 0), 0u);
  // The build still ends with a ready script host (its pages then fail).
  HTMLBuild(st);
  EXPECT_TRUE(st.script.ScriptHostReady);
}

// One HTMLBuild over a fixture tree below the site folder.
struct BuildCase {
  const char* what;
  std::map<std::string, std::string> files;  // path below the site folder -> text
  std::vector<std::string> code;             // texts added, in order
  std::vector<std::string> log = {};         // log texts; "@" stands for the site folder
};

void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.what; }

class BuildCases : public ScriptHostTest, public ::testing::WithParamInterface<BuildCase> {};

TEST_P(BuildCases, AddsTheFilesDepthFirst) {
  const BuildCase& c = GetParam();
  for (const auto& [path, text] : c.files) site.Write(path, text);
  st.script.ScriptHost = Variant(Ref<Object>(control));
  HTMLBuild(st);
  EXPECT_EQ(control->code, c.code);
  std::vector<std::string> log;
  for (const auto& e : host.log) {
    EXPECT_EQ(e.type, "Corvane");
    std::string text = e.text;
    if (auto at = text.find(host.app_path); at != std::string::npos) text.replace(at, host.app_path.size(), "@");
    log.push_back(text);
  }
  EXPECT_EQ(log, c.log);
  EXPECT_TRUE(st.script.ScriptHostReady);
}

const std::map<std::string, std::string> kFourFiles = {
    {"html/includes/style.asp", "<% Sub Style() %>"},
    {"html/includes/misc_functions.asp", "<%\r\nSub Misc()\r\nEnd Sub\r\n%>"},
    {"html/includes/header.asp", "<% Sub Header() %>"},
    {"html/includes/menu_functions.asp", "<% Sub Menu() %>"},
};

std::map<std::string, std::string> FourFilesWith(std::map<std::string, std::string> changes) {
  auto files = kFourFiles;
  for (auto& [k, v] : changes) files[k] = v;
  return files;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BuildCases,
    ::testing::ValuesIn(std::vector<BuildCase>{
        BuildCase{"the four files in order, script markers removed",
                  kFourFiles,
                  {" Sub Style() ", "\r\nSub Misc()\r\nEnd Sub\r\n", " Sub Header() ", " Sub Menu() "}},
        BuildCase{"missing files are skipped without a log entry", {{"html/includes/header.asp", "H"}}, {"H"}},
        BuildCase{"a nested include comes first, its directive cut out",
                  FourFilesWith({{"html/includes/style.asp", "<!-- #include file=\"includes/colors.asp\" -->\r\nS"},
                                 {"html/includes/colors.asp", "C"}}),
                  {"C", "'  -->\r\nS", "\r\nSub Misc()\r\nEnd Sub\r\n", " Sub Header() ", " Sub Menu() "}},
        BuildCase{"forward and backward slashes name the same file, added once",
                  FourFilesWith({{"html/includes/style.asp", "#include file=\"includes/colors.asp\"|S"},
                                 {"html/includes/misc_functions.asp", "#include file=\"includes\\colors.asp\"|M"},
                                 {"html/includes/colors.asp", "C"}}),
                  {"C", "|S", "|M", " Sub Header() ", " Sub Menu() "}},
        BuildCase{"a leading backslash is the HTML folder too",
                  {{"html/includes/style.asp", "#include file=\"\\includes\\colors.asp\"S"},
                   {"html/includes/colors.asp", "C"}},
                  {"C", "S"}},
        BuildCase{"../Scripts reaches the script folder; a script file keeps its markers",
                  {{"html/includes/header.asp", "<!-- #include file=\"../Scripts/util.vbs\" -->H"},
                   {"scripts/util.vbs", "<% u = Request.ServerVariables(\"HTTP_USER_AGENT\") %>"}},
                  {"<% u = Request.ServerVariables(\"HTTP_USER_AGENT\") %>", "'  -->H"}},
        BuildCase{"a script file's includes are script files, taken as written",
                  {{"html/includes/header.asp", "#include file=\"..\\scripts\\a.vbs\"H"},
                   {"scripts/a.vbs", "'#include \"lib\\b.vbs\"\r\nA"},
                   {"scripts/lib/b.vbs", "B"},
                   {"html/lib/b.vbs", "not this one"}},
                  {"B", "'\r\nA", "H"}},
        BuildCase{"HTTP_USER_AGENT becomes REMOTE_ADDR in HTML includes only, exact case",
                  {{"html/includes/style.asp",
                    "<% a = Request.ServerVariables(\"HTTP_USER_AGENT\") : b = \"http_user_agent\" %>"}},
                  {" a = Request.ServerVariables(\"REMOTE_ADDR\") : b = \"http_user_agent\" "}},
        BuildCase{"a directive without quotes is left as a comment and the file still loads",
                  {{"html/includes/style.asp", "<!-- #include file=colors.asp -->\r\nS"},
                   {"html/includes/colors.asp", "C"}},
                  {"' #include file=colors.asp -->\r\nS"}},
        BuildCase{"an include loop ends: every file once",
                  {{"html/includes/style.asp", "#include \"includes\\a.asp\"S"},
                   {"html/includes/a.asp", "#include \"includes\\b.asp\"A"},
                   {"html/includes/b.asp", "#include \"includes\\a.asp\"#include \"includes\\style.asp\"B"}},
                  {"B", "A", "S"}},
        BuildCase{"a file that includes itself",
                  {{"html/includes/header.asp", "#include \"includes\\header.asp\"H"}}, {"H"}},
        BuildCase{"a page include named by another is not added a second time",
                  {{"html/includes/style.asp", "#include \"includes/header.asp\"S"},
                   {"html/includes/header.asp", "H"}},
                  {"H", "S"}},
        BuildCase{"a nested include that is missing is skipped silently",
                  {{"html/includes/style.asp", "#include \"includes\\gone.asp\"S"}}, {"S"}},
        BuildCase{"a syntax error is logged with the file; the files before and after stay",
                  FourFilesWith({{"html/includes/header.asp", "#include \"includes\\bad.asp\"H"},
                                 {"html/includes/bad.asp", "SYNTAX_ERROR"}}),
                  {" Sub Style() ", "\r\nSub Misc()\r\nEnd Sub\r\n", "H", " Sub Menu() "},
                  {"AccumulateHTMLReferences Line 90 Syntax error at line 2 in @/html/includes/bad.asp"}},
        BuildCase{"a file name in other capitals finds the file",
                  {{"html/includes/Style.ASP", "S"}}, {"S"}}}));

TEST_F(ScriptHostTest, DriveLetterAndNetworkNamesAreUsedAsWritten) {
  site.Write("html/includes/style.asp",
             "#include \"C:\\site\\a.asp\"#include \"\\\\server\\share\\b.asp\"#include \"includes\\c.asp\"S");
  site.Write("scripts/d.vbs", "#include \"E:/x.vbs\"D");
  site.Write("html/includes/header.asp", "#include \"..\\Scripts\\d.vbs\"H");
  st.script.ScriptHost = Variant(Ref<Object>(control));
  HTMLBuild(st);
  EXPECT_EQ(files->asked,
            (std::vector<std::string>{HostPath("\\HTML\\includes\\style.asp"), "C:\\site\\a.asp",
                                      "\\\\server\\share\\b.asp", HostPath("\\HTML\\includes\\c.asp"),
                                      HostPath("\\HTML\\includes\\misc_functions.asp"),
                                      HostPath("\\HTML\\includes\\header.asp"), HostPath("\\Scripts\\d.vbs"),
                                      "E:/x.vbs", HostPath("\\HTML\\includes\\menu_functions.asp")}));
  EXPECT_EQ(control->code, (std::vector<std::string>{"S", "D", "H"}));
}

}  // namespace
}  // namespace corvane::chrome
