// The remote view: a libvncserver screen fed from the display's observer.
//
// The library runs non-threaded on a thread of this module's own, so that only
// that thread ever touches its framebuffer and its clients. It listens on no
// socket: the relay (remote/relay.h) accepts the viewers and hands the library
// the far end of a socket pair for each, over which only whole messages come
// and from which everything written is taken at once; so the library never
// waits on a viewer. The main loop's part is the observer: it copies the
// changed rectangles into a staging picture under a mutex and notes them; the
// remote thread moves them into the framebuffer and marks them modified before
// each round of the library's processing.
#include "remote/remote.h"

#include <pthread.h>
#include <rfb/rfb.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/common/region.h"
#include "platform/common/staging.h"
#include "platform/console.h"
#include "platform/display.h"
#include "remote/config.h"
#include "remote/frame.h"
#include "remote/relay.h"

namespace {
constexpr char kListenVariable[] = "M74CLCD_VNC";
constexpr char kPasswordVariable[] = "M74CLCD_VNC_PASSWORD_FILE";
constexpr char kDesktopName[] = "m74clcd";
constexpr int kPixels = kScreenWidth * kScreenHeight;
constexpr int kBitsPerSample = 8, kSamplesPerPixel = 3, kBytesPerPixel = 4;
constexpr int kMaxPending = 32;   // rectangles noted between two rounds; more are merged
// How long one round of the library's processing waits for a socket (µs):
// briefly while someone watches, so changes go out promptly; longer without.
constexpr long kWaitWatchedUs = 20000;
constexpr long kWaitIdleUs = 100000;
// How long (ms) the library waits for room on its end of a socket pair (the
// relay empties it at once; it gives up a viewer that falls behind itself).
constexpr int kClientWriteTimeoutMs = 500;
// After a wrong password newcomers are refused this long (ms), so that
// passwords cannot be tried at the speed of the network.
constexpr long long kWrongPasswordPauseMs = 1000;

// The library's framebuffer, in the display's own words 0x00RRGGBB (the
// library's default puts red in the low byte; the shifts are set to match).
uint32_t frame[kPixels];
constexpr int kRedShift = 16, kGreenShift = 8, kBlueShift = 0;

// Shared by the main loop and the remote thread.
std::mutex staged_lock;
uint32_t staging[kPixels];
ScreenRect pending[kMaxPending];
int pending_count;
// What the display showed before the server started is not known until the
// first call: that one takes the whole picture.
bool whole_pending;

std::atomic<bool> running;
std::thread worker;
rfbScreenInfoPtr server;
DisplayObserver previous;
// Remote thread only, after start.
int clients;
long long refuse_until_ms;
bool frame_stale;   // staging holds what the framebuffer lacks
char password[kRemotePasswordMax + 1];
char* password_list[2] = {password, nullptr};

void Report(const char* why, const char* what) {
  char line[512];
  std::snprintf(line, sizeof line, "m74clcd: remote view off: %s %s", what, why);
  ConsoleErr(line);
}

// The library's own log lines (connections, encodings) mean nothing to the
// operator; what goes wrong at start is reported by this module.
void Quiet(const char*, ...) {}

// --- the staging picture

ScreenRect Union(const ScreenRect& a, const ScreenRect& b) {
  int x0 = a.x < b.x ? a.x : b.x, y0 = a.y < b.y ? a.y : b.y;
  int x1 = a.x + a.w > b.x + b.w ? a.x + a.w : b.x + b.w;
  int y1 = a.y + a.h > b.y + b.h ? a.y + a.h : b.y + b.h;
  return {x0, y0, x1 - x0, y1 - y0};
}

void Note(const ScreenRect& r) {
  if (pending_count < kMaxPending)
    pending[pending_count++] = r;
  else
    pending[kMaxPending - 1] = Union(pending[kMaxPending - 1], r);
}

// Main loop: bounded work, a copy of what changed.
void Observe(const uint32_t* rgb, const ScreenRect* rects, int n) {
  {
    std::lock_guard<std::mutex> hold(staged_lock);
    if (whole_pending) {
      constexpr ScreenRect kWhole = {0, 0, kScreenWidth, kScreenHeight};
      CopyScreenRect(staging, rgb, kWhole);
      Note(kWhole);
      whole_pending = false;
    }
    for (int i = 0; i < n; ++i) {
      ScreenRect r = ClipToScreen(rects[i]);
      if (r.w == 0 || r.h == 0) continue;
      CopyScreenRect(staging, rgb, r);
      Note(r);
    }
  }
  if (previous) previous(rgb, rects, n);
}

// Remote thread: the noted rectangles into the framebuffer, then marked.
// Nobody watching, nothing is copied: the framebuffer is only marked stale,
// and the first client to come gets the whole staging picture.
void Apply() {
  constexpr ScreenRect kWhole = {0, 0, kScreenWidth, kScreenHeight};
  ScreenRect taken[kMaxPending];
  int n = 0;
  {
    std::lock_guard<std::mutex> hold(staged_lock);
    if (clients == 0) {
      frame_stale = frame_stale || pending_count > 0;
    } else if (frame_stale) {
      CopyScreenRect(frame, staging, kWhole);
      taken[n++] = kWhole;
      frame_stale = false;
    } else {
      for (; n < pending_count; ++n) {
        taken[n] = pending[n];
        CopyScreenRect(frame, staging, taken[n]);
      }
    }
    pending_count = 0;
  }
  for (int i = 0; i < n; ++i)
    rfbMarkRectAsModified(server, taken[i].x, taken[i].y, taken[i].x + taken[i].w,
                          taken[i].y + taken[i].h);
}

// --- the clients: view-only (the relay keeps their number within its limit)

void IgnoreKey(rfbBool, rfbKeySym, rfbClientPtr) {}
void IgnorePointer(int, int, int, rfbClientPtr) {}
void IgnoreText(char*, int, rfbClientPtr) {}
int NoFileTransfer(rfbClientPtr) { return FALSE; }

// A client asking for a new desktop size gets the screen's own.
int KeepSize(int, int, int, rfbExtDesktopScreen*, rfbClientPtr) {
  return rfbExtDesktopSize_ResizeProhibited;
}

long long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void ClientGone(rfbClientPtr) { --clients; }

rfbNewClientAction ClientArrives(rfbClientPtr cl) {
  if (NowMs() < refuse_until_ms) return RFB_CLIENT_REFUSE;
  ++clients;
  cl->viewOnly = TRUE;
  cl->clientGoneHook = ClientGone;
  return RFB_CLIENT_ACCEPT;
}

rfbBool CheckPassword(rfbClientPtr cl, const char* response, int len) {
  rfbBool right = rfbCheckPasswordByList(cl, response, len);
  if (!right) refuse_until_ms = NowMs() + kWrongPasswordPauseMs;
  return right;
}

// The connections the relay has accepted since the last round.
void TakeNewcomers() {
  for (int fd = RelayTakeNew(); fd >= 0; fd = RelayTakeNew()) rfbNewClient(server, fd);
}

void Run() {
  while (running.load()) {
    Apply();
    TakeNewcomers();
    rfbProcessEvents(server, clients > 0 ? kWaitWatchedUs : kWaitIdleUs);
  }
  // Those the relay accepted too late for the library.
  for (int fd = RelayTakeNew(); fd >= 0; fd = RelayTakeNew()) close(fd);
}

// --- start

bool Configure(const char* password_file) {
  server = rfbGetScreen(nullptr, nullptr, kScreenWidth, kScreenHeight, kBitsPerSample,
                        kSamplesPerPixel, kBytesPerPixel);
  if (server == nullptr) return false;
  server->frameBuffer = reinterpret_cast<char*>(frame);
  server->serverFormat.redShift = kRedShift;
  server->serverFormat.greenShift = kGreenShift;
  server->serverFormat.blueShift = kBlueShift;
  server->desktopName = kDesktopName;
  server->cursor = nullptr;   // the screen has no pointer to show
  server->alwaysShared = TRUE;   // a client asking for the screen alone cannot drop the others
  server->deferUpdateTime = 0;   // the changes of a pass are marked at once, in one round
  server->kbdAddEvent = IgnoreKey;
  server->ptrAddEvent = IgnorePointer;
  server->setXCutText = IgnoreText;
#ifdef LIBVNCSERVER_HAVE_LIBZ
  server->setXCutTextUTF8 = IgnoreText;
#endif
  server->getFileTransferPermission = NoFileTransfer;
  server->permitFileTransfer = FALSE;
  server->setDesktopSizeHook = KeepSize;
  server->newClientHook = ClientArrives;
  server->httpDir = nullptr;
  server->autoPort = FALSE;   // the relay listens, the library does not
  server->port = 0;
  server->ipv6port = 0;
  server->protocolMajorVersion = kRfbServerMajor;   // what the relay has said already
  server->protocolMinorVersion = kRfbServerMinor;
  if (password_file) {
    server->authPasswdData = password_list;
    server->passwordCheck = CheckPassword;
  }
  return true;
}

void Discard() {
  if (server) rfbScreenCleanup(server);
  server = nullptr;
  explicit_bzero(password, sizeof password);
}
}  // namespace

