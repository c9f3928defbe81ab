// The web view's server: libmicrohttpd, a thread for each connection.
//
// The main loop's part is the display's observer: it copies what changed into
// the staging picture (frame.cpp) and goes on. Each connection's thread answers
// its requests; an /events stream waits for a new picture or state and sends a
// line announcing it, the browser then fetches /screen.png, which is encoded
// there and only when the picture has changed. A browser that stops reading
// holds its own thread alone: its stream ends once it fetches none of the
// pictures it is told of, and the door (web/door.h) closes connections that
// take too long over their requests.
#include "web/web.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mqtt/state.h"
#include "platform/console.h"
#include "platform/display.h"
#include "web/config.h"
#include "web/door.h"
#include "web/frame.h"
#include "web/page.h"

namespace {
constexpr char kListenVariable[] = "M74CLCD_WEB";
constexpr char kPasswordVariable[] = "M74CLCD_WEB_PASSWORD_FILE";
constexpr char kCertVariable[] = "M74CLCD_WEB_CERT";
constexpr char kKeyVariable[] = "M74CLCD_WEB_KEY";
constexpr char kRealm[] = "m74clcd";
constexpr int kViewersMax = 8;                 // /events streams at once
// Room for as many more on their way out: a stream that gives its place up
// keeps its slot until libmicrohttpd is done with it.
constexpr int kViewerSlots = 2 * kViewersMax;
// A connection that moves nothing this long is closed (one whose viewer has
// let its socket fill up; the door closes the others sooner).
constexpr unsigned kIdleTimeoutS = 10;
constexpr long long kKeepAliveMs = 4000;       // under the idle timeout, well apart
constexpr long long kPictureIntervalMs = 100;  // at most 10 pictures a second to a viewer
constexpr long long kGoneCheckMs = 500;        // how soon a viewer that left frees its place
// A viewer's page fetches each picture it is told of; one that has fetched
// none this long after being told has stopped taking its stream, and its
// place goes to others.
constexpr long long kUntakenMs = 5000;
// When every place is taken, a newcomer takes the place of a viewer that has
// never fetched a picture it was told of, or of one that has let a picture
// wait this long (a page fetches each at once).
constexpr long long kOvertakenMs = 1000;
constexpr size_t kEventBlock = 1024;           // what libmicrohttpd asks a stream for at once
constexpr size_t kEventMax = 1024;             // one state event with its JSON
constexpr size_t kStateJsonMax = 768;

// Sent with every answer. The page runs only its own script and style sheet
// and connects only back here; nothing may frame it.
constexpr char kContentSecurity[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
// TLS 1.2 and 1.3 only, and only key exchanges with forward secrecy (ECDHE)
// and authenticated ciphers: a recorded conversation stays closed even to
// whoever takes the key later.
constexpr char kTlsPriorities[] =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-KX-ALL:+ECDHE-RSA:+ECDHE-ECDSA:"
    "-CIPHER-ALL:+AES-256-GCM:+AES-128-GCM:+CHACHA20-POLY1305:-MAC-ALL:+AEAD";
struct HeaderLine {
  const char* name;
  const char* value;
};
constexpr HeaderLine kEveryAnswer[] = {
    {MHD_HTTP_HEADER_CACHE_CONTROL, "no-store"},
    {"X-Content-Type-Options", "nosniff"},
    {"Content-Security-Policy", kContentSecurity},
    {"Referrer-Policy", "no-referrer"},
};

// One /events stream; the slot is its connection thread's while `used`.
struct Viewer {
  bool used;
  bool leaving;   // its place was given to a newcomer: the stream ends
  int fd;   // the connection's socket, to see the viewer leave
  uint64_t ticket;   // the page names it when it fetches a picture
  long long untaken_ms;   // since when a picture told of waits to be fetched; 0: none
  bool fetched;           // its page has fetched a picture
  FrameSeen seen;
  bool told_state;        // `shown` holds the state it was last told
  MqttState shown;
  long long last_picture_ms;
  char text[kEventMax];
  size_t length, sent;
};

WebSettings settings;   // large (the PEM texts): kept out of any stack
MHD_Daemon* daemon_;
DisplayObserver previous;
std::atomic<bool> stopping;
char page[kPageMax];
size_t page_length;
pthread_mutex_t viewers_lock = PTHREAD_MUTEX_INITIALIZER;
Viewer viewers[kViewerSlots];
uint64_t tickets;   // the last one given

void Report(const char* why) {
  char line[512];
  std::snprintf(line, sizeof line, "m74clcd: web view off: %s", why);
  ConsoleErr(line);
}

// The library's own messages mean nothing to the operator.
void Quiet(void*, const char*, va_list) {}

long long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void Observe(const uint32_t* rgb, const ScreenRect* rects, int n) {
  FrameObserve(rgb, rects, n);
  if (previous) previous(rgb, rects, n);
}

// --- answers

// A picture fetched for the viewer of `ticket` (the page's `v` argument).
void Fetched(const char* ticket) {
  if (ticket == nullptr) return;
  char* end = nullptr;
  unsigned long long t = std::strtoull(ticket, &end, 10);
  if (end == ticket || *end != '\0' || t == 0) return;
  pthread_mutex_lock(&viewers_lock);
  for (Viewer& v : viewers)
    if (v.used && v.ticket == t) v.untaken_ms = 0, v.fetched = true;
  pthread_mutex_unlock(&viewers_lock);
}

MHD_Result Send(MHD_Connection* c, unsigned status, MHD_Response* r, const char* type) {
  if (r == nullptr) return MHD_NO;
  for (const HeaderLine& h : kEveryAnswer) MHD_add_response_header(r, h.name, h.value);
  if (type) MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type);
  MHD_Result done = MHD_queue_response(c, status, r);
  MHD_destroy_response(r);
  return done;
}

MHD_Response* Text(const char* s, size_t n, MHD_ResponseMemoryMode mode) {
  return MHD_create_response_from_buffer(n, const_cast<char*>(s), mode);
}

MHD_Result Plain(MHD_Connection* c, unsigned status, const char* text) {
  return Send(c, status, Text(text, std::strlen(text), MHD_RESPMEM_PERSISTENT),
              "text/plain; charset=utf-8");
}

MHD_Result NotAllowed(MHD_Connection* c) {
  MHD_Response* r = Text("GET and HEAD only\n", 18, MHD_RESPMEM_PERSISTENT);
  if (r) MHD_add_response_header(r, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
  return Send(c, MHD_HTTP_METHOD_NOT_ALLOWED, r, "text/plain; charset=utf-8");
}

MHD_Result Page(MHD_Connection* c, bool) {
  return Send(c, MHD_HTTP_OK, Text(page, page_length, MHD_RESPMEM_PERSISTENT),
              "text/html; charset=utf-8");
}

MHD_Result Script(MHD_Connection* c, bool) {
  return Send(c, MHD_HTTP_OK, Text(kPageScript, std::strlen(kPageScript), MHD_RESPMEM_PERSISTENT),
              "text/javascript; charset=utf-8");
}

MHD_Result Style(MHD_Connection* c, bool) {
  return Send(c, MHD_HTTP_OK, Text(kPageStyle, std::strlen(kPageStyle), MHD_RESPMEM_PERSISTENT),
              "text/css; charset=utf-8");
}

void TakePng(const uint8_t* png, size_t n, void* context) {
  *static_cast<MHD_Response**>(context) =
      MHD_create_response_from_buffer(n, const_cast<uint8_t*>(png), MHD_RESPMEM_MUST_COPY);
}

MHD_Result Screen(MHD_Connection* c, bool) {
  Fetched(MHD_lookup_connection_value(c, MHD_GET_ARGUMENT_KIND, "v"));
  MHD_Response* r = nullptr;
  if (!FramePng(TakePng, &r)) return Plain(c, MHD_HTTP_SERVICE_UNAVAILABLE, "no picture\n");
  return Send(c, MHD_HTTP_OK, r, "image/png");
}

MHD_Result State(MHD_Connection* c, bool) {
  char json[kStateJsonMax];
  if (!StateJson(FrameState(), json, sizeof json)) return Plain(c, MHD_HTTP_INTERNAL_SERVER_ERROR, "\n");
  return Send(c, MHD_HTTP_OK, Text(json, std::strlen(json), MHD_RESPMEM_MUST_COPY),
              "application/json");
}

// --- /events

void Append(Viewer* v, const char* text) {
  size_t n = std::strlen(text);
  if (v->length + n > sizeof v->text) return;   // never: an event is far shorter
  std::memcpy(v->text + v->length, text, n);
  v->length += n;
}

// The next lines for a viewer: a new state, a new picture's number, or a
// keep-alive comment when nothing came for kKeepAliveMs. False: the view ends.
// Whether the viewer has closed its end (a write would find out only later).
bool Gone(const Viewer* v) {
  pollfd p = {v->fd, POLLRDHUP, 0};
  return v->fd >= 0 && poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// Whether the viewer's place is no longer its own: it was given to a
// newcomer, or the page has let a picture it was told of wait too long.
bool Dismissed(const Viewer* v) {
  pthread_mutex_lock(&viewers_lock);
  bool late = v->leaving || (v->untaken_ms != 0 && NowMs() - v->untaken_ms > kUntakenMs);
  pthread_mutex_unlock(&viewers_lock);
  return late;
}

void Told(Viewer* v) {
  pthread_mutex_lock(&viewers_lock);
  if (v->untaken_ms == 0) v->untaken_ms = NowMs();
  pthread_mutex_unlock(&viewers_lock);
}

// Whether the stream should end: the view is stopping, or the viewer has
// left or does not take what it is told of (its place is for others).
bool Over(Viewer* v) { return stopping.load() || Gone(v) || Dismissed(v); }

// Waits for news in steps of kGoneCheckMs, up to kKeepAliveMs; false when
// nothing came or the stream is over.
bool Await(Viewer* v, FrameNews* news) {
  for (long long waited = 0; waited < kKeepAliveMs; waited += kGoneCheckMs) {
    long long now = NowMs(), next_picture = v->last_picture_ms + kPictureIntervalMs;
    if (FrameWait(&v->seen, kGoneCheckMs, next_picture > now ? next_picture - now : 0, news))
      return true;
    if (Over(v)) return false;
  }
  return false;
}

// Whether the state differs from what the viewer was told in what its page
// shows (the screen, the link, the message): the axis values move with every
// picture, and the picture shows them.
bool NewToThePage(Viewer* v, const MqttState& now) {
  const MqttState& was = v->shown;
  bool same = v->told_state && was.mode == now.mode && was.linkLost == now.linkLost && was.msg == now.msg &&
              was.code == now.code;
  v->told_state = true;
  v->shown = now;
  return !same;
}

bool Compose(Viewer* v) {
  v->length = v->sent = 0;
  if (Over(v)) return false;
  FrameNews news;
  if (!Await(v, &news)) {
    if (Over(v)) return false;
    Append(v, ": keep-alive\n\n");
    return true;
  }
  if (news.state && NewToThePage(v, news.stateNow)) {
    char json[kStateJsonMax];
    if (StateJson(news.stateNow, json, sizeof json)) {
      Append(v, "event: state\ndata: ");
      Append(v, json);
      Append(v, "\n\n");
    }
  }
  if (news.picture) {
    char line[64];
    std::snprintf(line, sizeof line, "event: picture\ndata: %llu\n\n",
                  static_cast<unsigned long long>(v->seen.picture));
    Append(v, line);
    v->last_picture_ms = NowMs();
    Told(v);
  }
  return true;
}

ssize_t Stream(void* context, uint64_t, char* buf, size_t max) {
  Viewer* v = static_cast<Viewer*>(context);
  if (v->sent == v->length && !Compose(v)) return MHD_CONTENT_READER_END_OF_STREAM;
  size_t n = v->length - v->sent < max ? v->length - v->sent : max;
  std::memcpy(buf, v->text + v->sent, n);
  v->sent += n;
  return static_cast<ssize_t>(n);
}

void Release(void* context) {
  pthread_mutex_lock(&viewers_lock);
  static_cast<Viewer*>(context)->used = false;
  pthread_mutex_unlock(&viewers_lock);
}

// Whether a viewer may be made to leave for a newcomer, and which of two
// goes first: one that never fetched a picture, then the longest waiting.
bool MayLeave(const Viewer& v, long long now) {
  return v.used && !v.leaving && v.untaken_ms != 0 && (!v.fetched || now - v.untaken_ms >= kOvertakenMs);
}
bool Before(const Viewer& a, const Viewer& b) {
  if (a.fetched != b.fetched) return !a.fetched;
  return a.untaken_ms < b.untaken_ms;
}

// The viewer that leaves for a newcomer; null when none may. Under viewers_lock.
Viewer* Overtaken(long long now) {
  Viewer* worst = nullptr;
  for (Viewer& v : viewers)
    if (MayLeave(v, now) && (worst == nullptr || Before(v, *worst))) worst = &v;
  return worst;
}

// A free slot when fewer than kViewersMax watch, or when one who watches has
// stopped taking its pictures: that one leaves (its socket is shut down, so
// libmicrohttpd ends it at once; the slot keeps the descriptor valid until
// Release). Under viewers_lock.
Viewer* Place() {
  int watching = 0;
  Viewer* free = nullptr;
  for (Viewer& v : viewers) {
    watching += v.used && !v.leaving;
    if (!v.used && free == nullptr) free = &v;
  }
  if (free == nullptr) return nullptr;
  if (watching < kViewersMax) return free;
  Viewer* old = Overtaken(NowMs());
  if (old == nullptr) return nullptr;
  old->leaving = true;
  if (old->fd >= 0) shutdown(old->fd, SHUT_RDWR);
  return free;
}

Viewer* Arrive(int fd) {
  pthread_mutex_lock(&viewers_lock);
  Viewer* v = Place();
  if (v) {
    *v = {};
    v->used = true;
    v->fd = fd;
    v->ticket = ++tickets;
    char line[64];
    // A dropped stream is taken up again soon; the page names its ticket
    // with each picture it fetches.
    std::snprintf(line, sizeof line, "retry: 2000\nevent: viewer\ndata: %llu\n\n",
                  static_cast<unsigned long long>(v->ticket));
    Append(v, line);
  }
  pthread_mutex_unlock(&viewers_lock);
  return v;
}

MHD_Result Events(MHD_Connection* c, bool head) {
  if (head) return Send(c, MHD_HTTP_OK, Text("", 0, MHD_RESPMEM_PERSISTENT), "text/event-stream");
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
  Viewer* v = Arrive(info ? info->connect_fd : -1);
  if (v == nullptr) return Plain(c, MHD_HTTP_SERVICE_UNAVAILABLE, "too many viewers\n");
  MHD_Response* r = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kEventBlock, Stream, v, Release);
  if (r == nullptr) Release(v);
  return Send(c, MHD_HTTP_OK, r, "text/event-stream");
}

struct Route {
  const char* path;
  MHD_Result (*answer)(MHD_Connection*, bool head);
};
constexpr Route kRoutes[] = {
    {"/", Page},        {"/page.js", Script}, {"/page.css", Style},
    {"/screen.png", Screen}, {"/events", Events}, {"/state", State},
};

// Whether the request carries the password. A wrong one slows its address
// (the door); asking without one does not.
bool Authorised(MHD_Connection* c) {
  if (!settings.password) return true;
  char* given = nullptr;
  char* user = MHD_basic_auth_get_username_password(c, &given);
  bool right = user != nullptr && WebPasswordMatches(given, settings.secret);
  if (user != nullptr && !right) DoorWrongPassword(c);
  if (given) {
    explicit_bzero(given, std::strlen(given));
    MHD_free(given);
  }
  if (user) MHD_free(user);
  return right;
}

MHD_Result AskPassword(MHD_Connection* c) {
  MHD_Response* r = Text("password needed\n", 16, MHD_RESPMEM_PERSISTENT);
  if (r == nullptr) return MHD_NO;
  for (const HeaderLine& h : kEveryAnswer) MHD_add_response_header(r, h.name, h.value);
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
  MHD_Result done = MHD_queue_basic_auth_fail_response(c, kRealm, r);
  MHD_destroy_response(r);
  return done;
}

int headers_seen;   // its address marks a request whose headers have come

MHD_Result Answer(void*, MHD_Connection* c, const char* url, const char* method, const char*,
                  const char*, size_t* upload_size, void** request) {
  if (*request == nullptr) DoorHeadersIn(c);
  bool head = std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
  if (!head && std::strcmp(method, MHD_HTTP_METHOD_GET) != 0) return NotAllowed(c);
  if (*request == nullptr) {   // the headers alone: the answer comes with the next call
    *request = &headers_seen;
    return MHD_YES;
  }
  if (*upload_size != 0) {   // a body with a GET means nothing here
    *upload_size = 0;
    return MHD_YES;
  }
  const char* host = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
  if (settings.where.loopback && !WebHostIsLoopback(host))
    return Plain(c, MHD_HTTP_FORBIDDEN, "this view answers to a loopback address only\n");
  bool authorised = Authorised(c);
  DoorWaitTurn(c);   // after a wrong password from this address, a pause
  if (!authorised) return AskPassword(c);
  for (const Route& r : kRoutes)
    if (std::strcmp(url, r.path) == 0) return r.answer(c, head);
  return Plain(c, MHD_HTTP_NOT_FOUND, "not here\n");
}

// --- start

sockaddr_storage listen_address;   // read by the library while it starts

void SetAddress(const ListenAddress& where, sockaddr_storage* out) {
  *out = {};
  if (where.ipv6) {
    auto* s = reinterpret_cast<sockaddr_in6*>(out);
    s->sin6_family = AF_INET6;
    s->sin6_port = htons(static_cast<uint16_t>(where.port));
    inet_pton(AF_INET6, where.host, &s->sin6_addr);
  } else {
    auto* s = reinterpret_cast<sockaddr_in*>(out);
    s->sin_family = AF_INET;
    s->sin_port = htons(static_cast<uint16_t>(where.port));
    inet_pton(AF_INET, where.host, &s->sin_addr);
  }
}

MHD_Daemon* Listen() {
  SetAddress(settings.where, &listen_address);
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_ITC;
  if (settings.where.ipv6) flags |= MHD_USE_IPv6;
  if (settings.tls) flags |= MHD_USE_TLS;
  using Logger = void (*)(void*, const char*, va_list);
  Logger quiet = Quiet;
  MHD_OptionItem options[] = {
      {MHD_OPTION_SOCK_ADDR, 0, &listen_address},
      {MHD_OPTION_CONNECTION_LIMIT, kDoorLibraryConnectionsMax, nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, kIdleTimeoutS, nullptr},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(DoorNotice), nullptr},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(DoorAnswered), nullptr},
      {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(quiet), nullptr},
      // Without TLS the list ends here, before the key and certificate.
      {settings.tls ? MHD_OPTION_HTTPS_MEM_KEY : MHD_OPTION_END, 0, settings.key},
      {MHD_OPTION_HTTPS_MEM_CERT, 0, settings.cert},
      {MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(kTlsPriorities)},
      {MHD_OPTION_END, 0, nullptr},
  };
  // The threads take no signals: the quit signals stay the main loop's.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  MHD_Daemon* d = MHD_start_daemon(flags, static_cast<uint16_t>(settings.where.port), nullptr,
                                   nullptr, Answer, nullptr, MHD_OPTION_ARRAY, options,
                                   MHD_OPTION_END);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return d;
}

