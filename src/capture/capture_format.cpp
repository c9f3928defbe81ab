#include "capture/capture_format.h"

#include <cerrno>
#include <cstring>

size_t PutLeb128(uint64_t v, uint8_t* out) {
  size_t n = 0;
  do {
    uint8_t b = v & 0x7F;
    v >>= 7;
    out[n++] = static_cast<uint8_t>(b | (v ? 0x80 : 0));
  } while (v);
  return n;
}

namespace {
// False at the end of the file or past 10 bytes (a damaged number).
bool GetLeb128(FILE* f, uint64_t* v, bool* damaged) {
  *v = 0;
  for (size_t i = 0; i < kLeb128Max; ++i) {
    int c = std::fgetc(f);
    if (c == EOF) return false;
    *v |= static_cast<uint64_t>(c & 0x7F) << (7 * i);
    if (!(c & 0x80)) return true;
  }
  *damaged = true;
  return false;
}

constexpr int64_t kMaxDeltaUs = INT64_C(1) << 53;   // centuries: a later time is damage
}  // namespace

bool CaptureOpen(CaptureReader* r, const char* path, char* why, size_t cap) {
  *r = CaptureReader{};
  r->file = std::fopen(path, "rb");
  if (!r->file) {
    std::snprintf(why, cap, "%s: %s", path, std::strerror(errno));
    return false;
  }
  uint8_t head[kCaptureHeaderBytes];
  if (std::fread(head, 1, sizeof head, r->file) != sizeof head ||
      std::memcmp(head, kCaptureMagic, sizeof kCaptureMagic) != 0) {
    std::snprintf(why, cap, "%s: not a capture of the line", path);
    CaptureClose(r);
    return false;
  }
  uint64_t base = 0;
  for (int i = 7; i >= 0; --i) base = base << 8 | head[8 + i];
  if (base > static_cast<uint64_t>(kMaxDeltaUs)) {
    std::snprintf(why, cap, "%s: damaged header", path);
    CaptureClose(r);
    return false;
  }
  r->base_us = r->last_us = static_cast<int64_t>(base);
  return true;
}

bool CaptureNext(CaptureReader* r, CaptureRecord* rec) {
  if (!r->file || r->damaged) return false;
  int dir = std::fgetc(r->file);
  if (dir == EOF) return false;
  uint64_t delta = 0, n = 0;
  if (dir != kCaptureReceived && dir != kCaptureSent) {
    r->damaged = true;
    return false;
  }
  if (!GetLeb128(r->file, &delta, &r->damaged) || !GetLeb128(r->file, &n, &r->damaged)) {
    r->cut = !r->damaged;
    return false;
  }
  if (n == 0 || n > kCaptureMaxRecord || delta > static_cast<uint64_t>(kMaxDeltaUs - r->last_us)) {
    r->damaged = true;
    return false;
  }
  if (std::fread(rec->bytes, 1, n, r->file) != n) {
    r->cut = true;
    return false;
  }
  rec->direction = static_cast<uint8_t>(dir);
  rec->n = n;
  r->last_us += static_cast<int64_t>(delta);
  rec->us = r->last_us;
  ++r->records;
  return true;
}

void CaptureClose(CaptureReader* r) {
  if (r->file) std::fclose(r->file);
  r->file = nullptr;
}
