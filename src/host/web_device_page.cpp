/*
 * Runs the plugin's DeviceGridAsp on the apartment and turns its outcome into an answer. The page
 * gets a request and a response object; the latter is made over a state that this code reads back,
 * under its mutex, once the call has returned. A failed call becomes a logged 500, a plain page
 * goes back as status, content type and body, and the rest as a full Response.
 */
#include "host/web_device_page.h"

#include "automation/dispatch.h"
#include "host/asp_objects.h"
#include "host/host_pages.h"

namespace corvane::host {

namespace http = boost::beast::http;
using automation::Variant;

DeviceAnswer DevicePage(HostServices& services, const std::shared_ptr<const WebRequest>& web_request,
                        const std::string& user) {
  const unsigned version = web_request->message.version();
  const std::string& path = web_request->path;
  auto state = std::make_shared<AspResponseState>();
  Variant request = MakeAspRequest(AspRequestData{web_request, user});
  Variant response = MakeAspResponse(state);
  // The page's text in the block it crossed the C boundary in.
  automation::MallocText text;
  std::string failure;
  try {
    // One reference for the work: a std::function keeps so small a callable
    // without an allocation of its own.
    struct PageCall {
      HostServices& services;
      Variant& request;
      Variant& response;
      automation::MallocText& text;
    } call{services, request, response, text};
    // `call` refers to locals of this function, so the callable must not run after this call
    // returns.
    services.RunOnApartment([&call] {
      Variant page = automation::Call(call.services.Plugin(), "DeviceGridAsp", call.request, call.response);
      // A Null or Empty result leaves `text` empty: the page is then only what was written through
      // the response object.
      if (page.IsString())
        call.text = page.TakeMallocText();
      else if (!page.IsNull() && !page.IsEmpty())
        call.text = automation::MallocText::Copy(page.ToString());
    });
  } catch (const automation::Error& e) {
    failure = e.description().empty() ? automation::StandardDescription(e.number()) : e.description();
    failure += " (error " + std::to_string(e.number()) + ")";
  } catch (const std::exception& e) {
    failure = e.what();
  }
  DeviceAnswer answer;
  if (!failure.empty()) {
    services.WriteLog(kWebLogType, "DeviceGridAsp failed for " + path + ": " + failure);
    answer.response = PlainStatus(version, 500, "the device page failed: " + failure);
    return answer;
  }

  std::lock_guard lock(state->mutex);
  PageText body;
  if (state->written.empty()) {
    body = std::move(text);
  } else {
    // What the page wrote through Response.Write comes first.
    state->written += text.View();
    body = std::move(state->written);
  }
  const int status = state->status;
  // The short form has no place for extra headers: a bare 404 takes it, while a 304 or a 200 with
  // one cookie gets a full Response.
  if (state->headers.empty() && !state->redirect && status >= 200 && status <= 599 && status != 204 &&
      status != 304) {
    answer.status = status;
    answer.content_type = std::move(state->content_type);
    answer.body = std::move(body);
    return answer;
  }
  Response& res = answer.response.emplace(http::status::ok, version);
  res.set(http::field::cache_control, "no-store");
  for (const auto& [name, value] : state->headers) res.insert(name, value);  // two cookies are two headers
  // A redirect overrides the page's status and drops its text, but keeps the headers inserted
  // above, except Location and Content-Type, which set replaces.
  if (state->redirect) {
    res.result(http::status::found);
    res.set(http::field::location, *state->redirect);
    res.set(http::field::content_type, "text/html; charset=utf-8");
    res.body() = "<html><body><a href=\"" + HtmlEscape(*state->redirect) + "\">Moved</a></body></html>";
    return answer;
  }
  res.result(static_cast<http::status>(status));
  res.set(http::field::content_type, state->content_type);
  res.body() = std::move(body);
  return answer;
}

}  // namespace corvane::host
