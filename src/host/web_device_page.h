// The plug-in's device page: a request made into ASP-style request and
// response objects, `DeviceGridAsp` called on the plug-in, and its page text
// made into the answer. On the event loop, which is the plug-in's apartment.
#pragma once

#include <string>

#include "host/host_services.h"
#include "host/http_message.h"
#include "host/web_connection.h"

namespace corvane::host {

inline constexpr const char* kDevicePagePath = "/Corvane/Corvane.asp";

// The answer to a GET or POST of the device page by `user` ("" without
// authentication). The page's text becomes the body without a copy.
Response DevicePage(HostServices& services, const Peer& peer, const Request& req, const std::string& path,
                    const std::string& user);

}  // namespace corvane::host
