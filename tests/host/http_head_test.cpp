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
  // Splitting makes the serializer hand over the head on its own. Without it the first buffers
  // could hold body bytes too, and they would end up in the text that is compared.
  http::response_serializer<PageBody> sr{res};
  sr.split(true);
  std::string out;
  boost::beast::error_code ec;
  while (!sr.is_header_done() && !ec) {
    sr.next(ec, [&](boost::beast::error_code&, const auto& buffers) {
      out += boost::beast::buffers_to_string(buffers);
      // The serializer offers the same buffers again until they are consumed, so without this call
      // the head would never count as done and the loop would not end.
      sr.consume(boost::asio::buffer_size(buffers));
    });
  }
  EXPECT_FALSE(ec) << ec.message();
  return out;
}

TEST(AppendHeadTest, SameBytesAsBeastsSerializer) {
  struct Case {
    const char* name;
    // Makes a fresh answer on each call, so a case can be run without seeing what an earlier run
    // did to its fields.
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
         // HTTP/1.0 closes by default, so this has to add a Connection field, whereas the 1.1 page
         // above stays open without one.
         res.keep_alive(true);
         res.prepare_payload();
         return res;
       }},
      {"ClosedAfterAnError",
       [] {
         Response res = PlainStatus(11, 413, "too large");
         // The reverse of the 1.0 case: 1.1 stays open by default, so closing is what has to be
         // said in a Connection field.
         res.keep_alive(false);
         SetSecurityHeaders(res);
         res.prepare_payload();
         return res;
       }},
      {"TwoCookiesAndARedirect",
       [] {
         Response res{http::status::found, 11};
         res.insert("Set-Cookie", "a=1; path=/");
         // insert() keeps the first cookie, where set() would replace it, so the head must carry
         // two Set-Cookie lines.
         res.insert("Set-Cookie", "b=2; path=/");
         res.set(http::field::location, "/Corvane/");
         res.insert("X-Own", "value with  two blanks");
         res.prepare_payload();
         return res;
       }},
      {"StatusThePageSet",
       [] {
         // 299 has no name in Beast's list of statuses, so the reason text must match what the
         // serializer puts after a number it does not know.
         Response res{static_cast<http::status>(299), 11};
         res.prepare_payload();
         return res;
       }},
      {"OwnReason",
       [] {
         Response res{http::status::not_found, 11};
         // A reason set on the answer takes the place of the standard "Not Found" of a 404.
         res.reason("Gone Away");
         res.prepare_payload();
         return res;
       }},
      {"HeadersOnly",
       [] {
         Response res{http::status::ok, 11};
         res.set(http::field::content_type, "text/html; charset=utf-8");
         // The length is set by hand and prepare_payload() is left out, as that would count the
         // empty body. The head promises 2118 bytes that do not follow it, as in an answer to
         // HEAD.
         res.content_length(2118);
         return res;
       }},
  };
  for (auto& c : cases) {
    Response res = c.make();
    // Stands for bytes already in the buffer: the head must go behind them, not replace them.
    std::string head = "kept";
    AppendHead(res, head);
    EXPECT_EQ(head, "kept" + SerializedHead(res)) << c.name;
  }
}

// The answers a connection sends, as their routes make them.
struct Made {
  const char* name;
  std::function<Response()> make;
  bool written_at_once;  // AppendAnswerHead writes it (otherwise it declines)
};

