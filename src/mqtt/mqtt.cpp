// The publisher. The main loop takes a snapshot once per pass and, when it
// changed, hands a copy and the events over under a lock; the publisher
// thread writes them as JSON and gives them to libmosquitto, whose own
// network thread talks to the broker and reconnects. Nothing on the main loop
// waits for the network.
#include "mqtt/mqtt.h"

#include <mosquitto.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/records.h"
#include "mqtt/config.h"
#include "mqtt/state.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kEventSlots = 64;         // events kept while the broker is away
constexpr size_t kEventsPerPass = 16;      // more than one pass can change
constexpr size_t kJsonBytes = 1024;
constexpr int kMaxUnsent = 32;             // messages handed over but not yet written
constexpr auto kStateInterval = std::chrono::milliseconds(500);   // twice a second at most
constexpr auto kStopWait = std::chrono::seconds(2);
constexpr int kKeepAliveS = 10;
constexpr unsigned kFirstRetryS = 1, kLastRetryS = 30;
constexpr int kQosStatus = 1, kQosData = 0;

// Shared between the main loop, the publisher and the library's thread;
// only under gLock.
struct Shared {
  MqttState state;
  bool haveState = false;
  bool stateNew = false;
  MqttEvent ring[kEventSlots];
  size_t first = 0, count = 0;
  bool connected = false;
  bool republish = false;
  bool closed = false;   // the library reported the end of a connection
  int unsent = 0;
  bool stop = false;
  bool looping = false;   // the library's thread runs
};

std::mutex gLock;
std::condition_variable gWake;
Shared gShared;

// Set up by MqttStart before any thread runs; read-only afterwards.
MqttConfig gCfg;
mosquitto* gMosq = nullptr;
constexpr size_t kLeafBytes = sizeof "/online";   // the longest topic leaf
char gTopicOnline[kTopicBytes + kLeafBytes], gTopicState[kTopicBytes + kLeafBytes],
    gTopicEvent[kTopicBytes + kLeafBytes];
std::thread gPublisher;

// The main loop's own.
bool gRunning = false;
MqttState gLast;
bool gHaveLast = false;

// What standard error last said about the connection: the publisher's until
// it starts the library's thread, that thread's afterwards.
enum class Said { Nothing, Up, Down };
Said gSaid = Said::Nothing;

void Say(Said now, const char* what, const char* detail = "") {
  if (gSaid == now) return;
  gSaid = now;
  std::fprintf(stderr, "m74clcd: MQTT broker %s:%d: %s%s\n", gCfg.host, gCfg.port, what, detail);
}

timespec WallClock() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

// Under gLock. The oldest event goes when the ring is full.
void Push(const MqttEvent& ev) {
  Shared& s = gShared;
  if (s.count == kEventSlots) {
    s.first = (s.first + 1) % kEventSlots;
    --s.count;
  }
  s.ring[(s.first + s.count) % kEventSlots] = ev;
  ++s.count;
}

void OnConnect(mosquitto* m, void*, int rc) {
  if (rc != 0) {
    Say(Said::Down, "refused the connection: ", mosquitto_connack_string(rc));
    return;
  }
  Say(Said::Up, "connected");
  mosquitto_publish(m, nullptr, gTopicOnline, 1, "1", kQosStatus, true);
  std::lock_guard<std::mutex> lk(gLock);
  // A reconnection drops what the old connection had not written.
  gShared.unsent = 0;
  gShared.connected = true;
  gShared.republish = true;
  gWake.notify_all();
}

void OnDisconnect(mosquitto*, void*, int rc) {
  if (rc != 0) Say(Said::Down, "connection lost; reconnecting");
  std::lock_guard<std::mutex> lk(gLock);
  gShared.connected = false;
  gShared.closed = true;
  gWake.notify_all();
}

