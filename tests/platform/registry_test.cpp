// "WScript.Shell" RegRead over the registry store of the site folder.
#include "platform/registry.h"

#include <gtest/gtest.h>

#include "automation/dispatch.h"
#include "platform/create_object.h"
#include "platform_test_util.h"

namespace corvane::platform {
namespace {

using automation::Call;
using automation::Variant;
using testing::ErrorNumberOf;
using testing::ErrorTextOf;
using testing::ScopedSiteFolder;
using testing::TempFolder;

const char* const kSettings = "HKCU\\Software\\VB and VBA Program Settings\\RudiZove\\Settings\\";

TEST(RegistryStoreTest, ParsesNamesAndValues) {
  RegistryStore store = RegistryStore::Parse(
      "# the host's settings\r\n"
      "HKCU\\Software\\VB and VBA Program Settings\\RudiZove\\Settings\\gWebPageTitle = My House\r\n"
      "HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\RudiZove\\Settings\\auto_refresh=30\n"
      "   HKCU\\Software\\Test\\Padded   =   \"  kept  \"  \n"
      "HKCU\\Software\\Test\\Equals = a=b\n"
      "HKCU\\Software\\Test\\Empty =\n"
      "HKCU\\Software\\Test\\Default\\ = the key's default value\n"
      "HKLM\\Software\\Test\\Machine = not the user's\n"
      "a line without an equals sign\n"
      "\n"
      "HKCU\\Software\\Test\\Twice = first\n"
      "HKCU\\Software\\Test\\twice = second\n"
      "HKCU\\Software\\Test\\Last = no line break");
  struct Case {
    std::string name;
    std::optional<std::string> value;
  } cases[] = {
      {std::string(kSettings) + "gWebPageTitle", "My House"},
      {std::string(kSettings) + "GWEBPAGETITLE", "My House"},
      {"hkey_current_user\\software\\vb and vba program settings\\rudizove\\settings\\gwebpagetitle", "My House"},
      {std::string(kSettings) + "auto_refresh", "30"},
      {"HKCU\\Software\\Test\\Padded", "  kept  "},
      {"HKCU\\Software\\Test\\Equals", "a=b"},
      {"HKCU\\Software\\Test\\Empty", ""},
      {"HKCU\\Software\\Test\\Default\\", "the key's default value"},
      {"HKCU\\Software\\Test\\Default", std::nullopt},
      {"HKCU\\Software\\Test\\Twice", "second"},
      {"HKCU\\Software\\Test\\Last", "no line break"},
      {"HKLM\\Software\\Test\\Machine", std::nullopt},
      {std::string(kSettings) + "BODY_OnLoad", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(store.Find(c.name), c.value) << c.name;
}

class RegReadTest : public ::testing::Test {
 protected:
  TempFolder site_;
  ScopedSiteFolder scoped_{site_.path().string()};
  Variant shell_ = CreateObject("WScript.Shell");
};

TEST_F(RegReadTest, ReadsTheStoreOfTheSiteFolder) {
  site_.Write("config/registry.txt", std::string(kSettings) + "gWebPageTitle = Caf\xE9\n");
  EXPECT_EQ(Call(shell_, "RegRead", std::string(kSettings) + "gWebPageTitle"), Variant("Caf\xC3\xA9"));

  const std::string missing = std::string(kSettings) + "BODY_OnLoad";
  EXPECT_EQ(ErrorNumberOf([&] { Call(shell_, "RegRead", missing); }), -2147024894);
  EXPECT_EQ(ErrorTextOf([&] { Call(shell_, "RegRead", missing); }),
            "Unable to open registry key \"" + missing + "\" for reading.");
  EXPECT_EQ(ErrorTextOf([&] { Call(shell_, "RegRead", "HKXX\\Software\\x"); }),
            "Invalid root in registry key \"HKXX\\Software\\x\".");
  EXPECT_EQ(ErrorNumberOf([&] { Call(shell_, "RegRead", "HKXX\\Software\\x"); }), -2147024894);
}

TEST_F(RegReadTest, WithoutAStoreEveryValueIsMissing) {
  EXPECT_EQ(ErrorNumberOf([&] { Call(shell_, "RegRead", std::string(kSettings) + "gWebPageTitle"); }), -2147024894);
  ScopedSiteFolder none("");
  unsetenv("CORVANE_SITE");
  Variant fresh = CreateObject("WScript.Shell");
  EXPECT_EQ(ErrorNumberOf([&] { Call(fresh, "RegRead", std::string(kSettings) + "gWebPageTitle"); }), -2147024894);
}

TEST_F(RegReadTest, AStoreThatCannotBeReadIsAnError) {
  site_.Write("config/registry.txt", std::string(kSettings) + "gWebPageTitle = x\n");
  struct Unreadable : SystemPlatform {
    std::string ReadAllText(const std::string&) override { throw automation::Error(automation::err::kPermissionDenied); }
  } unreadable;
  ScopedPlatform scoped(unreadable);
  EXPECT_EQ(ErrorNumberOf([&] { Call(shell_, "RegRead", std::string(kSettings) + "gWebPageTitle"); }),
            automation::err::kPermissionDenied);
}

TEST(SiteFolderTest, SetterFirstThenTheEnvironment) {
  ScopedSiteFolder none("");
  setenv("CORVANE_SITE", "/from/environment", 1);
  EXPECT_EQ(SiteFolder(), "/from/environment");
  {
    ScopedSiteFolder set("/set/by/host");
    EXPECT_EQ(SiteFolder(), "/set/by/host");
  }
  EXPECT_EQ(SiteFolder(), "/from/environment");
  unsetenv("CORVANE_SITE");
  EXPECT_EQ(SiteFolder(), "");
}

}  // namespace
}  // namespace corvane::platform