const char* Setting(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

void Forget() {
  explicit_bzero(settings.secret, sizeof settings.secret);
  explicit_bzero(settings.key, sizeof settings.key);
}
}  // namespace

void WebStart() {
  const char* listen = Setting(kListenVariable);
  if (listen == nullptr || daemon_ != nullptr) return;
  WebFiles files = {Setting(kPasswordVariable), Setting(kCertVariable), Setting(kKeyVariable)};
  if (const char* why = WebConfigure(listen, files, &settings)) {
    Forget();
    return Report(why);
  }
  if (settings.tls && MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
    Forget();
    return Report("this libmicrohttpd has no TLS");
  }
  char host[kHostNameMax + 1] = {};
  if (gethostname(host, kHostNameMax) != 0) std::strcpy(host, "m74clcd");
  page_length = ComposePage(host, page, sizeof page);
  FrameReset();
  FrameTakeState();
  stopping = false;
  if (!DoorStart()) {
    Forget();
    return Report("cannot start its thread");
  }
  daemon_ = Listen();
  if (daemon_ == nullptr) {
    DoorStop();
    DoorForget();
    Forget();
    char why[160];
    // The certificate and its key were checked before: it is the address.
    std::snprintf(why, sizeof why, "%s%s%s:%d cannot be listened on (in use or not this machine's)",
                  settings.where.ipv6 ? "[" : "", settings.where.host, settings.where.ipv6 ? "]" : "",
                  settings.where.port);
    return Report(why);
  }
  previous = DisplaySetObserver(Observe);
}

void WebStop() {
  if (daemon_ == nullptr) return;
  DisplaySetObserver(previous);
  previous = nullptr;
  // The streams waiting for a picture end at once; a connection stuck in
  // sending is shut down by the library.
  stopping = true;
  FrameWakeAll();
  DoorStop();
  MHD_stop_daemon(daemon_);
  DoorForget();
  daemon_ = nullptr;
  Forget();
}
