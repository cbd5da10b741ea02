#include "host/asp_objects.h"

#include <cctype>
#include <cmath>
#include <ctime>
#include <functional>

#include "automation/trim.h"
#include "host/web_request.h"

namespace corvane::host {

using automation::Args;
using automation::CallKind;
using automation::EqualsNoCase;
using automation::Error;
using automation::ExpectArgs;
using automation::MakeRef;
using automation::Object;
using automation::Ref;
using automation::Trim;
using automation::kSpacesAndTabs;
using automation::Variant;
namespace err = automation::err;

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A read-only collection over names and values: the default member and Item
// answer a value by name (or by 1-based number), with no argument the whole
// text; Count and Key(i) walk the names. The names are listed only when a
// walk or a number asks for them.
class FieldCollection : public Object {
 public:
  Variant Invoke(std::string_view name, CallKind kind, Args args) override {
    if (automation::IsPut(kind)) throw Error(err::kMemberNotSupported);
    if (name.empty() || EqualsNoCase(name, "Item")) {
      ExpectArgs(args, 0, 1);
      if (args.empty()) return Variant(Whole());
      return Item(args[0]);
    }
    if (EqualsNoCase(name, "Count")) {
      ExpectArgs(args, 0);
      return Variant(static_cast<int32_t>(Names().size()));
    }
    if (EqualsNoCase(name, "Key")) {
      ExpectArgs(args, 1);
      int32_t i = args[0].ToLong();
      const std::vector<std::string>& names = Names();
      if (i < 1 || i > static_cast<int32_t>(names.size())) return {};
      return Variant(names[static_cast<size_t>(i - 1)]);
    }
    throw Error(err::kMemberNotSupported);
  }
  std::string TypeName() const override { return "IRequestDictionary"; }

 private:
  Variant Item(const Variant& index_or_key) {
    if (index_or_key.IsNumber()) {
      int32_t i = index_or_key.ToLong();
      const std::vector<std::string>& names = Names();
      if (i < 1 || i > static_cast<int32_t>(names.size())) return {};
      return Lookup(names[static_cast<size_t>(i - 1)]);
    }
    if (index_or_key.IsString()) return Lookup(index_or_key.AsString());
    return Lookup(index_or_key.ToString());
  }
  const std::vector<std::string>& Names() {
    if (!names_) names_ = ListNames();
    return *names_;
  }

  virtual std::vector<std::string> ListNames() const = 0;
  virtual Variant Lookup(std::string_view key) const = 0;
  virtual std::string Whole() const = 0;

  std::optional<std::vector<std::string>> names_;
};

// The query, the form or the cookies of a request.
class RequestFields final : public FieldCollection {
 public:
  RequestFields(std::shared_ptr<const WebRequest> request, FieldList WebRequest::*which)
      : request_(std::move(request)), which_(which) {}

 private:
  const FieldList& List() const { return (*request_).*which_; }
  std::vector<std::string> ListNames() const override { return List().Names(); }
  Variant Lookup(std::string_view key) const override {
    const std::string* v = List().Find(key);
    return v ? Variant(automation::MallocText::Copy(*v)) : Variant();  // crosses as it is
  }
  std::string Whole() const override { return List().raw(); }

  std::shared_ptr<const WebRequest> request_;
  FieldList WebRequest::*which_;
};

// The names a request answers in ServerVariables' collection walk.
const char* const kServerVariableNames[] = {
    "AUTH_TYPE",   "AUTH_USER",   "CONTENT_LENGTH", "CONTENT_TYPE", "HTTPS",          "LOCAL_ADDR",
    "LOGON_USER",  "PATH_INFO",   "QUERY_STRING",   "REMOTE_ADDR",  "REMOTE_HOST",    "REMOTE_PORT",
    "REMOTE_USER", "REQUEST_METHOD", "SCRIPT_NAME", "SERVER_NAME",  "SERVER_PORT",    "SERVER_SOFTWARE",
    "URL",
};

// The server variables of a request.
class ServerVariableList final : public FieldCollection {
 public:
  explicit ServerVariableList(AspRequestData data) : data_(std::move(data)) {}

 private:
  std::vector<std::string> ListNames() const override {
    return std::vector<std::string>(std::begin(kServerVariableNames), std::end(kServerVariableNames));
  }
  Variant Lookup(std::string_view key) const override { return Variant(data_.ServerVariable(key)); }
  std::string Whole() const override { return ""; }

