#include "chrome/slide_menu.h"

#include "chrome/file_contents.h"
#include "chrome/menu_db.h"
#include "chrome/support.h"
#include "core/host_interface.h"
#include "core/procedure.h"
#include "util/fast_string.h"

namespace corvane::chrome {

namespace {

std::string Number(const Variant& v) { return Text(v); }

std::string Quoted(const char* name, const std::string& value) { return std::string(name) + "=\"" + value + "\";"; }
std::string Plain(const char* name, const std::string& value) { return std::string(name) + "=" + value + ";"; }

// A colour or target: its stored text, or the default when Null or blank.
std::string OrDefault(const Variant& v, const char* fallback) {
  return v.IsNull() || Trim(v.ToString(), kSpaces).empty() ? std::string(fallback) : v.ToString();
}

std::string Preferences(const Row& r) {
  std::string out;
  out += Plain("YOffset", Number(r.at(0)));
  out += Plain("XOffset", Number(r.at(1)));
  out += Plain("staticYOffset", Number(r.at(2)));
  out += Plain("slideSpeed", Number(r.at(3)));
  out += Plain("waitTime", Number(r.at(4)));
  out += Quoted("menuIsStatic", !r.at(5).IsNull() && automation::IsNumeric(r.at(5)) && r.at(5).ToDouble() == 1 ? "yes" : "no");
  out += Plain("menuWidth", Number(r.at(6)));
  out += Plain("menuCols", "2");
  out += Quoted("barLink", r.at(7).IsNull() ? std::string(kDefaultBarLink) : r.at(7).ToString());
  out += Plain("barWidth", Number(r.at(9)));
  out += Quoted("barText", r.at(8).IsNull() ? std::string("HomeSeer Forums") : r.at(8).ToString());
  out += Quoted("linkOverBGColor", OrDefault(r.at(10), "#FFFF99"));
  out += Quoted("linkBGColor", OrDefault(r.at(11), "white"));
  out += Quoted("linkTarget", OrDefault(r.at(12), "_top"));
  return out;
}

std::string DefaultPreferences() {
  return std::string(
             "YOffset=100;XOffset=0;staticYOffset=30;slideSpeed=0;waitTime=1500;menuIsStatic=\"yes\";menuWidth=150;"
             "menuCols=2;barLink=\"") +
         kDefaultBarLink +
         "\";barWidth=20;barText=\"HomeSeer Forums\";linkTarget=\"_top\";linkBGColor=\"white\";"
         "linkOverBGColor=\"#FFFF99\";";
}

}  // namespace

std::string ssmItems(PluginState& st, RequestContext& req) {
  Procedure p(st, "ssmItems");
  std::vector<Row> prefs;
  std::vector<Row> entries;
  std::string prefs_text;
  p.Step(10, [&] {
    prefs = MenuQuery(st,
                      "SELECT yoffset, xoffset, staticyoffset, slidespeed, waittime, menuIsStatic, menuwidth, barlink, "
                      "bartext, barwidth, mouseovercolor, mouseoutcolor, targetwindow FROM MenuPOPPref WHERE UserID = ?",
                      {st.chrome.CurrentUser});
  });
  if (p.Test(20, [&] { return !prefs.empty(); })) {
    p.Step(30, [&] { prefs_text = Preferences(prefs.at(0)); });
  } else {
    p.Step(40, [&] { prefs_text = DefaultPreferences(); });
  }
  p.Step(50, [&] {
    const std::string& address = req.ClientAddress();
    entries = MenuQuery(st,
                        "SELECT MenuPOP.MenuID, MenuPOP.MenuText, MenuPOP.MenuURL, Menus.MenuItem, Menus.MenuURL, "
                        "MenuPOP.IsHeader, MenuPOP.IsActive FROM MenuPOP LEFT JOIN Menus ON MenuPOP.MenuID = "
                        "Menus.MenuID WHERE MenuPOP.IsActive = 1 AND MenuPOP.UserID = (SELECT TOP 1 UserID FROM "
                        "MenuUsers WHERE SecID = ?) ORDER BY MenuPOP.SortOrder, Menus.MenuItem",
                        {address});
  });
  if (p.Test(60, [&] { return entries.empty(); })) return " ";
  util::FastString items;
  for (size_t n = 0; n < entries.size(); ++n) {
    const Row& e = entries[n];
    const std::string head = "ssmItems[" + std::to_string(n) + "]=[\"";
    if (p.Test(70, [&] { return e.at(5).ToDouble() != 0; })) {
      p.Step(80, [&] { items.Add(head + Text(e.at(1)) + "\",\"\",\"\"];"); });
    } else {
      p.Step(90, [&] { items.Add(head + Text(e.at(3)) + "\",\"" + Text(e.at(4)) + "\",\"\"];"); });
    }
  }
  std::string text;
  p.Step(100, [&] { text = FileContents(st, AppFile(st, "\\html\\includes\\ssmitems.txt")); });
  if (p.Test(110, [&] { return text == kNoFile; })) return " ";
  p.Step(120, [&] {
    text = ReplaceAll(text, "(******REPLACE_SSMITEMS******)", items.Value());
    text = ReplaceAll(text, "(******REPLACE_SSMPREFS******)", prefs_text);
  });
  return text;
}

}  // namespace corvane::chrome
