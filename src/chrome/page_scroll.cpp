#include "chrome/page_scroll.h"

#include "chrome/file_contents.h"
#include "chrome/support.h"
#include "core/host_interface.h"
#include "core/procedure.h"
#include "util/fast_string.h"

namespace corvane::chrome {

namespace {

constexpr const char* kPlaceholder = "(******REPLACE_PAGESCROLL******)";
constexpr size_t kForecastLength = 215;

std::string Weather(PluginState& st, const char* section, const char* key) {
  return hostapi::GetIniSetting(st.host.hs, section, key, "", "WeatherData.ini").ToString();
}

// The first `n` characters of a UTF-8 text, or the text when it is not longer.
bool CutCharacters(std::string& text, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == n) {
      text.resize(i);
      return true;
    }
    ++chars;
  }
  return false;
}

}  // namespace

std::string PageScrollWeatherman(PluginState& st) {
  Procedure p(st, "PageScrollWeatherman");
  std::string temp, place, condition, high, low, forecast0, forecast1, alerts;
  p.Step(10, [&] { temp = Weather(st, "WeatherCom_CurrentData", "Temp"); });
  p.Step(20, [&] { place = Weather(st, "WeatherCom_CurrentData", "Report_City"); });
  p.Step(30, [&] { condition = Weather(st, "WeatherCom_CurrentData", "Condition"); });
  p.Step(40, [&] { high = Weather(st, "AccuWeather_HighLowData", "High_Temp"); });
  p.Step(50, [&] { low = Weather(st, "AccuWeather_HighLowData", "Low_Temp"); });
  p.Step(60, [&] { forecast0 = Weather(st, "WeatherCom_ExtForecast", "ExtForecast0"); });
  p.Step(70, [&] { forecast1 = Weather(st, "WeatherCom_ExtForecast", "ExtForecast1"); });
  p.Step(80, [&] { alerts = Weather(st, "WeatherCom_CurrentData", "AlertIDs"); });
  p.Step(90, [&] {
    if (CutCharacters(forecast0, kForecastLength)) forecast0 += "...";
  });
  p.Step(100, [&] {
    if (CutCharacters(forecast1, kForecastLength)) forecast1 += "...";
  });
  std::string style, link;
  util::FastString items;
  if (p.Test(110, [&] { return !alerts.empty(); })) {
    p.Step(120, [&] {
      style = " style='color: red;' ";
      link = " <a href='/weathericons/weatherstats.asp#alerts'>View Alerts</a> ";
    });
    p.Step(130, [&] {
      items.Add("wcontent[3]= \"<font class='pagescrolltext' " + style + ">There are Weather Alerts for " + place +
                ".</font> " + link + " \"; ");
    });
  }
  p.Step(140, [&] {
    items.Add("wcontent[0]= \"<font class='pagescrolltext' " + style + ">" + place + " Currently: " + condition +
              " Temp: " + temp + "&#176;F  Todays High: " + high + "&#176;F   Todays Low: " + low + "&#176;F</font> " +
              link + " \"; ");
  });
  p.Step(150, [&] {
    items.Add("wcontent[1]= \"<font class='pagescrolltext' " + style + ">Forecast for " + forecast0 + "</font> " +
              link + " \"; ");
  });
  p.Step(160, [&] {
    items.Add("wcontent[2]= \"<font class='pagescrolltext' " + style + ">Forecast for " + forecast1 + "</font> " +
              link + " \"; ");
  });
  return items.Value();
}

std::string PageScroll(PluginState& st, const std::string& content) {
  Procedure p(st, "PageScroll");
  std::string items;
  if (p.Test(10, [&] { return content == "Default"; })) {
    p.Step(20, [&] { items = PageScrollWeatherman(st); });
  } else {
    p.Step(30, [&] {
      util::FastString out;
      int n = 0;
      for (const std::string& message : Split(content, "|")) {
        out.Add("wcontent[" + std::to_string(n++) + "]=\"<font class='pagescrolltext'>" + message + "</font>\";");
      }
      items = out.Value();
    });
  }
  if (p.Test(40, [&] { return items.empty(); })) return "";
  std::string script;
  p.Step(50, [&] { script = FileContents(st, AppFile(st, "\\html\\javascript\\page_scroll.js")); });
  if (p.Test(60, [&] { return script == kNoFile; })) return "";
  std::string result;
  p.Step(70, [&] { result = ReplaceAll(script, kPlaceholder, items); });
  return result;
}

}  // namespace corvane::chrome