  AspRequestData data_;
};

class AspRequest : public automation::Dispatchable<AspRequest> {
 public:
  explicit AspRequest(AspRequestData data) : data_(std::move(data)) {}

  static const automation::MemberTable<AspRequest>& Members() {
    static const auto table = automation::MemberTable<AspRequest>()
                                  .Getter("QueryString",
                                          [](AspRequest& r, Args a) { return r.Fields(a, &WebRequest::query); })
                                  .Getter("Form", [](AspRequest& r, Args a) { return r.Fields(a, &WebRequest::form); })
                                  .Getter("Cookies",
                                          [](AspRequest& r, Args a) { return r.Fields(a, &WebRequest::cookies); })
                                  .Getter("ServerVariables", [](AspRequest& r, Args a) { return r.ServerVariables(a); })
                                  .Getter("", [](AspRequest& r, Args a) { return r.Anywhere(a); })
                                  .Getter("Item", [](AspRequest& r, Args a) { return r.Anywhere(a); })
                                  .Getter("TotalBytes", [](AspRequest& r, Args a) {
                                    ExpectArgs(a, 0);
                                    return Variant(static_cast<int32_t>(r.data_.request->message.body().size()));
                                  });
    return table;
  }
  std::string TypeName() const override { return "IRequest"; }

 private:
  Variant Fields(Args a, FieldList WebRequest::*which) {
    ExpectArgs(a, 0, 1);
    const FieldList& list = (*data_.request).*which;
    if (a.empty()) return Variant(Ref<Object>(new RequestFields(data_.request, which)));
    const std::string* v = a[0].IsString() ? list.Find(a[0].AsString()) : list.Find(a[0].ToString());
    return v ? Variant(automation::MallocText::Copy(*v)) : Variant();  // crosses as it is
  }

  Variant ServerVariables(Args a) {
    ExpectArgs(a, 0, 1);
    if (!a.empty()) {
      const std::string value = data_.ServerVariable(a[0].IsString() ? a[0].AsString() : a[0].ToString());
      return Variant(automation::MallocText::Copy(value));  // crosses as it is
    }
    return Variant(MakeRef<ServerVariableList>(data_));
  }

  // Request(key): the query string first, then the form, the cookies and the
  // server variables, as ASP searches them.
  Variant Anywhere(Args a) {
    ExpectArgs(a, 1);
    std::string key = a[0].ToString();
    const WebRequest& request = *data_.request;
    for (const FieldList* list : {&request.query, &request.form, &request.cookies})
      if (auto v = list->Get(key)) return Variant(*v);
    std::string sv = data_.ServerVariable(key);
    if (!sv.empty()) return Variant(sv);
    return {};
  }

