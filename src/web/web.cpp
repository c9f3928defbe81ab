// The web view's server: libmicrohttpd, a thread for each connection.
//
// The main loop's part is the display's observer: it copies what changed into
// the staging picture (frame.cpp) and goes on. Each connection's thread answers
// its requests; an /events stream waits for a new picture or state and sends
// it: the rectangles that changed since the stream's last picture, each a
// small PNG, encoded on the stream's thread (a new stream gets the whole
// picture first). /screen.png is encoded there and only when the picture has
// changed. A browser that stops reading holds its own thread alone: a stream
// that cannot hand its data over for a few seconds is closed, and the door
// (web/door.h) closes connections that take too long over their requests.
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
#include <zlib.h>

#include <atomic>
#include <cstdarg>
#include <cstddef>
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
// At most 40 pictures a second to a viewer: every one the display presents
// (20 a second when busy), never more than the browser paints.
constexpr long long kPictureIntervalMs = 25;
constexpr long long kGoneCheckMs = 500;        // how soon a viewer that left frees its place
// A stream's data goes out as soon as libmicrohttpd asks for more, which it
// does once the socket has taken what it had. A stream that has not been
// asked for more this long after handing data over has a viewer that does not
// read (or cannot): it is closed, and its place goes to others.
constexpr long long kStalledMs = 3000;
// When every place is taken, a newcomer takes the place of a stream that has
// not been able to hand its data over for this long (a reading browser takes
// each event at once); or else of one whose reader has not shown, this long
// after it began, that it reads: a stream's first event names a ticket, and
// the page asks for /reading?t=TICKET on receiving it. (A peer that does not
// read fills the sockets between it and the view, and is found stalled, only
// after some hundred KB.)
constexpr long long kOvertakenMs = 1000;
// The stream's socket holds this much unsent at most (the kernel doubles it),
// so that a viewer that stops reading is found out after little data.
constexpr int kStreamSendBuffer = 8 * 1024;
constexpr size_t kEventBlock = 4 * 1024;       // what libmicrohttpd asks a stream for at once
// One picture event at worst (the whole picture) and a state event beside it.
constexpr size_t kStateJsonMax = 768;
constexpr size_t kEventMax = kFrameEventMax + kStateJsonMax + 64;
// A browser that takes gzip gets its stream compressed, flushed after each
// event: the rectangles' PNG heads and the event lines repeat from one event
// to the next, and shrink to about 40 %. A small window does it; zlib's memory
// for it (the window, its hash chains and its output, about 70 KB at these
// sizes) comes from a fixed arena of the slot's own.
constexpr int kZipWindowBits = 13;   // an 8 KB window: the last few dozen events
constexpr int kZipMemLevel = 6;
constexpr int kZipLevel = 6;
constexpr int kGzipBits = 16;        // added to the window bits: a gzip header
constexpr size_t kZipArena = 128 * 1024;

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
  bool asked;             // libmicrohttpd is in the stream's callback, asking for data
  long long handed_ms;    // when the callback last handed data over
  long long began_ms;
  uint64_t ticket;        // named in its first event
  bool reads;             // its page has named the ticket
  uint64_t sent;          // the number of the last picture sent; 0: none
  FrameSeen seen;
  bool told_state;        // `shown` holds the state it was last told
  MqttState shown;
  long long last_picture_ms;
  char* text;   // kEventMax bytes of viewer_text, its slot's own
  size_t length, handed;   // of `text`: composed, handed over
  bool zip;                // the stream is gzip
  bool flushed;            // all that was handed to zlib has come out of it
  z_stream z;
  uint8_t* arena;          // kZipArena bytes of zip_arena, its slot's own
  size_t arena_used;
};

WebSettings settings;   // large (the PEM texts): kept out of any stack
MHD_Daemon* daemon_;
DisplayObserver previous;
std::atomic<bool> stopping;
char page[kPageMax];
size_t page_length;
pthread_mutex_t viewers_lock = PTHREAD_MUTEX_INITIALIZER;
Viewer viewers[kViewerSlots];
char viewer_text[kViewerSlots][kEventMax];   // the events being handed over, a slot's each
alignas(16) uint8_t zip_arena[kViewerSlots][kZipArena];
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
  if (v->length + n > kEventMax) return;   // never: kEventMax leaves room for it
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

// How long the viewer's stream has waited to hand its data over (0: it is
// being asked for data). Under viewers_lock.
long long Stalled(const Viewer& v, long long now) {
  return v.used && !v.leaving && !v.asked ? now - v.handed_ms : 0;
}

