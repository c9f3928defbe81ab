// The graphics card itself as the display's output, through KMS without GL:
// the first connected connector (or M74CLCD_DRM_CONNECTOR) on the first card
// that has one (or M74CLCD_DRM_CARD), in its preferred mode (or
// M74CLCD_DRM_MODE), two dumb buffers flipped at the vertical blank.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/kms/flip.h"
#include "platform/kms/frame.h"
#include "platform/kms/kms.h"
#include "platform/output/output.h"
#include "platform/posix/linux.h"
#include "platform/output/view.h"

namespace {
constexpr int kMaxCards = 8;
constexpr char kCardFolder[] = "/dev/dri/";
constexpr size_t kPathBytes = 64;
constexpr size_t kListBytes = 120;   // the names listed in a line about a bad value
constexpr int kBitsPerPixel = 32, kDepth = 24;
constexpr int kCursorSide = 64;
constexpr int kCursorArm = 10;   // the drawn cross's half length

struct Buffer {
  uint32_t handle, fb, pitch;
  uint64_t size;
  uint8_t* pixels;
};

int card = -1;
char card_path[kPathBytes];
uint32_t crtc_id, connector_id;
drmModeModeInfo mode;
drmModeCrtc* saved_crtc;   // what the console showed, given back at the end
Buffer buffers[kMaxBuffers];
Buffer cursor;
Flips flips;
bool held;                  // the display is DRM master and shows its buffers
bool away;                  // the terminal is switched away: the card is not taken back
bool waiting;               // a present waits for the flip under way
bool loss_said, refusal_said;

// --- the card, the connector and the mode

void CardPath(int k, char path[kPathBytes]) { std::snprintf(path, kPathBytes, "%scard%d", kCardFolder, k); }

// M74CLCD_DRM_CARD: a path, a node's name (card1) or its number (1).
void AskedCard(const char* v, char path[kPathBytes]) {
  if (v[0] == '/') {
    std::snprintf(path, kPathBytes, "%s", v);
  } else if (v[0] >= '0' && v[0] <= '9') {
    std::snprintf(path, kPathBytes, "%scard%.8s", kCardFolder, v);
  } else {
    std::snprintf(path, kPathBytes, "%s%.40s", kCardFolder, v);
  }
}

void ConnectorName(const drmModeConnector* c, char* name, size_t cap) {
  const char* type = drmModeGetConnectorTypeName(c->connector_type);
  std::snprintf(name, cap, "%s-%u", type ? type : "Unknown", c->connector_type_id);
}

bool Usable(const drmModeConnector* c) { return c && c->connection == DRM_MODE_CONNECTED && c->count_modes > 0; }

void Append(char* list, const char* name) {
  const size_t len = std::strlen(list);
  if (len + std::strlen(name) + 3 >= kListBytes) return;
  std::snprintf(list + len, kListBytes - len, "%s%s", len ? ", " : "", name);
}

// The connected connector named `wanted` (null: the first); the names of
// all connected ones in `names`. Null when there is none.
drmModeConnector* FindConnector(int fd, const char* wanted, char names[kListBytes]) {
  drmModeRes* res = drmModeGetResources(fd);
  if (res == nullptr) return nullptr;
  drmModeConnector* found = nullptr;
  for (int i = 0; i < res->count_connectors; ++i) {
    drmModeConnector* c = drmModeGetConnector(fd, res->connectors[i]);
    if (!Usable(c)) {
      drmModeFreeConnector(c);
      continue;
    }
    char name[32];
    ConnectorName(c, name, sizeof name);
    Append(names, name);
    if (found == nullptr && (wanted == nullptr || std::strcmp(wanted, name) == 0)) {
      found = c;
    } else {
      drmModeFreeConnector(c);
    }
  }
  drmModeFreeResources(res);
  return found;
}

bool HasOutput(const char* path) {
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  char names[kListBytes] = "";
  drmModeConnector* c = FindConnector(fd, nullptr, names);
  const bool has = c != nullptr;
  drmModeFreeConnector(c);
  close(fd);
  return has;
}

// The first card with a connected output; false when none has one.
bool FirstCard(char path[kPathBytes]) {
  for (int k = 0; k < kMaxCards; ++k) {
    CardPath(k, path);
    if (HasOutput(path)) return true;
  }
  return false;
}

bool ChooseCard(char why[kWhyBytes]) {
  const char* v = std::getenv("M74CLCD_DRM_CARD");
  if (v && *v) {
    AskedCard(v, card_path);
    if (HasOutput(card_path)) return true;
    char first[kPathBytes];
    const bool other = FirstCard(first);
    char line[kPathBytes * 2 + 96];
    std::snprintf(line, sizeof line, "m74clcd: M74CLCD_DRM_CARD=%.40s is no card with a connected output; %s%s", v,
                  other ? first : "no card has one", other ? " taken" : "");
    ConsoleErr(line);
    if (!other) return std::snprintf(why, kWhyBytes, "kms: no card with a connected output"), false;
    std::memcpy(card_path, first, sizeof card_path);
    return true;
  }
  if (FirstCard(card_path)) return true;
  std::snprintf(why, kWhyBytes, "kms: no card with a connected output in %s", kCardFolder);
  return false;
}

drmModeConnector* ChooseConnector(char why[kWhyBytes]) {
  const char* v = std::getenv("M74CLCD_DRM_CONNECTOR");
  char names[kListBytes] = "";
  drmModeConnector* c = FindConnector(card, v && *v ? v : nullptr, names);
  if (c || !(v && *v)) {
    if (!c) std::snprintf(why, kWhyBytes, "kms: %s: no connected output", card_path);
    return c;
  }
  char line[kListBytes + 128];   // the sentence around the list, and the name cut to 32
  std::snprintf(line, sizeof line, "m74clcd: M74CLCD_DRM_CONNECTOR=%.32s is not a connected output (%s); the first taken",
                v, names);
  ConsoleErr(line);
  names[0] = '\0';
  return FindConnector(card, nullptr, names);
}

// M74CLCD_DRM_MODE=WxH or WxH@Hz among the connector's modes; else its
// preferred one (the first where none is marked).
int PreferredMode(const drmModeConnector* c) {
  for (int i = 0; i < c->count_modes; ++i)
    if (c->modes[i].type & DRM_MODE_TYPE_PREFERRED) return i;
  return 0;
}

bool ModeIs(const drmModeModeInfo& m, int w, int h, int hz) {
  return m.hdisplay == w && m.vdisplay == h && (hz == 0 || static_cast<int>(m.vrefresh) == hz);
}

int ChooseMode(const drmModeConnector* c) {
  const char* v = std::getenv("M74CLCD_DRM_MODE");
  if (v == nullptr || *v == '\0') return PreferredMode(c);
  int w = 0, h = 0, hz = 0;
  char end = 0;
  const int got = std::sscanf(v, "%dx%d@%d%c", &w, &h, &hz, &end);
  if (got == 2 || got == 3)
    for (int i = 0; i < c->count_modes; ++i)
      if (ModeIs(c->modes[i], w, h, got == 3 ? hz : 0)) return i;
  char list[kListBytes] = "";
  for (int i = 0; i < c->count_modes; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "%ux%u@%u", c->modes[i].hdisplay, c->modes[i].vdisplay, c->modes[i].vrefresh);
    Append(list, name);
  }
  const drmModeModeInfo& p = c->modes[PreferredMode(c)];
  char line[kListBytes + 128];
  std::snprintf(line, sizeof line, "m74clcd: M74CLCD_DRM_MODE=%.24s is not a mode of the output (%s); %ux%u taken", v,
                list, p.hdisplay, p.vdisplay);
  ConsoleErr(line);
  return PreferredMode(c);
}