  const AspRequestData data_;
};

bool HasControlCharacters(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// A cookie the page sets: Response.Cookies(name) = value, and its
// Expires, Path, Domain and Secure. Each cookie is one Set-Cookie header of
// the response, rewritten whenever the page changes it. Names are tokens;
// values are percent-encoded, so no value can end the header early.
struct ResponseCookie {
  std::string name;
  std::string value;
  std::optional<double> expires;  // a date (days since 30 December 1899, local time)
  std::string path = "/";
  std::string domain;
  bool secure = false;
};

bool IsCookieName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (c <= 0x20 || c >= 0x7f || std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

std::string HttpDate(double serial) {
  // The date's fields are those of the local wall clock.
  auto wall = static_cast<time_t>(std::llround((serial - 25569.0) * 86400.0));
  std::tm fields{};
  gmtime_r(&wall, &fields);
  fields.tm_isdst = -1;
  time_t moment = mktime(&fields);
  std::tm utc{};
  gmtime_r(&moment, &utc);
  char text[64];
  strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return text;
}

std::string SetCookieText(const ResponseCookie& c) {
  std::string text = c.name + "=" + PercentEncode(c.value) + "; path=" + c.path;
  if (!c.domain.empty()) text += "; domain=" + c.domain;
  if (c.expires) text += "; expires=" + HttpDate(*c.expires);
  if (c.secure) text += "; secure";
  return text;
}

class CookieJar {
 public:
  explicit CookieJar(std::shared_ptr<AspResponseState> state) : state_(std::move(state)) {}

  ResponseCookie& Find(const std::string& name) {
    if (!IsCookieName(name)) throw Error(err::kInvalidProcedureCall);
    for (auto& c : cookies_)
      if (EqualsNoCase(c.name, name)) return c;
    ResponseCookie cookie;
    cookie.name = name;
    cookies_.push_back(std::move(cookie));
    return cookies_.back();
  }

  // Writes the cookie's header anew.
  void Changed(const ResponseCookie& c) {
    std::lock_guard lock(state_->mutex);
    auto& headers = state_->headers;
    const std::string prefix = c.name + "=";
    std::erase_if(headers, [&](const auto& h) {
      return EqualsNoCase(h.first, "Set-Cookie") && h.second.compare(0, prefix.size(), prefix) == 0;
    });
    headers.emplace_back("Set-Cookie", SetCookieText(c));
  }

 private:
  std::shared_ptr<AspResponseState> state_;
  std::vector<ResponseCookie> cookies_;
};

class CookieObject : public Object {
 public:
  CookieObject(std::shared_ptr<CookieJar> jar, std::string name) : jar_(std::move(jar)), name_(std::move(name)) {}

  Variant Invoke(std::string_view member, CallKind kind, Args args) override {
    ResponseCookie& c = jar_->Find(name_);
    const bool put = automation::IsPut(kind);
    if (put && args.size() != 1) throw Error(err::kWrongArgumentCount);
    if (!put && !args.empty()) throw Error(err::kWrongArgumentCount);
    if (member.empty() || EqualsNoCase(member, "Item")) {
      if (!put) return Variant(c.value);
      c.value = args[0].IsNull() ? std::string() : args[0].ToString();
    } else if (EqualsNoCase(member, "Expires")) {
      if (!put) return c.expires ? Variant(automation::Date{*c.expires}) : Variant();
      if (args[0].type() != automation::VarType::Date && !args[0].IsNumber()) throw Error(err::kTypeMismatch);
      c.expires = args[0].ToDouble();
    } else if (EqualsNoCase(member, "Path") || EqualsNoCase(member, "Domain")) {
      std::string& field = EqualsNoCase(member, "Path") ? c.path : c.domain;
      if (!put) return Variant(field);
      std::string v = args[0].ToString();
      if (HasControlCharactersOrSemicolon(v)) throw Error(err::kInvalidProcedureCall);
      field = std::move(v);
    } else if (EqualsNoCase(member, "Secure")) {
      if (!put) return Variant(c.secure);
      c.secure = args[0].ToBool();
    } else {
      throw Error(err::kMemberNotSupported);
    }
    jar_->Changed(c);
    return {};
  }
  std::string TypeName() const override { return "IWriteCookie"; }

 private:
  static bool HasControlCharactersOrSemicolon(std::string_view s) {
    for (unsigned char c : s)
      if (c < 0x20 || c == 0x7f || c == ';' || c == ',') return true;
    return false;
  }
  std::shared_ptr<CookieJar> jar_;
  std::string name_;
};

class AspResponse : public automation::Dispatchable<AspResponse> {
 public:
  explicit AspResponse(std::shared_ptr<AspResponseState> state) : state_(std::move(state)) {}

  static const automation::MemberTable<AspResponse>& Members() {
    static const auto table =
        automation::MemberTable<AspResponse>()
            .Method("Redirect",
                    [](AspResponse& r, Args a) {
                      ExpectArgs(a, 1);
                      std::string url = a[0].ToString();
                      if (url.empty() || HasControlCharacters(url)) throw Error(err::kInvalidProcedureCall);
                      std::lock_guard lock(r.state_->mutex);
                      r.state_->redirect = std::move(url);
                      return Variant();
                    })
            .Method("Write",
                    [](AspResponse& r, Args a) {
                      ExpectArgs(a, 1);
                      std::string text = a[0].IsNull() ? std::string() : a[0].ToString();
                      std::lock_guard lock(r.state_->mutex);
                      r.state_->written += text;
                      return Variant();
                    })
            .Method("AddHeader",
                    [](AspResponse& r, Args a) {
                      ExpectArgs(a, 2);
                      std::string name = a[0].ToString();
                      std::string value = a[1].ToString();
                      if (name.empty() || HasControlCharacters(name) || HasControlCharacters(value) ||
                          name.find(':') != std::string::npos)
                        throw Error(err::kInvalidProcedureCall);
                      std::lock_guard lock(r.state_->mutex);
                      r.state_->headers.emplace_back(std::move(name), std::move(value));
                      return Variant();
                    })
            .Property(
                "ContentType",
                [](AspResponse& r, Args a) {
                  ExpectArgs(a, 0);
                  std::lock_guard lock(r.state_->mutex);
                  return Variant(r.state_->content_type);
                },
                [](AspResponse& r, Args a, const Variant& v) {
                  ExpectArgs(a, 0);
                  std::string type = v.ToString();
                  if (type.empty() || HasControlCharacters(type)) throw Error(err::kInvalidProcedureCall);
                  std::lock_guard lock(r.state_->mutex);
                  r.state_->content_type = std::move(type);
                })
            .Property(
                "Status",
                [](AspResponse& r, Args a) {
                  ExpectArgs(a, 0);
                  std::lock_guard lock(r.state_->mutex);
                  return Variant(std::to_string(r.state_->status));
                },
                [](AspResponse& r, Args a, const Variant& v) {
                  ExpectArgs(a, 0);
                  // "404 Not Found" or 404: the number counts.
                  std::string text = v.ToString();
                  int code = 0;
                  size_t i = 0;
                  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i < 3)
                    code = code * 10 + (text[i++] - '0');
                  if (i != 3 || code < 100 || code > 599) throw Error(err::kInvalidProcedureCall);
                  std::lock_guard lock(r.state_->mutex);
                  r.state_->status = code;
                })
            .Property(
                "Cookies",
                [](AspResponse& r, Args a) {
                  ExpectArgs(a, 1);
                  std::string name = a[0].ToString();
                  r.Jar()->Find(name);  // checks the name
                  return Variant(MakeRef<CookieObject>(r.Jar(), std::move(name)));
                },
                [](AspResponse& r, Args a, const Variant& v) {
                  ExpectArgs(a, 1);
                  ResponseCookie& c = r.Jar()->Find(a[0].ToString());
                  c.value = v.IsNull() ? std::string() : v.ToString();
                  r.Jar()->Changed(c);
                });
    return table;
  }
  std::string TypeName() const override { return "IResponse"; }

 private:
  // The page's cookies, made at their first use.
  const std::shared_ptr<CookieJar>& Jar() {
    if (!cookies_) cookies_ = std::make_shared<CookieJar>(state_);
    return cookies_;
  }

  std::shared_ptr<AspResponseState> state_;
  std::shared_ptr<CookieJar> cookies_;
};

}  // namespace

std::string PercentDecode(std::string_view text, bool plus_as_space) {
  if (text.find('%') == std::string_view::npos && (!plus_as_space || text.find('+') == std::string_view::npos))
    return std::string(text);  // nothing to decode
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      int hi = HexValue(text[i + 1]);
      int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plus_as_space && c == '+' ? ' ' : c);
  }
  return out;
}

