#include "host/web_server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "automation/dispatch.h"
#include "host/asp_objects.h"
#include "host/auth.h"
#include "host/host_pages.h"
#include "host/static_files.h"

namespace corvane::host {

using automation::EqualsNoCase;
using automation::Variant;

namespace {

constexpr const char* kDevicePagePath = "/Corvane/Corvane.asp";
constexpr const char* kLogType = "Web";

std::string Normalized(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// The query string as the browser sent it: the part of the request target
// after "?", before any fragment.
std::string RawQuery(const httplib::Request& req) {
  size_t q = req.target.find('?');
  if (q == std::string::npos) return {};
  std::string query = req.target.substr(q + 1);
  size_t hash = query.find('#');
  if (hash != std::string::npos) query.resize(hash);
  return query;
}

FieldList PostedForm(const httplib::Request& req) {
  if (req.method != "POST") return {};
  std::string type = automation::Lower(req.get_header_value("Content-Type"));
  if (type.rfind("application/x-www-form-urlencoded", 0) == 0) return FieldList::ParseUrlEncoded(req.body);
  FieldList form;
  if (type.rfind("multipart/form-data", 0) == 0) {
    // Text fields only; uploaded files are no form values.
    for (const auto& [name, part] : req.files)
      if (part.filename.empty()) form.Add(name, part.content);
  }
  return form;
}

// A decoded path for a Location header: each segment percent-encoded.
std::string EncodePath(const std::string& path) {
  std::string out;
  std::string segment;
  for (char c : path) {
    if (c == '/') {
      out += PercentEncode(segment) + "/";
      segment.clear();
    } else {
      segment.push_back(c);
    }
  }
  return out + PercentEncode(segment);
}

void SetPlain(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(message + "\n", "text/plain; charset=utf-8");
}

}  // namespace

struct WebServer::Impl {
  Impl(HostServices& s, WebServerOptions o) : services(s), options(std::move(o)) {}

  HostServices& services;
  WebServerOptions options;
  httplib::Server server;
  std::thread thread;
  std::unique_ptr<BasicAuthenticator> auth;
  bool started = false;
  std::atomic<bool> listen_ended{false};