// The CRTC driving the connector now, or the first one its encoders can use.
uint32_t ChooseCrtc(const drmModeConnector* c) {
  drmModeRes* res = drmModeGetResources(card);
  if (res == nullptr) return 0;
  uint32_t found = 0;
  drmModeEncoder* now = c->encoder_id ? drmModeGetEncoder(card, c->encoder_id) : nullptr;
  if (now && now->crtc_id) found = now->crtc_id;
  drmModeFreeEncoder(now);
  for (int e = 0; e < c->count_encoders && found == 0; ++e) {
    drmModeEncoder* enc = drmModeGetEncoder(card, c->encoders[e]);
    for (int k = 0; enc && k < res->count_crtcs && found == 0; ++k)
      if (enc->possible_crtcs & (1u << k)) found = res->crtcs[k];
    drmModeFreeEncoder(enc);
  }
  drmModeFreeResources(res);
  return found;
}

// --- the buffers

bool MakeBuffer(Buffer* b, int w, int h) {
  *b = {};
  uint64_t offset = 0;
  if (drmModeCreateDumbBuffer(card, w, h, kBitsPerPixel, 0, &b->handle, &b->pitch, &b->size) != 0) return false;
  if (drmModeAddFB(card, w, h, kDepth, kBitsPerPixel, b->pitch, b->handle, &b->fb) != 0 ||
      drmModeMapDumbBuffer(card, b->handle, &offset) != 0)
    return false;
  void* p = mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, card, static_cast<off_t>(offset));
  if (p == MAP_FAILED) return false;
  b->pixels = static_cast<uint8_t*>(p);
  return true;
}