std::string PercentEncode(std::string_view text) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

FieldList FieldList::ParseUrlEncoded(std::string_view text, size_t max_fields) {
  FieldList list;
  if (text.empty()) return list;  // no query: nothing to read
  list.raw_ = std::string(text);
  size_t start = 0;
  size_t count = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view pair = text.substr(start, end - start);
    if (!pair.empty()) {
      if (count++ == max_fields) {
        list.over_limit_ = true;
        break;
      }
      size_t eq = pair.find('=');
      std::string_view name = pair.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
      list.Add(PercentDecode(name, true), PercentDecode(value, true));
    }
    start = end + 1;
  }
  return list;
}

FieldList FieldList::ParseCookies(std::string_view header, size_t max_fields) {
  FieldList list;
  if (header.empty()) return list;
  list.raw_ = std::string(header);
  size_t start = 0;
  size_t count = 0;
  while (start <= header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string_view::npos) end = header.size();
    std::string_view pair = Trim(header.substr(start, end - start), kSpacesAndTabs);
    size_t eq = pair.find('=');
    if (!pair.empty() && eq != 0) {
      if (count++ == max_fields) {
        list.over_limit_ = true;
        break;
      }
      std::string_view name = Trim(pair.substr(0, eq), kSpacesAndTabs);
      std::string_view value = eq == std::string_view::npos ? std::string_view() : Trim(pair.substr(eq + 1), kSpacesAndTabs);
      list.Add(PercentDecode(name, false), PercentDecode(value, false));
    }
    start = end + 1;
  }
  return list;
}

