#include "chrome/custom_header.h"

#include "automation/dispatch.h"
#include "chrome/file_contents.h"
#include "chrome/kept_header.h"
#include "chrome/link_file.h"
#include "chrome/logo_bar.h"
#include "chrome/menu_row.h"
#include "chrome/page_scroll.h"
#include "chrome/slide_menu.h"
#include "chrome/support.h"
#include "chrome/web_settings.h"
#include "core/host_interface.h"
#include "core/procedure.h"
#include "util/fast_string.h"

namespace corvane::chrome {

namespace {

constexpr const char* kHeaderSection = "header.asp";
constexpr const char* kIncludesFile = "includes.ini";

struct HeaderInputs {
  std::string title;
  std::string body;
  std::string full_body;
  std::string background_colour;
  std::string background_image;
  std::string stylesheet;
  bool own_stylesheet = false;
  std::string links_style;
  std::string refresh;
  std::string header_text;
  std::string logo_mode;
  std::string hide_title;
  std::string scroll;
};

void StoreHeaderSetting(PluginState& st, const char* key, const Variant& value) {
  hostapi::SaveIniSetting(st.host.hs, kHeaderSection, key, value, kIncludesFile);
}

// The array form: each empty element falls back to its header setting; a
// setting that is missing too is stored with its default for later calls.
void ResolveArray(PluginState& st, Procedure& p, Variant& arg, HeaderInputs& in) {
  automation::Array& a = arg.MutableArray();
  if (a.Dimensions() != 1) throw automation::Error(automation::err::kSubscriptOutOfRange);
  a.ResizeLast(a.LBound() + 11);
  std::string e[12];
  for (int32_t i = 0; i < 12; ++i) e[i] = Text(a.At({a.LBound() + i}));

  auto fallback = [&](int32_t step, std::string& value, const char* key, const char* stored,
                      const Variant& stored_value) {
    if (!value.empty()) return;
    p.Step(step, [&] { value = HeaderSetting(st, key); });
    if (value.empty() && stored) p.Step(step + 5, [&] { StoreHeaderSetting(st, stored, stored_value); });
  };
  fallback(100, e[0], "strPageTitle", "strPageTitle", "n/a");
  fallback(110, e[5], "strShowLinks", "strShowLinks", "OldStyle");
  fallback(120, e[6], "strRefresh", "strRefresh", "0");
  fallback(130, e[7], "strHeader", nullptr, Variant());
  fallback(140, e[8], "strLogoYN", "strLogoYN", "Yes");
  if (e[9].empty()) {
    p.Step(150, [&] {
      e[9] = hostapi::GetIniSetting(st.host.hs, kWebSettingsSection, "usesecurity", "", kWebSettingsFile).ToString();
    });
  }
  fallback(160, e[9], "UseSecurity", "UseSecurity", "None");
  fallback(170, e[10], "HideTitle", "HideTitle", int32_t{0});

  in.title = e[0];
  in.body = e[1];
  in.background_colour = e[2];
  in.background_image = e[3];
  in.stylesheet = e[4];
  in.links_style = e[5];
  in.refresh = e[6];
  in.header_text = e[7];
  in.logo_mode = e[8];
  st.chrome.UseSecurity = e[9];
  in.hide_title = e[10];
  in.scroll = e[11];
}

void ResolveString(const std::string& text, HeaderInputs& in) {
  // Split keeps the items of "a,,b"; an empty argument is one empty title.
  std::vector<std::string> items = Split(text, ",,");
  if (items.size() > 0) in.title = items[0];
  if (items.size() > 1) in.full_body = in.body = items[1];
  if (items.size() > 2) in.own_stylesheet = true;
}

std::string BuiltBodyAttributes(const HeaderInputs& in, bool touch) {
  std::string attrs = in.body;
  if (touch) {
    if (!in.background_colour.empty()) attrs += "  bgcolor=\"" + in.background_colour + "\"";
    if (!in.background_image.empty()) attrs += "  background=\"" + in.background_image + "\"";
  } else if (!in.background_colour.empty() || !in.background_image.empty()) {
    attrs += " style=\"";
    if (!in.background_colour.empty()) attrs += " background-color: " + in.background_colour + "; ";
    if (!in.background_image.empty()) attrs += " background-image: url(" + in.background_image + ");";
    attrs += "\"";
  }
  return attrs;
}

// A host HTML fragment; for a touch-screen client its own file first.
std::string Fragment(PluginState& st, const char* touch_file, const char* file) {
  if (st.chrome.TouchScreenClient) {
    std::string text = FileContents(st, AppFile(st, touch_file));
    if (text != kNoFile) return text;
  }
  return FileContents(st, AppFile(st, file));
}

void LinksBlock(PluginState& st, RequestContext& req, Procedure& p, util::FastString& out, const std::string& links_style) {
  std::string block = " ";
  const std::string style = Upper(links_style);
  if (style == "YES") {
    p.Step(3010, [&] {
      std::string links = LinkFile(st);
      out.Add(links == kNoFile ? HSLinks(st) : links);
    });
  } else if (style == "OLDSTYLE") {
    p.Step(3020, [&] {
      std::string links = FileContents(
          st, AppFile(st, st.chrome.TouchScreenClient ? "\\html\\links_touchscreen.htm" : "\\html\\links.htm"));
      if (links != kNoFile) out.Add(links);
    });
  } else if (style != "NO") {
    p.Step(3030, [&] { block = MenuRow(st, req, links_style); });
  }
  p.Step(3040, [&] { out.Add(st.chrome.TouchScreenClient ? "<div align=\"center\">" + block + "</div>" : block); });
}

}  // namespace

std::string CustomHeader(PluginState& st, RequestContext& req, Variant& arg, std::vector<ClockText>* clock_texts) {
  Procedure p(st, " CustomHeader");
  ChromeSection& c = st.chrome;
  HeaderInputs in;
  p.Step(10, [&] {
    if (arg.IsArray()) {
      ResolveArray(st, p, arg, in);
    } else {
      ResolveString(arg.ToString(), in);
    }
  });
  p.Step(20, [&] {
    if (in.title.empty()) in.title = " ";
    if (in.links_style.empty()) in.links_style = "OLDSTYLE";
    if (in.refresh.empty()) in.refresh = "0";
    if (in.logo_mode.empty()) in.logo_mode = "Yes";
    if (in.hide_title.empty()) in.hide_title = "0";
    if (c.UseSlideInMenu.empty()) c.UseSlideInMenu = "No";
    if (c.UseSecurity.empty()) c.UseSecurity = "None";
  });
  LogoBarInputs logo;
  p.Step(30, [&] { logo.sunrise = Text(hostapi::Sunrise(st.host.hs)); });
  p.Step(40, [&] { logo.sunset = Text(hostapi::Sunset(st.host.hs)); });
  const std::vector<std::string> general =
      HostGeneralSettings(st, p, 50, {"gWebPageTitle", "BODY_OnLoad", "auto_refresh"});
  const std::string& page_title = general[0];
  const std::string& body_onload = general[1];
  const std::string& auto_refresh = general[2];
  const bool touch = c.TouchScreenClient;

  util::FastString out;
  p.Step(200, [&] { out.Add("<html><head><title>" + page_title + " - " + in.title + "</title>"); });
  p.Step(210, [&] {
    std::string sheet = in.stylesheet;
    if (sheet.empty()) sheet = in.own_stylesheet ? "Corvane/styleNoBody.css" : "style.css";
    out.Add("<link rel=\"stylesheet\" type=\"text/css\" href=\"/" + sheet + "\">");
  });
  p.Step(220, [&] { out.Add("<meta HTTP-EQUIV=\"EXPIRES\" CONTENT=\"0\"><meta HTTP-EQUIV=\"Pragma\" CONTENT=\"no-cache\">"); });
  p.Step(230, [&] {
    // Ordinal text comparisons: 2 and 10 sort after "1", 05 does not.
    if (in.refresh == "1" && auto_refresh > "0") {
      out.Add("<meta HTTP-EQUIV=\"refresh\" CONTENT=\"" + auto_refresh + "\">");
    } else if (in.refresh > "1" && automation::IsNumeric(Variant(in.refresh))) {
      out.Add("<meta HTTP-EQUIV=\"refresh\" CONTENT=\"" + in.refresh + "\">");
    }
  });
  p.Step(240, [&] {
    if (!in.header_text.empty() && in.header_text != "No_Logo" && in.header_text != "no") out.Add(in.header_text);
  });
  p.Step(250, [&] {
    std::string meta = Fragment(st, "\\html\\meta_touchscreen.htm", "\\html\\meta.htm");
    if (meta != kNoFile) out.Add(meta);
  });
  p.Step(260, [&] {
    const std::string mode = Upper(in.logo_mode);
    if (mode == "NO_LOGO_SLIDE" || mode == "NO_SLIDE") return;
    if (Upper(c.UseSlideInMenu) == "YES" && !touch) out.Add(ssmItems(st, req));
  });
  p.Step(270, [&] { out.Add("</head>"); });
  p.Step(280, [&] {
    const std::string built = BuiltBodyAttributes(in, touch);
    if (!in.full_body.empty()) {
      out.Add("<body " + in.full_body + ">");
    } else if (!built.empty()) {
      out.Add("<body " + built + ">");
    } else if (!body_onload.empty()) {
      out.Add("<body onload=\"" + body_onload + "\" >");
    } else {
      out.Add("<body>");
    }
  });
  p.Step(290, [&] {
    Variant fso = CreateObject("Scripting.FileSystemObject");
    const std::string blank = AppFile(st, "\\html\\images\\blank.gif");
    NoteSiteFile(st, blank);
    if (automation::Call(fso, "FileExists", blank).ToBool()) {
      out.Add(
          "<table border=\"0\"><tr><td><a href=\"#pagecontent\"><img src=\"/images/cancel.gif\" height=1 border=0 "
          "width=1 alt=\"Jump to page content.\"></a></td></tr></table>");
    }
  });
  p.Step(300, [&] {
    std::string head = Fragment(st, "\\html\\head_touchscreen.htm", "\\html\\head.htm");
    if (head != kNoFile) out.Add(head);
  });
  bool links_written = false;
  std::string location;
  p.Step(310, [&] { location = HeaderSetting(st, "linkslocation"); });
  if (p.Test(320, [&] { return location == "1" && touch; })) {
    LinksBlock(st, req, p, out, in.links_style);
    links_written = true;
  } else if (p.Test(330, [&] { return location.empty(); })) {
    p.Step(340, [&] { StoreHeaderSetting(st, "linkslocation", "1"); });
  }
  logo.title = in.title;
  logo.hide_title = in.hide_title;
  logo.logo_mode = in.logo_mode;
  logo.clock_texts = clock_texts;
  TitleAndLogoBar(st, p, out, logo);
  std::string scroll_setting;
  p.Step(400, [&] { scroll_setting = HeaderSetting(st, "usePageScroll"); });
  if (p.Test(410, [&] { return scroll_setting.empty(); })) {
    p.Step(420, [&] { StoreHeaderSetting(st, "usePageScroll", int32_t{0}); });
    p.Step(430, [&] { scroll_setting = "0"; });
  }
  if (p.Test(440, [&] { return (scroll_setting == "1" || !in.scroll.empty()) && in.scroll != "None"; })) {
    p.Step(450, [&] {
      if (in.scroll.empty()) in.scroll = "Default";
      out.Add(PageScroll(st, in.scroll));
    });
  }
  if (!links_written) LinksBlock(st, req, p, out, in.links_style);
  p.Step(500, [&] { out.Add("<a name=\"pagecontent\"></a>"); });
  return out.Value();
}

}  // namespace corvane::chrome