void FreeBuffer(Buffer* b) {
  if (b->pixels) munmap(b->pixels, b->size);
  if (b->fb) drmModeRmFB(card, b->fb);
  if (b->handle) drmModeDestroyDumbBuffer(card, b->handle);
  *b = {};
}

// A black buffer, written in rows.
void Blacken(const Buffer& b, int w, int h) {
  for (int y = 0; y < h; ++y) std::memset(b.pixels + static_cast<size_t>(y) * b.pitch, 0, static_cast<size_t>(w) * 4);
}

// --- the cursor: a white cross with a black rim, on the card's cursor plane

uint32_t CursorPixel(int x, int y) {
  const int dx = x - kCursorArm, dy = y - kCursorArm;
  const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
  if (ax > kCursorArm || ay > kCursorArm) return 0;
  if (ax == 0 || ay == 0) return 0xFFFFFFFF;
  if (ax <= 1 || ay <= 1) return 0xFF000000;
  return 0;
}

void MakeCursor() {
  if (!MakeBuffer(&cursor, kCursorSide, kCursorSide)) return FreeBuffer(&cursor);
  for (int y = 0; y < kCursorSide; ++y) {
    uint32_t row[kCursorSide];
    for (int x = 0; x < kCursorSide; ++x) row[x] = CursorPixel(x, y);
    std::memcpy(cursor.pixels + static_cast<size_t>(y) * cursor.pitch, row, sizeof row);
  }
}

bool cursor_shown;
int cursor_x, cursor_y;

void PlaceCursor() {
  if (!held || cursor.handle == 0) return;
  if (!cursor_shown) {
    drmModeSetCursor(card, crtc_id, 0, 0, 0);
    return;
  }
  drmModeSetCursor(card, crtc_id, cursor.handle, kCursorSide, kCursorSide);
  drmModeMoveCursor(card, crtc_id, cursor_x - kCursorArm, cursor_y - kCursorArm);
}

// --- showing

void SayOnce(bool* said, const char* line) {
  if (*said) return;
  *said = true;
  ConsoleErr(line);
}

bool Refused(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }
bool NotMaster(int err) { return err == EACCES || err == EPERM; }

