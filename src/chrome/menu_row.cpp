#include "chrome/menu_row.h"

#include "chrome/menu_db.h"
#include "chrome/security.h"
#include "chrome/support.h"
#include "chrome/web_settings.h"
#include "core/host_interface.h"
#include "core/procedure.h"
#include "util/fast_string.h"

namespace corvane::chrome {

namespace {

constexpr const char* kCrLf = "\r\n";

enum class Form { TopLevel, Path, Children };

// Columns of every row query: caption, address, a parent id, level, image.
constexpr const char* kEntryColumns = "MenuItem, MenuURL, ParentID, SecureLevel, MenuImage";

std::string TextLink(const Row& e) { return " <a href=\"" + Text(e.at(1)) + "\">" + Text(e.at(0)) + "</a>"; }

// One line of entries in the style; nothing for no entries.
std::string Render(const std::vector<Row>& entries, const std::string& style, Form form,
                   const std::string& links_style) {
  if (entries.empty()) return "";
  util::FastString out;
  if (style == "LINK" || style == "IMAGE") {
    for (size_t i = 0; i < entries.size(); ++i) {
      const Row& e = entries[i];
      if (i > 0) out.Add(style == "LINK" ? " | " : " ");
      if (style == "LINK") {
        if (form == Form::Path && Text(e.at(1)) == links_style) out.Add("*");
        out.Add(TextLink(e));
      } else if (e.at(4).IsNull() || Trim(Text(e.at(4)), kSpaces).empty()) {
        out.Add(TextLink(e));
      } else {
        out.Add(form == Form::TopLevel ? "<a href=\"" : " <a href=\"");
        out.Add(Text(e.at(1)));
        out.Add("\"><img alt=\"");
        out.Add(Text(e.at(0)));
        out.Add("\" height=\"30\" src=\"");
        out.Add(Text(e.at(4)));
        out.Add("\" border=\"0\"></a>");
      }
    }
    out.Add("<br>");
    out.Add(kCrLf);
    return out.Value();
  }
  out.Add("<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr>");
  for (const Row& e : entries) {
    out.Add("<td><input type=\"button\" class=\"linkrowbutton\" value=\"");
    out.Add(Text(e.at(0)));
    out.Add("\"onClick=\"window.parent.location.href='");
    out.Add(Text(e.at(1)));
    out.Add("'\"></td>");
  }
  out.Add("</tr></table>");
  return out.Value();
}

}  // namespace

std::string MenuRow(PluginState& st, RequestContext& req, const std::string& links_style) {
  Procedure p(st, "MenuRow");
  ChromeSection& c = st.chrome;
  bool on = false;
  p.Step(10, [&] {
    on = !hostapi::GetIniSetting(st.host.hs, kWebSettingsSection, "usesecurity", "", kWebSettingsFile)
              .ToString()
              .empty();
  });
  if (!on) p.Step(20, [&] { hostapi::SaveIniSetting(st.host.hs, "header.asp", "useMenuRow", "0", "includes.ini"); });
  PageHitLog(st, req, p, links_style);
  if (!on) return "";

  std::string style;
  std::string row;
  std::string page_level;
  int16_t client_level = 0;
  p.Step(30, [&] { style = Upper(c.RowStyle.empty() ? std::string("Link") : c.RowStyle); });
  if (p.Test(40, [&] { return HasMenuDatabase(st); })) {
    p.Step(50, [&] { client_level = c.SecurityLevel; });
    if (p.Test(60, [&] { return Upper(links_style) == "TOPLEVEL"; })) {
      p.Step(70, [&] {
        row = Render(MenuQuery(st,
                               std::string("SELECT ") + kEntryColumns +
                                   " FROM Menus WHERE LevelID = 1 AND SecureLevel <= ? ORDER BY SortOrder",
                               {client_level}),
                     style, Form::TopLevel, links_style);
      });
      p.Step(80, [&] { page_level = "0"; });
    } else {
      std::vector<Row> page;
      p.Step(90, [&] {
        row.clear();
        page = MenuQuery(st, "SELECT LevelID, ParentID, MenuID, SecureLevel FROM Menus WHERE MenuURL LIKE ?",
                         {"%" + links_style});
      });
      if (!page.empty()) {
        int32_t level = 0;
        Variant parent, id;
        p.Step(100, [&] {
          level = page[0].at(0).ToLong();
          parent = page[0].at(1);
          id = page[0].at(2);
          page_level = Text(page[0].at(3));
        });
        for (int32_t n = level; n >= 1; --n) {
          std::vector<Row> entries;
          p.Step(110, [&] {
            entries = n == 1 ? MenuQuery(st,
                                         std::string("SELECT ") + kEntryColumns +
                                             " FROM Menus WHERE ParentID = ? AND LevelID = ? AND SecureLevel <= ? "
                                             "ORDER BY SortOrder",
                                         {parent, n, client_level})
                             : MenuQuery(st,
                                         "SELECT e.MenuItem, e.MenuURL, p.ParentID, e.SecureLevel, e.MenuImage FROM "
                                         "Menus AS e INNER JOIN Menus AS p ON e.ParentID = p.MenuID WHERE e.ParentID "
                                         "= ? AND e.LevelID = ? AND e.SecureLevel <= ? ORDER BY e.SortOrder",
                                         {parent, n, client_level});
          });
          if (entries.empty()) continue;
          p.Step(120, [&] {
            parent = entries[0].at(2);
            row = Render(entries, style, Form::Path, links_style) + row;
          });
        }
        p.Step(130, [&] {
          row += Render(MenuQuery(st,
                                  std::string("SELECT ") + kEntryColumns +
                                      " FROM Menus WHERE ParentID = ? AND LevelID = ? AND SecureLevel <= ? ORDER BY "
                                      "SortOrder",
                                  {id, level + 1, client_level}),
                        style, Form::Children, links_style);
        });
      }
    }
  }

  // The page check: a page without an entry needs level 10.
  p.Step(140, [&] {
    if (page_level.empty()) page_level = "10";
  });
  if (p.Test(150, [&] {
        const std::string mode = Upper(c.UseSecurity);
        return Variant(page_level).ToDouble() > client_level && (mode == "ENHANCED" || mode == "BASIC");
      })) {
    p.Step(160, [&] { LogAuthorized(st, req); });
  }

  std::string alert_ids, use_alerts;
  p.Step(170, [&] {
    alert_ids = hostapi::GetIniSetting(st.host.hs, "WeatherCom_CurrentData", "AlertIDs", "", "WeatherData.ini").ToString();
  });
  p.Step(180, [&] { use_alerts = HeaderSetting(st, "useAlerts"); });
  if (p.Test(190, [&] { return use_alerts.empty(); })) {
    p.Step(200, [&] { hostapi::SaveIniSetting(st.host.hs, "header.asp", "useAlerts", int32_t{0}, "includes.ini"); });
    p.Step(210, [&] { use_alerts = "0"; });
  }
  if (p.Test(220, [&] { return use_alerts == "1" && !alert_ids.empty(); })) {
    p.Step(230, [&] {
      const std::vector<std::string> ids = Split(alert_ids, ",");
      int counter = 0;
      for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i].empty()) continue;
        ++counter;
        row += "<a href=\"" + std::string(kWeatherAlertPage) + ids[i] + "\" target=\"_blank\">Weather Alert " +
               std::to_string(counter) + "</a>";
        row += i + 1 == ids.size() ? std::string("<br>") + kCrLf : std::string(" | ");
      }
    });
  }
  return row;
}

}  // namespace corvane::chrome
