// An answer's head as the connection writes it: the same bytes as Beast's
// serializer for every kind of answer the host gives.
#include <gtest/gtest.h>

#include <boost/beast/core/buffers_to_string.hpp>
#include <functional>
#include <string>

#include "host/http_message.h"

namespace corvane::host {
namespace {

namespace http = boost::beast::http;

// The head as Beast's serializer writes it.
std::string SerializedHead(Response& res) {
  http::response_serializer<PageBody> sr{res};
  sr.split(true);
  std::string out;
  boost::beast::error_code ec;
  while (!sr.is_header_done() && !ec) {
    sr.next(ec, [&](boost::beast::error_code&, const auto& buffers) {
      out += boost::beast::buffers_to_string(buffers);
      sr.consume(boost::asio::buffer_size(buffers));
    });
  }
  EXPECT_FALSE(ec) << ec.message();
  return out;
}

TEST(AppendHeadTest, SameBytesAsBeastsSerializer) {
  struct Case {
    const char* name;
    std::function<Response()> make;
  } cases[] = {
      {"PageKeptAlive",
       [] {
         Response res{http::status::ok, 11};
         res.set(http::field::cache_control, "no-store");
         res.set(http::field::content_type, "text/html; charset=utf-8");
         res.body() = std::string("<html></html>");
         res.keep_alive(true);
         SetSecurityHeaders(res);
         res.prepare_payload();
         return res;
       }},
      {"Http10KeptAlive",
       [] {
         Response res{http::status::ok, 10};
         res.body() = std::string("x");
         res.keep_alive(true);
         res.prepare_payload();
         return res;
       }},
      {"ClosedAfterAnError",
       [] {
         Response res = PlainStatus(11, 413, "too large");
         res.keep_alive(false);
         SetSecurityHeaders(res);
         res.prepare_payload();
         return res;
       }},
      {"TwoCookiesAndARedirect",
       [] {
         Response res{http::status::found, 11};
         res.insert("Set-Cookie", "a=1; path=/");
         res.insert("Set-Cookie", "b=2; path=/");
         res.set(http::field::location, "/Corvane/");
         res.insert("X-Own", "value with  two blanks");
         res.prepare_payload();
         return res;
       }},
      {"StatusThePageSet",
       [] {
         Response res{static_cast<http::status>(299), 11};
         res.prepare_payload();
         return res;
       }},
      {"OwnReason",
       [] {
         Response res{http::status::not_found, 11};
         res.reason("Gone Away");
         res.prepare_payload();
         return res;
       }},
      {"HeadersOnly",
       [] {
         Response res{http::status::ok, 11};
         res.set(http::field::content_type, "text/html; charset=utf-8");
         res.content_length(2118);
         return res;
       }},
  };
  for (auto& c : cases) {
    Response res = c.make();
    std::string head = "kept";
    AppendHead(res, head);
    EXPECT_EQ(head, "kept" + SerializedHead(res)) << c.name;
  }
}

}  // namespace
}  // namespace corvane::host
