/*
 * Writes and reads the variable-length numbers of a record head and walks a capture from its
 * header to its last complete record. CaptureOpen checks the magic and takes the base time;
 * CaptureNext then reads direction, delta, count and bytes, adding the delta to `last_us` to get
 * the record's time. What reading needs to remember is in the CaptureReader: once `cut` or
 * `damaged` is set, CaptureNext gives nothing more until CaptureOpen starts the reader afresh.
 */
#include "capture/capture_format.h"

#include <cerrno>
#include <cstring>

// Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes 0xAC 0x02. The
// test comes last so that 0 still takes one byte. `out` needs room for up to 10 bytes.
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
constexpr int64_t kMaxDeltaUs = INT64_C(1) << 53;   // centuries: a later time is damage
// The bits the tenth byte of a 64-bit LEB128 may carry.
constexpr int kLastLeb128Bits = 1;

enum class Leb : uint8_t { kRead, kEnd, kTooLong, kTooBig };

int ReadByte(CaptureReader* r) {
  int c = std::fgetc(r->file);
  if (c != EOF) ++r->offset;
  return c;
}

// An unsigned LEB128 of at most `max_bytes` bytes.
Leb GetLeb128(CaptureReader* r, size_t max_bytes, uint64_t* v) {
  *v = 0;
  for (size_t i = 0; i < max_bytes; ++i) {
    int c = ReadByte(r);
    if (c == EOF) return Leb::kEnd;
    // Two bytes could carry up to 16383, so 4096 (0x80 0x20) fits; GetHead checks the limit
    // itself.
    if (i + 1 == max_bytes && (c & 0x80)) return Leb::kTooLong;
    // The tenth byte is shifted by 63, so just its lowest bit fits; the others would vanish
    // unnoticed.
    if (i + 1 == kLeb128Max && (c & 0x7F) >> kLastLeb128Bits) return Leb::kTooBig;
    *v |= static_cast<uint64_t>(c & 0x7F) << (7 * i);
    if (!(c & 0x80)) return Leb::kRead;
  }
  return Leb::kTooLong;
}

bool Damage(CaptureReader* r, const char* what) {
  r->damaged = true;
  r->damage = what;
  return false;
}

// A delta and a count, or the end of a last record cut off (false, `cut`
// set), or damage (false, `damaged` set).
bool GetHead(CaptureReader* r, uint64_t* delta, uint64_t* n) {
  Leb d = GetLeb128(r, kLeb128Max, delta);
  if (d == Leb::kTooLong) return Damage(r, "a delta of more than 10 bytes");
  // Compared by subtraction so that no sum can overflow: `last_us` starts at most at 2^53 and this
  // test keeps it there.
  if (d == Leb::kRead && *delta > static_cast<uint64_t>(kMaxDeltaUs - r->last_us)) d = Leb::kTooBig;
  if (d == Leb::kTooBig) return Damage(r, "a time beyond 2^53 microseconds");
  // A file that ends within the delta counts as cut, the same as one that ends within the count.
  Leb c = d == Leb::kRead ? GetLeb128(r, kCountLeb128Max, n) : Leb::kEnd;
  if (c == Leb::kTooLong) return Damage(r, "a count of more than 2 bytes");
  if (c == Leb::kRead && *n == 0) return Damage(r, "a count of 0");
  if (c == Leb::kRead && *n > kCaptureMaxRecord) return Damage(r, "a count above 4096");
  r->cut = c == Leb::kEnd;
  return !r->cut;
}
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
  if (!r->file || r->damaged || r->cut) return false;
  // Kept before the direction byte is read, so that a damage message points at the record's start.
  r->record_at = r->offset;
  int dir = ReadByte(r);
  // Nothing left between two records is the ordinary end: neither `cut` nor `damaged` is set.
  if (dir == EOF) return false;
  if (dir != kCaptureReceived && dir != kCaptureSent) return Damage(r, "a direction other than R or S");
  uint64_t delta = 0, n = 0;
  if (!GetHead(r, &delta, &n)) return false;
  // GetHead lets through 1 to 4096, so the bytes fit `rec->bytes`.
  size_t got = std::fread(rec->bytes, 1, n, r->file);
  r->offset += static_cast<int64_t>(got);
  if (got != n) {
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

void CaptureDescribeDamage(const CaptureReader& r, char* out, size_t cap) {
  std::snprintf(out, cap, "from record %ld (byte %lld) on: %s", r.records + 1, static_cast<long long>(r.record_at),
                r.damage ? r.damage : "damaged");
}
