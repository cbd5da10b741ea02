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

}  // namespace

WebRequest::WebRequest(const Request& head, Peer from)
    : peer(std::move(from)), path(DecodedPath(head.target())),
      query(FieldList::ParseUrlEncoded(RawQuery(head.target()))),
      cookies(FieldList::ParseCookies(HeaderText(head, http::field::cookie))),
      device_page(automation::EqualsNoCase(path, kDevicePagePath)) {
  if (device_page) {
    auto action = query.Get("ClientAction");
    click = action && CharCount(*action) > 2;
  }
}

void WebRequest::TakeMessage(Request whole) {
  message = std::move(whole);
  form = PostedForm(message);
}

}  // namespace corvane::host
