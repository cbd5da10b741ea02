// The plug-in's device page: a request made into ASP-style request and
// response objects, `DeviceGridAsp` called on the plug-in, and its page text
// made into the answer. On the event loop, which is the plug-in's apartment.
#pragma once

#include <memory>
#include <string>

#include "host/host_services.h"
#include "host/http_message.h"
#include "host/web_request.h"

namespace corvane::host {

// The answer to a GET or POST of the device page by `user` ("" without
// authentication). The page's text becomes the body without a copy.
Response DevicePage(HostServices& services, const std::shared_ptr<const WebRequest>& request,
                    const std::string& user);

}  // namespace corvane::host
