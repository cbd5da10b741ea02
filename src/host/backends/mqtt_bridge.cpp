/*
 * Drives a libmosquitto client from an asio loop and keeps a table of retained topics in step with
 * the broker. Connect resolves the name, Open makes a client for that attempt and OnConnect
 * publishes the table; Fail tears the attempt down and arms the retry timer that leads back to
 * Connect. Device and state changes go into the table even without a connection, so the next login
 * can send it whole. Messages come through ReadAll and the library's callback to OnMessage, which
 * has accepted commands posted to the loop. `phase`, `attempt` and `watch_round` tell late
 * completions whether they still count.
 */
#include "host/backends/mqtt_bridge.h"

#include <mosquitto.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <optional>

#include "host/backends/status_text.h"

namespace corvane::host::backends {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

// At least once: the broker acknowledges each publish, and Stop relies on that to know that
// "offline" has arrived.
constexpr int kQos = 1;
constexpr auto kHousekeeping = std::chrono::milliseconds(500);
constexpr auto kStopWait = std::chrono::seconds(3);
constexpr int kBadCommandNotes = 10;

void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}


// MOSQ_ERR_ERRNO only says that a system call failed and leaves the reason in errno, so call this
// before anything can overwrite errno.
std::string ErrorText(int rc) {
  if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
  return mosquitto_strerror(rc);
}

