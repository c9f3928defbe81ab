// The capture file: a 16-byte header, then records (docs/capture-format.md).
//
//   header: "M74CAP" 0x01 0x00, then the file's base time: microseconds since
//           the capture began, 8 bytes little-endian
//   record: a direction byte ('R' read from the controller, 'S' sent to it),
//           the microseconds since the record before (the first: since the
//           base time) and the byte count, both unsigned LEB128, then the bytes
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr uint8_t kCaptureMagic[8] = {'M', '7', '4', 'C', 'A', 'P', 1, 0};
constexpr size_t kCaptureHeaderBytes = 16;
constexpr uint8_t kCaptureReceived = 'R';
constexpr uint8_t kCaptureSent = 'S';
// The most bytes a record holds; a longer count marks a damaged file.
constexpr size_t kCaptureMaxRecord = 4096;
// An unsigned LEB128 of 64 bits takes at most 10 bytes; a count up to 4096
// takes at most 2.
constexpr size_t kLeb128Max = 10;
constexpr size_t kCountLeb128Max = 2;
constexpr size_t kCaptureMaxRecordHead = 1 + 2 * kLeb128Max;

// Appends `v` as unsigned LEB128 at `out`; the bytes written.
size_t PutLeb128(uint64_t v, uint8_t* out);

struct CaptureRecord {
  uint8_t direction;   // kCaptureReceived or kCaptureSent
  int64_t us;          // since the capture began
  size_t n;
  uint8_t bytes[kCaptureMaxRecord];
};

struct CaptureReader {
  FILE* file = nullptr;
  int64_t base_us = 0;   // the header's base time
  int64_t last_us = 0;   // the time of the record last read
  long records = 0;      // complete records read
  bool damaged = false;  // reading stopped at a record that makes no sense
  bool cut = false;      // reading stopped at a last record cut off
  int64_t offset = kCaptureHeaderBytes;   // of the next byte to read
  int64_t record_at = 0;                  // where the record read last, or being read, begins
  const char* damage = nullptr;           // what makes no sense in the damaged record
};

// Opens a capture and reads its header; false with the reason in `why`.
bool CaptureOpen(CaptureReader* r, const char* path, char* why, size_t cap);
// The next complete record; false at the end of the file, at a last record
// cut off by a kill, or at damage (then `damaged` is set).
bool CaptureNext(CaptureReader* r, CaptureRecord* rec);
void CaptureClose(CaptureReader* r);
// Where the damage of a damaged capture begins, for a message: "from record
// N (byte B) on: what" (N from 1, B the offset in the file).
void CaptureDescribeDamage(const CaptureReader& r, char* out, size_t cap);
