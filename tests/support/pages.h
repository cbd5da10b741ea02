// The plug-in's page texts written out, for tests that compare whole pages:
// the hidden-frame update page and the device screen, put together from their
// fixed pieces. Nothing here calls the code that writes the pages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::testing::pages {

// The end of every whole page the plug-in writes.
inline constexpr std::string_view kPageEnd = "</BODY></HTML>";

// ---- The update page ----

// The fixed script between the timers and the trigger submissions.
inline const char kUpdateLoop[] =
    "var key = 'x';var type;var value;"
    "while (key != '') {key = GetItem('.');if (key != '') {type = GetItem('=');if (type != '') {"
    "value = GetItem('|');"
    "switch (key) {"
    "case 'Frame': targetFrame = parent.frames[value]; break;"
    "case 'Form': targetForm = targetFrame.document.forms[value]; break;"
    "case 'Location': parent.location.href = value; break;"
    "default: switch (type) {"
    "case 'src': targetFrame.document.images[key].src = value; break;"
    "case 'alt': targetFrame.document.images[key].alt = value; break;"
    "case 'value': targetForm.elements[key].value = value; break;"
    "case 'frmsrc': targetForm.elements[key].src = value; break;"
    "case 'href': targetFrame.document.links[key].innerText = value; break;"
    "case 'url': targetFrame.document.player.URL = value; break;"
    "case 'volume': targetFrame.document.player.settings.volume = value; break;"
    "case 'playitem': targetFrame.document.player.controls.playItem("
    "targetFrame.document.player.currentPlaylist.item(value)); break;"
    "case 'controls': switch (value) {"
    "case 'next': targetFrame.document.player.controls.next(); break;"
    "case 'pause': targetFrame.document.player.controls.pause(); break;"
    "case 'play': targetFrame.document.player.controls.play(); break;"
    "case 'stop': targetFrame.document.player.controls.stop(); break;"
    "case 'previous': targetFrame.document.player.controls.previous(); break;"
    "case 'mute': targetFrame.document.player.settings.mute = !targetFrame.document.player.settings.mute; break;"
    "} break;"
    "default: break;}}"
    "}}}";

inline const char kUpdateFunctions[] =
    "function GetItem(delimit) {var s = '';var c;"
    "while (i < command.length) {c = command.charAt(i);i++;"
    "if (c == delimit) {return s;}"
    "if (c == '^') {c = \"'\";}"
    "s += c;}"
    "i = command.length + 1;return '';}"
    "function Exists(entity,item) {var j;"
    "for (j = 0; j < entity.length; j++) {if (entity[j].name == item) {return true;}}"
    "return false;}";

// The two timer calls; an empty value leaves its call out.
inline std::string Timers(const std::string& submit, const std::string& again) {
  std::string t;
  if (!submit.empty()) t += "setTimeout('document.hiddenForm.submit()'," + submit + ");";
  if (!again.empty()) t += "setTimeout('UpdateStatus()'," + again + ");";
  return t;
}

inline std::string UpdatePage(const std::string& command_literal, const std::string& timers,
                              const std::string& submissions, const std::string& forms) {
  return "<HTML><HEAD><SCRIPT LANGUAGE='JavaScript'>var command=\"" + command_literal +
         "\";var i = 0;var targetForm;var targetFrame;function UpdateStatus() {" + timers + kUpdateLoop +
         submissions + "}" + kUpdateFunctions + "</script></HEAD><BODY onLoad='UpdateStatus()'>" + forms +
         "</BODY></HTML>";
}

// The poll form; a non-empty seen adds the page's position field.
inline std::string PollForm(const std::string& action, const std::string& frame = "", const std::string& seen = "") {
  return "<form NAME='hiddenForm' METHOD='get'><input type='hidden' name='ClientAction' value='" + action + "'>" +
         (frame.empty() ? "" : "<input type='hidden' name='Frame' value='" + frame + "'>") +
         (seen.empty() ? "" : "<input type='hidden' name='Seen' value='" + seen + "'>") + "</form>";
}