namespace {

// The value of a parameter of a header value ('a; name="x"; b=y'), quotes
// removed; nothing when it is not there.
std::optional<std::string> HeaderParameter(std::string_view value, std::string_view name) {
  size_t pos = value.find(';');
  while (pos != std::string_view::npos) {
    std::string_view rest = Trim(value.substr(pos + 1), kSpacesAndTabs);
    size_t eq = rest.find('=');
    size_t semi = rest.find(';');
    if (eq != std::string_view::npos && (semi == std::string_view::npos || eq < semi) &&
        EqualsNoCase(Trim(rest.substr(0, eq), kSpacesAndTabs), name)) {
      std::string_view v = Trim(rest.substr(eq + 1), kSpacesAndTabs);
      if (!v.empty() && v.front() == '"') {
        size_t close = v.find('"', 1);
        return std::string(v.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
      }
      return std::string(Trim(v.substr(0, v.find(';')), kSpacesAndTabs));
    }
    size_t next = value.find(';', pos + 1);
    pos = next;
  }
  return std::nullopt;
}

}  // namespace

FieldList FieldList::ParseMultipart(std::string_view content_type, std::string_view body, size_t max_fields) {
  FieldList form;
  size_t count = 0;
  auto boundary = HeaderParameter(content_type, "boundary");
  if (!boundary || boundary->empty()) return form;
  const std::string delimiter = "--" + *boundary;
  size_t pos = body.find(delimiter);
  while (pos != std::string_view::npos) {
    pos += delimiter.size();
    if (body.substr(pos, 2) == "--") break;  // the closing delimiter
    if (body.substr(pos, 2) != "\r\n") break;
    pos += 2;
    size_t head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string_view::npos) break;
    std::string_view head = body.substr(pos, head_end - pos);
    size_t content = head_end + 4;
    size_t next = body.find("\r\n" + delimiter, content);
    if (next == std::string_view::npos) break;
    std::optional<std::string> name;
    bool is_file = false;
    for (size_t line = 0; line <= head.size();) {
      size_t end = head.find("\r\n", line);
      if (end == std::string_view::npos) end = head.size();
      std::string_view header = head.substr(line, end - line);
      size_t colon = header.find(':');
      if (colon != std::string_view::npos && EqualsNoCase(Trim(header.substr(0, colon), kSpacesAndTabs), "Content-Disposition")) {
        std::string_view value = header.substr(colon + 1);
        name = HeaderParameter(value, "name");
        is_file = HeaderParameter(value, "filename").has_value();
      }
      line = end + 2;
    }
    if (count++ == max_fields) {
      form.over_limit_ = true;
      break;
    }
    if (name && !is_file) form.Add(*name, std::string(body.substr(content, next - content)));
    pos = next + 2;
  }
  return form;
}

void FieldList::Add(std::string name, std::string value) {
  if (index_.empty() && fields_.size() >= kScanned) {
    // From here on names are looked up in the index.
    for (size_t i = 0; i < fields_.size(); ++i) index_.try_emplace(fields_[i].name, i);
  }
  if (!index_.empty()) {
    auto [it, added] = index_.try_emplace(name, fields_.size());
    if (!added) {
      std::string& joined = fields_[it->second].value;
      joined += ", ";
      joined += value;
      return;
    }
  } else {
    for (Field& f : fields_) {
      if (automation::EqualsNoCase(f.name, name)) {
        f.value += ", ";
        f.value += value;
        return;
      }
    }
  }
  fields_.push_back(Field{std::move(name), std::move(value)});
}

const std::string* FieldList::Find(std::string_view name) const {
  if (index_.empty()) {
    for (const Field& f : fields_)
      if (automation::EqualsNoCase(f.name, name)) return &f.value;
    return nullptr;
  }
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &fields_[it->second].value;
}

std::optional<std::string> FieldList::Get(std::string_view name) const {
  const std::string* value = Find(name);
  if (!value) return std::nullopt;
  return *value;
}

std::vector<std::string> FieldList::Names() const {
  std::vector<std::string> names;
  names.reserve(fields_.size());
  for (const Field& f : fields_) names.push_back(f.name);
  return names;
}