  void Handle(const httplib::Request& req, httplib::Response& res);
  void ServeDevicePage(const httplib::Request& req, httplib::Response& res, const std::string& user);
  void ServeStatic(const httplib::Request& req, httplib::Response& res, const std::string& path);
};

void WebServer::Impl::Handle(const httplib::Request& req, httplib::Response& res) {
  res.set_header("X-Content-Type-Options", "nosniff");
  std::string user;
  if (auth) {
    auto who = auth->Authenticate(req.get_header_value("Authorization"));
    if (!who) {
      res.set_header("WWW-Authenticate", "Basic realm=\"Corvane\"");
      SetPlain(res, 401, "401 Unauthorized: this host asks for a user name and password.");
      return;
    }
    user = *who;
  }

  std::string path = Normalized(req.path);
  bool readable = req.method == "GET" || req.method == "HEAD";
  if (EqualsNoCase(path, kDevicePagePath)) {
    if (!readable && req.method != "POST") {
      res.set_header("Allow", "GET, HEAD, POST");
      SetPlain(res, 405, "405 Method Not Allowed");
      return;
    }
    ServeDevicePage(req, res, user);
    return;
  }

  FieldList params = FieldList::ParseUrlEncoded(RawQuery(req));
  if (req.method == "POST") {
    FieldList form = PostedForm(req);
    for (const auto& name : form.Names()) params.Add(name, *form.Get(name));
  }
  if (readable || req.method == "POST") {
    auto page = HostPage(services, path, params);
    if (!page) page = ChromeLinkPage(path, auth != nullptr);
    if (page) {
      res.status = page->status;
      if (page->status == 303) res.set_header("Location", "/");
      if (page->status == 401) res.set_header("WWW-Authenticate", "Basic realm=\"Corvane\"");
      res.set_header("Cache-Control", "no-store");
      res.set_content(page->body, page->content_type.c_str());
      return;
    }
  }
  if (!readable) {
    res.set_header("Allow", "GET, HEAD");
    SetPlain(res, 405, "405 Method Not Allowed");
    return;
  }
  ServeStatic(req, res, path);
}

void WebServer::Impl::ServeDevicePage(const httplib::Request& req, httplib::Response& res, const std::string& user) {
  AspRequestData data;
  data.method = req.method;
  data.path = req.path;
  data.remote_addr = req.remote_addr;
  data.remote_port = req.remote_port;
  data.local_addr = req.local_addr;
  data.local_port = req.local_port;
  data.auth_user = user;
  data.query = FieldList::ParseUrlEncoded(RawQuery(req));
  data.form = PostedForm(req);
  data.cookies = FieldList::ParseCookies(req.get_header_value("Cookie"));
  data.body_size = std::to_string(req.body.size());
  for (const auto& [name, value] : req.headers)
    if (!EqualsNoCase(name, "Authorization")) data.headers.emplace_back(name, value);

  auto state = std::make_shared<AspResponseState>();
  Variant request = MakeAspRequest(std::move(data));
  Variant response = MakeAspResponse(state);
  std::string text;
  std::string failure;
  try {
    services.RunOnApartment([&] {
      Variant page = automation::Call(services.Plugin(), "DeviceGridAsp", request, response);
      text = page.IsNull() || page.IsEmpty() ? std::string() : page.ToString();
    });
  } catch (const automation::Error& e) {
    failure = e.description().empty() ? automation::StandardDescription(e.number()) : e.description();
    failure += " (error " + std::to_string(e.number()) + ")";
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    services.WriteLog(kLogType, "DeviceGridAsp failed for " + req.path + ": " + failure);
    SetPlain(res, 500, "500 Internal Server Error: the device page failed: " + failure);
    return;
  }

  std::lock_guard lock(state->mutex);
  res.set_header("Cache-Control", "no-store");
  for (const auto& [name, value] : state->headers) res.set_header(name.c_str(), value);
  if (state->redirect) {
    res.status = 302;
    res.set_header("Location", *state->redirect);
    res.set_content("<html><body><a href=\"" + HtmlEscape(*state->redirect) + "\">Moved</a></body></html>",
                    "text/html; charset=utf-8");
    return;
  }
  res.status = state->status;
  res.set_content(state->written + text, state->content_type.c_str());
}

void WebServer::Impl::ServeStatic(const httplib::Request& req, httplib::Response& res, const std::string& path) {
  StaticLookup found = LookUpStaticFile(services.WebRoot(), path);
  if (found.status == 404 && path == "/") {
    PageReply home = HomePage();
    res.set_content(home.body, home.content_type.c_str());
    return;
  }
  switch (found.status) {
    case 200:
      break;
    case 301: {
      std::string query = RawQuery(req);
      res.status = 301;
      res.set_header("Location", EncodePath(found.location) + (query.empty() ? "" : "?" + query));
      return;
    }
    case 400:
      SetPlain(res, 400, "400 Bad Request");
      return;
    case 403:
      SetPlain(res, 403, "403 Forbidden");
      return;
    default:
      SetPlain(res, 404, "404 Not Found");
      return;
  }
  std::ifstream in(found.file, std::ios::binary);
  if (!in) {
    SetPlain(res, 404, "404 Not Found");
    return;
  }
  std::ostringstream body;
  body << in.rdbuf();
  res.set_header("Cache-Control", "no-cache");
  res.set_content(body.str(), ContentTypeFor(found.file).c_str());
}

WebServer::WebServer(HostServices& services, WebServerOptions options)
    : impl_(std::make_unique<Impl>(services, std::move(options))) {}

WebServer::~WebServer() { Stop(); }

int WebServer::Start() {
  Impl& im = *impl_;
  if (im.started) throw std::logic_error("the web server is already running");
  if (!im.options.users_file.empty()) {
    im.auth = std::make_unique<BasicAuthenticator>(im.options.users_file);
    if (im.auth->FileIsOpenToOthers())
      im.services.WriteLog(kLogType, "The users file " + im.options.users_file.string() +
                                         " can be read by other users; chmod 600 it.");
  }

  auto handler = [&im](const httplib::Request& req, httplib::Response& res) { im.Handle(req, res); };
  const std::string any = "[\\s\\S]*";
  im.server.Get(any, handler).Post(any, handler).Put(any, handler).Delete(any, handler).Patch(any, handler).Options(
      any, handler);
  // httplib's default also sets SO_REUSEPORT, which would let a second host
  // share the port unnoticed; a port in use must make Start fail.
  im.server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
  });
  im.server.set_payload_max_length(1 << 20);
  im.server.set_keep_alive_timeout(2);
  im.server.set_exception_handler([&im](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown error";
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    im.services.WriteLog(kLogType, "Request " + req.path + " failed: " + what);
    SetPlain(res, 500, "500 Internal Server Error");
  });

  int port = im.options.port;
  if (port == 0) {
    port = im.server.bind_to_any_port(im.options.bind_address);
  } else if (port < 0 || port > 65535 || !im.server.bind_to_port(im.options.bind_address, port)) {
    port = -1;
  }
  if (port < 0) {
    throw std::runtime_error("cannot listen on " + im.options.bind_address + " port " +
                             std::to_string(im.options.port));
  }
  im.thread = std::thread([&im] {
    im.server.listen_after_bind();
    im.listen_ended = true;
  });
  while (!im.server.is_running() && !im.listen_ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!im.server.is_running()) {
    im.thread.join();
    throw std::runtime_error("cannot serve on " + im.options.bind_address + " port " + std::to_string(port));
  }
  im.started = true;
  return port;
}

void WebServer::Stop() {
  Impl& im = *impl_;
  if (!im.thread.joinable()) return;
  im.server.stop();
  im.thread.join();
}

}  // namespace corvane::host