// The grid's answer to a poll or a click: the command (plain text), the poll
// timers as milliseconds ("" for none), the next client action and, for a
// request that named its position, the newest change number.
inline std::string GridUpdate(const std::string& command, const std::string& submit_ms, const std::string& again_ms,
                              const std::string& next, const std::string& seen = "") {
  return UpdatePage(command, Timers(submit_ms, again_ms), "", PollForm(next, "", seen));
}

// ---- The device screen ----

inline const std::string kLedGreen = "led-green.gif";
inline const std::string kLedRed = "led-red.gif";
inline const std::string kLedYellow = "led-yellow.gif";
inline const std::string kLedBlue = "led-blue.gif";
inline const std::string kLedLightBlue = "led-ltBlue.gif";

// The page script with the poll delay in milliseconds ("" leaves its line out).
inline std::string ScreenScript(const std::string& delay) {
  return std::string("<SCRIPT LANGUAGE=\"JavaScript\">\r\n") + " function SubmitHidden(button,name) {\r\n" +
         " document.hidden.ClientAction.value = button;\r\n" +
         " document.images[name].src ='/Corvane/led-violet.gif';\r\n" + " document.hidden.submit();\r\n" +
         " }\r\n" + "function delayedSubmit() {\r\n" +
         (delay.empty() ? "" : "  setTimeout(\"document.poll.submit()\"," + delay + ");\r\n") + "}\r\n" +
         "</SCRIPT>\r\n";
}

// The LED cell of cell number n for a text without characters to escape.
inline std::string LedCell(int n, const std::string& text, const std::string& image) {
  const std::string i = std::to_string(n);
  return "<td align='center'><a onMouseOver=\"window.status='" + text +
         "'\" onMouseOut=\"window.status=' '\" href=\"javascript:SubmitHidden('" + text + "','I" + i +
         "')\"><img name='I" + i + "' border='0' src='/Corvane/" + image + "' alt='" + text + "'></a></td>";
}

// A label cell of the header row or column.
inline std::string LabelCell(const std::string& label) {
  return "<td class=\"TABLEHEADER\" align=\"center\" ><font color='#FFFFFF'>" + label + "</font></td>";
}

struct ScreenCell {
  std::string text;
  std::string image;
};

struct ScreenRow {
  std::string label;  // the house as shown (the apostrophe for "q")
  std::vector<ScreenCell> cells;
};

// What a screen shows: the grid, the in-memory settings of its header and
// script, and the stored settings of its setup form.
struct Screen {
  std::vector<std::string> units;
  std::vector<ScreenRow> rows;
  bool refresh_needed = false;
  std::string bgcolor = "black";  // escaped as it appears
  std::string delay = "10000";
  bool compatibility = false;
  bool show_in_menu = true;
  std::string server = "localhost";
  std::string background = "black";
  std::string refresh = "10";
  bool save_failed = false;  // the answer to a Save whose settings could not be stored
  std::string seen = "0";     // the poll and click forms' position: the newest change drawn
};

// The device screen's header as the built-in chrome writes it on a host
// without web settings or include files, at 3/2/2024 12:00:00 PM (the test
// clock) with the fake host's sunrise and sunset; bgcolor as it appears.
inline std::string BuiltInHeader(const std::string& title, const std::string& bgcolor) {
  return "<html><head><title> - " + title +
         "</title><link rel=\"stylesheet\" type=\"text/css\" href=\"/Corvane/styleNoBody.css\"><meta "
         "HTTP-EQUIV=\"EXPIRES\" CONTENT=\"0\"><meta HTTP-EQUIV=\"Pragma\" CONTENT=\"no-cache\"></head><body "
         "OnLoad='delayedSubmit()' bgcolor='" +
         bgcolor +
         "'><table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" "
         "width=\"100%\" summary=\"Logo Bar\"><tr><td colspan=\"6\" class=\"pagetitle\">" +
         title +
         "</td></tr><tr class=\"logobar\"><td><img height=\"25\" src=\"/clock.gif\" alt=\"The time is 3/2/2024 "
         "12:00:00 PM\" align=\"absmiddle\" border=\"0\"></td><td>3/2/2024</td><td nowrap></td><td nowrap><img "
         "src=\"/sunrise.gif\" height=\"25\" alt=\"Sunrise is at 6:42 AM.\" align=\"absmiddle\" border=\"0\"> "
         "<b>Sunrise:</b> 6:42 AM</td><td nowrap><img src=\"/sunset.gif\" height=\"25\" alt=\"Sunset is at 5:18 "
         "PM.\" align=\"absmiddle\" border=\"0\"> <b>Sunset:</b> 5:18 PM</td><td align=\"right\" "
         "colspan=\"1\"><a href=\"/stat\" target=\"_top\"><img alt=\"Link to HomeSeer Devices.\"  width=\"133\" "
         "height=\"25\" src=\"/kesmall.jpg\" border=\"0\"></a></td></tr></table> <a name=\"pagecontent\"></a>";
}