// Ignores case, so "a1" from a topic finds "A1" in the list. The casts matter: toupper is
// undefined for a negative char.
bool SameCode(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Held by shared_ptr because pending completions keep a `self`: the state can outlive the bridge
// until the last cancelled handler has run. Handlers must therefore check that they still apply
// before acting.
struct MqttBridge::Impl : std::enable_shared_from_this<Impl> {
  // kIdle leads to kConnecting, which alternates with kWaiting until a login succeeds; a failure
  // in kConnected also goes to kWaiting. kStopping is entered only from kConnected, and nothing
  // leaves kStopped.
  enum class Phase { kIdle, kConnecting, kConnected, kWaiting, kStopping, kStopped };

  // `topics` and `backoff` read the member `settings`, not the moved-from parameter, so `settings`
  // must stay declared ahead of them.
  Impl(asio::io_context& io_context, MqttSettings s, Handlers h)
      : io(io_context),
        settings(std::move(s)),
        handlers(std::move(h)),
        topics(settings.base, settings.discovery_prefix),
        resolver(io),
        watch(io),
        connect_timer(io),
        retry_timer(io),
        housekeeping(io),
        stop_timer(io),
        backoff(settings.retry_min) {
    // With the base "corvane" the id becomes "corvane-corvane". Two connected clients cannot share
    // an id: the broker drops the older one.
    if (settings.client_id.empty()) settings.client_id = "corvane-" + topics.node();
  }

  ~Impl() { DropClient(); }

  asio::io_context& io;
  MqttSettings settings;
  Handlers handlers;
  MqttTopics topics;
  tcp::resolver resolver;
  asio::posix::stream_descriptor watch;  // a duplicate of the client's socket
  int watched = -1;                      // the client's own descriptor
  unsigned watch_round = 0;              // waits of an earlier socket are stale
  bool read_waiting = false;
  bool write_waiting = false;
  asio::steady_timer connect_timer;
  asio::steady_timer retry_timer;
  asio::steady_timer housekeeping;
  asio::steady_timer stop_timer;
  unsigned attempt = 0;  // completions of an earlier attempt are stale
  mosquitto* client = nullptr;
  Phase phase = Phase::kIdle;
  std::chrono::milliseconds backoff;
  Clock::time_point next_try{};
  // Kept through later attempts so that Status can still name the cause; cleared by a successful
  // login.
  std::string last_failure;
  std::string connected_at;
  std::optional<bool> reported;
  // Message id of the final "offline"; -1 matches no real id, as those run from 1 to 65535.
  int stop_mid = -1;
  std::function<void()> stop_done;
  int bad_commands = 0;
  // While set, Flush does nothing, so a callback that publishes cannot re-enter the client.
  // ReadAll and Housekeeping flush once they have cleared it.
  bool in_library = false;  // inside a read, write or housekeeping step of the client

  std::vector<MqttDevice> devices;
  // Every retained topic the host stands for, with its payload, as last
  // published (or to publish at the next connection).
  std::map<std::string, std::string> retained;
  bool backend_online = true;
  std::string refusal;  // why the broker refused this attempt's CONNECT
  Clock::time_point connected_since{};

  // -- the client object, one per connection attempt --------------------

  bool NewClient() {
    InitLibrary();
    // `true` asks for a clean session: the broker keeps no subscriptions between connections, so
    // OnConnect makes them afresh. `this` comes back as `self` in the callbacks and stays valid,
    // since ~Impl destroys the client first.
    client = mosquitto_new(settings.client_id.c_str(), true, this);
    if (!client) return false;
    mosquitto_connect_callback_set(client, [](mosquitto*, void* self, int rc) { static_cast<Impl*>(self)->OnConnect(rc); });
    mosquitto_message_callback_set(client, [](mosquitto*, void* self, const mosquitto_message* m) {
      static_cast<Impl*>(self)->OnMessage(*m);
    });
    mosquitto_publish_callback_set(client, [](mosquitto*, void* self, int mid) { static_cast<Impl*>(self)->OnPublished(mid); });
    if (!settings.user.empty()) {
      mosquitto_username_pw_set(client, settings.user.c_str(),
                                settings.password.empty() ? nullptr : settings.password.c_str());
    }
    // The will must be set before connecting, because it travels in the CONNECT packet. It is
    // retained, so a client that subscribes later also sees "offline".
    const std::string offline = "offline";
    mosquitto_will_set(client, topics.Availability().c_str(), static_cast<int>(offline.size()), offline.data(), kQos,
                       true);
    return true;
  }

  void DropClient() {
    // Closes the duplicate descriptor first; left open, it would keep the TCP connection alive
    // after the client is destroyed.
    Unwatch();
    if (client) {
      mosquitto_destroy(client);  // closes the socket; without a DISCONNECT the broker sends the will
      client = nullptr;
    }
  }

  // -- the socket on the loop -------------------------------------------

  void Watch() {
    const int fd = client ? mosquitto_socket(client) : -1;
    if (fd != watched) {
      Unwatch();
      if (fd >= 0) {
        // asio closes the descriptor it is given and the library closes its own, so each needs
        // one; both refer to the same connection.
        int copy = ::dup(fd);
        if (copy < 0) return Fail(std::string("cannot watch the socket: ") + std::strerror(errno));
        error_code ec;
        watch.assign(copy, ec);
        if (ec) {
          ::close(copy);
          return Fail("cannot watch the socket: " + ec.message());
        }
        watched = fd;
      }
    }
    if (watched >= 0 && !read_waiting) WaitRead();
  }

  void Unwatch() {
    // cancel does not take back handlers already queued. The new round makes them return before
    // they clear a flag that belongs to a newer socket.
    ++watch_round;
    read_waiting = write_waiting = false;
    watched = -1;
    if (watch.is_open()) {
      error_code ignored;
      watch.cancel(ignored);
      watch.close(ignored);
    }
  }

  void WaitRead() {
    read_waiting = true;
    auto self = shared_from_this();
    const unsigned round = watch_round;
    watch.async_wait(asio::posix::descriptor_base::wait_read, [self, round](error_code ec) {
      if (round != self->watch_round) return;
      self->read_waiting = false;
      if (ec) return;
      self->ReadAll();
    });
  }

  // Armed only while the library has bytes left to send: a connected socket is writable nearly all
  // the time, so a standing wait would keep firing.
  void WaitWrite() {
    write_waiting = true;
    auto self = shared_from_this();
    const unsigned round = watch_round;
    watch.async_wait(asio::posix::descriptor_base::wait_write, [self, round](error_code ec) {
      if (round != self->watch_round) return;
      self->write_waiting = false;
      if (ec) return;
      self->Flush();
    });
  }

  // The loop learns of new bytes only as they arrive, and the library reads
  // a packet at a time: read until the socket holds nothing more.
  void ReadAll() {
    // The cap of 1000 steps gives the loop back to other work during a flood of packets; the wait
    // armed by Watch then fires at once for the rest.
    for (int i = 0; i < 1000 && client; ++i) {
      in_library = true;
      int rc = mosquitto_loop_read(client, 1);
      in_library = false;
      if (rc != MOSQ_ERR_SUCCESS || !client || mosquitto_socket(client) < 0) return Lost(rc);
      int pending = 0;
      // FIONREAD gives the bytes still waiting in the socket. A connection closed by the broker
      // also shows 0; it makes the socket readable, so the next wait finds it.
      if (::ioctl(mosquitto_socket(client), FIONREAD, &pending) != 0 || pending <= 0) break;
    }
    if (!client) return;
    // Re-arms the wait that has fired; Flush then sends what the callbacks queued during the read
    // steps.
    Watch();
    Flush();
  }

  void Flush() {
    if (!client || watched < 0 || in_library) return;
    if (!mosquitto_want_write(client)) return;
    in_library = true;
    int rc = mosquitto_loop_write(client, 1);
    in_library = false;
    if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(client) < 0) return Lost(rc);
    if (mosquitto_want_write(client) && !write_waiting) WaitWrite();
  }

  // Runs every 500 ms while a client exists, since mosquitto_loop_misc sends the keepalive pings
  // and notices a broker that no longer answers them.
  void Housekeeping() {
    auto self = shared_from_this();
    housekeeping.expires_after(kHousekeeping);
    housekeeping.async_wait([self](error_code ec) {
      if (ec || !self->client) return;
      self->in_library = true;
      int rc = mosquitto_loop_misc(self->client);
      self->in_library = false;
      if (self->phase == Phase::kConnected && (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(self->client) < 0)) {
        return self->Lost(rc);
      }
      int pending = 0;
      if (self->watched >= 0 && ::ioctl(self->watched, FIONREAD, &pending) == 0 && pending > 0) self->ReadAll();
      self->Flush();
      // ReadAll or Flush may have dropped the client through Lost; the timer then stays off until
      // Open starts it for a new one.
      if (self->client) self->Housekeeping();
    });
  }

  // -- connecting ---------------------------------------------------------

  void Connect() {
    const unsigned current = ++attempt;
    phase = Phase::kConnecting;
    auto self = shared_from_this();
    // One limit for the whole attempt: it runs on through the name lookup, the TCP connect and the
    // login until OnConnect cancels it.
    connect_timer.expires_after(settings.connect_timeout);
    connect_timer.async_wait([self, current](error_code ec) {
      if (ec || current != self->attempt || self->phase != Phase::kConnecting) return;
      self->Fail("no answer from the broker within " + Seconds(self->settings.connect_timeout));
    });
    resolver.async_resolve(settings.host, std::to_string(settings.port),
                           [self, current](error_code ec, const tcp::resolver::results_type& results) {
                             // The lookup can finish after the timeout has failed this attempt;
                             // its result must not open a client beside the next one.
                             if (current != self->attempt || self->phase != Phase::kConnecting) return;
                             if (ec || results.empty()) return self->Fail("cannot resolve the broker's address: " + ec.message());
                             self->Open(results.begin()->endpoint().address().to_string());
                           });
  }

  // The address is numeric, so the library does not wait for a name lookup.
  void Open(const std::string& address) {
    if (!NewClient()) return Fail("cannot make an MQTT client");
    int rc = mosquitto_connect_async(client, address.c_str(), settings.port, settings.keepalive_seconds);
    if (rc != MOSQ_ERR_SUCCESS) return Fail(ErrorText(rc));
    Watch();
    Flush();
    Housekeeping();
  }

  void OnConnect(int rc) {
    if (phase != Phase::kConnecting) return;
    if (rc != 0) {
      // 4: bad user name or password; 5: not authorised (no login, or a user
      // the broker does not let in).
      refusal = rc == 4 || rc == 5
                    ? "the broker refused the login (" + std::string(mosquitto_connack_string(rc)) +
                          "): the user or password is wrong, or the broker wants one; see User and PasswordFile "
                          "under [MQTT] in settings.ini"
                    : std::string("the broker refused the connection: ") + mosquitto_connack_string(rc);
      // Posted: the client is in the middle of its read step.
      asio::post(io, [self = shared_from_this(), current = attempt] {
        if (current == self->attempt) self->Fail(self->refusal);
      });
      return;
    }
    phase = Phase::kConnected;
    connect_timer.cancel();
    connected_at = WallClock();
    connected_since = Clock::now();
    last_failure.clear();
    Publish(topics.Availability(), "online");
    // The last three filters cover the host's own topics: the broker answers with what it has
    // retained there, and OnMessage passes that to SweepStale.
    for (const std::string& filter :
         {topics.CommandFilter(), topics.BrightnessCommandFilter(), topics.HouseCommandFilter(),
          topics.HomeAssistantStatus(), topics.DiscoveryFilter(), topics.base() + "/+/state",
          topics.base() + "/+/brightness"}) {
      mosquitto_subscribe(client, nullptr, filter.c_str(), kQos);
    }
    PublishAll();
    Report(true, "Connected to the MQTT broker at " + Where() + " as " + settings.client_id);
  }

  void Lost(int rc) {
    if (phase == Phase::kStopping) return Finish();
    if (phase != Phase::kConnected && phase != Phase::kConnecting) return;
    // A broker closes the socket after refusing a login, so this can run before the Fail posted by
    // OnConnect. The refusal is the better reason, and the posted call then finds `attempt`
    // changed and does nothing.
    if (!refusal.empty()) return Fail(refusal);
    Fail(rc == MOSQ_ERR_SUCCESS ? std::string("the connection was lost") : "the connection was lost: " + ErrorText(rc));
  }

  // Ends the connection or attempt and schedules the next try.
  void Fail(std::string why) {  // a copy: it may be `refusal`, cleared below
    if (phase == Phase::kStopping) return Finish();
    if (phase == Phase::kStopped || phase == Phase::kIdle) return;
    const bool was_connected = phase == Phase::kConnected;
    // Only a connection that lasted starts the waits from the shortest
    // again: a broker that takes each connection and drops it (or another
    // client with the same id kicking this one off) is not tried in a loop.
    if (was_connected && Clock::now() - connected_since >= settings.retry_max) backoff = settings.retry_min;
    refusal.clear();
    ++attempt;
    DropClient();
    resolver.cancel();
    connect_timer.cancel();
    housekeeping.cancel();
    phase = Phase::kWaiting;
    last_failure = why;
    next_try = Clock::now() + backoff;
    auto self = shared_from_this();
    const unsigned current = attempt;
    retry_timer.expires_after(backoff);
    retry_timer.async_wait([self, current](error_code ec) {
      if (ec || current != self->attempt || self->phase != Phase::kWaiting) return;
      self->Connect();
    });
    // With the defaults of 1000 and 60000 ms the waits run 1, 2, 4, 8, 16, 32 and then 60 s, as 64
    // is cut to the maximum.
    backoff = std::min(backoff * 2, settings.retry_max);
    Report(false, (was_connected ? "Lost the connection to the MQTT broker at " : "Cannot connect to the MQTT broker at ") +
                      Where() + ": " + why + "; trying again");
  }

  // Passes on changes only, so repeated failed retries stay quiet. An empty `reported` equals
  // neither value, which lets the first outcome through whether good or bad.
  void Report(bool connected, const std::string& text) {
    if (reported == connected) return;
    reported = connected;
    if (handlers.connection) handlers.connection(connected, text);
  }

  std::string Where() const { return settings.host + ":" + std::to_string(settings.port); }

  // -- publishing -----------------------------------------------------------

  void Publish(const std::string& topic, const std::string& payload, int* mid = nullptr, bool retain = true) {
    if (!client) return;
    int rc = mosquitto_publish(client, mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), kQos, retain);
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN && handlers.note) {
      handlers.note("cannot publish " + topic + ": " + ErrorText(rc));
    }
  }

  // What should be retained now: every device's entries and states, the
  // buttons of every house with a module, the back-end's availability.
  std::map<std::string, std::string> Desired() const {
    std::map<std::string, std::string> out;
    std::set<char> houses;
    for (const auto& d : devices) {
      topics.Entries(d, out);
      if (d.kind == MqttKind::kModule && !d.code.empty()) {
        // Upper-cased so that "a1" and "A2" give one set of buttons, for house A.
        houses.insert(static_cast<char>(std::toupper(static_cast<unsigned char>(d.code[0]))));
      }
    }
    for (char h : houses) topics.HouseEntries(h, out);
    out[topics.BackendAvailability()] = backend_online ? "online" : "offline";
    return out;
  }

  // Publishes what differs between `before` and `after` (clearing what is
  // gone), when connected.
  void PublishChanges(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
    if (phase != Phase::kConnected) return;
    for (const auto& [topic, payload] : before)
      if (!after.count(topic)) Publish(topic, "");
    for (const auto& [topic, payload] : after) {
      auto it = before.find(topic);
      if (it == before.end() || it->second != payload) Publish(topic, payload);
    }
    Flush();
  }

  void PublishAll() {
    for (const auto& [topic, payload] : retained) Publish(topic, payload);
    Flush();
  }

  // The pointer goes into `devices` and is valid only until SetDevices replaces the list.
  MqttDevice* Find(const std::string& code) {
    for (auto& d : devices)
      if (SameCode(d.code, code)) return &d;
    return nullptr;
  }

  void SetDevices(std::vector<MqttDevice> next) {
    // `devices` changes first, because Desired reads it; `retained` last, because PublishChanges
    // still needs the old table.
    devices = std::move(next);
    auto desired = Desired();
    PublishChanges(retained, desired);
    retained = std::move(desired);
  }

  // One device's state topics, published when they changed (or always, with
  // `again`: Home Assistant may show a state the host never reached).
  void StateChanged(const std::string& code, const ModuleState& state, bool again) {
    MqttDevice* d = Find(code);
    if (!d || (d->state == state && !again)) return;
    std::map<std::string, std::string> before;
    // `false` leaves out the discovery entries, which do not depend on the state.
    topics.Entries(*d, before, false);
    d->state = state;
    std::map<std::string, std::string> after;
    topics.Entries(*d, after, false);
    // A lamp whose state becomes unknown has no brightness topic in `after`. It must leave
    // `retained` too, or the next login would publish the old level.
    for (const auto& [topic, payload] : before)
      if (!after.count(topic)) retained.erase(topic);
    for (const auto& [topic, payload] : after) retained[topic] = payload;
    // An empty `before` makes each topic in `after` look new, so it is sent even with an equal
    // payload.
    if (again) before.clear();
    PublishChanges(before, after);
  }

  void SetBackendOnline(bool online) {
    if (backend_online == online) return;
    backend_online = online;
    const std::string topic = topics.BackendAvailability();
    // If no table has been built yet, retained[topic] gives an empty string, which differs from
    // both payloads, so the change still counts as one.
    std::map<std::string, std::string> before = {{topic, retained[topic]}};
    retained[topic] = online ? "online" : "offline";
    PublishChanges(before, {{topic, retained[topic]}});
  }

  void Triggered(const std::string& code, bool on) {
    MqttDevice* d = Find(code);
    if (!d || d->kind != MqttKind::kRemote || phase != Phase::kConnected) return;
    // Not retained: a press is an event, and a stored one would fire again at each new
    // subscription. A press without a connection is dropped.
    Publish(topics.Action(d->code), on ? "on" : "off", nullptr, false);
    Flush();
  }

  // -- receiving ------------------------------------------------------------

  void OnMessage(const mosquitto_message& m) {
    if (phase != Phase::kConnected || !m.topic) return;
    const std::string topic = m.topic;
    const std::string payload(static_cast<const char*>(m.payload), static_cast<size_t>(std::max(m.payloadlen, 0)));
    if (topic == topics.HomeAssistantStatus()) {
      if (payload == "online") {
        // Posted so that PublishAll can flush, which it could not do inside the read step.
        asio::post(io, [self = shared_from_this()] {
          if (self->phase == Phase::kConnected) self->PublishAll();
        });
      }
      return;
    }
    const auto house = topics.ParseHouseCommand(topic);
    const auto command = house ? std::nullopt : topics.ParseCommand(topic);
    if (house || command) {
      // The host's own clearing, or nothing to do.
      if (payload.empty()) return;
      // A retained command would act again at every connection and stays
      // on the broker for ever: it is cleared once seen. One that comes
      // while the host is connected is acted on (the broker does not say
      // it was retained) and then cleared too.
      Publish(topic, "");
      Flush();
      if (m.retain) return;
      if (house) return OnHouseCommand(*house, payload);
      return OnCommand(*command, payload);
    }
    // The broker sets `retain` on messages it had stored before the subscription, not on live
    // ones, so the host's own publishes coming back are not swept.
    if (m.retain && !payload.empty()) SweepStale(topic);
  }

  // The count is never reset: at most ten notes in the bridge's life, the tenth saying that
  // further ones are not logged.
  void Ignored(const std::string& what) {
    if (++bad_commands <= kBadCommandNotes && handlers.note) {
      handlers.note("ignored " + what + (bad_commands == kBadCommandNotes ? " (further ones are not logged)" : ""));
    }
  }

  void OnCommand(const MqttTopics::CommandTopic& t, const std::string& payload) {
    const MqttDevice* d = Find(t.code);
    auto command = ParseCommandPayload(payload, t.brightness);
    if (!d || !command) {
      return Ignored("a command for " + t.code.substr(0, 8) +
                     (d ? ": the payload is not " + std::string(t.brightness ? "0 to 100" : "ON or OFF")
                        : ": no such device"));
    }
    if ((!d->lamp && t.brightness) || d->kind != MqttKind::kModule) return;
    // Carried out after the client's read step, not inside it.
    asio::post(io, [self = shared_from_this(), code = d->code, c = *command] {
      if (self->phase == Phase::kConnected && self->handlers.command) self->handlers.command(code, c.command, c.level);
    });
  }

  void OnHouseCommand(char house, const std::string& payload) {
    auto function = ParseHousePayload(payload);
    if (!function) {
      return Ignored("a command for house " + std::string(1, house) +
                     ": the payload is not ALL_UNITS_OFF, ALL_LIGHTS_ON or ALL_LIGHTS_OFF");
    }
    asio::post(io, [self = shared_from_this(), house, f = *function] {
      if (self->phase == Phase::kConnected && self->handlers.house) self->handlers.house(house, f);
    });
  }

  // A retained entry or state of this node that the host no longer stands
  // for (a device removed, also while the host was away).
  void SweepStale(const std::string& topic) {
    if (retained.count(topic)) return;
    bool ours = false;
    // Matching against these filters confines the clearing to the host's own topics; other
    // retained messages are left alone.
    for (const std::string& filter :
         {topics.DiscoveryFilter(), topics.base() + "/+/state", topics.base() + "/+/brightness"}) {
      bool match = false;
      mosquitto_topic_matches_sub(filter.c_str(), topic.c_str(), &match);
      ours = ours || match;
    }
    if (!ours) return;
    Publish(topic, "");
    Flush();
  }

  // -- stopping -----------------------------------------------------------

  void OnPublished(int mid) {
    // Under QoS 1 this callback means that the broker has acknowledged "offline". The explicit
    // publish is needed because a clean DISCONNECT makes the broker discard the will. The rest is
    // posted, as Finish destroys the client and must not do so inside its callback.
    if (phase == Phase::kStopping && mid == stop_mid) {
      asio::post(io, [self = shared_from_this()] {
        if (self->phase != Phase::kStopping || !self->client) return;
        mosquitto_disconnect(self->client);
        self->Flush();
        self->Finish();
      });
    }
  }

  void Stop(std::function<void()> done) {
    // A second Stop during the wait chains its callback: both run, in call order, when Finish
    // comes.
    if (phase == Phase::kStopping) {
      auto first = std::move(stop_done);
      stop_done = [first = std::move(first), done = std::move(done)] {
        if (first) first();
        if (done) done();
      };
      return;
    }
    stop_done = std::move(done);
    // Without a login there is nothing to announce, so `done` runs before Stop returns.
    if (phase != Phase::kConnected) return Finish();
    phase = Phase::kStopping;
    Publish(topics.Availability(), "offline", &stop_mid);
    Flush();
    auto self = shared_from_this();
    stop_timer.expires_after(kStopWait);
    stop_timer.async_wait([self](error_code ec) {
      if (!ec && self->phase == Phase::kStopping) self->Finish();
    });
  }

  void Finish() {
    phase = Phase::kStopped;
    ++attempt;
    resolver.cancel();
    connect_timer.cancel();
    retry_timer.cancel();
    housekeeping.cancel();
    stop_timer.cancel();
    DropClient();
    // Moved out and cleared before the call, so the callback runs once, and one that calls Stop
    // again finds the work finished.
    if (auto done = std::move(stop_done)) {
      stop_done = nullptr;
      done();
    }
  }

  std::string Status() const {
    switch (phase) {
      case Phase::kIdle:
        return "not started";
      case Phase::kStopping:
      case Phase::kStopped:
        return "stopped";
      case Phase::kConnected:
        return "connected to " + Where() + " since " + connected_at;
      case Phase::kConnecting:
        // The first attempt has no failure to show. Later ones fall through and keep naming the
        // last cause; `next_try` has passed by then, so the wait is raised to 0.
        if (last_failure.empty()) return "connecting to " + Where();
        [[fallthrough]];
      case Phase::kWaiting: {
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_try - Clock::now());
        return "not connected to " + Where() + " (" + last_failure + "), next try in " +
               Seconds(std::max(wait, std::chrono::milliseconds(0)));
      }
    }
    return {};
  }
};

