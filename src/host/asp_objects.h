// ASP-style request and response objects that the host hands to the plug-in's
// page members. They are late-bound automation objects: the plug-in (and any
// script it runs) calls them by member name.
//
// Request:  QueryString(key), Form(key), Cookies(key), ServerVariables(name),
//           each also as a collection (`QueryString.item(key)`, its default
//           member, Count, Key(i)); Request(key) searches them in that order;
//           TotalBytes.
// Response: Redirect(url), Write(text), ContentType, Status, AddHeader,
//           Cookies(name) = value (and .Expires, .Path, .Domain, .Secure of
//           Cookies(name)), each cookie one Set-Cookie header.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "automation/dispatch.h"

namespace corvane::host {

// Decodes %XX escapes (and "+" as a blank when asked). A "%" that does not
// start a valid escape stays as it is.
std::string PercentDecode(std::string_view text, bool plus_as_space);
// Encodes everything but unreserved characters, for links and redirects.
std::string PercentEncode(std::string_view text);

// The name/value pairs of a query string, a posted form or the cookies, in
// arrival order. Names match without regard to case; a name sent more than
// once answers its values joined with ", ". Each name is looked up once (a
// short list from end to end, a longer one by its index): building a list of
// n fields takes time in proportion to n, whatever the names.
class FieldList {
 public:
  static constexpr size_t kNoLimit = static_cast<size_t>(-1);

  // "a=1&b=2" (application/x-www-form-urlencoded): "+" is a blank, escapes
  // decoded. Each parse reads at most `max_fields` fields; the rest are
  // left out and over_limit() tells so.
  static FieldList ParseUrlEncoded(std::string_view text, size_t max_fields = kNoLimit);
  // "a=1; b=2" (a Cookie header).
  static FieldList ParseCookies(std::string_view header, size_t max_fields = kNoLimit);
  // The text fields of a multipart/form-data body (`content_type` carries
  // its boundary); uploaded files are no form values, but count as fields
  // for the limit. A malformed body gives the fields read before the fault.
  static FieldList ParseMultipart(std::string_view content_type, std::string_view body,
                                  size_t max_fields = kNoLimit);

  void Add(std::string name, std::string value);
  std::optional<std::string> Get(std::string_view name) const;
  // The value of `name` in place; nullptr when the list does not have it.
  const std::string* Find(std::string_view name) const;
  // Distinct names, in the order of their first arrival.
  std::vector<std::string> Names() const;
  bool empty() const { return fields_.empty(); }
  // Whether the text held more fields than the parse's limit.
  bool over_limit() const { return over_limit_; }

  // The text the list was parsed from ("" when built by Add).
  const std::string& raw() const { return raw_; }

 private:
  struct Field {
    std::string name;   // as it first arrived
    std::string value;  // every value of the name, joined with ", "
  };
  // A list of up to kScanned names is searched from end to end; a longer one
  // has an index, by name in any case, to its place in fields_.
  static constexpr size_t kScanned = 8;
  std::vector<Field> fields_;  // one per distinct name
  std::unordered_map<std::string, size_t, automation::NoCaseHash, automation::NoCaseEqual> index_;
  bool over_limit_ = false;
  std::string raw_;
};

struct WebRequest;

// What the request object answers from: the host's request object
// (web_request.h) and who logged in with it.
struct AspRequestData {
  std::shared_ptr<const WebRequest> request;
  std::string auth_user;  // authenticated user name, "" without a login

  // A server variable by name (any letter case); "" for names it does not
  // know, and for Authorization.
  std::string ServerVariable(std::string_view name) const;
};

automation::Variant MakeAspRequest(AspRequestData data);

// What the page did with its response object.
struct AspResponseState {
  std::mutex mutex;
  std::optional<std::string> redirect;  // set by Redirect(url)
  std::string written;                  // Response.Write text, before the page's own text
  std::string content_type = "text/html; charset=utf-8";
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // AddHeader
};

// Redirect raises "Invalid procedure call" for a URL with control characters
// (they would split the response header).
automation::Variant MakeAspResponse(std::shared_ptr<AspResponseState> state);

}  // namespace corvane::host
