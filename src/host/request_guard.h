// Checks that keep other web sites out of the host.
//
// A page of another site in the user's browser can make the browser send
// requests to the host (an image, a form, a script), and a name of the
// attacker's that resolves to the host's address (DNS rebinding) can even
// read the answers. So the host answers only requests that name it by one of
// its own names in the Host header, and refuses requests that change
// something (a click, a posted form, a /ctrl command) when the browser says
// that another site sent them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::host {

// The name of a Host header value without its port, in lower case and
// without a final dot: "LocalHost.:8080" gives "localhost", "[::1]:80"
// gives "::1". Nothing for a value that is no host name.
std::optional<std::string> HostHeaderName(std::string_view host_header);

// Whether the Host header names one of `own_names` (compared without regard
// to case; each may be written with or without brackets for IPv6).
bool IsOwnHost(std::string_view host_header, const std::vector<std::string>& own_names);

// What the browser said about where a request comes from.
struct RequestOrigin {
  std::optional<std::string> sec_fetch_site;  // Sec-Fetch-Site
  std::optional<std::string> origin;          // Origin
  std::optional<std::string> referer;         // Referer
};

// Why the request counts as sent by another origin than the host's own
// ("http://" + the Host header): Sec-Fetch-Site "cross-site" or "same-site",
// an Origin of another origin (or "null"), a Referer of another origin.
// Nothing when it does not: a request from the host's own pages, one the
// user typed ("none"), or one without any of these headers (curl).
std::optional<std::string> ForeignOrigin(const RequestOrigin& from, std::string_view host_header);

}  // namespace corvane::host
