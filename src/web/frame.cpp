// The staging picture, the state beside it, and the PNG made from them.
#include "web/frame.h"

#include <pthread.h>
#include <time.h>
#include <zlib.h>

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

// The web threads' encoder: one at a time.
pthread_mutex_t encode_lock = PTHREAD_MUTEX_INITIALIZER;
uint32_t snapshot[kPixels];
uint8_t raw[kRawBytes];
uint8_t png[kFramePngMax];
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

// The palette of the picture and each pixel's index, packed into rows behind
// their filter byte (none). Colours in order of first appearance; false past
// kPaletteMax.
bool Index(const uint32_t* rgb, uint32_t (&palette)[kPaletteMax], int* colours) {
  int n = 0;
  uint32_t last = 0;
  int last_index = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
    uint8_t* row = raw + static_cast<size_t>(y) * kRowBytes;
    row[0] = 0;
    for (int x = 0; x < kScreenWidth; ++x) {
      uint32_t c = rgb[y * kScreenWidth + x] & 0xFFFFFFu;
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
}  // namespace

size_t EncodePalettePng(const uint32_t* rgb, uint8_t* out, size_t cap) {
  uint32_t palette[kPaletteMax];
  int colours = 0;
  constexpr size_t kHeadBytes = sizeof kSignature + 25 + 12 + 3 * kPaletteMax + 12 + 12;
  if (cap < kHeadBytes || !Index(rgb, palette, &colours)) return 0;
  std::memcpy(out, kSignature, sizeof kSignature);
  size_t at = sizeof kSignature;
  uint8_t* h = out + at + 8;
  Put32(h, kScreenWidth);
  Put32(h + 4, kScreenHeight);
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
  if (compress2(out + at + 8, &packed, raw, kRawBytes, kDeflateLevel) != Z_OK) return 0;
  at = Chunk(out, at, "IDAT", packed);
  return Chunk(out, at, "IEND", 0);
}

void FrameReset() {
  Hold hold(&staged_lock);
  std::memset(staging, 0, sizeof staging);
  whole_pending = true;
  ending = false;
  picture_number = 1;   // the black picture before the first one observed
  state_number = 0;
  Hold encoder(&encode_lock);
  png_number = 0;
}

void FrameObserve(const uint32_t* rgb, const ScreenRect* rects, int n) {
  MqttState st;
  TakeState(&st);
  Hold hold(&staged_lock);
  constexpr ScreenRect kWhole = {0, 0, kScreenWidth, kScreenHeight};
  if (whole_pending || rects == nullptr) CopyScreenRect(staging, rgb, kWhole);
  whole_pending = false;
  for (int i = 0; rects != nullptr && i < n; ++i) {
    ScreenRect r = ClipToScreen(rects[i]);
    if (r.w > 0 && r.h > 0) CopyScreenRect(staging, rgb, r);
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