// These answers leave out keep-alive, security fields and length, since the test below adds them.
// The cases marked false are those that must be left to the field-by-field way.
const Made kAnswers[] = {
    {"DevicePage",
     [] {
       Response res{http::status::ok, 11};
       res.set(http::field::cache_control, "no-store");
       res.set(http::field::content_type, "text/html; charset=utf-8");
       res.body() = std::string("<HTML></HTML>");
       return res;
     },
     true},
    {"PageWithItsOwnHeadersAndCookies",
     [] {
       Response res{http::status::ok, 11};
       res.set(http::field::cache_control, "no-store");
       res.insert("Set-Cookie", "a=1; path=/");
       res.insert("X-Frame-Options", "DENY");
       res.insert("Content-Security-Policy", "default-src 'self'");
       // Beast keeps fields of one name together, so this cookie is written right after the first
       // one, ahead of X-Frame-Options, although it is inserted last.
       res.insert("Set-Cookie", "b=2; path=/");
       res.body() = std::string("x");
       return res;
     },
     true},
    {"TwoPoliciesOfThePage",
     [] {
       Response res{http::status::ok, 11};
       res.insert("Content-Security-Policy", "default-src 'self'");
       res.set(http::field::content_type, "text/html; charset=utf-8");
       // Field names match without regard to case, so this counts as a second policy and goes out
       // before Content-Type, in its own spelling.
       res.insert("content-security-policy", "img-src *");
       return res;
     },
     true},
    {"Redirect",
     [] {
       Response res{http::status::found, 11};
       // A browser reads a target starting with two slashes as another host. The head written at
       // once must show the same Location that SafeLocation() yields in the test below.
       res.set(http::field::location, "//elsewhere/x");
       res.set(http::field::content_type, "text/html; charset=utf-8");
       res.body() = std::string("<a>Moved</a>");
       return res;
     },
     true},
    {"Http10", [] { return PlainStatus(10, 404); }, true},
    {"EmptyBody", [] { return Response{http::status::ok, 11}; }, true},
    {"StatusThePageSet", [] { return Response{static_cast<http::status>(299), 11}; }, true},
    {"NoContent", [] { return Response{http::status::no_content, 11}; }, false},
    {"OwnContentLength",
     [] {
       Response res{http::status::ok, 11};
       res.insert("Content-Length", "99");
       return res;
     },
     false},
    {"OwnTransferEncoding",
     [] {
       Response res{http::status::ok, 11};
       res.insert("Transfer-Encoding", "chunked");
       return res;
     },
     false},
    {"OwnContentTypeOptions",
     [] {
       Response res{http::status::ok, 11};
       // Written in lower case, so the field has to be recognised whatever its spelling.
       res.insert("x-content-type-options", "other");
       return res;
     },
     false},
    {"TwoLocations",
     [] {
       Response res{http::status::found, 11};
       res.insert("Location", "/a");
       // set() on Location in the stepwise path would fold both into one field.
       res.insert("Location", "/b");
       return res;
     },
     false},
};

TEST(AppendAnswerHeadTest, SameHeadAsTheFieldsTheConnectionAdds) {
  for (const Made& m : kAnswers) {
    for (bool keep_alive : {true, false}) {
      for (bool head_only : {false, true}) {
        Response res = m.make();
        // Comes before the head is written, because it may change the Connection field that both
        // ways have to show.
        res.keep_alive(keep_alive);
        std::string at_once = "kept";
        const bool written = AppendAnswerHead(res, res.body().size(), at_once);
        EXPECT_EQ(written, m.written_at_once) << m.name;
        if (!written) {
          // Declining must leave the buffer untouched, or the head then written field by field
          // would follow a half-written one.
          EXPECT_EQ(at_once, "kept") << m.name;
          continue;
        }
        // What the connection does otherwise: the fields added, then the head.
        SetSecurityHeaders(res);
        if (auto location = res.find(http::field::location); location != res.end())
          res.set(http::field::location, SafeLocation(location->value()));
        if (head_only) {
          // The size is taken before the body is cleared. For "<HTML></HTML>" the head still says
          // 13, the same as for a GET, which is why AppendAnswerHead is not told which of the two
          // it serves.
          const size_t length = res.body().size();
          res.body().clear();
          res.content_length(length);
        } else {
          res.prepare_payload();
        }
        std::string stepwise = "kept";
        AppendHead(res, stepwise);
        EXPECT_EQ(at_once, stepwise) << m.name << (keep_alive ? " kept alive" : " closed")
                                     << (head_only ? " HEAD" : "");
      }
    }
  }
}

// A page's head written without the answer object: the same bytes as the
// answer with its two fields, after keep_alive(), through AppendAnswerHead.
TEST(AppendPageHeadTest, SameHeadAsTheAnswerObject) {
  const int statuses[] = {200, 201, 299, 404, 418, 500, 599};
  // The empty type still makes a Content-Type field, one without a value, and the direct way must
  // write it too.
  const char* types[] = {"text/html; charset=utf-8", "text/xml", ""};
  for (unsigned version : {10u, 11u}) {
    for (bool keep_alive : {true, false}) {
      for (int status : statuses) {
        for (const char* type : types) {
          for (std::uint64_t length : {0ull, 7ull, 17605ull}) {
            // The body stays empty throughout: the length in the head comes from the argument
            // alone. The loops make 2 x 2 x 7 x 3 x 3 = 252 heads.
            Response res{static_cast<http::status>(status), version};
            res.set(http::field::cache_control, "no-store");
            res.set(http::field::content_type, type);
            res.keep_alive(keep_alive);
            std::string expected = "kept";
            // Stops the test if the answer is declined, since `expected` would then hold only
            // "kept" and be no measure for the direct head.
            ASSERT_TRUE(AppendAnswerHead(res, length, expected));
            std::string direct = "kept";
            AppendPageHead(version, status, "no-store", type, keep_alive, length, direct);
            EXPECT_EQ(direct, expected) << "HTTP/" << version << " " << status << " " << type
                                        << (keep_alive ? " kept alive" : " closed") << " " << length;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvane::host
