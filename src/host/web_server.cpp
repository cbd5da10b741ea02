// The web server put together: a request's way is
//   web_listener.cpp   accepts the connection (or refuses it: 503),
//   web_connection.cpp reads its request within the limits,
//   web_routes.cpp     checks host name, origin and login and picks the answer:
//   web_device_page.cpp  the plug-in's page,  host_pages.cpp  the host's own,
//   web_static.cpp     the site's files;
//   web_connection.cpp then writes the answer and waits for the next request.
#include "host/web_server.h"

#include <boost/asio/post.hpp>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "host/web_listener.h"
#include "host/web_routes.h"

namespace corvane::host {

namespace asio = boost::asio;

struct WebServer::Impl {
  Impl(HostServices& services, const WebServerOptions& options)
      : loop(services.EventLoop()), router(std::make_shared<Router>(services, options)),
        server(std::make_shared<ServerContext>(
            services, options, [router = router](const std::shared_ptr<Connection>& c) { router->Serve(c); })),
        listener(std::make_shared<Listener>(server)) {}

  asio::io_context& loop;
  std::shared_ptr<Router> router;
  std::shared_ptr<ServerContext> server;
  std::shared_ptr<Listener> listener;
  bool started = false;
};

WebServer::WebServer(HostServices& services, WebServerOptions options)
    : impl_(std::make_shared<Impl>(services, options)) {}

WebServer::~WebServer() { Stop(); }

int WebServer::Start() {
  Impl& im = *impl_;
  if (im.started) throw std::logic_error("the web server is already running");
  im.router->Prepare();
  const int port = im.listener->Listen(im.server->options.bind_address, im.server->options.port);
  im.started = true;
  im.server->services.WhenReady([listener = im.listener] { listener->Start(); });
  return port;
}

void WebServer::Stop() {
  Impl& im = *impl_;
  if (!im.started) return;
  im.started = false;
  // Work on the loop, or here once the loop has ended (then nothing else runs).
  auto on_loop = [&](const std::function<void()>& work) {
    std::promise<void> done;
    auto finished = done.get_future();
    asio::post(im.loop, [&] {
      work();
      done.set_value();
    });
    while (finished.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
      if (!im.loop.stopped()) continue;
      // Stopped: work queued behind the stop never runs.
      if (finished.wait_for(std::chrono::seconds(0)) != std::future_status::ready) work();
      return;
    }
  };
  on_loop([&] {
    im.listener->Close();
    im.server->connections.CloseAll();
  });
  // The connections end as their cancelled reads and writes come back.
  for (int i = 0; i < 400; ++i) {
    bool gone = false;
    on_loop([&] { gone = im.server->connections.empty(); });
    if (gone) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  im.router->JoinHashing();
}

}  // namespace corvane::host
