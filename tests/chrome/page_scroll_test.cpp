// The ticker: caller items, the weather items with and without alerts, and
// the template.
#include "chrome/page_scroll.h"

#include <gtest/gtest.h>

#include "chrome_fakes.h"

namespace corvane::chrome {
namespace {

using testing::ChromeFixture;

TEST(PageScroll, CallerItems) {
  ChromeFixture f;
  f.File("\\html\\javascript\\page_scroll.js", "A(******REPLACE_PAGESCROLL******)B(******REPLACE_PAGESCROLL******)");
  EXPECT_EQ(PageScroll(f.st, "one|two||three"),
            "Awcontent[0]=\"<font class='pagescrolltext'>one</font>\";wcontent[1]=\"<font "
            "class='pagescrolltext'>two</font>\";wcontent[2]=\"<font class='pagescrolltext'></font>\";wcontent[3]=\"<font "
            "class='pagescrolltext'>three</font>\";Bwcontent[0]=\"<font class='pagescrolltext'>one</font>\";wcontent[1]="
            "\"<font class='pagescrolltext'>two</font>\";wcontent[2]=\"<font class='pagescrolltext'></font>\";wcontent[3]="
            "\"<font class='pagescrolltext'>three</font>\";");
  EXPECT_EQ(PageScroll(f.st, "default"), "Awcontent[0]=\"<font class='pagescrolltext'>default</font>\";B"
                                         "wcontent[0]=\"<font class='pagescrolltext'>default</font>\";");
  EXPECT_EQ(PageScroll(f.st, ""), "");
  f.File("\\html\\javascript\\page_scroll.js", "no placeholder");
  EXPECT_EQ(PageScroll(f.st, "x"), "no placeholder");
  f.objects.files.clear();
  EXPECT_EQ(PageScroll(f.st, "x"), "");
  EXPECT_TRUE(f.host.log.empty());
}

TEST(PageScroll, WeatherWithoutFile) {
  ChromeFixture f;
  f.File("\\html\\javascript\\page_scroll.js", "[(******REPLACE_PAGESCROLL******)]");
  EXPECT_EQ(PageScroll(f.st, "Default"),
            "[wcontent[0]= \"<font class='pagescrolltext' > Currently:  Temp: &#176;F  Todays High: &#176;F   Todays "
            "Low: &#176;F</font>  \"; wcontent[1]= \"<font class='pagescrolltext' >Forecast for </font>  \"; "
            "wcontent[2]= \"<font class='pagescrolltext' >Forecast for </font>  \"; ]");
}

TEST(PageScroll, WeatherWithAlertsAndLongForecasts) {
  ChromeFixture f;
  auto set = [&](const char* s, const char* k, std::string v) { f.host.SetIni("WeatherData.ini", s, k, v); };
  set("WeatherCom_CurrentData", "Temp", "71");
  set("WeatherCom_CurrentData", "Report_City", "Springfield");
  set("WeatherCom_CurrentData", "Condition", "Fair");
  set("WeatherCom_CurrentData", "AlertIDs", "A1");
  set("AccuWeather_HighLowData", "High_Temp", "80");
  set("AccuWeather_HighLowData", "Low_Temp", "60");
  set("WeatherCom_ExtForecast", "ExtForecast0", std::string(215, 'a'));
  set("WeatherCom_ExtForecast", "ExtForecast1", std::string(215, 'b') + "c");
  const std::string style = " style='color: red;' ";
  const std::string link = " <a href='/weathericons/weatherstats.asp#alerts'>View Alerts</a> ";
  EXPECT_EQ(PageScrollWeatherman(f.st),
            "wcontent[3]= \"<font class='pagescrolltext' " + style +
                ">There are Weather Alerts for Springfield.</font> " + link + " \"; " +
                "wcontent[0]= \"<font class='pagescrolltext' " + style +
                ">Springfield Currently: Fair Temp: 71&#176;F  Todays High: 80&#176;F   Todays Low: 60&#176;F</font> " +
                link + " \"; " + "wcontent[1]= \"<font class='pagescrolltext' " + style + ">Forecast for " +
                std::string(215, 'a') + "</font> " + link + " \"; " + "wcontent[2]= \"<font class='pagescrolltext' " +
                style + ">Forecast for " + std::string(215, 'b') + "...</font> " + link + " \"; ");
}

}  // namespace
}  // namespace corvane::chrome
