// A real mosquitto broker for a test, on a free loopback port, and a probe
// client that sees what a Home Assistant would see.
#pragma once

#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace corvane::host::backends::testing {

inline uint16_t FreePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(s);
    throw std::runtime_error("no free port");
  }
  ::close(s);
  return ntohs(a.sin_port);
}

inline bool Accepts(uint16_t port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// The broker process. With a user, anonymous clients are refused and only
// that user with that password gets in.
class Broker {
 public:
  explicit Broker(uint16_t port = 0, std::string user = {}, std::string password = {})
      : port_(port ? port : FreePort()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvane-broker-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
    std::ofstream conf(dir_ / "mosquitto.conf");
    conf << "listener " << port_ << " 127.0.0.1\n"
         << "persistence false\n"
         << "user root\n"
         << "log_dest file " << (dir_ / "broker.log").string() << "\n"
         << "log_type all\n";
    if (user.empty()) {
      conf << "allow_anonymous true\n";
    } else {
      const std::string file = (dir_ / "passwords").string();
      const std::string command = std::string(CORVANE_MOSQUITTO_PASSWD) + " -b -c '" + file + "' '" + user + "' '" +
                                  password + "' >/dev/null 2>&1";
      if (std::system(command.c_str()) != 0) throw std::runtime_error("mosquitto_passwd failed");
      conf << "allow_anonymous false\npassword_file " << file << "\n";
    }
    conf.close();
    Start();
  }
  ~Broker() {
    Kill();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  uint16_t port() const { return port_; }
  // Everything the broker logged (to look for a password in it).
  std::string Log() const {
    std::ifstream in(dir_ / "broker.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  void Start() {
    const std::string conf = (dir_ / "mosquitto.conf").string();
    char* argv[] = {const_cast<char*>(CORVANE_MOSQUITTO), const_cast<char*>("-c"), const_cast<char*>(conf.c_str()),
                    nullptr};
    // Its console says only that it runs as root; the log file has the rest.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawn(&pid_, CORVANE_MOSQUITTO, &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (rc != 0) throw std::runtime_error("cannot start mosquitto");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Accepts(port_)) {
      if (std::chrono::steady_clock::now() > end) throw std::runtime_error("mosquitto does not listen");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  uint16_t port_;
  std::filesystem::path dir_;
  pid_t pid_ = -1;
};

struct Message {
  std::string topic;
  std::string payload;
  bool retained = false;
};

// A client on its own thread (the library's), subscribed to every topic.
class Probe {
 public:
  explicit Probe(uint16_t port, std::string id = "probe") {
    mosquitto_lib_init();
    client_ = mosquitto_new(id.c_str(), true, this);
    mosquitto_message_callback_set(client_, [](mosquitto*, void* self, const mosquitto_message* m) {
      auto* p = static_cast<Probe*>(self);
      std::lock_guard lock(p->mu_);
      p->messages_.push_back(
          {m->topic, std::string(static_cast<const char*>(m->payload), static_cast<size_t>(m->payloadlen)), m->retain});
      p->cv_.notify_all();
    });
    mosquitto_connect_callback_set(client_, [](mosquitto* c, void*, int rc) {
      if (rc == 0) mosquitto_subscribe(c, nullptr, "#", 1);
    });
    if (mosquitto_connect(client_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) throw std::runtime_error("probe connect");
    mosquitto_loop_start(client_);
  }
  ~Probe() {
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
    mosquitto_destroy(client_);
  }

  void Publish(const std::string& topic, const std::string& payload, bool retain = false) {
    mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, retain);
  }

  std::vector<Message> Messages() {
    std::lock_guard lock(mu_);
    return messages_;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    messages_.clear();
  }
  // The last payload seen on `topic`, if any.
  std::optional<std::string> Last(const std::string& topic) {
    std::lock_guard lock(mu_);
    for (auto it = messages_.rbegin(); it != messages_.rend(); ++it)
      if (it->topic == topic) return it->payload;
    return std::nullopt;
  }

 private:
  mosquitto* client_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Message> messages_;
};

// What is retained on the broker under `filter`, as a fresh client sees it:
// topic → payload. A marker published after the subscription comes after
// every retained message of it.
inline std::map<std::string, std::string> Retained(uint16_t port, const std::string& filter) {
  struct Seen {
    std::map<std::string, std::string> retained;
    bool marker = false;
  } seen;
  const std::string marker = "corvane-test/marker";
  mosquitto_lib_init();
  mosquitto* c = mosquitto_new(nullptr, true, &seen);
  mosquitto_message_callback_set(c, [](mosquitto*, void* self, const mosquitto_message* m) {
    auto* s = static_cast<Seen*>(self);
    if (std::string(m->topic) == "corvane-test/marker") {
      s->marker = true;
    } else if (m->retain) {
      s->retained[m->topic] = std::string(static_cast<const char*>(m->payload), static_cast<size_t>(m->payloadlen));
    }
  });
  if (mosquitto_connect(c, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) throw std::runtime_error("connect");
  mosquitto_subscribe(c, nullptr, filter.c_str(), 1);
  mosquitto_subscribe(c, nullptr, marker.c_str(), 1);
  mosquitto_publish(c, nullptr, marker.c_str(), 1, "x", 1, false);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!seen.marker && std::chrono::steady_clock::now() < end) mosquitto_loop(c, 50, 1);
  mosquitto_disconnect(c);
  mosquitto_destroy(c);
  if (!seen.marker) throw std::runtime_error("no answer from the broker");
  return seen.retained;
}

}  // namespace corvane::host::backends::testing