void RemoteStart() {
  const char* setting = std::getenv(kListenVariable);
  if (setting == nullptr || *setting == '\0' || server != nullptr) return;   // empty: unset
  const char* password_file = std::getenv(kPasswordVariable);
  if (password_file && *password_file == '\0') password_file = nullptr;
  char what[256];
  std::snprintf(what, sizeof what, "%s=%s", kListenVariable, setting);
  RemoteListen where;
  if (!RemoteParseListen(setting, &where)) return Report("is not [ADDRESS:]PORT", what);
  if (!where.loopback && password_file == nullptr)
    return Report("needs a password: set M74CLCD_VNC_PASSWORD_FILE", what);
  if (password_file) {
    std::snprintf(what, sizeof what, "password file %s", password_file);
    if (const char* why = RemoteReadPassword(password_file, password)) return Report(why, what);
  }
  rfbLog = Quiet;
  rfbErr = Quiet;
  rfbMaxClientWait = kClientWriteTimeoutMs;
  if (!Configure(password_file)) {
    Discard();
    return Report("cannot be had", "the VNC screen");
  }
  rfbInitServer(server);
  clients = 0;
  refuse_until_ms = 0;
  frame_stale = false;
  pending_count = 0;
  whole_pending = true;
  // The threads take no signals: the quit signals stay the main loop's.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  bool listening = RelayStart(where, password_file != nullptr);
  if (listening) {
    running = true;
    worker = std::thread(Run);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!listening) {
    std::snprintf(what, sizeof what, "%s%s%s:%d", where.ipv6 ? "[" : "", where.host,
                  where.ipv6 ? "]" : "", where.port);
    rfbShutdownServer(server, TRUE);
    Discard();
    return Report("cannot be listened on (in use or not this machine's)", what);
  }
  previous = DisplaySetObserver(Observe);
}

// The relay first: it closes every viewer's connection, so that nothing the
// library does can wait; then the library's thread ends within one round.
void RemoteStop() {
  if (server == nullptr) return;
  DisplaySetObserver(previous);
  previous = nullptr;
  RelayStop();
  running = false;
  worker.join();
  rfbShutdownServer(server, TRUE);
  Discard();
}
