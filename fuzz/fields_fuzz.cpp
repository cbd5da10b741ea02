// The host's request decoding: query strings, posted forms and cookies, the
// escapes inside them, and the request and response objects the plug-in
// calls by name.
//
// Input: NUL-separated query string, form body, Cookie header, a key to ask
// for, header lines ("Name: value" per line), more body text and a value for
// the response's members.
#include <cctype>
#include <memory>

#include "automation/dispatch.h"
#include "automation/error.h"
#include "fuzz_input.h"
#include "host/asp_objects.h"
#include "host/web_request.h"

namespace {

using namespace corvane::host;
using corvane::automation::Call;
using corvane::automation::Error;
using corvane::automation::Variant;

bool HasControl(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

void CheckList(const FieldList& list) {
  auto names = list.Names();
  for (size_t i = 0; i < names.size(); ++i) {
    FUZZ_CHECK(list.Get(names[i]).has_value(), names[i]);
    for (size_t j = 0; j < i; ++j) FUZZ_CHECK(corvane::automation::Lower(names[i]) != corvane::automation::Lower(names[j]));
  }
}

// Calls that must either answer or fail with an automation error.
template <class F>
void Tolerant(F&& f) {
  try {
    f();
  } catch (const Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto f = corvane::fuzz::Fields(data, size, 7);
  const std::string &query = f[0], &form = f[1], &cookies = f[2], &key = f[3], &value = f[6];

  // Escapes: what is encoded decodes to itself, with or without "+".
  for (const std::string* s : {&query, &key}) {
    std::string enc = PercentEncode(*s);
    FUZZ_CHECK(PercentDecode(enc, false) == *s);
    FUZZ_CHECK(PercentDecode(enc, true) == *s);
    FUZZ_CHECK(FieldList::ParseUrlEncoded(PercentEncode(key) + "=" + enc).Get(key) == *s);
  }
  FUZZ_CHECK(PercentDecode(query, false).size() <= query.size());

  // A posted device page request: the query in its target, the form as its
  // body, the cookies and the header lines as sent.
  namespace http = boost::beast::http;
  Request message{http::verb::post, std::string(kDevicePagePath) + "?" + query, 11};
  message.set(http::field::content_type, "application/x-www-form-urlencoded");
  Tolerant([&] { message.set(http::field::cookie, cookies); });
  std::vector<std::string> header_names;
  for (const std::string& line : corvane::fuzz::Split(f[4], '\n')) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    try {
      message.insert(line.substr(0, colon), line.substr(colon + 1));
      header_names.push_back(line.substr(0, colon));
    } catch (...) {
    }
  }
  message.body() = form + f[5];
  auto web = std::make_shared<WebRequest>(message, Peer{"127.0.0.1", 50000, "127.0.0.1", 8080});
  web->TakeMessage(std::move(message));
  CheckList(web->query);
  CheckList(web->form);
  CheckList(web->cookies);
  FUZZ_CHECK(web->query.raw() == std::string_view(query).substr(0, query.find('#')));
  AspRequestData d{web, ""};
  for (const auto& name : header_names) Tolerant([&] { (void)d.ServerVariable("HTTP_" + name); });
  for (const char* n : {"SERVER_NAME", "CONTENT_TYPE", "HTTP_AUTHORIZATION", "QUERY_STRING"})
    (void)d.ServerVariable(n);
  (void)d.ServerVariable(key);

  Variant request = MakeAspRequest(d);
  for (const char* member : {"QueryString", "Form", "Cookies", "ServerVariables", "Item"})
    Tolerant([&] { (void)Call(request, member, key).ToString(); });
  Tolerant([&] { (void)Call(request, "TotalBytes"); });
  for (const char* member : {"QueryString", "Form", "Cookies", "ServerVariables"}) {
    Tolerant([&] {
      Variant all = Call(request, member);
      int32_t n = Call(all, "Count").ToLong();
      for (int32_t i = 0; i <= n + 1 && i < 64; ++i) {
        Variant name = Call(all, "Key", i);
        (void)Call(all, "Item", i);
        if (i >= 1 && i <= n) FUZZ_CHECK(!Call(all, "Item", name).IsEmpty());
      }
      (void)Call(all, "").ToString();
    });
  }

  auto state = std::make_shared<AspResponseState>();
  Variant response = MakeAspResponse(state);
  Tolerant([&] { Call(response, "Redirect", value); });
  Tolerant([&] { Call(response, "AddHeader", key, value); });
  Tolerant([&] { corvane::automation::Put(response, "Status", Variant(value)); });
  Tolerant([&] { corvane::automation::Put(response, "ContentType", Variant(value)); });
  Tolerant([&] { Call(response, "Write", value); });
  // Nothing that reaches the response's head can split it.
  if (state->redirect) FUZZ_CHECK(!HasControl(*state->redirect) && !state->redirect->empty());
  for (const auto& [n, v] : state->headers) FUZZ_CHECK(!HasControl(n) && !HasControl(v) && n.find(':') == std::string::npos);
  FUZZ_CHECK(!HasControl(state->content_type));
  FUZZ_CHECK(state->status >= 100 && state->status <= 599);
  return 0;
}
