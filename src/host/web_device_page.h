// The plug-in's device page: a request made into ASP-style request and
// response objects, `DeviceGridAsp` called on the plug-in, and its page text
// made into the answer. On the event loop, which is the plug-in's apartment.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/host_services.h"
#include "host/http_message.h"
#include "host/web_request.h"

namespace corvane::host {

// The device page's answer: most often a status, a content type and the
// page's text (with Cache-Control "no-store"), which the connection writes
// without an answer object; an answer with fields of its own (the page's
// headers, a redirect) or a failure comes as `response`.
struct DeviceAnswer {
  std::optional<Response> response;
  int status = 200;
  std::string content_type;
  PageText body;
};

// The answer to a GET or POST of the device page by `user` ("" without
// authentication). The page's text becomes the body without a copy.
DeviceAnswer DevicePage(HostServices& services, const std::shared_ptr<const WebRequest>& request,
                        const std::string& user);

}  // namespace corvane::host