// Makes the viewer leave: its socket is shut down, so libmicrohttpd ends the
// stream at once (the slot keeps the descriptor valid until Release). Under
// viewers_lock.
void Dismiss(Viewer* v) {
  v->leaving = true;
  if (v->fd >= 0) shutdown(v->fd, SHUT_RDWR);
}

// Closes the streams that have not handed their data over for kStalledMs.
// Every stream looks at the others each time it is asked for data, so a
// stalled one is found while anyone watches; libmicrohttpd's idle timeout
// ends it otherwise. Under viewers_lock.
void DismissStalled(long long now) {
  for (Viewer& v : viewers)
    if (Stalled(v, now) > kStalledMs) Dismiss(&v);
}

// Whether the viewer's place is no longer its own: it was given to a
// newcomer, or another stream found it stalled.
bool Dismissed(const Viewer* v) {
  pthread_mutex_lock(&viewers_lock);
  bool gone = v->leaving;
  pthread_mutex_unlock(&viewers_lock);
  return gone;
}

// Whether the stream should end: the view is stopping, or the viewer has
// left or does not take what it is sent (its place is for others).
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
  v->length = v->handed = 0;
  if (Over(v)) return false;
  FrameNews news;
  if (!Await(v, &news)) {
    if (Over(v)) return false;
    // An event, not a comment: the page sees that its stream is alive.
    Append(v, "event: still\ndata: 1\n\n");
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
    v->length += FrameUpdateEvent(&v->sent, v->text + v->length, kEventMax - v->length);
    v->last_picture_ms = NowMs();
  }
  if (v->length == 0) Append(v, "event: still\ndata: 1\n\n");   // a picture of no news
  return true;
}

// Marks the stream as asked for data (true) or as having handed it over, and
// looks for streams that have stalled.
void Asked(Viewer* v, bool asked) {
  pthread_mutex_lock(&viewers_lock);
  long long now = NowMs();
  v->asked = asked;
  if (!asked) v->handed_ms = now;
  DismissStalled(now);
  pthread_mutex_unlock(&viewers_lock);
}

// zlib's memory, from the slot's arena: taken in order, given back all at
// once when the stream ends.
void* ZipAlloc(void* context, uInt items, uInt size) {
  Viewer* v = static_cast<Viewer*>(context);
  size_t n = (static_cast<size_t>(items) * size + 15) / 16 * 16;
  if (n > kZipArena - v->arena_used) return nullptr;
  void* p = v->arena + v->arena_used;
  v->arena_used += n;
  return p;
}
void ZipFree(void*, void*) {}

// Whether the stream can be gzip: the browser takes it and zlib starts.
bool StartZip(Viewer* v, MHD_Connection* c) {
  const char* accepts = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_ACCEPT_ENCODING);
  if (accepts == nullptr || std::strstr(accepts, "gzip") == nullptr) return false;
  v->arena = zip_arena[v - viewers];
  v->arena_used = 0;
  v->z = {};
  v->z.zalloc = ZipAlloc;
  v->z.zfree = ZipFree;
  v->z.opaque = v;
  v->zip = deflateInit2(&v->z, kZipLevel, Z_DEFLATED, kZipWindowBits + kGzipBits, kZipMemLevel,
                        Z_DEFAULT_STRATEGY) == Z_OK;
  v->flushed = true;
  return v->zip;
}

// Hands the composed text over as it is, or through zlib (each event
// flushed whole, so the browser reads it at once). 0: nothing to hand over.
size_t HandOver(Viewer* v, char* buf, size_t max) {
  if (!v->zip) {
    size_t n = v->length - v->handed < max ? v->length - v->handed : max;
    std::memcpy(buf, v->text + v->handed, n);
    v->handed += n;
    return n;
  }
  v->z.next_in = reinterpret_cast<Bytef*>(v->text + v->handed);
  v->z.avail_in = static_cast<uInt>(v->length - v->handed);
  v->z.next_out = reinterpret_cast<Bytef*>(buf);
  v->z.avail_out = static_cast<uInt>(max);
  deflate(&v->z, Z_SYNC_FLUSH);
  v->handed = v->length - v->z.avail_in;
  v->flushed = v->z.avail_out != 0;   // room was left: the flush is complete
  return max - v->z.avail_out;
}