// Another program took the card: said once; the next present tries again.
void Lost() {
  held = false;
  SayOnce(&loss_said, "m74clcd: kms: another program holds the card; the picture comes back when it lets go");
}

// The buffer on the screen, in the mode (at the start and when the card is
// taken back).
bool SetCrtc() {
  if (drmModeSetCrtc(card, crtc_id, buffers[flips.front].fb, 0, 0, &connector_id, 1, &mode) == 0) return true;
  if (NotMaster(errno)) Lost();
  return false;
}

void OnFlip(int, unsigned, unsigned, unsigned, void*) { FlipsShown(&flips); }

// What a buffer owes, copied from the frame.
void Fill(int b) {
  const Owed& o = flips.owed[b];
  for (int i = 0; i < o.n; ++i) FrameCopy(o.rect[i], buffers[b].pixels, static_cast<int>(buffers[b].pitch));
}

// One buffer, drawn in place: the card is told which parts changed.
void Redrawn(const Owed& o) {
  drmModeClip clips[kOwedRects];
  for (int i = 0; i < o.n; ++i) {
    const ScreenRect r = FrameOnOutput(o.rect[i]);
    clips[i] = {static_cast<uint16_t>(r.x), static_cast<uint16_t>(r.y), static_cast<uint16_t>(r.x + r.w),
                static_cast<uint16_t>(r.y + r.h)};
  }
  const int err = drmModeDirtyFB(card, buffers[0].fb, clips, static_cast<uint32_t>(o.n));
  if (err == -EACCES || err == -EPERM) Lost();
}

// Brings the buffer the card shows next up to the frame, when one is free.
void Commit() {
  if (away) return;
  if (!held && drmSetMaster(card) == 0 && SetCrtc()) {
    held = true;
    loss_said = false;
    FlipsAllOwed(&flips, FrameWidth(), FrameHeight());
    PlaceCursor();
  }
  if (!held) return;
  const int b = FlipsWritable(flips);
  waiting = b < 0;
  if (b < 0 || !FlipsOwes(flips, b)) return;
  Fill(b);
  if (flips.buffers == 1) {
    Owed done = flips.owed[0];
    FlipsWritten(&flips, 0);
    return Redrawn(done);
  }
  if (drmModePageFlip(card, crtc_id, buffers[b].fb, DRM_MODE_PAGE_FLIP_EVENT, nullptr) == 0)
    return FlipsWritten(&flips, b);
  const int err = errno;
  if (NotMaster(err)) return Lost();
  if (!Refused(err)) return;
  // The driver has no page flips: the buffer on the screen is drawn in place.
  SayOnce(&refusal_said, "m74clcd: kms: the driver refuses page flips; one buffer, drawn in place");
  flips.buffers = 1;
  flips.front = 0;
  FlipsAllOwed(&flips, FrameWidth(), FrameHeight());
  if (SetCrtc()) Commit();
}

void Show(const uint8_t* index, const uint32_t*, const uint32_t colour[16], const ScreenRect* rects, int n,
          bool whole) {
  if (card < 0) return;
  if (whole) {
    FrameDrawAll(index, colour);
    FlipsAllOwed(&flips, FrameWidth(), FrameHeight());
  } else {
    for (int i = 0; i < n; ++i) FlipsChanged(&flips, FrameDraw(index, colour, rects[i]));
  }
  Commit();
}

bool WantsRgb() { return false; }

void CloseCard() {
  KmsInputClose();
  if (card >= 0 && saved_crtc && held)
    drmModeSetCrtc(card, saved_crtc->crtc_id, saved_crtc->buffer_id, saved_crtc->x, saved_crtc->y, &connector_id,
                   1, &saved_crtc->mode);
  drmModeFreeCrtc(saved_crtc);
  saved_crtc = nullptr;
  for (Buffer& b : buffers) FreeBuffer(&b);
  FreeBuffer(&cursor);
  KmsConsoleClose();
  if (card >= 0) close(card);
  card = -1;
  held = waiting = away = false;
}

