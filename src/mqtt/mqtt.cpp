// The publisher. The main loop takes a snapshot once per pass and, when it
// changed, hands a copy and the events over under a lock; the publisher
// thread writes them as JSON and gives them to libmosquitto. A network thread
// of our own drives the library: it connects, runs the library's loop, and
// after any failure (refused, lost, TLS, an answer that is not MQTT) waits
// the back-off and tries again. libmosquitto's own loop thread gives up for
// good on protocol and TLS errors, which is why it is not used. Nothing on
// the main loop waits for the network.
#include "mqtt/mqtt.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "core/records.h"
#include "mqtt/config.h"
#include "mqtt/sparkplug.h"
#include "mqtt/state.h"

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::seconds;
using Millis = std::chrono::milliseconds;

constexpr size_t kEventSlots = 64;         // events kept while the broker is away
constexpr size_t kEventsPerPass = 16;      // more than one pass can change
constexpr size_t kJsonBytes = 1024;
constexpr size_t kCauseBytes = 192;
constexpr int kMaxUnsent = 32;             // messages handed over but not yet acknowledged
constexpr auto kStateInterval = std::chrono::milliseconds(500);   // twice a second at most
constexpr auto kStopWait = std::chrono::seconds(2);
// The broker gives the last will 1.5 keepalives after the display was last
// heard (15 s, and up to a few more for its own timer); the display drops a
// broker that stays silent within one to two keepalives. Idle, it costs one
// ping each way every 10 s.
constexpr int kKeepAliveS = 10;
constexpr Seconds kFirstRetry{1}, kLastRetry{30}, kSteadyConnection{30};
// Each wait of the back-off is its step less a random share of up to half of
// it, so that displays that lost one broker together do not all come back in
// the same millisecond.
constexpr int kJitterShareDivisor = 2;
// Another client with the display's client id takes its session over: the
// broker closes the display's working connection (an MQTT 5 broker may say
// why; mosquitto does not), and the display's next attempt is taken at once,
// when it takes the session back. Once may be a broker restarted in a
// moment, or the display's own earlier attempt that a stalled broker only
// now reads; twice within this time is another display with the same prefix.
constexpr Seconds kTakeoverWindow{120};
// How long the library's loop waits for the socket: how soon the network
// thread sees a stop while a connection is being made.
constexpr int kLoopMs = 500;
// Everything goes at QoS 1: the library keeps what the broker has not
// acknowledged and sends it again, first, once it is connected again, so that
// a connection that dies under a stalled broker loses nothing it was given.
constexpr int kQos = 1;
// Sparkplug asks for its births and data at QoS 0 (the host asks for a
// rebirth when one is missing), its death and its commands at QoS 1 and 0.
constexpr int kQosSparkplugData = 0, kQosSparkplugDeath = 1, kQosSparkplugCommand = 0;
// Shared between the main loop, the publisher and the network thread; only
// under gLock.
struct Shared {
  MqttState state;
  bool haveState = false;
  bool stateNew = false;
  MqttEvent ring[kEventSlots];
  size_t first = 0, count = 0;
  bool connected = false;
  bool republish = false;
  bool closed = false;   // the library reported the end of a connection
  int unsent = 0;        // handed to the library, not yet acknowledged
  int onlineMid = -1;    // the "online" message, which is not counted
  unsigned dropped = 0;  // events the full ring gave up since the last connection
  unsigned skipped = 0;  // of those, the ones whose numbers the next message skips
  timespec stateTime{};  // when the record that changed the state arrived
  bool rebirth = false;  // Sparkplug: the host asked for a new birth
  uint8_t bdSeq = 0;     // Sparkplug: the number of the present connection's death
  bool stop = false;     // no more publishing, no more attempts
  bool quit = false;     // the network thread ends now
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
// spBv1.0/<group>/NBIRTH/<node> and the rest.
constexpr size_t kSparkplugTopicBytes = sizeof "spBv1.0//NBIRTH/" + 2 * kSparkplugIdBytes;
char gTopicBirth[kSparkplugTopicBytes], gTopicData[kSparkplugTopicBytes], gTopicDeath[kSparkplugTopicBytes],
    gTopicCommand[kSparkplugTopicBytes];
std::thread gPublisher, gNetwork;

// The main loop's own.
bool gRunning = false;
MqttState gLast;
bool gHaveLast = false;

// The network thread's own (the library's callbacks run on it): why the
// present attempt failed, when a callback knows better than the return code,
// and what standard error last said.
char gCause[kCauseBytes];
char gSaid[kCauseBytes];
std::minstd_rand gRandom;
Clock::time_point gLastTakeover;
bool gTakenOver = false;     // once at least
bool gClosedUp = false;      // the broker closed the last working connection
bool gClaimedTwice = false;  // another display uses the prefix

constexpr char kConnected[] = "connected";
constexpr char kLost[] = "connection lost; reconnecting";
constexpr char kTakenOverText[] = "the broker gave this display's session to another client; reconnecting";
// What each round of a contest for the session says.
const char* const kContestLines[] = {kConnected, kLost, kTakenOverText};

bool ContestLine(const char* what) {
  for (const char* line : kContestLines)
    if (std::strcmp(what, line) == 0) return true;
  return false;
}

// One line per change of cause. Two displays with one prefix take the
// session from each other for as long as both run: that is said once, and
// not each round.
void Say(const char* what) {
  if (std::strcmp(gSaid, what) == 0) return;
  if (gClaimedTwice && ContestLine(what)) return;
  std::snprintf(gSaid, sizeof gSaid, "%s", what);
  const bool v6 = std::strchr(gCfg.host, ':') != nullptr;   // [::1]:1883
  std::fprintf(stderr, "m74clcd: MQTT broker %s%s%s:%d: %s\n", v6 ? "[" : "", gCfg.host, v6 ? "]" : "",
               gCfg.port, what);
}

// Once per connection, when the events made while the broker was away did
// not all fit the ring.
void SayDropped(unsigned dropped) {
  std::fprintf(stderr, "m74clcd: MQTT: %u events dropped while the broker was away (the oldest)\n", dropped);
}

timespec WallClock() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

// Under gLock. The oldest event goes when the ring is full, and is counted.
void Push(const MqttEvent& ev) {
  Shared& s = gShared;
  if (s.count == kEventSlots) {
    s.first = (s.first + 1) % kEventSlots;
    --s.count;
    ++s.dropped;
    ++s.skipped;
  }
  s.ring[(s.first + s.count) % kEventSlots] = ev;
  ++s.count;
}

// A connection accepted at once after the broker closed the one before.
void TakenOver() {
  const Clock::time_point now = Clock::now();
  const bool twice = gTakenOver && now - gLastTakeover < kTakeoverWindow;
  gTakenOver = true;
  gLastTakeover = now;
  if (!twice || gClaimedTwice) return;
  gClaimedTwice = true;
  std::fprintf(stderr,
               "m74clcd: MQTT: another display publishes as %s too (the same topic prefix, and so the same "
               "client id); the broker hands the session from one to the other\n",
               gCfg.prefix);
}

void OnConnect(mosquitto* m, void*, int rc) {
  if (rc != 0) {
    std::snprintf(gCause, sizeof gCause, "refused the connection (%s); retrying",
                  mosquitto_reason_string(rc));
    return;
  }
  Say(kConnected);
  if (gClosedUp) TakenOver();
  gClosedUp = false;
  int mid = -1;
  if (gCfg.sparkplug)
    mosquitto_subscribe(m, nullptr, gTopicCommand, kQosSparkplugCommand);
  else
    mosquitto_publish(m, &mid, gTopicOnline, 1, "1", kQos, true);
  std::lock_guard<std::mutex> lk(gLock);
  gShared.onlineMid = mid;
  // Messages at QoS 0 that the old connection had not written are dropped.
  if (gCfg.sparkplug) gShared.unsent = 0;
  if (gShared.dropped) SayDropped(gShared.dropped);
  gShared.dropped = 0;
  gShared.connected = true;
  gShared.republish = true;
  gWake.notify_all();
}

// `reason`: the broker's own, when it said why it closed the connection.
void OnDisconnect(mosquitto*, void*, int reason, const mosquitto_property*) {
  if (reason == MQTT_RC_SESSION_TAKEN_OVER) std::snprintf(gCause, sizeof gCause, "%s", kTakenOverText);
  std::lock_guard<std::mutex> lk(gLock);
  gShared.connected = false;
  gShared.closed = true;
  gWake.notify_all();
}

// The only message the display subscribes to: its node's commands, of which
// it heeds the rebirth alone. Nothing of a command reaches anything but the
// publisher's own session.
void OnMessage(mosquitto*, void*, const mosquitto_message* msg) {
  if (!msg || !msg->topic || std::strcmp(msg->topic, gTopicCommand) != 0 || msg->payloadlen < 0) return;
  if (!SparkplugRebirthAsked(msg->payload, static_cast<size_t>(msg->payloadlen))) return;
  {
    std::lock_guard<std::mutex> lk(gLock);
    gShared.rebirth = true;
  }
  gWake.notify_all();
}

// Called once the broker acknowledged a message.
void OnPublish(mosquitto*, void*, int mid) {
  std::lock_guard<std::mutex> lk(gLock);
  if (mid != gShared.onlineMid && gShared.unsent > 0) --gShared.unsent;
  gWake.notify_all();
}

// A failed TLS handshake is only reported through the library's log, while
// the connection's TLS state still exists: its verification result tells
// why. The library checks the broker's name in its own verification
// callback, which fails a certificate whose chain is good without giving a
// reason: OpenSSL then records "unspecified".
// The broker's alerts about the display's own certificate, by OpenSSL's
// reason, which the library's log line holds as "error:XXXXXXXX:".
struct Alert {
  int reason;
  const char* what;
};
constexpr char kNeedCertificate[] =
    "TLS: the broker asks for a client certificate (M74CLCD_MQTT_CERT, M74CLCD_MQTT_KEY); retrying";
constexpr char kRefusedCertificate[] = "TLS: the broker refused the client certificate (%s); retrying";
constexpr Alert kAlerts[] = {
    {SSL_R_TLSV13_ALERT_CERTIFICATE_REQUIRED, nullptr},
    {SSL_R_TLSV1_ALERT_UNKNOWN_CA, "not of a CA it trusts"},
    {SSL_R_SSLV3_ALERT_BAD_CERTIFICATE, "a bad certificate"},
    {SSL_R_SSLV3_ALERT_CERTIFICATE_UNKNOWN, "not of a CA it trusts"},
    {SSL_R_SSLV3_ALERT_CERTIFICATE_EXPIRED, "expired"},
    {SSL_R_SSLV3_ALERT_CERTIFICATE_REVOKED, "revoked"},
    {SSL_R_TLSV1_ALERT_ACCESS_DENIED, "access denied"},
};

// True when the alert was about the display's certificate, with its cause set.
bool CertificateAlert(const char* detail) {
  constexpr char kError[] = "error:";
  const char* at = std::strstr(detail, kError);
  if (!at) return false;
  const auto code = static_cast<unsigned long>(std::strtoul(at + sizeof kError - 1, nullptr, 16));
  for (const Alert& a : kAlerts) {
    if (ERR_GET_REASON(code) != a.reason) continue;
    if (!a.what) std::snprintf(gCause, sizeof gCause, "%s", kNeedCertificate);
    else std::snprintf(gCause, sizeof gCause, kRefusedCertificate, a.what);
    return true;
  }
  return false;
}

void TlsCause(mosquitto* m, const char* detail) {
  const SSL* ssl = static_cast<const SSL*>(mosquitto_ssl_get(m));
  const long verify = ssl ? SSL_get_verify_result(ssl) : X509_V_OK;
  const bool certificate = ssl && SSL_get0_peer_certificate(ssl) != nullptr;
  if (verify == X509_V_ERR_UNSPECIFIED || verify == X509_V_ERR_HOSTNAME_MISMATCH)
    std::snprintf(gCause, sizeof gCause, "TLS: the broker's certificate is not for %.100s; retrying",
                  gCfg.host);
  else if (verify != X509_V_OK)
    std::snprintf(gCause, sizeof gCause, "TLS: the broker's certificate is not trusted (%s); retrying",
                  X509_verify_cert_error_string(verify));
  else if (!certificate)
    std::snprintf(gCause, sizeof gCause, "TLS: no TLS answer (not a TLS port?); retrying");
  else if (!CertificateAlert(detail))
    std::snprintf(gCause, sizeof gCause, "TLS failed (%.120s); retrying", detail);
}

void OnLog(mosquitto* m, void*, int level, const char* text) {
  constexpr char kTlsError[] = "OpenSSL Error";
  if (level == MOSQ_LOG_ERR && !gCause[0] && std::strncmp(text, kTlsError, sizeof kTlsError - 1) == 0)
    TlsCause(m, text);
}

// Why an attempt or a connection ended, from the library's code.
struct Failure {
  int rc;
  const char* what;
};
constexpr Failure kFailures[] = {
    {MOSQ_ERR_PROTOCOL, "answered with something that is not MQTT; retrying"},
    {MOSQ_ERR_MALFORMED_PACKET, "answered with something that is not MQTT; retrying"},
    {MOSQ_ERR_TLS, "TLS failed; retrying"},
    {MOSQ_ERR_KEEPALIVE, "did not answer; retrying"},
    {MOSQ_ERR_CONN_LOST, "closed the connection; retrying"},
    {MOSQ_ERR_EAI, "name not found; retrying"},
};

// A failure of the system's, by the errno the library left.
constexpr Failure kSystemFailures[] = {
    {ECONNREFUSED, "not reachable; retrying"},  {ENETUNREACH, "not reachable; retrying"},
    {EHOSTUNREACH, "not reachable; retrying"},  {ETIMEDOUT, "not reachable; retrying"},
    {ECONNRESET, "closed the connection; retrying"}, {EPIPE, "closed the connection; retrying"},
};

const char* FailureText(int rc, int err, bool up) {
  if (gCause[0]) return gCause;
  if (up) return kLost;
  for (const Failure& f : kFailures)
    if (f.rc == rc) return f.what;
  for (const Failure& f : kSystemFailures)
    if (rc == MOSQ_ERR_ERRNO && f.rc == err) return f.what;
  return "the connection failed; retrying";
}

// Under gLock, released while the library takes the message.
void PublishBytes(std::unique_lock<std::mutex>& lk, const char* topic, const void* bytes, size_t len, int qos,
                  bool retain) {
  ++gShared.unsent;
  lk.unlock();
  int rc = mosquitto_publish(gMosq, nullptr, topic, static_cast<int>(len), bytes, qos, retain);
  lk.lock();
  if (rc != MOSQ_ERR_SUCCESS && gShared.unsent > 0) --gShared.unsent;
}

void Publish(std::unique_lock<std::mutex>& lk, const char* topic, const char* json, bool retain) {
  PublishBytes(lk, topic, json, std::strlen(json), kQos, retain);
}

uint64_t NowMs() { return SparkplugMs(WallClock()); }

// The death of the next connection, as its last will: each connection has a
// bdSeq of its own, which its birth repeats.
int SparkplugWill(mosquitto* m, uint8_t bdSeq) {
  uint8_t payload[kSparkplugPayloadBytes];
  size_t len = 0;
  if (!SparkplugDeath(bdSeq, NowMs(), payload, sizeof payload, &len)) return MOSQ_ERR_INVAL;
  return mosquitto_will_set(m, gTopicDeath, static_cast<int>(len), payload, kQosSparkplugDeath, false);
}

// The broker ended a working connection itself (not a silence, not TLS).
bool ClosedByBroker(int rc, int err) {
  return rc == MOSQ_ERR_CONN_LOST || gCause[0] ||
         (rc == MOSQ_ERR_ERRNO && (err == ECONNRESET || err == EPIPE));
}

// A step of the back-off less its random share.
Millis Jittered(Seconds step) {
  const auto ms = std::chrono::duration_cast<Millis>(step).count();
  std::uniform_int_distribution<long long> share(0, ms / kJitterShareDivisor);
  return Millis(ms - share(gRandom));
}

// Whatever ended an attempt, the next one comes after the back-off: 1 s,
// doubled each time up to 30 s, each wait shortened by a random share. Only
// a connection that held for 30 s starts it again from 1 s: a peer that
// accepts and drops at once is no broker to hurry back to.
void NetworkMain() {
  Seconds delay = kFirstRetry;
  bool up = false;
  Clock::time_point upSince;
  int rc = mosquitto_connect_async(gMosq, gCfg.address, gCfg.port, kKeepAliveS);
  for (;;) {
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop(gMosq, kLoopMs, 1);
    const int err = errno;
    std::unique_lock<std::mutex> lk(gLock);
    if (gShared.quit || (gShared.stop && rc != MOSQ_ERR_SUCCESS)) return;
    if (rc == MOSQ_ERR_SUCCESS) {
      if (gShared.connected && !up) upSince = Clock::now();
      up = gShared.connected;
      continue;
    }
    if (up && Clock::now() - upSince >= kSteadyConnection) delay = kFirstRetry;
    lk.unlock();
    gClosedUp = up && ClosedByBroker(rc, err);
    Say(FailureText(rc, err, up));
    gCause[0] = 0;
    up = false;
    lk.lock();
    if (gWake.wait_for(lk, Jittered(delay), [] { return gShared.stop; })) return;
    delay = std::min(delay * 2, kLastRetry);
    if (gCfg.sparkplug) gShared.bdSeq = SparkplugNextSeq(gShared.bdSeq);
    const uint8_t bdSeq = gShared.bdSeq;
    lk.unlock();
    rc = gCfg.sparkplug ? SparkplugWill(gMosq, bdSeq) : MOSQ_ERR_SUCCESS;
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_reconnect_async(gMosq);
  }
}

// The publisher thread's Sparkplug session: the state the host was last told
// of, the screenshot it was told of last (none while the name is empty), and
// the seq of the next message.
struct SparkplugSession {
  MqttState told;
  SparkplugShot shot{};
  uint8_t seq = 0;
};

// Under gLock, released while the payload is made. A birth after each
// connection, each rebirth command and each change of the axes' unit (a
// property, which only a birth tells), with seq 0; otherwise the metrics that
// changed since the last message.
void PublishSparkplug(std::unique_lock<std::mutex>& lk, SparkplugSession& sp, const MqttState& st,
                      const timespec& time, bool birth) {
  static uint8_t payload[kSparkplugPayloadBytes];
  const uint8_t bdSeq = gShared.bdSeq;
  if (SparkplugRebirthDue(sp.told, st)) birth = true;
  if (birth) sp.seq = 0;
  const uint8_t seq = sp.seq;
  lk.unlock();
  size_t len = 0;
  const SparkplugShot* shot = sp.shot.file[0] ? &sp.shot : nullptr;
  const bool ok = birth ? SparkplugBirth(st, time, bdSeq, NowMs(), seq, payload, sizeof payload, &len, shot)
                        : SparkplugData(sp.told, st, time, NowMs(), seq, payload, sizeof payload, &len);
  lk.lock();
  if (!ok) return;
  sp.told = st;
  sp.seq = SparkplugNextSeq(sp.seq);
  PublishBytes(lk, birth ? gTopicBirth : gTopicData, payload, len, kQosSparkplugData, false);
}

// Under gLock, released while the payload is made. A screenshot, as data
// with the next seq; the births that follow repeat it.
void PublishSparkplugShot(std::unique_lock<std::mutex>& lk, SparkplugSession& sp, const MqttEvent& ev) {
  static uint8_t payload[kSparkplugPayloadBytes];
  if (ev.kind != EventKind::Screenshot) return;
  SparkplugShot shot{};
  ShotFileName(ev.value, shot.file);
  shot.ms = SparkplugMs(ev.time);
  const uint8_t seq = sp.seq;
  lk.unlock();
  size_t len = 0;
  const bool ok = SparkplugScreenshot(shot, NowMs(), seq, payload, sizeof payload, &len);
  lk.lock();
  if (!ok) return;
  sp.shot = shot;
  sp.seq = SparkplugNextSeq(sp.seq);
  PublishBytes(lk, gTopicData, payload, len, kQosSparkplugData, false);
}

void PublisherMain() {
  static char json[kJsonBytes];
  uint32_t seq = 0;   // the number of the next message
  SparkplugSession sp;
  Shared& s = gShared;
  Clock::time_point nextState = Clock::now();
  std::unique_lock<std::mutex> lk(gLock);
  while (!s.stop) {
    const bool room = s.connected && s.unsent < kMaxUnsent;
    // The numbers of dropped events are skipped: a gap in `seq` is as wide as
    // the loss.
    seq += s.skipped;
    s.skipped = 0;
    // Sparkplug: a birth that is owed goes first, so that data follow it.
    const bool birthOwed = gCfg.sparkplug && (s.republish || s.rebirth);
    if (room && s.count > 0 && !birthOwed) {
      MqttEvent ev = s.ring[s.first];
      s.first = (s.first + 1) % kEventSlots;
      --s.count;
      if (gCfg.sparkplug) {
        PublishSparkplugShot(lk, sp, ev);
        continue;
      }
      lk.unlock();
      bool ok = NumberedEventJson(ev, seq, json, sizeof json);
      lk.lock();
      seq += ok;
      if (ok) Publish(lk, gTopicEvent, json, false);
      continue;
    }
    if (!room || !s.haveState || !(s.stateNew || s.republish || s.rebirth)) {
      gWake.wait(lk);
      continue;
    }
    // The newest state wins: whatever came in while waiting replaces the rest.
    if (Clock::now() < nextState) {
      gWake.wait_until(lk, nextState);
      continue;
    }
    MqttState st = s.state;
    const timespec time = s.stateTime;
    const bool birth = s.republish || s.rebirth;
    s.stateNew = s.republish = s.rebirth = false;
    nextState = Clock::now() + kStateInterval;
    if (gCfg.sparkplug) {
      PublishSparkplug(lk, sp, st, time, birth);
      continue;
    }
    lk.unlock();
    bool ok = StampedStateJson(st, time, seq, json, sizeof json);
    lk.lock();
    seq += ok;
    if (ok) Publish(lk, gTopicState, json, true);
  }
}

bool SparkplugTopic(char (&topic)[kSparkplugTopicBytes], const char* type) {
  int n = std::snprintf(topic, sizeof topic, "spBv1.0/%s/%s/%s", gCfg.group, type, gCfg.node);
  return n > 0 && static_cast<size_t>(n) < sizeof topic;
}

bool Topics() {
  if (gCfg.sparkplug)
    return SparkplugTopic(gTopicBirth, "NBIRTH") && SparkplugTopic(gTopicData, "NDATA") &&
           SparkplugTopic(gTopicDeath, "NDEATH") && SparkplugTopic(gTopicCommand, "NCMD");
  int a = std::snprintf(gTopicOnline, sizeof gTopicOnline, "%s/online", gCfg.prefix);
  int b = std::snprintf(gTopicState, sizeof gTopicState, "%s/state", gCfg.prefix);
  int c = std::snprintf(gTopicEvent, sizeof gTopicEvent, "%s/event", gCfg.prefix);
  return a > 0 && b > 0 && c > 0 && static_cast<size_t>(a) < sizeof gTopicOnline &&
         static_cast<size_t>(b) < sizeof gTopicState && static_cast<size_t>(c) < sizeof gTopicEvent;
}

// The library only opens the CA file when it connects, and then fails every
// attempt alike: it is read here first, and refused when it holds no
// certificate.
bool CaFileUsable(const char* path, char* error, size_t cap) {
  X509_STORE* store = X509_STORE_new();
  bool ok = store && X509_STORE_load_file(store, path) == 1;
  X509_STORE_free(store);
  if (!ok)
    std::snprintf(error, cap, "the CA file %.200s is unusable (missing, unreadable or no certificate)", path);
  return ok;
}

// The key was found unencrypted at the start; should it have been swapped
// for an encrypted one since, the library is given no passphrase rather than
// asking the terminal for one.
int NoPassphrase(char*, int, int, void*) { return 0; }

// The client with its last will, credentials and TLS; nullptr with the reason.
// Its client id is the topic prefix: a display that restarts while the broker
// still holds its old, half-open connection takes that session over, and the
// broker closes the old connection then rather than a keepalive later, when
// its will would say "offline" over the new "online". MQTT 5, so that the
// broker says when it hands the session to another client.
mosquitto* NewClient(char* error, size_t cap) {
  mosquitto* m = mosquitto_new(gCfg.prefix, true, nullptr);
  if (!m) {
    std::snprintf(error, cap, "cannot create the client");
    return nullptr;
  }
  mosquitto_connect_callback_set(m, OnConnect);
  mosquitto_disconnect_v5_callback_set(m, OnDisconnect);
  mosquitto_publish_callback_set(m, OnPublish);
  mosquitto_log_callback_set(m, OnLog);
  if (gCfg.sparkplug) mosquitto_message_callback_set(m, OnMessage);
  // Publishing from another thread than the one running the loop.
  int rc = mosquitto_threaded_set(m, true);
  if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  if (rc == MOSQ_ERR_SUCCESS)
    rc = gCfg.sparkplug ? SparkplugWill(m, 0) : mosquitto_will_set(m, gTopicOnline, 1, "0", kQos, true);
  if (rc == MOSQ_ERR_SUCCESS && gCfg.user[0])
    rc = mosquitto_username_pw_set(m, gCfg.user, gCfg.hasPassword ? gCfg.password : nullptr);
  ForgetPassword(&gCfg);
  if (rc == MOSQ_ERR_SUCCESS && gCfg.cafile[0]) {
    if (!CaFileUsable(gCfg.cafile, error, cap) ||
        mosquitto_tls_set(m, gCfg.cafile, nullptr, gCfg.certfile[0] ? gCfg.certfile : nullptr,
                          gCfg.keyfile[0] ? gCfg.keyfile : nullptr, NoPassphrase) != MOSQ_ERR_SUCCESS) {
      if (!error[0]) std::snprintf(error, cap, "cannot use the CA file %.200s", gCfg.cafile);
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
  char error[kErrorBytes] = "";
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
  gCause[0] = gSaid[0] = 0;
  gTakenOver = gClosedUp = gClaimedTwice = false;
  gRandom.seed(std::random_device{}());
  gPublisher = std::thread(PublisherMain);
  gNetwork = std::thread(NetworkMain);
  gRunning = true;
  gHaveLast = false;
}

void MqttPass() {
  if (!gRunning) return;
  MqttState now;
  TakeState(&now);
  if (gHaveLast && now == gLast) return;
  MqttEvent events[kEventsPerPass];
  const timespec time = WallClock();
  size_t n = gHaveLast ? StateEvents(gLast, now, time, events, kEventsPerPass) : 0;
  gLast = now;
  gHaveLast = true;
  {
    std::lock_guard<std::mutex> lk(gLock);
    gShared.state = now;
    gShared.stateTime = time;
    gShared.haveState = gShared.stateNew = true;
    // Sparkplug has metrics, not events: the keys and the switch are metrics.
    for (size_t i = 0; i < n && !gCfg.sparkplug; ++i) Push(events[i]);
  }
  gWake.notify_all();
}

void MqttScreenshot() {
  if (!gRunning) return;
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
  bool connected;
  uint8_t bdSeq;
  {
    std::lock_guard<std::mutex> lk(gLock);
    connected = gShared.connected;
    bdSeq = gShared.bdSeq;
    gShared.closed = false;
  }
  // A clean exit says "offline" (Sparkplug: its death) itself, then waits a
  // little for the broker to take it; a broker that does not gets the last
  // will instead.
  if (connected) {
    uint8_t death[kSparkplugPayloadBytes];
    size_t len = 0;
    if (!gCfg.sparkplug)
      mosquitto_publish(gMosq, nullptr, gTopicOnline, 1, "0", kQos, true);
    else if (SparkplugDeath(bdSeq, NowMs(), death, sizeof death, &len))
      mosquitto_publish(gMosq, nullptr, gTopicDeath, static_cast<int>(len), death, kQosSparkplugDeath, false);
    if (mosquitto_disconnect(gMosq) == MOSQ_ERR_SUCCESS) {
      std::unique_lock<std::mutex> lk(gLock);
      gWake.wait_for(lk, kStopWait, [] { return gShared.closed; });
    }
  }
  {
    std::lock_guard<std::mutex> lk(gLock);
    gShared.quit = true;
  }
  gWake.notify_all();
  gNetwork.join();
  mosquitto_destroy(gMosq);
  gMosq = nullptr;
  mosquitto_lib_cleanup();
}
