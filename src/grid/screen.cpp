#include "grid/screen.h"

#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>

#include "chrome/access.h"
#include "chrome/html_switches.h"
#include "core/change_log.h"
#include "core/host_interface.h"
#include "core/plugin_names.h"
#include "core/procedure.h"
#include "platform/platform.h"
#include "util/escape.h"
#include "util/fast_string.h"
#include "util/text.h"

namespace corvane::grid {

namespace {

using automation::Error;
using util::AttrSingleQuoted;

constexpr const char* kCrLf = "\r\n";

const std::vector<std::string>& Rows(const DeviceTable& t) {
  if (!t.rsHouse) throw Error(automation::err::kObjectNotSet);
  return *t.rsHouse;
}

const std::vector<UnitColumn>& Columns(const DeviceTable& t) {
  if (!t.rsUnit) throw Error(automation::err::kObjectNotSet);
  return *t.rsUnit;
}

// A label cell of the header row or column: white text on the header style.
void AddLabelCell(PluginState& st, const std::string& label) {
  static const std::string kClass = "TABLEHEADER", kNone, kCenter = "center";
  chrome::AddHTMLFormatCell(st, CurrentPage(st), "<font color='#FFFFFF'>" + label + "</font>", kClass, kNone, kCenter);
}

// The LED image of each cell state, escaped for the src attribute once a page.
using EscapedImages = std::array<std::string, std::tuple_size_v<decltype(DeviceTable::LedImages)>>;

EscapedImages EscapeImages(const DeviceTable& t) {
  EscapedImages images;
  for (size_t i = 0; i < images.size(); ++i) images[i] = AttrSingleQuoted(t.LedImages[i]);
  return images;
}

// One LED cell, written straight into the page as one piece. The cell text
// lands in two script strings inside double-quoted attributes and in the
// single-quoted alt attribute, each escaped for its place (control
// characters included); the click still sends the text itself.
void AddLedCell(util::FastString& page, const DeviceTable& t, const EscapedImages& images, int32_t n) {
  const GridCell& c = t.At(n);
  t.Image(c.State);  // Subscript out of range for a state without an image
  const std::string& image = images[static_cast<size_t>(c.State)];
  char digits[16];
  const auto converted = std::to_chars(digits, digits + sizeof digits, n);
  const std::string_view number(digits, static_cast<size_t>(converted.ptr - digits));
  static constexpr std::string_view kOpen = "<td align='center'><a onMouseOver=\"window.status='";
  static constexpr std::string_view kClick = "'\" onMouseOut=\"window.status=' '\" href=\"javascript:SubmitHidden('";
  static constexpr std::string_view kName = "','I";
  static constexpr std::string_view kImage = "')\"><img name='I";
  static constexpr std::string_view kSrc = "' border='0' src='";
  static constexpr std::string_view kAlt = "' alt='";
  static constexpr std::string_view kClose = "'></a></td>";
  const std::string_view text = c.Text;
  // The usual cell: a text that needs no escaping anywhere, put together on
  // the stack and added in one copy.
  char cell[1024];
  const size_t size = kOpen.size() + kClick.size() + kName.size() + kImage.size() + kSrc.size() + kAlt.size() +
                      kClose.size() + 3 * text.size() + 2 * number.size() + image.size();
  if (size <= sizeof cell && util::IsScriptPlain(text)) {
    char* at = cell;
    const auto put = [&at](std::string_view s) {
      std::memcpy(at, s.data(), s.size());
      at += s.size();
    };
    put(kOpen);
    put(text);
    put(kClick);
    put(text);
    put(kName);
    put(number);
    put(kImage);
    put(number);
    put(kSrc);
    put(image);
    put(kAlt);
    put(text);
    put(kClose);
    page.Add(std::string_view(cell, size));
    return;
  }
  page.AddWith([&](std::string& out) {
    out.append(kOpen);
    const size_t script_at = out.size();
    util::AppendScriptInAttr(out, c.Text);
    const size_t script_length = out.size() - script_at;
    out.append(kClick);
    out.append(out, script_at, script_length);
    out.append(kName);
    out.append(number);
    out.append(kImage);
    out.append(number);
    out.append(kSrc);
    out.append(image);
    out.append(kAlt);
    util::AppendAltText(out, c.Text);
    out.append(kClose);
  });
}

// A setting as stored now, without its double quotes.
std::string StoredSetting(PluginState& st, const char* key, const Variant& default_value) {
  return util::WithoutQuotes(hostapi::GetIniSetting(st.host.hs, kSettingsSection, key, default_value, kSettingsFile).ToString());
}

// A notice across the setup form, below its heading.
std::string NoticeRow(PluginState& st, const std::string& text) {
  return "</tr><tr>" + chrome::HTMLFormatCell(st, text, "TABLEROWODD", "3", "Center");
}

constexpr const char* kLookOnly = "This client may only look: it cannot switch devices or change the settings.";

std::string OptionCell(PluginState& st, const std::string& control) {
  return chrome::HTMLFormatCell(st, control, "TABLEROWODD", "1", "Center");
}

// The position field of the page's poll and click forms: the newest change
// the cells drawn include.
std::string SeenField(const PluginState& st) {
  return "<input type='hidden' name='Seen' value='" + std::to_string(st.changeLog.applied()) + "'>";
}

// The kept cells when the table and the client's kind are as they were
// drawn from, or nullptr.
const KeptCells* SameCells(const PluginState& st) {
  const KeptCells* k = st.kept_cells.get();
  const DeviceTable& t = st.grid;
  if (!k || st.settings.UseExternalIncludes || k->touch != st.chrome.TouchScreenClient || !t.rsHouse || !t.rsUnit)
    return nullptr;
  if (*t.rsHouse != k->houses || t.rsUnit->size() != k->units.size() || t.Cells != k->cells || t.LedImages != k->images)
    return nullptr;
  for (size_t i = 0; i < k->units.size(); ++i)
    if ((*t.rsUnit)[i].Unit != k->units[i]) return nullptr;
  return k;
}

// Keeps the cells just drawn (`text`), with what they were drawn from;
// false when they cannot be kept.
bool KeepCells(PluginState& st, std::string_view text) {
  const DeviceTable& t = st.grid;
  if (st.settings.UseExternalIncludes || !t.rsHouse || !t.rsUnit) return false;
  auto k = std::make_shared<KeptCells>();
  k->houses = *t.rsHouse;
  for (const UnitColumn& c : *t.rsUnit) k->units.push_back(c.Unit);
  k->cells = t.Cells;
  k->images = t.LedImages;
  k->touch = st.chrome.TouchScreenClient;
  k->text = std::string(text);
  st.kept_cells = std::move(k);
  return true;
}

// The kept form of the same host and settings, or nullptr.
const KeptForm* SameForm(const PluginState& st, std::optional<uint64_t> count) {
  const KeptForm* k = st.kept_form.get();
  if (!k || !count || k->settings != *count) return nullptr;
  const Variant& hs = st.host.hs;
  if (!hs.IsObject() || !k->hs.IsObject() || hs.AsObject().get() != k->hs.AsObject().get()) return nullptr;
  return k;
}

// A client that may only look is told so on the setup form: its clicks,
// Save and Rebuild change nothing. Known when the built-in check ran for
// this request.
bool LookOnly(const PluginState& st, const RequestContext& req) { return req.chrome_checked && !chrome::MayChange(st); }

// The kept page after the header when nothing it was drawn from changed
// (the kept cells and form the same ones this request would use), or nullptr.
const KeptScreen* SameScreen(const PluginState& st, RequestContext& req) {
  const KeptScreen* k = st.kept_screen.get();
  if (!k || st.settings.UseExternalIncludes || !req.notice.empty()) return nullptr;
  if (k->refresh_seconds != st.settings.RefreshSeconds || k->refresh_needed != st.settings.PropertiesRefreshNeeded ||
      k->touch != st.chrome.TouchScreenClient || k->web_path != st.grid.WebPath || k->look_only != LookOnly(st, req))
    return nullptr;
  if (SameCells(st) != k->cells.get() || SameForm(st, req.SettingsCount(st.host.hs)) != k->form.get()) return nullptr;
  return k;
}

// The kept page after the header, with this request's position in both
// forms: the kept text referred to where it lies.
void AddScreen(util::FastString& page, const std::shared_ptr<const KeptScreen>& kept, int64_t seen) {
  char digits[24];
  const auto converted = std::to_chars(digits, digits + sizeof digits, seen);
  const std::string_view number(digits, static_cast<size_t>(converted.ptr - digits));
  const std::string_view text = kept->text;
  const auto& at = kept->seen_at;
  page.AddPiece(kept, [&](util::FastString::Piece& out) {
    out.Refer(text.substr(0, at[0]));
    out.Copy(number);
    out.Refer(text.substr(at[0], at[1] - at[0]));
    out.Copy(number);
    out.Refer(text.substr(at[1]));
  });
}

// Keeps the page after the header just drawn (`text`), its positions taken
// out, with the cells and form it was drawn from.
void KeepScreen(PluginState& st, RequestContext& req, std::shared_ptr<const KeptCells> cells,
                std::shared_ptr<const KeptForm> form, std::string_view text) {
  const std::string seen = SeenField(st);
  const size_t hidden = text.rfind(seen);
  const size_t poll = hidden == std::string_view::npos || hidden == 0 ? std::string_view::npos : text.rfind(seen, hidden - 1);
  if (poll == std::string_view::npos) return;
  const std::string number = std::to_string(st.changeLog.applied());
  const size_t value = seen.size() - number.size() - 2;  // the number's place in the field, before "'>"
  auto k = std::make_shared<KeptScreen>();
  k->cells = std::move(cells);
  k->form = std::move(form);
  k->web_path = st.grid.WebPath;
  k->refresh_seconds = st.settings.RefreshSeconds;
  k->refresh_needed = st.settings.PropertiesRefreshNeeded;
  k->look_only = LookOnly(st, req);
  k->touch = st.chrome.TouchScreenClient;
  k->text.reserve(text.size());
  k->text.append(text.substr(0, poll + value));
  k->seen_at[0] = k->text.size();
  k->text.append(text.substr(poll + value + number.size(), hidden + value - (poll + value + number.size())));
  k->seen_at[1] = k->text.size();
  k->text.append(text.substr(hidden + value + number.size()));
  st.kept_screen = std::move(k);
}

// 3.-4. The grid: the header row (corner cell, one cell per unit column),
// then one row per house code, one LED per cell, numbered on across rows.
void DrawCells(PluginState& st, Procedure& p) {
  const DeviceTable& t = st.grid;
  p.Step(50, [&] { CurrentPage(st).Add("<div><center><table><tr>"); });
  p.Step(60, [&] { chrome::AddHTMLFormatCell(st, CurrentPage(st), "", "TABLEHEADER", "", "center"); });
  p.Step(70, [&] {
    for (const UnitColumn& c : Columns(t)) {
      p.Step(80, [&] { AddLabelCell(st, std::to_string(c.Unit)); });
    }
  });

  int32_t n = 0;
  p.Step(90, [&] {
    const auto& columns = Columns(t);
    const EscapedImages images = EscapeImages(t);
    for (const std::string& house : Rows(t)) {
      p.Step(100, [&] { CurrentPage(st).Add("</tr><tr>"); });
      p.Step(110, [&] { AddLabelCell(st, house == "q" ? "'" : house); });
      for (size_t c = 0; c < columns.size(); ++c) {
        p.Step(120, [&] { AddLedCell(CurrentPage(st), t, images, n); });
        ++n;
      }
    }
  });

  p.Step(130, [&] { CurrentPage(st).Add("</tr></table>"); });
}

}  // namespace

std::string CheckedAttr(bool flag) { return flag ? " checked" : ""; }

void WriteJavaScript(PluginState& st) {
  Procedure p(st, "WriteJavaScript");
  p.Step(10, [&] { CurrentPage(st).Add("<SCRIPT LANGUAGE=\"JavaScript\">\r\n"); });
  p.Step(20, [&] { CurrentPage(st).Add(" function SubmitHidden(button,name) {\r\n"); });
  p.Step(30, [&] { CurrentPage(st).Add(" document.hidden.ClientAction.value = button;\r\n"); });
  p.Step(40, [&] {
    CurrentPage(st).Add(" document.images[name].src ='" + st.grid.WebPath + "led-violet.gif';" + kCrLf);
  });
  p.Step(50, [&] { CurrentPage(st).Add(" document.hidden.submit();\r\n"); });
  p.Step(60, [&] { CurrentPage(st).Add(" }\r\n"); });
  p.Step(70, [&] { CurrentPage(st).Add("function delayedSubmit() {\r\n"); });
  p.Step(80, [&] {
    // The whole line or nothing: a delay beyond 32 bits leaves it out.
    const int32_t delay = util::CheckedLong(int64_t{st.settings.RefreshSeconds} * 1000);
    CurrentPage(st).Add("  setTimeout(\"document.poll.submit()\"," + std::to_string(delay) + ");" + kCrLf);
  });
  p.Step(90, [&] { CurrentPage(st).Add("}\r\n"); });
  p.Step(100, [&] { CurrentPage(st).Add("</SCRIPT>\r\n"); });
}

void BuildScreen(PluginState& st, RequestContext& req) {
  Procedure p(st, "BuildScreen");

  // 1. The header: title ,, body attributes ,, nostyle; the text made last
  // while the Rebuild flag and the background are as they were then.
  HeaderArgument& last = st.header_argument;
  if (!last.made || last.refresh_needed != st.settings.PropertiesRefreshNeeded ||
      last.background != st.settings.BackgroundColor) {
    std::string title;
    std::string parameters;
    bool made = p.Step(10, [&] {
      title = st.settings.PropertiesRefreshNeeded
                  ? "<font color='gray'>Device Status and Control (Device Properties Refresh Needed)</font>"
                  : "<font color='gray'>Device Status and Control</font>";
    });
    made &= p.Step(20, [&] {
      parameters = title + ",," + "OnLoad='delayedSubmit()' " + "bgcolor='" +
                   util::HeaderAttr(st.settings.BackgroundColor) + "'" + ",," + "nostyle";
    });
    last.made = false;
    last.text = Variant(std::move(parameters));
    if (made) {
      last.refresh_needed = st.settings.PropertiesRefreshNeeded;
      last.background = st.settings.BackgroundColor;
      last.made = true;
    }
  }
  p.Step(30, [&] { chrome::AddHTMLCustomHeader(st, req, last.text, CurrentPage(st)); });

  // 2.-12. The rest as last drawn, when nothing it was drawn from changed.
  if (st.request.PageBuffer && SameScreen(st, req)) {
    AddScreen(CurrentPage(st), st.kept_screen, st.changeLog.applied());
    return;
  }
  const size_t screen_at = st.request.PageBuffer ? st.request.PageBuffer->Length() : 0;
  const uint64_t screen_logged = st.entries_logged;

  // 2. The page script.
  p.Step(40, [&] { WriteJavaScript(st); });

  // 3.-4. The grid as last drawn, when nothing it was drawn from changed.
  std::shared_ptr<const KeptCells> cells;
  if (st.request.PageBuffer && SameCells(st)) {
    cells = st.kept_cells;
    CurrentPage(st).AddPiece(cells, [&](util::FastString::Piece& out) { out.Refer(cells->text); });
  } else {
    const size_t at = st.request.PageBuffer ? st.request.PageBuffer->Length() : 0;
    const uint64_t logged = st.entries_logged;
    DrawCells(st, p);
    if (st.request.PageBuffer && st.entries_logged == logged && KeepCells(st, st.request.PageBuffer->View().substr(at)))
      cells = st.kept_cells;
  }

  // 5.-6. The setup form.
  p.Step(140, [&] { CurrentPage(st).Add("<br><form method = 'post'><Table width='600' border='5' frame='box'><tr>"); });
  p.Step(150, [&] { CurrentPage(st).Add(chrome::HTMLFormatCell(st, "Setup Options", "TABLEHEADER", "3", "Center")); });
  if (!req.notice.empty()) p.Step(155, [&] { CurrentPage(st).Add(NoticeRow(st, req.notice)); });
  if (LookOnly(st, req)) p.Step(157, [&] { CurrentPage(st).Add(NoticeRow(st, kLookOnly)); });
  p.Step(160, [&] { CurrentPage(st).Add("</tr><tr>"); });

  // 7. First row: the button, the two checkboxes as stored now.
  p.Step(170, [&] {
    CurrentPage(st).Add(OptionCell(st, st.settings.PropertiesRefreshNeeded
                                    ? "<input type='submit' name='Rebuild' value ='Rebuild Grid'>"
                                    : "<input type='submit' name='Save' value ='Save Setup'>"));
  });
  std::string compatibility;
  std::string show_in_menu;
  // The request's count, asked before the reads, so a change made
  // meanwhile shows at the next page.
  const std::optional<uint64_t> count = req.SettingsCount(st.host.hs);
  const KeptForm* kept = SameForm(st, count);
  std::shared_ptr<const KeptForm> form = kept ? st.kept_form : nullptr;
  const uint64_t logged = st.entries_logged;
  if (kept) {
    compatibility = kept->compatibility;
  } else {
    p.Step(180, [&] { compatibility = StoredSetting(st, "Compatibility", "0"); });
  }
  p.Step(190, [&] {
    CurrentPage(st).Add(OptionCell(st, "Use Extrenal HTML Includes&nbsp;<input type='checkbox' value='1' name='Compatibility'" +
                                    CheckedAttr(compatibility == "1") + ">"));
  });
  if (kept) {
    show_in_menu = kept->show_in_menu;
  } else {
    p.Step(200, [&] { show_in_menu = StoredSetting(st, "ShowInMenu", "1"); });
  }
  p.Step(210, [&] {
    CurrentPage(st).Add(OptionCell(st, "Show In Menu&nbsp;<input type='checkbox' value='1' name='ShowInMenu'" +
                                    CheckedAttr(show_in_menu == "1") + ">"));
  });

  // 8. Second row: the three text fields as stored now.
  p.Step(220, [&] { CurrentPage(st).Add("</tr><tr>"); });
  std::string server;
  std::string background;
  std::string refresh;
  if (kept) {
    server = kept->server;
  } else {
    p.Step(230, [&] { server = StoredSetting(st, "Server", Variant(platform::Current().LoopbackHostName())); });
  }
  p.Step(240, [&] {
    CurrentPage(st).Add(OptionCell(st, "Web Server IP&nbsp;<input type='text' size='20' name='Server' value ='" +
                                    AttrSingleQuoted(server) + "'>"));
  });
  if (kept) {
    background = kept->background;
  } else {
    p.Step(250, [&] { background = StoredSetting(st, "Background", "black"); });
  }
  p.Step(260, [&] {
    CurrentPage(st).Add(OptionCell(st, "Background Color&nbsp;<input type='text' size='10' name='Background' value ='" +
                                    AttrSingleQuoted(background) + "'>"));
  });
  if (kept) {
    refresh = kept->refresh;
  } else {
    p.Step(270, [&] { refresh = StoredSetting(st, "Refresh", "10"); });
  }
  p.Step(280, [&] {
    CurrentPage(st).Add(OptionCell(st, "Refresh&nbsp;<input type='text' size='5' name='Refresh' value ='" +
                                    AttrSingleQuoted(refresh) + "'>"));
  });
  if (!kept && count && st.entries_logged == logged) {
    auto made = std::make_shared<KeptForm>();
    *made = KeptForm{st.host.hs, *count, compatibility, show_in_menu, server, background, refresh};
    st.kept_form = std::move(made);
    form = st.kept_form;
  }

  // 9.-12. Close the setup form; the poll and click forms; the page end.
  p.Step(290, [&] { CurrentPage(st).Add("</tr></table></form>"); });
  p.Step(300, [&] { CurrentPage(st).Add("</center></div>"); });
  p.Step(310, [&] {
    CurrentPage(st).Add(std::string("<form name='poll' target='poll' method='get' action='") + kPagePath + "'>" +
                 "<input type='hidden' name='ClientAction' value='" + "x" + "'>" + SeenField(st) + "</form>");
  });
  p.Step(320, [&] {
    CurrentPage(st).Add(std::string("<form name='hidden' target='hidden' method='get' action='") + kPagePath + "'>" +
                 "<input type='hidden' name='ClientAction' value='" + "z" + "'>" + SeenField(st) + "</form>");
  });
  p.Step(330, [&] { CurrentPage(st).Add("</BODY></HTML>"); });

  if (st.request.PageBuffer && cells && form && st.entries_logged == screen_logged && req.notice.empty() &&
      !st.settings.UseExternalIncludes)
    KeepScreen(st, req, std::move(cells), std::move(form), st.request.PageBuffer->View().substr(screen_at));
}

}  // namespace corvane::grid
