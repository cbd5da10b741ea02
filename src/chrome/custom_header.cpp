#include "chrome/custom_header.h"

#include <algorithm>
#include <vector>

#include "core/procedure.h"
#include "util/fast_string.h"
#include "util/text.h"

namespace corvane::chrome {

std::string CustomHeader(PluginState& st, const Variant& parameters) {
  Procedure p(st, " CustomHeader");
  std::vector<std::string> items;
  p.Step(10, [&] {
    if (parameters.IsArray()) {
      for (const Variant& v : parameters.AsArray().Elements()) items.push_back(v.ToString());
      items.resize(std::min<size_t>(items.size(), 2));  // title and body attributes only
    } else {
      items = util::Split(parameters.ToString(), ",,");
    }
  });
  const std::string title = items.size() > 0 ? items[0] : std::string();
  const std::string body = items.size() > 1 ? items[1] : std::string();
  const bool own_style = items.size() > 2;

  util::FastString out;
  p.Step(20, [&] {
    out.Add("<html><head><title>");
    out.Add(title);
    out.Add("</title>");
  });
  p.Step(30, [&] {
    if (own_style) out.Add("<link rel=\"stylesheet\" type=\"text/css\" href=\"/Corvane/styleNoBody.css\">");
  });
  p.Step(40, [&] { out.Add("</head>"); });
  p.Step(50, [&] {
    if (body.empty()) {
      out.Add("<body>");
    } else {
      out.Add("<body ");
      out.Add(body);
      out.Add(">");
    }
  });
  std::string result;
  p.Step(60, [&] { result = out.Value(); });
  return result;
}

}  // namespace corvane::chrome
