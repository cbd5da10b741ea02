// One HTTP request as the host's pages see it. The connection makes it once,
// when the request's head has passed the limits (its decoded path, query,
// cookies, the client's address and whether it is a click on the device
// page), and completes it with the message and its posted form when the body
// has arrived. The router, the guards, the host's pages, the device page and
// the ASP Request object the plug-in reads all read this one object; none of
// them parses the target, the query or the cookies again.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/host_services.h"
#include "host/http_message.h"

namespace corvane::host {

// Where a connection comes from and arrived at.
struct Peer {
  std::string client;      // the client's address
  int remote_port = 0;
  std::string local_addr;  // the address the connection arrived at
  int local_port = 0;
};

// How many fields one request may carry; beyond them it is refused.
struct FieldLimits {
  size_t fields = FieldList::kNoLimit;   // in the query, and in a posted form
  size_t cookies = FieldList::kNoLimit;  // in the Cookie header
};

struct WebRequest {
  // The facts of a request head; `message` stays empty until TakeMessage.
  WebRequest(const Request& head, Peer from, FieldLimits limits = {});

  // The whole request, once its body has been read: the posted form is read
  // from it.
  void TakeMessage(Request whole);

  Request message;
  Peer peer;
  FieldLimits limits;
  // The host the request names: the authority of an absolute-form target
  // ("GET http://host:port/path"), which overrides the Host header, or else
  // the Host header; nothing when neither is there.
  std::optional<std::string> host;
  // The target in origin form: an absolute-form target without its scheme
  // and authority ("/" when it has no path).
  std::string target;
  std::string path;      // decoded, "\" read as "/"
  FieldList query;       // raw() is the query string without "?"
  FieldList cookies;
  FieldList form;        // the fields of a posted form (url-encoded or multipart)
  bool device_page = false;  // the path is the device page's (any letter case)
  // A click on the device page: its ClientAction (in the query) names a cell,
  // more than two characters of text.
  bool click = false;
};

}  // namespace corvane::host
