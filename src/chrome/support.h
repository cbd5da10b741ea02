// Small pieces every chrome procedure uses: the objects it creates by class
// name and the clock (both the platform's), the host's application folder,
// and text helpers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "automation/trim.h"
#include "automation/variant.h"
#include "core/state.h"
#include "platform/create_object.h"
#include "util/escape.h"
#include "util/text.h"

namespace corvane::chrome {

// CreateObject(class id) of the platform: "Scripting.FileSystemObject",
// "WScript.Shell", "ADODB.Recordset". Error 429 for a class it cannot make.
using platform::CreateObject;

// The platform's local date and time now, to the second.
automation::Date Now();
// The general date form (short date and long time) and the short date.
std::string GeneralDate(automation::Date d);
std::string ShortDate(automation::Date d);

// The platform finds registry values and relative database paths in the
// site folder: the host's application folder, unless already set.
void UseSiteFolder(PluginState& st);

// hs.GetAppPath() followed by a path that begins with "\".
std::string AppFile(PluginState& st, std::string_view relative);

// The [header.asp] setting `key` of includes.ini, as text ("" when unset).
std::string HeaderSetting(PluginState& st, const char* key);

// Both values are objects, and the same one.
bool SameObject(const Variant& a, const Variant& b);

// Text helpers.
using automation::Upper;
using util::Split;  // an empty text gives no elements
using automation::kSpaces;
using automation::Trim;  // Trim(text, kSpaces): without leading and trailing spaces
// Every `from` replaced by `to`, left to right, matched exactly or (with
// ignore_case) without regard to ASCII letter case.
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to, bool ignore_case = false);
// A value's text, with Null as the empty text (as text concatenation takes it).
std::string Text(const Variant& v);
// Text for an HTML text node or an attribute: & < > " ' escaped.
inline std::string HtmlText(std::string_view s) { return util::AttrSingleQuoted(s); }

}  // namespace corvane::chrome
