// The staging picture, the state beside it, and the PNG made from them.
#include "web/frame.h"

#include <pthread.h>
#include <time.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "platform/common/region.h"
#include "platform/common/staging.h"
#include "platform/display.h"

namespace {
constexpr int kPixels = kScreenWidth * kScreenHeight;
constexpr int kPaletteMax = 16;
constexpr size_t kRowBytes = 1 + kScreenWidth / 2;   // filter byte, two pixels a byte
constexpr size_t kRawBytes = kRowBytes * kScreenHeight;
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kDepth = 4, kPaletteType = 3;
// The compression level: each picture is a few KB at it, made in a few ms.
constexpr int kDeflateLevel = 6;

// Shared by the main loop and the web threads; both condition and mutex are
// statically initialised, so nothing is torn down at exit.
pthread_mutex_t staged_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t changed;   // initialised for the monotonic clock on first use
pthread_once_t changed_once = PTHREAD_ONCE_INIT;
uint32_t staging[kPixels];
uint64_t picture_number, state_number;
MqttState state_now;
bool whole_pending, ending;

// What each of the last kFrameHistory pictures changed, by its number: a
// stream that has sent picture k sends the rectangles of k + 1 up to the
// newest, read from the staging picture. A picture of many rectangles is
// kept as their bounding box.
constexpr int kUpdateRectsMax = 8;
struct Update {
  uint64_t number;   // 0: none
  int n;
  ScreenRect rects[kUpdateRectsMax];
};
Update history[kFrameHistory];

// The web threads' encoder: one at a time.
pthread_mutex_t encode_lock = PTHREAD_MUTEX_INITIALIZER;
uint32_t snapshot[kPixels];
uint8_t raw[kRawBytes];
uint8_t png[kFramePngMax];
uint8_t piece[kFramePngMax];   // one rectangle of an update, as PNG
size_t png_length;
uint64_t png_number;

void InitChanged() {
  pthread_condattr_t a;
  pthread_condattr_init(&a);
  pthread_condattr_setclock(&a, CLOCK_MONOTONIC);
  pthread_cond_init(&changed, &a);
  pthread_condattr_destroy(&a);
}
pthread_cond_t* Changed() {
  pthread_once(&changed_once, InitChanged);
  return &changed;
}

class Hold {
 public:
  explicit Hold(pthread_mutex_t* m) : m_(m) { pthread_mutex_lock(m_); }
  ~Hold() { pthread_mutex_unlock(m_); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  pthread_mutex_t* m_;
};

// Stores the state; a new number when it differs. Lock held.
void Store(const MqttState& st) {
  if (state_number != 0 && st == state_now) return;
  state_now = st;
  ++state_number;
}

long long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void WaitUntil(long long deadline_ms) {
  timespec t = {static_cast<time_t>(deadline_ms / 1000),
                static_cast<long>(deadline_ms % 1000) * 1000000};
  pthread_cond_timedwait(Changed(), &staged_lock, &t);
}

// --- PNG, written by hand around zlib: four chunks.

void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// A chunk of `type` whose `n` data bytes already stand at out + at + 8; its
// length, type and CRC around them. The position after it.
size_t Chunk(uint8_t* out, size_t at, const char* type, size_t n) {
  Put32(out + at, static_cast<uint32_t>(n));
  std::memcpy(out + at + 4, type, 4);
  uLong crc = crc32(0, out + at + 4, static_cast<uInt>(n + 4));
  Put32(out + at + 8 + n, static_cast<uint32_t>(crc));
  return at + 12 + n;
}

// The palette of the rectangle `r` of the picture and each pixel's index,
// packed into rows behind their filter byte (none). Colours in order of first
// appearance; false past kPaletteMax.
bool Index(const uint32_t* rgb, ScreenRect r, uint32_t (&palette)[kPaletteMax], int* colours) {
  int n = 0;
  uint32_t last = 0;
  int last_index = -1;
  size_t row_bytes = 1 + (static_cast<size_t>(r.w) + 1) / 2;
  for (int y = 0; y < r.h; ++y) {
    uint8_t* row = raw + static_cast<size_t>(y) * row_bytes;
    row[0] = 0;
    const uint32_t* from = rgb + (r.y + y) * kScreenWidth + r.x;
    for (int x = 0; x < r.w; ++x) {
      uint32_t c = from[x] & 0xFFFFFFu;
      if (last_index < 0 || c != last) {
        int k = 0;
        while (k < n && palette[k] != c) ++k;
        if (k == n) {
          if (n == kPaletteMax) return false;
          palette[n++] = c;
        }
        last = c;
        last_index = k;
      }
      uint8_t& b = row[1 + x / 2];
      b = x % 2 ? static_cast<uint8_t>(b | last_index) : static_cast<uint8_t>(last_index << 4);
    }
  }
  *colours = n;
  return true;
}

size_t EncodeRect(const uint32_t* rgb, ScreenRect r, uint8_t* out, size_t cap) {
  uint32_t palette[kPaletteMax];
  int colours = 0;
  constexpr size_t kHeadBytes = sizeof kSignature + 25 + 12 + 3 * kPaletteMax + 12 + 12;
  r = ClipToScreen(r);
  if (r.w <= 0 || r.h <= 0 || cap < kHeadBytes || !Index(rgb, r, palette, &colours)) return 0;
  std::memcpy(out, kSignature, sizeof kSignature);
  size_t at = sizeof kSignature;
  uint8_t* h = out + at + 8;
  Put32(h, static_cast<uint32_t>(r.w));
  Put32(h + 4, static_cast<uint32_t>(r.h));
  h[8] = kDepth;
  h[9] = kPaletteType;
  h[10] = h[11] = h[12] = 0;   // deflate, no filter choice, not interlaced
  at = Chunk(out, at, "IHDR", 13);
  for (int k = 0; k < colours; ++k) {
    uint8_t* p = out + at + 8 + 3 * k;
    p[0] = static_cast<uint8_t>(palette[k] >> 16);
    p[1] = static_cast<uint8_t>(palette[k] >> 8);
    p[2] = static_cast<uint8_t>(palette[k]);
  }
  at = Chunk(out, at, "PLTE", static_cast<size_t>(3 * colours));
  uLongf packed = static_cast<uLongf>(cap - at - 24);   // room left for IDAT's frame and IEND
  size_t raw_bytes = (1 + (static_cast<size_t>(r.w) + 1) / 2) * static_cast<size_t>(r.h);
  if (compress2(out + at + 8, &packed, raw, raw_bytes, kDeflateLevel) != Z_OK) return 0;
  at = Chunk(out, at, "IDAT", packed);
  return Chunk(out, at, "IEND", 0);
}

// --- the stream's updates

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// `n` bytes as base64 at out + at; the position after them, 0 when they do
// not fit before `cap`.
size_t Base64(const uint8_t* in, size_t n, char* out, size_t at, size_t cap) {
  if (at + (n + 2) / 3 * 4 > cap) return 0;
  for (size_t i = 0; i < n; i += 3) {
    uint32_t v = static_cast<uint32_t>(in[i]) << 16;
    if (i + 1 < n) v |= static_cast<uint32_t>(in[i + 1]) << 8;
    if (i + 2 < n) v |= in[i + 2];
    out[at++] = kBase64[v >> 18 & 63];
    out[at++] = kBase64[v >> 12 & 63];
    out[at++] = i + 1 < n ? kBase64[v >> 6 & 63] : '=';
    out[at++] = i + 2 < n ? kBase64[v & 63] : '=';
  }
  return at;
}

ScreenRect Bound(ScreenRect a, ScreenRect b) {
  int x0 = a.x < b.x ? a.x : b.x, y0 = a.y < b.y ? a.y : b.y;
  int x1 = a.x + a.w > b.x + b.w ? a.x + a.w : b.x + b.w;
  int y1 = a.y + a.h > b.y + b.h ? a.y + a.h : b.y + b.h;
  return {x0, y0, x1 - x0, y1 - y0};
}

// Adds `r` to the `n` of `list` (capacity `cap`); past it, all become their
// bounding box.
void AddRect(ScreenRect* list, int* n, int cap, ScreenRect r) {
  if (*n < cap) {
    list[(*n)++] = r;
    return;
  }
  ScreenRect box = r;
  for (int i = 0; i < *n; ++i) box = Bound(box, list[i]);
  list[0] = box;
  *n = 1;
}

// The rectangles changed after picture `sent` up to `newest`; false when the
// history no longer holds them all (the stream has fallen behind: it gets the
// whole picture). Under staged_lock.
bool ChangedSince(uint64_t sent, uint64_t newest, ScreenRect* out, int* n) {
  *n = 0;
  if (sent == 0 || newest - sent > static_cast<uint64_t>(kFrameHistory)) return false;
  for (uint64_t k = sent + 1; k <= newest; ++k) {
    const Update& u = history[k % kFrameHistory];
    if (u.number != k) return false;
    for (int i = 0; i < u.n; ++i) AddRect(out, n, kFrameEventRectsMax, u.rects[i]);
  }
  return true;
}
}  // namespace

size_t EncodePalettePng(const uint32_t* rgb, uint8_t* out, size_t cap) {
  return EncodeRect(rgb, kWholeScreen, out, cap);
}

void FrameReset() {
  Hold hold(&staged_lock);
  std::memset(staging, 0, sizeof staging);
  whole_pending = true;
  ending = false;
  picture_number = 1;   // the black picture before the first one observed
  state_number = 0;
  for (Update& u : history) u = {};
  Hold encoder(&encode_lock);
  png_number = 0;
}

void FrameObserve(const uint32_t* rgb, const ScreenRect* rects, int n) {
  MqttState st;
  TakeState(&st);
  Hold hold(&staged_lock);
  bool whole = whole_pending || rects == nullptr;
  Update& u = history[(picture_number + 1) % kFrameHistory];
  u = {picture_number + 1, 0, {}};
  if (whole) {
    CopyScreenRect(staging, rgb, kWholeScreen);
    u.rects[u.n++] = kWholeScreen;
  }
  whole_pending = false;
  for (int i = 0; !whole && i < n; ++i) {
    ScreenRect r = ClipToScreen(rects[i]);
    if (r.w <= 0 || r.h <= 0) continue;
    CopyScreenRect(staging, rgb, r);
    AddRect(u.rects, &u.n, kUpdateRectsMax, r);
  }
  ++picture_number;
  Store(st);
  pthread_cond_broadcast(Changed());
}

void FrameTakeState() {
  MqttState st;
  TakeState(&st);
  Hold hold(&staged_lock);
  Store(st);
  pthread_cond_broadcast(Changed());
}

void FrameWakeAll() {
  Hold hold(&staged_lock);
  ending = true;
  pthread_cond_broadcast(Changed());
}

bool FrameWait(FrameSeen* seen, long long wait_ms, long long picture_after_ms, FrameNews* news) {
  long long now = NowMs(), until = now + wait_ms, picture_from = now + picture_after_ms;
  Hold hold(&staged_lock);
  for (;;) {
    if (ending) return false;
    news->state = state_number != seen->state;
    news->picture = picture_number != seen->picture && now >= picture_from;
    if (news->state || news->picture) break;
    if (now >= until) return false;
    bool held_back = picture_number != seen->picture;
    WaitUntil(held_back && picture_from < until ? picture_from : until);
    now = NowMs();
  }
  if (news->state) news->stateNow = state_now;
  seen->state = state_number;
  if (news->picture) seen->picture = picture_number;
  return true;
}

MqttState FrameState() {
  Hold hold(&staged_lock);
  return state_now;
}

bool FramePng(PngTaker take, void* context) {
  Hold encoder(&encode_lock);
  uint64_t number;
  {
    Hold hold(&staged_lock);
    number = picture_number;
    if (number != png_number) std::memcpy(snapshot, staging, sizeof snapshot);
  }
  if (number != png_number) {
    png_length = EncodePalettePng(snapshot, png, sizeof png);
    png_number = number;
  }
  if (png_length == 0) return false;
  take(png, png_length, context);
  return true;
}

size_t FrameUpdateEvent(uint64_t* sent, char* out, size_t cap) {
  Hold encoder(&encode_lock);
  ScreenRect rects[kFrameEventRectsMax];
  int n = 0;
  uint64_t number;
  {
    Hold hold(&staged_lock);
    number = picture_number;
    if (number == *sent) return 0;
    if (!ChangedSince(*sent, number, rects, &n)) {
      rects[0] = kWholeScreen;
      n = 1;
    }
    for (int i = 0; i < n; ++i) CopyScreenRect(snapshot, staging, rects[i]);
  }
  int at = std::snprintf(out, cap, "event: picture\ndata: %llu\n", static_cast<unsigned long long>(number));
  if (at <= 0 || static_cast<size_t>(at) >= cap) return 0;
  size_t length = static_cast<size_t>(at);
  for (int i = 0; i < n; ++i) {
    size_t bytes = EncodeRect(snapshot, rects[i], piece, sizeof piece);
    if (bytes == 0) return 0;   // more than 16 colours: no picture to send
    int head = std::snprintf(out + length, cap - length, "data: %d %d %d %d ", rects[i].x, rects[i].y,
                             rects[i].w, rects[i].h);
    if (head <= 0 || static_cast<size_t>(head) >= cap - length) return 0;
    length = Base64(piece, bytes, out, length + static_cast<size_t>(head), cap - 1);
    if (length == 0) return 0;
    out[length++] = '\n';
  }
  if (length + 1 >= cap) return 0;
  out[length++] = '\n';
  *sent = number;
  return length;
}
