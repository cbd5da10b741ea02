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

// The target in origin form; the authority of an absolute-form target goes
// to `authority`.
std::string OriginTarget(std::string_view target, std::optional<std::string>& authority) {
  std::string_view rest;
  authority = AbsoluteFormAuthority(target, &rest);
  if (!authority) return std::string(target);
  std::string origin = rest.empty() || rest.front() != '/' ? "/" : "";
  origin += rest;
  return origin;
}

// The first line of `name` in a head of a few lines, as find() gives it
// (lines of one name keep their order).
std::optional<std::string_view> FirstLine(const Request& head, http::field name) {
  for (const auto& line : head)
    if (line.name() == name) return line.value();
  return std::nullopt;
}

}  // namespace

// Each part made where it lies, in the order of the members.
WebRequest::WebRequest(const Request& head, Peer from, FieldLimits field_limits)
    : peer(std::move(from)), limits(field_limits), target(OriginTarget(head.target(), host)),
      path(DecodedPath(target)), query(FieldList::ParseUrlEncoded(RawQuery(target), limits.fields)),
      cookies(FieldList::ParseCookies(FirstLine(head, http::field::cookie).value_or(""), limits.cookies)) {
  // An absolute-form target's authority overrides the Host header.
  if (!host) {
    if (auto host_line = FirstLine(head, http::field::host)) host.emplace(*host_line);
  }
  device_page = automation::EqualsNoCase(path, kDevicePagePath);
  if (device_page) {
    const std::string* action = query.Find("ClientAction");
    click = action && CharCount(*action) > 2;
  }
}

void WebRequest::TakeMessage(Request whole) {
  message = std::move(whole);
  // Only a posted request has a form (PostedForm gives none for the others).
  if (message.method() == http::verb::post) form = PostedForm(message, limits.fields);
}

}  // namespace corvane::host
