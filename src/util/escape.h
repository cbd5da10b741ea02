// Escaping of values written into the plug-in's pages, one function per place
// a value lands in, so that any device name or setting leaves the page intact.
//
// Ordinary text (letters, digits, blanks and punctuation other than the
// characters listed below) comes out unchanged.
#pragma once

#include <string>
#include <string_view>

namespace corvane::util {

// A value inside a single-quoted attribute (alt='…', value ='…', bgcolor='…'):
// & < > ' and " become character references (&amp; &lt; &gt; &#39; &quot;).
std::string AttrSingleQuoted(std::string_view text);

// A text shown in a single-quoted alt attribute (a device's cell text):
// AttrSingleQuoted, and control characters (below 0x20, and 0x7F) become
// &#xHH; references as they become \xHH escapes in the script strings, so no
// raw NUL or line break reaches the page.
std::string AltText(std::string_view text);

// A value inside a single-quoted script string that itself sits inside a
// double-quoted event or javascript: attribute (window.status='…',
// SubmitHidden('…',…)). Script level first: \ ' " < > & % and control
// characters become \xHH escapes (so a javascript: URL cannot decode a
// %-sequence and no markup character survives); the result has no character
// that the attribute would need to escape.
std::string ScriptInAttr(std::string_view text);

// A value inside a double-quoted script string of a script element (the
// update command): \ " < and control characters become \xHH escapes, so the
// string cannot end early and no "</script>" can appear.
std::string ScriptInScript(std::string_view text);

// A value of the header parameter text, whose items are separated by ",,":
// AttrSingleQuoted, and a "," that would directly follow a "," becomes
// &#44;, so the value cannot split the parameter text.
std::string HeaderAttr(std::string_view text);

// Whether ScriptInAttr leaves `text` unchanged; AttrSingleQuoted and AltText
// then leave it unchanged too.
bool IsScriptPlain(std::string_view text);

// The same escapes appended to `out`, for text written straight into a page.
void AppendAttrSingleQuoted(std::string& out, std::string_view text);
void AppendAltText(std::string& out, std::string_view text);
void AppendScriptInAttr(std::string& out, std::string_view text);
void AppendScriptInScript(std::string& out, std::string_view text);

}  // namespace corvane::util