bool Fail(char why[kWhyBytes], const char* step) {
  std::snprintf(why, kWhyBytes, "kms: %s: %s: %s", card_path, step, std::strerror(errno ? errno : EINVAL));
  CloseCard();
  return false;
}

bool OpenCard(char why[kWhyBytes]) {
  if (!ChooseCard(why)) return false;
  card = open(card_path, O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (card < 0) return Fail(why, "open");
  drmModeConnector* c = ChooseConnector(why);
  if (c == nullptr) {
    CloseCard();
    return false;
  }
  connector_id = c->connector_id;
  mode = c->modes[ChooseMode(c)];
  crtc_id = ChooseCrtc(c);
  drmModeFreeConnector(c);
  errno = 0;
  if (crtc_id == 0) return Fail(why, "no display controller for the output");
  PresentReadView();
  if (!FrameOpen(mode.hdisplay, mode.vdisplay, FrameReadRotation(), PresentView()))
    return Fail(why, "the mode is larger than 4K");
  for (Buffer& b : buffers)
    if (!MakeBuffer(&b, mode.hdisplay, mode.vdisplay)) return Fail(why, "dumb buffer");
  for (const Buffer& b : buffers) Blacken(b, mode.hdisplay, mode.vdisplay);
  MakeCursor();
  saved_crtc = drmModeGetCrtc(card, crtc_id);
  FlipsReset(&flips, kMaxBuffers, FrameWidth(), FrameHeight());
  KmsConsoleOpen();
  if (!SetCrtc()) return Fail(why, "mode setting");
  held = true;
  if (!KmsInputOpen()) ConsoleErr("m74clcd: kms: no input devices can be read; running without keys");
  return true;
}

bool Service(bool readable) {
  if (card < 0) return false;
  bool any = KmsConsoleService();
  if (readable) {
    drmEventContext events = {};
    events.version = 2;
    events.page_flip_handler = OnFlip;
    drmHandleEvent(card, &events);   // nothing to read: EAGAIN, nothing done
    if (waiting) Commit();
  }
  return KmsInputService() || any;
}

bool Pending() { return false; }

int Fds(pollfd* fds, int cap) {
  const int mine[] = {card, KmsInputFd(), KmsConsoleFd()};
  int n = 0;
  for (int fd : mine)
    if (fd >= 0 && n < cap) fds[n++] = {fd, POLLIN, 0};
  return n;
}

bool Woken(const pollfd* fds, int n) {
  for (int i = 0; i < n; ++i)
    if (fds[i].revents) return true;
  return false;
}

bool NeedsPolling() { return false; }
}  // namespace

const Output kKmsOutput = {"kms", OpenCard, CloseCard, Show, WantsRgb, Service, Pending, Fds, Woken, NeedsPolling};

bool KmsOutputConnected() {
  char path[kPathBytes];
  const char* v = std::getenv("M74CLCD_DRM_CARD");
  if (v && *v) {
    AskedCard(v, path);
    if (HasOutput(path)) return true;
  }
  return FirstCard(path);
}

bool KmsCardHeld() { return held; }
int KmsOutputWidth() { return mode.hdisplay; }
int KmsOutputHeight() { return mode.vdisplay; }

void KmsCursorShow(bool shown) {
  if (shown == cursor_shown) return;
  cursor_shown = shown;
  PlaceCursor();
}

void KmsCursorMove(int x, int y) {
  cursor_x = x;
  cursor_y = y;
  if (cursor_shown && held && cursor.handle) drmModeMoveCursor(card, crtc_id, x - kCursorArm, y - kCursorArm);
}

void KmsCardRelease() {
  if (card < 0) return;
  away = true;
  held = false;
  drmDropMaster(card);
}

void KmsCardAcquire() {
  if (card < 0) return;
  away = false;
  Commit();
}