inline std::string ScreenHeader(const Screen& s) {
  return BuiltInHeader(std::string("<font color='gray'>Device Status and Control") +
                           (s.refresh_needed ? " (Device Properties Refresh Needed)" : "") + "</font>",
                       s.bgcolor);
}

// Everything after the header.
inline std::string ScreenBody(const Screen& s) {
  const std::string option = "<td class=\"TABLEROWODD\" colspan=\"1\" align=\"Center\" >";
  std::string page = ScreenScript(s.delay) + "<div><center><table><tr>" +
                     "<td class=\"TABLEHEADER\" align=\"center\" ></td>";
  for (const std::string& unit : s.units) page += LabelCell(unit);
  int n = 0;
  for (const ScreenRow& row : s.rows) {
    page += "</tr><tr>" + LabelCell(row.label);
    for (const ScreenCell& cell : row.cells) page += LedCell(n++, cell.text, cell.image);
  }
  page += std::string("</tr></table>") + "<br><form method = 'post'><Table width='600' border='5' frame='box'><tr>" +
          "<td class=\"TABLEHEADER\" colspan=\"3\" align=\"Center\" >Setup Options</td>" +
          (s.save_failed ? "</tr><tr><td class=\"TABLEROWODD\" colspan=\"3\" align=\"Center\" >The settings could not be "
                           "stored.</td>"
                         : "") +
          "</tr><tr>" + option +
          (s.refresh_needed ? "<input type='submit' name='Rebuild' value ='Rebuild Grid'>"
                            : "<input type='submit' name='Save' value ='Save Setup'>") +
          "</td>" + option + "Use Extrenal HTML Includes&nbsp;<input type='checkbox' value='1' name='Compatibility'" +
          (s.compatibility ? " checked" : "") + "></td>" + option +
          "Show In Menu&nbsp;<input type='checkbox' value='1' name='ShowInMenu'" +
          (s.show_in_menu ? " checked" : "") + "></td>" + "</tr><tr>" + option +
          "Web Server IP&nbsp;<input type='text' size='20' name='Server' value ='" + s.server + "'></td>" + option +
          "Background Color&nbsp;<input type='text' size='10' name='Background' value ='" + s.background +
          "'></td>" + option + "Refresh&nbsp;<input type='text' size='5' name='Refresh' value ='" + s.refresh +
          "'></td>" + "</tr></table></form></center></div>" +
          "<form name='poll' target='poll' method='get' action='\\Corvane\\Corvane.asp'><input type='hidden' "
          "name='ClientAction' value='x'><input type='hidden' name='Seen' value='" + s.seen + "'></form>" +
          "<form name='hidden' target='hidden' method='get' action='\\Corvane\\Corvane.asp'><input type='hidden' "
          "name='ClientAction' value='z'><input type='hidden' name='Seen' value='" + s.seen + "'></form>" +
          "</BODY></HTML>";
  return page;
}

inline std::string ScreenPage(const Screen& s) { return ScreenHeader(s) + ScreenBody(s); }

}  // namespace corvane::testing::pages