MqttBridge::MqttBridge(asio::io_context& io, MqttSettings settings, Handlers handlers)
    : impl_(std::make_shared<Impl>(io, std::move(settings), std::move(handlers))) {}

// Cancelled handlers still run later and hold Impl, so phase and attempt change first to make them
// return. The client is destroyed here, not with Impl, so that the connection ends at once. A
// pending `done` is dropped uncalled.
MqttBridge::~MqttBridge() {
  impl_->phase = Impl::Phase::kStopped;
  ++impl_->attempt;
  impl_->stop_done = nullptr;
  impl_->resolver.cancel();
  impl_->connect_timer.cancel();
  impl_->retry_timer.cancel();
  impl_->housekeeping.cancel();
  impl_->stop_timer.cancel();
  impl_->DropClient();
}

std::string MqttBridge::Problem() const { return impl_->topics.Problem(); }

void MqttBridge::Start() {
  // Works once: a bridge that was stopped, or turned down for its settings, cannot be started
  // again.
  if (impl_->phase != Impl::Phase::kIdle) return;
  if (std::string problem = Problem(); !problem.empty()) {
    if (impl_->handlers.note) impl_->handlers.note("MQTT is off: " + problem);
    impl_->phase = Impl::Phase::kStopped;
    return;
  }
  impl_->Connect();
}

void MqttBridge::Stop(std::function<void()> done) { impl_->Stop(std::move(done)); }

void MqttBridge::SetDevices(std::vector<MqttDevice> devices) { impl_->SetDevices(std::move(devices)); }

void MqttBridge::StateChanged(const std::string& code, const ModuleState& state) {
  impl_->StateChanged(code, state, false);
}

void MqttBridge::Confirm(const std::string& code, const ModuleState& state) { impl_->StateChanged(code, state, true); }

void MqttBridge::SetBackendOnline(bool online) { impl_->SetBackendOnline(online); }

void MqttBridge::Triggered(const std::string& code, bool on) { impl_->Triggered(code, on); }

bool MqttBridge::Connected() const { return impl_->phase == Impl::Phase::kConnected; }

std::string MqttBridge::Status() const { return impl_->Status(); }

}  // namespace corvane::host::backends
