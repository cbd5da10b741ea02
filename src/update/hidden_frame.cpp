#include "update/hidden_frame.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "automation/trim.h"
#include "core/procedure.h"
#include "util/escape.h"
#include "util/fast_string.h"
#include "util/text.h"

namespace corvane::update {

using automation::kSpaces;
using automation::Trim;

namespace {

constexpr const char* kPlayer = "targetFrame.document.player";

// The page's constant parts, by the steps that write them.
constexpr std::string_view kReadLoop =  // 130
    "var key = 'x';var type;var value;"
    "while (key != '') {key = GetItem('.');if (key != '') {type = GetItem('=');if (type != '') {"
    "value = GetItem('|');";
constexpr std::string_view kKeySwitch =  // 140
    "switch (key) {"
    "case 'Frame': targetFrame = parent.frames[value]; break;"
    "case 'Form': targetForm = targetFrame.document.forms[value]; break;"
    "case 'Location': parent.location.href = value; break;"
    "default: ";
constexpr std::string_view kTypeSwitch =  // 150
    "switch (type) {"
    "case 'src': targetFrame.document.images[key].src = value; break;"
    "case 'alt': targetFrame.document.images[key].alt = value; break;"
    "case 'value': targetForm.elements[key].value = value; break;"
    "case 'frmsrc': targetForm.elements[key].src = value; break;"
    "case 'href': targetFrame.document.links[key].innerText = value; break;";
constexpr std::string_view kGetItem =  // 230
    "function GetItem(delimit) {var s = '';var c;"
    "while (i < command.length) {c = command.charAt(i);i++;"
    "if (c == delimit) {return s;}"
    "if (c == '^') {c = \"'\";}"
    "s += c;}"
    "i = command.length + 1;return '';}";
constexpr std::string_view kExists =  // 240
    "function Exists(entity,item) {var j;"
    "for (j = 0; j < entity.length; j++) {if (entity[j].name == item) {return true;}}"
    "return false;}";

// Step 160: the media player's cases.
std::string PlayerCases() {
  const std::string player = kPlayer;
  return "case 'url': " + player + ".URL = value; break;" + "case 'volume': " + player +
         ".settings.volume = value; break;" + "case 'playitem': " + player + ".controls.playItem(" + player +
         ".currentPlaylist.item(value)); break;";
}

// Step 170: the player's controls.
std::string ControlCases() {
  const std::string player = kPlayer;
  std::string controls = "case 'controls': switch (value) {";
  for (const char* c : {"next", "pause", "play", "stop", "previous"}) {
    controls += std::string("case '") + c + "': " + player + ".controls." + c + "(); break;";
  }
  controls += "case 'mute': " + player + ".settings.mute = !" + player + ".settings.mute; break;";
  controls += "} break;";
  return controls;
}

// What steps 130 to 280 write for a page without trigger forms, and the start
// of the poll form's ClientAction field (step 290): made once.
const std::string& ConstantMiddle() {
  static const std::string text = [] {
    std::string t;
    t += kReadLoop;
    t += kKeySwitch;
    t += kTypeSwitch;
    t += PlayerCases();
    t += ControlCases();
    t += "default: break;}}";  // 180
    t += "}}}";                // 190
    t += "}";                  // 220
    t += kGetItem;
    t += kExists;
    t += "</script></HEAD><BODY onLoad='UpdateStatus()'>";  // 250 to 270
    t += "<form NAME='hiddenForm' METHOD='get'>";           // 280
    t += "<input type='hidden' name='ClientAction' value='";
    return t;
  }();
  return text;
}

// The timers of a poll interval (step 110 and 120) and the constant middle
// after them: made once for the interval the last page had, as a stream of
// polls has the same one.
const std::string& TimersAndMiddle(int32_t seconds) {
  thread_local int32_t made_for = -1;
  thread_local std::string text;
  if (made_for != seconds) {
    std::string t;
    if (seconds > 0) {
      t += "setTimeout('document.hiddenForm.submit()',";
      t += std::to_string(int64_t{seconds} * 1000);
      t += ");setTimeout('UpdateStatus()',";
      t += std::to_string(int64_t{seconds} * 2000);
      t += ");";
    }
    t += ConstantMiddle();
    text = std::move(t);
    made_for = seconds;
  }
  return text;
}

// Whether no step of the page can fail (nothing but running out of memory):
// no trigger forms, and timers whose milliseconds fit a Long.
bool NothingCanFail(int32_t seconds, const std::string& triggers) {
  return triggers.empty() && int64_t{seconds} * 2000 <= std::numeric_limits<int32_t>::max();
}

// The page of such a request, written in one pass: the same text the steps
// write one by one.
void WriteWhole(std::string& out, const std::string& command, int32_t seconds, const std::string& nextAction,
                const std::string& frameValue, const std::string& seen) {
  if (seconds < 0) seconds = 30;
  out.reserve(out.size() + ConstantMiddle().size() + 400 + command.size() * 2);
  out += "<HTML><HEAD><SCRIPT LANGUAGE='JavaScript'>var command=\"";
  util::AppendScriptInScript(out, command);
  out += "\";var i = 0;var targetForm;var targetFrame;function UpdateStatus() {";
  out += TimersAndMiddle(seconds);
  util::AppendAttrSingleQuoted(out, nextAction);
  out += "'>";
  if (!frameValue.empty()) {
    out += "<input type='hidden' name='Frame' value='";
    util::AppendAttrSingleQuoted(out, frameValue);
    out += "'>";
  }
  if (!seen.empty()) {
    out += "<input type='hidden' name='Seen' value='";
    util::AppendAttrSingleQuoted(out, seen);
    out += "'>";
  }
  out += "</form></BODY></HTML>";
}

// Step by step, each failure logged with its section.
std::string HiddenFrameSteps(PluginState& st, const std::string& command, int32_t seconds,
                             const std::string& nextAction, const std::string& triggers,
                             const std::string& frameValue, const std::string& seen);

}  // namespace

std::string HiddenFrame(PluginState& st, const std::string& command, int32_t seconds, const std::string& nextAction,
                        const std::string& triggers, const std::string& frameValue, const std::string& seen) {
  if (NothingCanFail(seconds, triggers)) {
    try {
      std::string page;
      WriteWhole(page, command, seconds, nextAction, frameValue, seen);
      return page;
    } catch (...) {
      // Out of memory: the steps log what could not be written.
    }
  }
  return HiddenFrameSteps(st, command, seconds, nextAction, triggers, frameValue, seen);
}

void AddHiddenFrame(PluginState& st, util::FastString& page, const std::string& command, int32_t seconds,
                    const std::string& nextAction, const std::string& triggers, const std::string& frameValue,
                    const std::string& seen) {
  if (NothingCanFail(seconds, triggers)) {
    try {
      page.AddWith([&](std::string& out) { WriteWhole(out, command, seconds, nextAction, frameValue, seen); });
      return;
    } catch (...) {
      // Out of memory: the steps log what could not be written.
    }
  }
  page.Add(HiddenFrameSteps(st, command, seconds, nextAction, triggers, frameValue, seen));
}

namespace {

std::string HiddenFrameSteps(PluginState& st, const std::string& command, int32_t seconds,
                             const std::string& nextAction, const std::string& triggers,
                             const std::string& frameValue, const std::string& seen) {
  // The label names the section a failing step belongs to; each section
  // sets it where it starts.
  Procedure p(st, " HiddenFrame 100 ");
  auto section = [&](int number) { p.SetLabel(" HiddenFrame " + std::to_string(number) + " "); };
  util::FastString page;

  if (p.Test(10, [&] { return seconds < 0; })) {
    section(101);
    p.Step(20, [&] { seconds = 30; });
  }

  // Head and the page's globals.
  section(102);
  p.Step(30, [&] { page.Add("<HTML><HEAD>"); });
  p.Step(40, [&] { page.Add("<SCRIPT LANGUAGE='JavaScript'>"); });
  section(103);
  p.Step(50, [&] { page.Add("var command=\"" + util::ScriptInScript(command) + "\";"); });
  p.Step(60, [&] { page.Add("var i = 0;"); });
  p.Step(70, [&] { page.Add("var targetForm;"); });
  p.Step(80, [&] { page.Add("var targetFrame;"); });

  // UpdateStatus: the timers first, so that polling goes on even when an
  // item fails in the browser.
  section(104);
  p.Step(90, [&] { page.Add("function UpdateStatus() {"); });
  section(105);
  if (p.Test(100, [&] { return seconds > 0; })) {
    section(106);
    // Each timer call is written whole or not at all.
    p.Step(110, [&] {
      page.Add("setTimeout('document.hiddenForm.submit()'," +
               std::to_string(util::CheckedLong(int64_t{seconds} * 1000)) + ");");
    });
    p.Step(120, [&] {
      page.Add("setTimeout('UpdateStatus()'," + std::to_string(util::CheckedLong(int64_t{seconds} * 2000)) + ");");
    });
  }

  // The reading loop and the dispatcher.
  section(1);
  p.Step(130, [&] { page.Add(kReadLoop); });
  section(2);
  p.Step(140, [&] { page.Add(kKeySwitch); });
  section(3);
  p.Step(150, [&] { page.Add(kTypeSwitch); });
  p.Step(160, [&] { page.Add(PlayerCases()); });
  section(4);
  p.Step(170, [&] { page.Add(ControlCases()); });
  section(5);
  p.Step(180, [&] { page.Add("default: break;}}"); });
  section(6);
  p.Step(190, [&] { page.Add("}}}"); });

  // The trigger forms are submitted once the command has been applied.
  section(7);
  std::vector<std::string> entries;
  p.Step(200, [&] { entries = util::Split(triggers, "|"); });
  section(8);
  for (size_t k = 0; k < entries.size(); ++k) {
    p.Step(210, [&] { page.Add("document.triggerForm" + std::to_string(k) + ".submit();"); });
  }
  p.Step(220, [&] { page.Add("}"); });

  // GetItem: the next part of the command up to delimit; "^" reads as an
  // apostrophe; the empty text at the end of the command.
  section(9);
  p.Step(230, [&] { page.Add(kGetItem); });
  p.Step(240, [&] { page.Add(kExists); });

  section(12);
  p.Step(250, [&] { page.Add("</script>"); });
  p.Step(260, [&] { page.Add("</HEAD>"); });
  p.Step(270, [&] { page.Add("<BODY onLoad='UpdateStatus()'>"); });

  // The poll form: sent to this page's own address.
  section(13);
  p.Step(280, [&] { page.Add("<form NAME='hiddenForm' METHOD='get'>"); });
  p.Step(290, [&] {
    page.Add("<input type='hidden' name='ClientAction' value='" + util::AttrSingleQuoted(nextAction) + "'>");
  });
  if (p.Test(300, [&] { return !frameValue.empty(); })) {
    p.Step(310, [&] {
      page.Add("<input type='hidden' name='Frame' value='" + util::AttrSingleQuoted(frameValue) + "'>");
    });
  }
  if (p.Test(312, [&] { return !seen.empty(); })) {
    p.Step(314, [&] { page.Add("<input type='hidden' name='Seen' value='" + util::AttrSingleQuoted(seen) + "'>"); });
  }
  p.Step(320, [&] { page.Add("</form>"); });

  section(14);
  for (size_t k = 0; k < entries.size(); ++k) {
    section(15);
    std::vector<std::string> parts;
    p.Step(330, [&] { parts = util::Split(entries[k], ",,"); });
    section(16);
    p.Step(340, [&] {
      page.Add("<form NAME='triggerForm" + std::to_string(k) + "' METHOD='get' " +
               std::string(Trim(parts.empty() ? std::string() : parts[0], kSpaces)) + ">");
    });
    section(17);
    std::string action = "yes";
    if (p.Test(350, [&] { return parts.size() > 1; })) {
      section(18);
      p.Step(360, [&] { action = Trim(parts.at(1), kSpaces); });
    }
    section(19);
    p.Step(370, [&] {
      page.Add("<input type='hidden' name='ClientAction' value='" + util::AttrSingleQuoted(action) + "'>");
    });
    section(20);
    if (p.Test(380, [&] { return parts.size() > 2; })) {
      p.Step(390, [&] {
        page.Add("<input type='hidden' name='Frame' value='" + util::AttrSingleQuoted(Trim(parts.at(2), kSpaces)) + "'>");
      });
    }
    section(21);
    p.Step(400, [&] { page.Add("</form>"); });
  }

  p.Step(410, [&] { page.Add("</BODY>"); });
  p.Step(420, [&] { page.Add("</HTML>"); });

  std::string result;
  p.Step(430, [&] { result = page.Value(); });
  return result;
}

}  // namespace

}  // namespace corvane::update
