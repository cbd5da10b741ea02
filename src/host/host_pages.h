// The host's own small pages, which the page chrome links to:
//   /stat  the devices and their states, each with links to switch it, and
//          how the host reaches its devices and its MQTT broker;
//   /ctrl  switches one device (device=A1&command=on|off|dim&level=50) the
//          way ExecX10 does, and shows a small form for it;
//   /elog  the newest entries of the host log.
// Everything taken from devices, the log or the request is HTML-escaped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/asp_objects.h"
#include "host/host_services.h"

namespace corvane::host {

struct PageReply {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::string body;
};

std::string HtmlEscape(std::string_view text);

PageReply StatPage(HostServices& services);
// `params` are the query (and posted form) fields.
PageReply CtrlPage(HostServices& services, const FieldList& params);
PageReply ElogPage(HostServices& services, const FieldList& params);
// The host's start page, for a site without html/index.html.
PageReply HomePage();

// Whether the path is one of the host's pages (as HostPage matches it).
bool IsHostPagePath(std::string_view path);

// The page for a path ("/stat", "/ctrl", "/elog", matched without regard to
// case and to a trailing "/"), or nothing when the path is not a host page.
std::optional<PageReply> HostPage(HostServices& services, std::string_view path, const FieldList& params);

// The pages the plug-in's page chrome links to beyond the host pages above:
//   /unauthorized.asp  a short refusal page;
//   /logo              "Log Out": with users (`users`), 401 so the browser
//                      forgets the login; otherwise 303, back to "/";
//   the host's other standard links (/tope, /devs, /tvgm, /setp, /voic,
//   vmail0, /html_help/hlp_contents.htm, /weathericons/weatherstats.asp)
//                      a short page saying this host does not provide it.
// Nothing when the path is none of them.
std::optional<PageReply> ChromeLinkPage(std::string_view path, bool users);

}  // namespace corvane::host