// Called once a QoS 0 message is written out (and a QoS 1 one acknowledged).
void OnPublish(mosquitto*, void*, int) {
  std::lock_guard<std::mutex> lk(gLock);
  if (gShared.unsent > 0) --gShared.unsent;
  gWake.notify_all();
}

// Under gLock, released while the library takes the message.
void Publish(std::unique_lock<std::mutex>& lk, const char* topic, const char* json, bool retain) {
  ++gShared.unsent;
  lk.unlock();
  int rc = mosquitto_publish(gMosq, nullptr, topic, static_cast<int>(std::strlen(json)), json,
                             kQosData, retain);
  lk.lock();
  if (rc != MOSQ_ERR_SUCCESS && gShared.unsent > 0) --gShared.unsent;
}

// Until the first connection the library's thread does not retry by itself:
// this thread does, with the same back-off, then hands over to it. False when
// stopped first.
bool FirstConnection(std::unique_lock<std::mutex>& lk) {
  auto delay = std::chrono::seconds(kFirstRetryS);
  while (!gShared.stop) {
    lk.unlock();
    int rc = mosquitto_connect_async(gMosq, gCfg.host, gCfg.port, kKeepAliveS);
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_start(gMosq);
    else Say(Said::Down, "not reachable; retrying");
    lk.lock();
    if (rc == MOSQ_ERR_SUCCESS) return gShared.looping = true;
    gWake.wait_for(lk, delay, [] { return gShared.stop; });
    delay = std::min(delay * 2, std::chrono::seconds(kLastRetryS));
  }
  return false;
}

void PublisherMain() {
  static char json[kJsonBytes];
  Shared& s = gShared;
  Clock::time_point nextState = Clock::now();
  std::unique_lock<std::mutex> lk(gLock);
  if (!FirstConnection(lk)) return;
  while (!s.stop) {
    const bool room = s.connected && s.unsent < kMaxUnsent;
    if (room && s.count > 0) {
      MqttEvent ev = s.ring[s.first];
      s.first = (s.first + 1) % kEventSlots;
      --s.count;
      lk.unlock();
      bool ok = EventJson(ev, json, sizeof json);
      lk.lock();
      if (ok) Publish(lk, gTopicEvent, json, false);
      continue;
    }
    if (!room || !s.haveState || !(s.stateNew || s.republish)) {
      gWake.wait(lk);
      continue;
    }
    // The newest state wins: whatever came in while waiting replaces the rest.
    if (Clock::now() < nextState) {
      gWake.wait_until(lk, nextState);
      continue;
    }
    MqttState st = s.state;
    s.stateNew = s.republish = false;
    nextState = Clock::now() + kStateInterval;
    lk.unlock();
    bool ok = StateJson(st, json, sizeof json);
    lk.lock();
    if (ok) Publish(lk, gTopicState, json, true);
  }
}

bool Topics() {
  int a = std::snprintf(gTopicOnline, sizeof gTopicOnline, "%s/online", gCfg.prefix);
  int b = std::snprintf(gTopicState, sizeof gTopicState, "%s/state", gCfg.prefix);
  int c = std::snprintf(gTopicEvent, sizeof gTopicEvent, "%s/event", gCfg.prefix);
  return a > 0 && b > 0 && c > 0 && static_cast<size_t>(a) < sizeof gTopicOnline &&
         static_cast<size_t>(b) < sizeof gTopicState && static_cast<size_t>(c) < sizeof gTopicEvent;
}

