#include "host/web_request.h"

#include "automation/object.h"

namespace corvane::host {

namespace http = boost::beast::http;

namespace {

// Characters of UTF-8 text (lead bytes), as the page counts them.
size_t CharCount(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// The authority of an absolute-form target ("http://a:1/x" gives "a:1"),
// and in `rest` what follows it; nothing for any other form.
std::optional<std::string> AbsoluteFormAuthority(std::string_view target, std::string_view* rest) {
  size_t scheme_end = target.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  std::string_view scheme = target.substr(0, scheme_end);
  if (!automation::EqualsNoCase(scheme, "http") && !automation::EqualsNoCase(scheme, "https")) return std::nullopt;
  std::string_view after = target.substr(scheme_end + 3);
  size_t end = after.find_first_of("/?#");
  if (end == std::string_view::npos) end = after.size();
  *rest = after.substr(end);
  return std::string(after.substr(0, end));
}

}  // namespace

WebRequest::WebRequest(const Request& head, Peer from, FieldLimits field_limits)
    : peer(std::move(from)), limits(field_limits) {
  // The first Host and Cookie lines, in one pass over the head's few lines
  // (what find() gives: lines of one name keep their order).
  std::optional<std::string_view> host_line, cookie_line;
  for (const auto& line : head) {
    if (line.name() == http::field::host && !host_line) host_line = line.value();
    if (line.name() == http::field::cookie && !cookie_line) cookie_line = line.value();
  }
  if (host_line) host.emplace(*host_line);
  std::string_view origin_form = head.target();
  std::string_view rest;
  if (auto authority = AbsoluteFormAuthority(head.target(), &rest)) {
    host = std::move(*authority);
    origin_form = rest;
    if (origin_form.empty() || origin_form.front() != '/') target = "/";
  }
  target += origin_form;
  path = DecodedPath(target);
  query = FieldList::ParseUrlEncoded(RawQuery(target), limits.fields);
  cookies = FieldList::ParseCookies(cookie_line.value_or(""), limits.cookies);
  device_page = automation::EqualsNoCase(path, kDevicePagePath);
  if (device_page) {
    const std::string* action = query.Find("ClientAction");
    click = action && CharCount(*action) > 2;
  }
}

void WebRequest::TakeMessage(Request whole) {
  message = std::move(whole);
  form = PostedForm(message, limits.fields);
}

}  // namespace corvane::host