namespace {

enum class Var {
  RemoteAddr, RemotePort, User, AuthType, Path, QueryString, Method, ContentLength, ContentType, LocalAddr,
  ServerPort, ServerSoftware, Https, ServerName,
};

// The server variables by name, any case.
struct KnownVariable {
  std::string_view name;
  Var var;
};
constexpr KnownVariable kKnownVariables[] = {
    {"REMOTE_ADDR", Var::RemoteAddr},       {"REMOTE_HOST", Var::RemoteAddr},
    {"REMOTE_PORT", Var::RemotePort},       {"AUTH_USER", Var::User},
    {"LOGON_USER", Var::User},              {"REMOTE_USER", Var::User},
    {"AUTH_TYPE", Var::AuthType},           {"PATH_INFO", Var::Path},
    {"SCRIPT_NAME", Var::Path},             {"URL", Var::Path},
    {"QUERY_STRING", Var::QueryString},     {"REQUEST_METHOD", Var::Method},
    {"CONTENT_LENGTH", Var::ContentLength}, {"CONTENT_TYPE", Var::ContentType},
    {"LOCAL_ADDR", Var::LocalAddr},         {"SERVER_PORT", Var::ServerPort},
    {"SERVER_SOFTWARE", Var::ServerSoftware}, {"HTTPS", Var::Https},
    {"SERVER_NAME", Var::ServerName},
};

const KnownVariable* FindVariable(std::string_view name) {
  static const automation::MemberIndex index = [] {
    automation::MemberIndex i;
    for (size_t k = 0; k < std::size(kKnownVariables); ++k) i.Add(kKnownVariables[k].name, k);
    return i;
  }();
  const size_t k = index.Find(name, [](size_t j) { return kKnownVariables[j].name; });
  return k == automation::MemberIndex::kNone ? nullptr : &kKnownVariables[k];
}

}  // namespace

std::string AspRequestData::ServerVariable(std::string_view name) const {
  const Request& message = request->message;
  const Peer& peer = request->peer;
  auto header = [&message](std::string_view header_name) -> std::string {
    auto it = message.find(header_name);
    return it == message.end() ? std::string() : std::string(it->value());
  };
  if (const KnownVariable* known = FindVariable(name)) {
    switch (known->var) {
      case Var::RemoteAddr: return peer.client;
      case Var::RemotePort: return std::to_string(peer.remote_port);
      case Var::User: return auth_user;
      case Var::AuthType: return auth_user.empty() ? "" : "Basic";
      case Var::Path: return request->path;
      case Var::QueryString: return request->query.raw();
      case Var::Method: return std::string(message.method_string());
      case Var::ContentLength: return std::to_string(message.body().size());
      case Var::ContentType: return header("Content-Type");
      case Var::LocalAddr: return peer.local_addr;
      case Var::ServerPort: return std::to_string(peer.local_port);
      case Var::ServerSoftware: return "corvane-host";
      case Var::Https: return "off";
      case Var::ServerName: {
        std::string host = header("Host");
        if (host.empty()) return peer.local_addr;
        if (host.front() == '[') return host.substr(0, host.find(']') + 1);  // [::1]:8080
        return host.substr(0, host.find(':'));
      }
    }
  }
  if (name.size() > 5 && EqualsNoCase(name.substr(0, 5), "HTTP_")) {
    // The header's name: "_" for "-" (header names match in any case).
    std::string_view rest = name.substr(5);
    char short_name[64];
    std::string long_name;
    char* header_name = short_name;
    if (rest.size() > sizeof short_name) {
      long_name.resize(rest.size());
      header_name = long_name.data();
    }
    for (size_t i = 0; i < rest.size(); ++i) header_name[i] = rest[i] == '_' ? '-' : rest[i];
    const std::string_view wanted(header_name, rest.size());
    if (EqualsNoCase(wanted, "Authorization")) return {};
    return header(wanted);
  }
  return {};
}

Variant MakeAspRequest(AspRequestData data) { return Variant(MakeRef<AspRequest>(std::move(data))); }

Variant MakeAspResponse(std::shared_ptr<AspResponseState> state) {
  return Variant(MakeRef<AspResponse>(std::move(state)));
}

}  // namespace corvane::host