// The client with its last will, credentials and TLS; nullptr with the reason.
mosquitto* NewClient(char* error, size_t cap) {
  mosquitto* m = mosquitto_new(nullptr, true, nullptr);
  if (!m) {
    std::snprintf(error, cap, "cannot create the client");
    return nullptr;
  }
  mosquitto_connect_callback_set(m, OnConnect);
  mosquitto_disconnect_callback_set(m, OnDisconnect);
  mosquitto_publish_callback_set(m, OnPublish);
  mosquitto_reconnect_delay_set(m, kFirstRetryS, kLastRetryS, true);
  int rc = mosquitto_will_set(m, gTopicOnline, 1, "0", kQosStatus, true);
  if (rc == MOSQ_ERR_SUCCESS && gCfg.user[0])
    rc = mosquitto_username_pw_set(m, gCfg.user, gCfg.hasPassword ? gCfg.password : nullptr);
  ForgetPassword(&gCfg);
  if (rc == MOSQ_ERR_SUCCESS && gCfg.cafile[0]) {
    rc = mosquitto_tls_set(m, gCfg.cafile, nullptr, nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      std::snprintf(error, cap, "cannot use the CA file %.200s", gCfg.cafile);
      mosquitto_destroy(m);
      return nullptr;
    }
  }
  if (rc != MOSQ_ERR_SUCCESS) {
    std::snprintf(error, cap, "%s", mosquitto_strerror(rc));
    mosquitto_destroy(m);
    return nullptr;
  }
  return m;
}

}  // namespace

void MqttStart() {
  if (!MqttWanted()) return;
  char error[kErrorBytes];
  if (!ReadMqttConfig(&gCfg, error, sizeof error) || !Topics()) {
    ForgetPassword(&gCfg);
    std::fprintf(stderr, "m74clcd: MQTT: %s; not publishing\n", error);
    return;
  }
  mosquitto_lib_init();
  gMosq = NewClient(error, sizeof error);
  if (!gMosq) {
    std::fprintf(stderr, "m74clcd: MQTT: %s; not publishing\n", error);
    mosquitto_lib_cleanup();
    return;
  }
  gShared = Shared{};
  gPublisher = std::thread(PublisherMain);
  gRunning = true;
  gHaveLast = false;
}

void MqttPass() {
  if (!gRunning) return;
  MqttState now;
  TakeState(&now);
  if (gHaveLast && now == gLast) return;
  MqttEvent events[kEventsPerPass];
  size_t n = gHaveLast ? StateEvents(gLast, now, WallClock(), events, kEventsPerPass) : 0;
  gLast = now;
  gHaveLast = true;
  {
    std::lock_guard<std::mutex> lk(gLock);
    gShared.state = now;
    gShared.haveState = gShared.stateNew = true;
    for (size_t i = 0; i < n; ++i) Push(events[i]);
  }
  gWake.notify_all();
}

void MqttScreenshot() {
  if (!gRunning) return;
  char name[kShotNameBytes];
  std::snprintf(name, sizeof name, "SCR_%02X.BMP", DATA3.REZIM);
  if (access(name, F_OK) != 0) return;
  {
    std::lock_guard<std::mutex> lk(gLock);
    Push({WallClock(), EventKind::Screenshot, MsgKind::None, DATA3.REZIM, 0, false});
  }
  gWake.notify_all();
}

void MqttStop() {
  if (!gRunning) return;
  gRunning = false;
  {
    std::lock_guard<std::mutex> lk(gLock);
    gShared.stop = true;
  }
  gWake.notify_all();
  gPublisher.join();
  bool connected, looping;
  {
    std::lock_guard<std::mutex> lk(gLock);
    connected = gShared.connected;
    looping = gShared.looping;
    gShared.closed = false;
  }
  // A clean exit says "offline" itself, then waits a little for the broker to
  // take it; a broker that does not gets the last will instead.
  if (connected) {
    mosquitto_publish(gMosq, nullptr, gTopicOnline, 1, "0", kQosStatus, true);
    if (mosquitto_disconnect(gMosq) == MOSQ_ERR_SUCCESS) {
      std::unique_lock<std::mutex> lk(gLock);
      gWake.wait_for(lk, kStopWait, [] { return gShared.closed; });
    }
  }
  if (looping) mosquitto_loop_stop(gMosq, true);
  mosquitto_destroy(gMosq);
  gMosq = nullptr;
  mosquitto_lib_cleanup();
}
