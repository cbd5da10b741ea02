#include "chrome/logo_bar.h"

#include "chrome/file_contents.h"
#include "chrome/support.h"
#include "core/host_interface.h"

namespace corvane::chrome {

void TitleAndLogoBar(PluginState& st, Procedure& p, util::FastString& out, const LogoBarInputs& in) {
  std::string shown;
  p.Step(2010, [&] { shown = in.hide_title == "0" && in.title != "n/a" ? in.title : std::string(); });
  if (st.chrome.TouchScreenClient) {
    p.Step(2020, [&] {
      if (!shown.empty()) out.Add("<div align=\"center\"><strong>" + shown + "</strong></div>");
    });
    return;
  }

  util::FastString row;
  std::vector<ClockText> texts;  // in `row`
  int16_t cells = 0;
  std::string mode;
  p.Step(2030, [&] { mode = Upper(in.logo_mode); });
  if (mode != "NO_LOGO" && mode != "NO_LOGO_SLIDE") {
    // An item shows while its key is missing or empty.
    auto shows = [&](const char* key) { return HeaderSetting(st, key).empty(); };
    p.Step(2040, [&] { row.Add("<tr class=\"logobar\">"); });
    if (p.Test(2050, [&] { return shows("logoShowClock"); })) {
      p.Step(2060, [&] {
        const std::string now = GeneralDate(Now());
        row.Add("<td><img height=\"25\" src=\"/clock.gif\" alt=\"The time is ");
        texts.push_back({ClockText::kGeneralDate, row.Length(), now.size()});
        row.Add(now);
        row.Add("\" align=\"absmiddle\" border=\"0\"></td>");
        ++cells;
      });
    }
    if (p.Test(2070, [&] { return shows("logoShowDate"); })) {
      p.Step(2080, [&] {
        const std::string today = ShortDate(Now());
        row.Add("<td>");
        texts.push_back({ClockText::kShortDate, row.Length(), today.size()});
        row.Add(today);
        row.Add("</td>");
        ++cells;
      });
    }
    if (p.Test(2090, [&] { return shows("logoShowTime"); })) {
      p.Step(2100, [&] {
        std::string clock = FileContents(st, AppFile(st, "\\html\\javascript\\clock.js"));
        row.Add("<td nowrap>" + (clock == kNoFile ? std::string() : clock) + "</td>");
        ++cells;
      });
    }
    if (p.Test(2110, [&] { return shows("logoShowSunrise"); })) {
      p.Step(2120, [&] {
        row.Add("<td nowrap><img src=\"/sunrise.gif\" height=\"25\" alt=\"Sunrise is at " + in.sunrise +
                ".\" align=\"absmiddle\" border=\"0\"> <b>Sunrise:</b> " + in.sunrise + "</td>");
        ++cells;
      });
    }
    if (p.Test(2130, [&] { return shows("logoShowSunset"); })) {
      p.Step(2140, [&] {
        row.Add("<td nowrap><img src=\"/sunset.gif\" height=\"25\" alt=\"Sunset is at " + in.sunset +
                ".\" align=\"absmiddle\" border=\"0\"> <b>Sunset:</b> " + in.sunset + "</td>");
        ++cells;
      });
    }
    if (p.Test(2150, [&] { return shows("logoShowWeatherManTemp"); })) {
      std::string t;
      p.Step(2160, [&] {
        t = hostapi::GetIniSetting(st.host.hs, "WeatherCom_CurrentData", "Temp", "", "WeatherData.ini").ToString();
      });
      if (p.Test(2170, [&] { return !t.empty(); })) {
        p.Step(2180, [&] {
          row.Add("<td nowrap><b>Temp:</b> <img border=\"0\" align=\"absmiddle\" alt=\"Temperature is " + t +
                  " degrees \" src=\"/weathericons/dewpoint/t" + t + ".gif\" ></td>");
          ++cells;
        });
      }
    }
    if (p.Test(2190, [&] { return shows("logoShowUsername"); })) {
      // In BASIC mode the name is the one the web server authenticated, so it
      // comes from the request: escaped. A menu database name is the site's.
      p.Step(2200, [&] {
        const std::string security = Upper(st.chrome.UseSecurity);
        if (security == "ENHANCED") {
          row.Add("<td nowrap><b>User:</b> " + st.chrome.CurrentUser + "</td>");
          ++cells;
        } else if (security == "BASIC") {
          row.Add("<td nowrap><b>User:</b> " + HtmlText(Upper(st.chrome.CurrentUser)) + "</td>");
          ++cells;
        }
      });
    }
    p.Step(2210, [&] {
      const std::string link = HeaderSetting(st, "logoImageLink");
      std::string logo;
      if (link.empty()) {
        logo =
            "<a href=\"/stat\" target=\"_top\"><img alt=\"Link to HomeSeer Devices.\"  width=\"133\" height=\"25\" "
            "src=\"/kesmall.jpg\" border=\"0\"></a>";
      } else if (Upper(link) == "NONE") {
        logo = "<img alt=\"HomeSeer Logo\" width=\"133\" height=\"25\" src=\"/kesmall.jpg\" border=\"0\">";
      } else {
        logo = "<a href=\"" + link + "\" target=\"_top\"><img alt=\"Link to " + link +
               ".\"  width=\"133\" height=\"25\" src=\"/kesmall.jpg\" border=\"0\"></a>";
      }
      row.Add("<td align=\"right\" colspan=\"1\">" + logo + "</td></tr>");
      ++cells;
    });
  }
  p.Step(2220, [&] {
    if (row.Length() == 0 || shown.empty()) return;
    out.Add("<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" width=\"100%\" summary=\"Logo Bar\">");
    out.Add("<tr><td colspan=\"" + std::to_string(cells) + "\" class=\"pagetitle\">" + shown + "</td></tr>");
    if (in.clock_texts) {
      for (ClockText t : texts) in.clock_texts->push_back({t.kind, out.Length() + t.at, t.length});
    }
    out.Add(row.View());
    out.Add("</table>");
  });
}

}  // namespace corvane::chrome
