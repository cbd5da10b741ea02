#include "chrome/format_cell.h"

#include <algorithm>
#include <cctype>

#include "core/procedure.h"
#include "util/fast_string.h"

namespace corvane::chrome {

namespace {

struct CellStyle {
  const char* cls;
  bool bold;
  const char* face;
  const char* size;
  const char* color;
  const char* background;
};

// The host's table styles, for browsers that take no stylesheet.
constexpr CellStyle kCellStyles[] = {
    {"TABLECOLUMN", true, "Verdana, Arial, sans-serif", "2", "#FFFFFF", "#31639C"},
    {"TABLEHEADER", true, "Verdana, Arial, sans-serif", "2", "#FFFFFF", "#63639C"},
    {"TABLEROWODD", false, "Verdana, Arial, sans-serif", "2", "#000000", "#C0C0C0"},
    {"TABLEROWEVEN", false, "Verdana, Arial, sans-serif", "2", "#000000", "#949494"},
    {"TABLECELLCUSTOM", false, "Verdana, Arial, sans-serif", "2", "#FFFFFF", "#000000"},
};

const CellStyle* FindStyle(std::string cls) {
  std::transform(cls.begin(), cls.end(), cls.begin(), [](unsigned char c) { return std::toupper(c); });
  for (const auto& s : kCellStyles) {
    if (cls == s.cls) return &s;
  }
  return nullptr;
}

void AddAttribute(util::FastString& attributes, const char* name, const std::string& value) {
  attributes.Add(name);
  attributes.Add("=\"");
  attributes.Add(value);
  attributes.Add("\" ");
}

void AddAttribute(std::string& attributes, const char* name, const std::string& value) {
  attributes += name;
  attributes += "=\"";
  attributes += value;
  attributes += "\" ";
}

}  // namespace

std::string FormatCell(PluginState& st, const std::string& text, const std::string& cls, const std::string& colspan,
                       const std::string& align) {
  Procedure p(st, " FormatCell");
  std::string result;
  if (!st.chrome.TouchScreenClient) {
    // A cell is drawn for every label of the grid: its text put together
    // in two strings, each reserved once.
    std::string attributes;
    attributes.reserve(cls.size() + colspan.size() + align.size() + 32);
    p.Step(10, [&] { AddAttribute(attributes, "class", cls); });
    if (p.Test(20, [&] { return !colspan.empty(); })) p.Step(30, [&] { AddAttribute(attributes, "colspan", colspan); });
    if (p.Test(40, [&] { return !align.empty(); })) p.Step(50, [&] { AddAttribute(attributes, "align", align); });
    p.Step(60, [&] {
      result.reserve(attributes.size() + text.size() + 10);
      result += "<td ";
      result += attributes;
      result += ">";
      result += text;
      result += "</td>";
    });
    return result;
  }
  util::FastString attributes;
  util::FastString content;

  // A class outside the table gets a plain cell: no colour, no font element.
  const CellStyle* style = nullptr;
  p.Step(110, [&] { style = FindStyle(cls); });
  p.Step(120, [&] {
    if (!style) {
      content.Add(text);
      return;
    }
    if (style->bold) {
      content.Add("<b>");
      content.Add(text);
      content.Add("</b>");
    } else {
      content.Add(text);
    }
  });
  std::string wrapped;
  p.Step(130, [&] {
    wrapped = style ? std::string("<font face=\"") + style->face + "\" size=\"" + style->size + "\" color=\"" +
                          style->color + "\">" + content.Value() + "</font>"
                    : content.Value();
  });
  p.Step(140, [&] {
    if (style) AddAttribute(attributes, "bgcolor", style->background);
  });
  if (p.Test(150, [&] { return !colspan.empty(); })) p.Step(160, [&] { AddAttribute(attributes, "colspan", colspan); });
  if (p.Test(170, [&] { return !align.empty(); })) p.Step(180, [&] { AddAttribute(attributes, "align", align); });
  p.Step(190, [&] { result = "<td " + attributes.Value() + ">" + wrapped + "</td>"; });
  return result;
}

}  // namespace corvane::chrome