ssize_t Stream(void* context, uint64_t, char* buf, size_t max) {
  Viewer* v = static_cast<Viewer*>(context);
  Asked(v, true);
  size_t n = 0;
  // A bounded loop: a composed event always gives output.
  for (int round = 0; round < 2 && n == 0; ++round) {
    if (v->handed == v->length && (!v->zip || v->flushed) && !Compose(v))
      return MHD_CONTENT_READER_END_OF_STREAM;
    n = HandOver(v, buf, max);
  }
  Asked(v, false);
  return static_cast<ssize_t>(n);
}

void Release(void* context) {
  Viewer* v = static_cast<Viewer*>(context);
  if (v->zip) deflateEnd(&v->z);
  pthread_mutex_lock(&viewers_lock);
  v->used = false;
  pthread_mutex_unlock(&viewers_lock);
}

// How far a viewer is from keeping its place: stalled, or not known to
// read; 0: it keeps it. Under viewers_lock.
long long Unproven(const Viewer& v, long long now) {
  if (!v.used || v.leaving) return 0;
  long long stalled = Stalled(v, now);
  if (stalled >= kOvertakenMs) return stalled;
  return !v.reads && now - v.began_ms >= kOvertakenMs ? now - v.began_ms : 0;
}

// The viewer that leaves for a newcomer: the one stalled longest, at least
// kOvertakenMs, or else the oldest whose page has not shown it reads; null
// when none may. Under viewers_lock.
Viewer* Overtaken(long long now) {
  Viewer* worst = nullptr;
  for (Viewer& v : viewers) {
    if (Unproven(v, now) == 0) continue;
    bool stalled = Stalled(v, now) >= kOvertakenMs;
    bool worst_stalled = worst != nullptr && Stalled(*worst, now) >= kOvertakenMs;
    if (worst == nullptr || (stalled && !worst_stalled) ||
        (stalled == worst_stalled && Unproven(v, now) > Unproven(*worst, now)))
      worst = &v;
  }
  return worst;
}

// The page of the stream of `ticket` reads it (/reading?t=TICKET).
void Reads(const char* ticket) {
  if (ticket == nullptr) return;
  char* end = nullptr;
  unsigned long long t = std::strtoull(ticket, &end, 10);
  if (end == ticket || *end != '\0' || t == 0) return;
  pthread_mutex_lock(&viewers_lock);
  for (Viewer& v : viewers)
    if (v.used && v.ticket == t) v.reads = true;
  pthread_mutex_unlock(&viewers_lock);
}

// A free slot when fewer than kViewersMax watch, or when one who watches has
// stopped taking its data: that one leaves. Under viewers_lock.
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
  Dismiss(old);
  return free;
}

Viewer* Arrive(int fd) {
  pthread_mutex_lock(&viewers_lock);
  Viewer* v = Place();
  if (v) {
    *v = {};
    v->text = viewer_text[v - viewers];
    v->used = true;
    v->fd = fd;
    v->handed_ms = v->began_ms = NowMs();
    v->ticket = ++tickets;
    char line[64];
    // A dropped stream is taken up again soon.
    std::snprintf(line, sizeof line, "retry: 2000\nevent: ticket\ndata: %llu\n\n",
                  static_cast<unsigned long long>(v->ticket));
    Append(v, line);
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kStreamSendBuffer, sizeof kStreamSendBuffer);
  }
  pthread_mutex_unlock(&viewers_lock);
  return v;
}

MHD_Result Events(MHD_Connection* c, bool head) {
  if (head) return Send(c, MHD_HTTP_OK, Text("", 0, MHD_RESPMEM_PERSISTENT), "text/event-stream");
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
  Viewer* v = Arrive(info ? info->connect_fd : -1);
  if (v == nullptr) return Plain(c, MHD_HTTP_SERVICE_UNAVAILABLE, "too many viewers\n");
  bool zip = StartZip(v, c);
  MHD_Response* r = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kEventBlock, Stream, v, Release);
  if (r == nullptr) Release(v);
  if (r != nullptr && zip) MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
  return Send(c, MHD_HTTP_OK, r, "text/event-stream");
}

MHD_Result Reading(MHD_Connection* c, bool) {
  Reads(MHD_lookup_connection_value(c, MHD_GET_ARGUMENT_KIND, "t"));
  return Send(c, MHD_HTTP_NO_CONTENT, Text("", 0, MHD_RESPMEM_PERSISTENT), nullptr);
}

struct Route {
  const char* path;
  MHD_Result (*answer)(MHD_Connection*, bool head);
};
constexpr Route kRoutes[] = {
    {"/", Page},        {"/page.js", Script}, {"/page.css", Style},
    {"/screen.png", Screen}, {"/events", Events}, {"/state", State},
    {"/reading", Reading},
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
