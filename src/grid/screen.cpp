#include "grid/screen.h"

#include <limits>

#include "chrome/html_switches.h"
#include "grid/page_escape.h"
#include "platform/platform.h"
#include "shell/host_interface.h"
#include "shell/procedure.h"
#include "shell/settings.h"
#include "util/fast_string.h"

namespace corvane::grid {

namespace {

using automation::Error;

constexpr const char* kCrLf = "\r\n";

util::FastString& Page(PluginState& st) {
  if (!st.request.PageBuffer) throw Error(automation::err::kObjectNotSet);
  return *st.request.PageBuffer;
}

const std::vector<HouseRow>& Rows(const DeviceTable& t) {
  if (!t.rsHouse) throw Error(automation::err::kObjectNotSet);
  return *t.rsHouse;
}

const std::vector<UnitColumn>& Columns(const DeviceTable& t) {
  if (!t.rsUnit) throw Error(automation::err::kObjectNotSet);
  return *t.rsUnit;
}

// A label cell of the header row or column: white text on the header style.
std::string LabelCell(PluginState& st, const std::string& label) {
  return chrome::HTMLFormatCell(st, "<font color='#FFFFFF'>" + label + "</font>", "TABLEHEADER", "", "center");
}

// One LED cell. The cell text lands in two script strings inside
// double-quoted attributes and in the single-quoted alt attribute, each
// escaped for its place; the click still sends the text itself.
std::string LedCell(const DeviceTable& t, int32_t n) {
  if (n < 0 || static_cast<size_t>(n) >= t.CellText.size() || static_cast<size_t>(n) >= t.CellState.size()) {
    throw Error(automation::err::kSubscriptOutOfRange);
  }
  const int16_t state = t.CellState[n];
  if (state < 0 || static_cast<size_t>(state) >= t.LedImages.size()) {
    throw Error(automation::err::kSubscriptOutOfRange);
  }
  const std::string& text = t.CellText[n];
  const std::string script_text = ScriptInAttr(text);
  const std::string number = std::to_string(n);
  std::string cell;
  cell.reserve(200 + 3 * text.size());
  cell += "<td align='center'><a onMouseOver=\"window.status='";
  cell += script_text;
  cell += "'\" onMouseOut=\"window.status=' '\" href=\"javascript:SubmitHidden('";
  cell += script_text;
  cell += "','I";
  cell += number;
  cell += "')\"><img name='I";
  cell += number;
  cell += "' border='0' src='";
  cell += AttrSingleQuoted(t.LedImages[state]);
  cell += "' alt='";
  cell += AttrSingleQuoted(text);
  cell += "'></a></td>";
  return cell;
}

// A setting as stored now, without its double quotes.
std::string StoredSetting(PluginState& st, const char* key, const Variant& default_value) {
  return WithoutQuotes(hostapi::GetIniSetting(st.host.hs, kSettingsSection, key, default_value, kSettingsFile).ToString());
}

std::string OptionCell(PluginState& st, const std::string& control) {
  return chrome::HTMLFormatCell(st, control, "TABLEROWODD", "1", "Center");
}

}  // namespace

std::string CheckedAttr(bool flag) { return flag ? " checked" : ""; }

std::string FlagText(std::string_view text) { return text.empty() ? "0" : "1"; }

void WriteJavaScript(PluginState& st) {
  Procedure p(st, "WriteJavaScript");
  p.Step(10, [&] { Page(st).Add(std::string("<SCRIPT LANGUAGE=\"JavaScript\">") + kCrLf); });
  p.Step(20, [&] { Page(st).Add(std::string(" function SubmitHidden(button,name) {") + kCrLf); });
  p.Step(30, [&] { Page(st).Add(std::string(" document.hidden.ClientAction.value = button;") + kCrLf); });
  p.Step(40, [&] {
    Page(st).Add(" document.images[name].src ='" + st.grid.WebPath + "led-violet.gif';" + kCrLf);
  });
  p.Step(50, [&] { Page(st).Add(std::string(" document.hidden.submit();") + kCrLf); });
  p.Step(60, [&] { Page(st).Add(std::string(" }") + kCrLf); });
  p.Step(70, [&] { Page(st).Add(std::string("function delayedSubmit() {") + kCrLf); });
  p.Step(80, [&] {
    // The whole line or nothing: a delay beyond 32 bits leaves it out.
    const int64_t delay = int64_t{st.settings.RefreshSeconds} * 1000;
    if (delay > std::numeric_limits<int32_t>::max() || delay < std::numeric_limits<int32_t>::min()) {
      throw Error(automation::err::kOverflow);
    }
    Page(st).Add("  setTimeout(\"document.poll.submit()\"," + std::to_string(delay) + ");" + kCrLf);
  });
  p.Step(90, [&] { Page(st).Add(std::string("}") + kCrLf); });
  p.Step(100, [&] { Page(st).Add(std::string("</SCRIPT>") + kCrLf); });
}

void BuildScreen(PluginState& st) {
  Procedure p(st, "BuildScreen");
  const DeviceTable& t = st.grid;

  // 1. The header: title ,, body attributes ,, nostyle.
  std::string title;
  std::string parameters;
  p.Step(10, [&] {
    title = st.settings.PropertiesRefreshNeeded
                ? "<font color='gray'>Device Status and Control (Device Properties Refresh Needed)</font>"
                : "<font color='gray'>Device Status and Control</font>";
  });
  p.Step(20, [&] {
    parameters = title + ",," + "OnLoad='delayedSubmit()' " + "bgcolor='" + HeaderAttr(st.settings.BackgroundColor) +
                 "'" + ",," + "nostyle";
  });
  p.Step(30, [&] { Page(st).Add(chrome::HTMLCustomHeader(st, Variant(parameters))); });

  // 2. The page script.
  p.Step(40, [&] { WriteJavaScript(st); });

  // 3. The header row: corner cell, then one cell per unit column.
  p.Step(50, [&] { Page(st).Add("<div><center><table><tr>"); });
  p.Step(60, [&] { Page(st).Add(chrome::HTMLFormatCell(st, "", "TABLEHEADER", "", "center")); });
  p.Step(70, [&] {
    for (const UnitColumn& c : Columns(t)) {
      p.Step(80, [&] { Page(st).Add(LabelCell(st, std::to_string(c.Unit))); });
    }
  });

  // 4. One row per house code, one LED per cell, numbered on across rows.
  int32_t n = 0;
  p.Step(90, [&] {
    const auto& columns = Columns(t);
    for (const HouseRow& r : Rows(t)) {
      p.Step(100, [&] { Page(st).Add("</tr><tr>"); });
      p.Step(110, [&] { Page(st).Add(LabelCell(st, r.House == "q" ? "'" : r.House)); });
      for (size_t c = 0; c < columns.size(); ++c) {
        p.Step(120, [&] { Page(st).Add(LedCell(t, n)); });
        ++n;
      }
    }
  });

  // 5.-6. The setup form.
  p.Step(130, [&] { Page(st).Add("</tr></table>"); });
  p.Step(140, [&] { Page(st).Add("<br><form method = 'post'><Table width='600' border='5' frame='box'><tr>"); });
  p.Step(150, [&] { Page(st).Add(chrome::HTMLFormatCell(st, "Setup Options", "TABLEHEADER", "3", "Center")); });
  p.Step(160, [&] { Page(st).Add("</tr><tr>"); });

  // 7. First row: the button, the two checkboxes as stored now.
  p.Step(170, [&] {
    Page(st).Add(OptionCell(st, st.settings.PropertiesRefreshNeeded
                                    ? "<input type='submit' name='Rebuild' value ='Rebuild Grid'>"
                                    : "<input type='submit' name='Save' value ='Save Setup'>"));
  });
  std::string compatibility;
  std::string show_in_menu;
  p.Step(180, [&] { compatibility = StoredSetting(st, "Compatibility", "0"); });
  p.Step(190, [&] {
    Page(st).Add(OptionCell(st, "Use Extrenal HTML Includes&nbsp;<input type='checkbox' value='1' name='Compatibility'" +
                                    CheckedAttr(compatibility == "1") + ">"));
  });
  p.Step(200, [&] { show_in_menu = StoredSetting(st, "ShowInMenu", "1"); });
  p.Step(210, [&] {
    Page(st).Add(OptionCell(st, "Show In Menu&nbsp;<input type='checkbox' value='1' name='ShowInMenu'" +
                                    CheckedAttr(show_in_menu == "1") + ">"));
  });

  // 8. Second row: the three text fields as stored now.
  p.Step(220, [&] { Page(st).Add("</tr><tr>"); });
  std::string server;
  std::string background;
  std::string refresh;
  p.Step(230, [&] { server = StoredSetting(st, "Server", Variant(platform::Current().LoopbackHostName())); });
  p.Step(240, [&] {
    Page(st).Add(OptionCell(st, "Web Server IP&nbsp;<input type='text' size='20' name='Server' value ='" +
                                    AttrSingleQuoted(server) + "'>"));
  });
  p.Step(250, [&] { background = StoredSetting(st, "Background", "black"); });
  p.Step(260, [&] {
    Page(st).Add(OptionCell(st, "Background Color&nbsp;<input type='text' size='10' name='Background' value ='" +
                                    AttrSingleQuoted(background) + "'>"));
  });
  p.Step(270, [&] { refresh = StoredSetting(st, "Refresh", "10"); });
  p.Step(280, [&] {
    Page(st).Add(OptionCell(st, "Refresh&nbsp;<input type='text' size='5' name='Refresh' value ='" +
                                    AttrSingleQuoted(refresh) + "'>"));
  });

  // 9.-12. Close the setup form; the poll and click forms; the page end.
  p.Step(290, [&] { Page(st).Add("</tr></table></form>"); });
  p.Step(300, [&] { Page(st).Add("</center></div>"); });
  p.Step(310, [&] {
    Page(st).Add(std::string("<form name='poll' target='poll' method='get' action='") + kPagePath + "'>" +
                 "<input type='hidden' name='ClientAction' value='" + "x" + "'>" + "</form>");
  });
  p.Step(320, [&] {
    Page(st).Add(std::string("<form name='hidden' target='hidden' method='get' action='") + kPagePath + "'>" +
                 "<input type='hidden' name='ClientAction' value='" + "z" + "'>" + "</form>");
  });
  p.Step(330, [&] { Page(st).Add("</BODY></HTML>"); });
}

}  // namespace corvane::grid
