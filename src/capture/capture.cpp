// The capture writer. Records go into a fixed buffer and out with plain
// write() as they come, so a kill loses at most the record being written; a
// short write keeps the rest for the next record, and a buffer the disk
// cannot empty drops records (reported once) rather than hold the loop.
#include "capture/capture.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "capture/capture_format.h"
#include "platform/console.h"

namespace {
constexpr long kDefaultMaxMb = 64;
constexpr long kMaxMb = 1L << 20;   // a tebibyte
constexpr int64_t kMebibyte = 1 << 20;
constexpr size_t kBufferBytes = 64 * 1024;
constexpr size_t kPathCap = PATH_MAX;
constexpr char kRotatedSuffix[] = ".1";
constexpr mode_t kFileMode = 0640;
constexpr char kMaxVariable[] = "M74CLCD_CAPTURE_MAX_MB";

int fd = -1;
char path[kPathCap];
char rotated[kPathCap];
int64_t origin;
int64_t last_us;          // the time of the record last put in the buffer
int64_t file_bytes;       // written and buffered into the current file
int64_t max_bytes;
uint8_t buffer[kBufferBytes];
size_t head, tail;        // the unwritten bytes are buffer[head..tail)
bool dropping_reported;

void Say(const char* what, const char* detail) {
  char line[kPathCap + 160];
  std::snprintf(line, sizeof line, "m74clcd: capture %s: %s%s", path, what, detail);
  ConsoleErr(line);
}

void Fail(const char* what, int err) {
  char detail[96];
  std::snprintf(detail, sizeof detail, ": %s; the display goes on without it", std::strerror(err));
  Say(what, detail);
  if (fd >= 0) close(fd);
  fd = -1;
}

// One write() of what is buffered; false after an error (the capture stops).
bool Flush() {
  while (head < tail) {
    ssize_t n = write(fd, buffer + head, tail - head);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) {
      Fail("cannot be written", n < 0 ? errno : ENOSPC);
      return false;
    }
    head += static_cast<size_t>(n);
    if (head < tail) return true;   // a short write: the rest goes with the next record
  }
  head = tail = 0;
  return true;
}

long MaxMb() {
  const char* v = std::getenv(kMaxVariable);
  if (v == nullptr || *v == '\0') return kDefaultMaxMb;
  char* end = nullptr;
  errno = 0;
  long mb = std::strtol(v, &end, 10);
  if (end == v || *end != '\0' || errno == ERANGE || mb < 1 || mb > kMaxMb) {
    char line[160];
    std::snprintf(line, sizeof line, "m74clcd: %s takes 1..%ld mebibytes; %ld it is", kMaxVariable, kMaxMb,
                  kDefaultMaxMb);
    ConsoleErr(line);
    return kDefaultMaxMb;
  }
  return mb;
}

// A new file whose time stamps count on from `base_us`.
bool Begin(int64_t base_us) {
  // A link at the capture path is never written through. The file is made
  // new; only what is left there (an empty file, a device) is opened as it is.
  constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
  fd = open(path, kFlags | O_CREAT | O_EXCL, kFileMode);
  if (fd < 0 && errno == EEXIST) fd = open(path, kFlags | O_TRUNC);
  if (fd < 0) {
    Fail(errno == ELOOP ? "is a symbolic link, not followed" : "cannot be opened", errno);
    return false;
  }
  uint8_t* h = buffer + tail;
  std::memcpy(h, kCaptureMagic, sizeof kCaptureMagic);
  for (int i = 0; i < 8; ++i) h[8 + i] = static_cast<uint8_t>(static_cast<uint64_t>(base_us) >> (8 * i));
  tail += kCaptureHeaderBytes;
  file_bytes = kCaptureHeaderBytes;
  last_us = base_us;
  return Flush();
}

// The full file becomes FILE.1 (replacing the one before) and a new one begins.
bool Rotate() {
  for (int tries = 0; head < tail && tries < 8; ++tries)
    if (!Flush()) return false;
  head = tail = 0;   // what the disk would not take now is lost with the old file
  close(fd);
  fd = -1;
  if (rename(path, rotated) != 0) {
    Fail("cannot be renamed", errno);
    return false;
  }
  return Begin(last_us);
}

void Put(uint8_t direction, const uint8_t* bytes, size_t n, int64_t now_ns) {
  if (fd < 0 || n == 0) return;
  if (n > kCaptureMaxRecord) n = kCaptureMaxRecord;   // the callers' chunks are smaller
  int64_t us = (now_ns - origin) / 1000;
  if (us < last_us) us = last_us;   // the clock never runs back; a stamp taken early might
  uint8_t rec_head[kCaptureMaxRecordHead];
  size_t h = 0;
  rec_head[h++] = direction;
  h += PutLeb128(static_cast<uint64_t>(us - last_us), rec_head + h);
  h += PutLeb128(n, rec_head + h);
  if (file_bytes + static_cast<int64_t>(h + n) > max_bytes) {
    if (!Rotate()) return;
    h = 1;
    h += PutLeb128(static_cast<uint64_t>(us - last_us), rec_head + h);
    h += PutLeb128(n, rec_head + h);
  }
  if (tail + h + n > kBufferBytes) {
    std::memmove(buffer, buffer + head, tail - head);
    tail -= head;
    head = 0;
  }
  if (tail + h + n > kBufferBytes) {
    if (!dropping_reported) Say("the disk does not keep up; records are dropped", "");
    dropping_reported = true;
    return;
  }
  std::memcpy(buffer + tail, rec_head, h);
  std::memcpy(buffer + tail + h, bytes, n);
  tail += h + n;
  file_bytes += static_cast<int64_t>(h + n);
  last_us = us;
  Flush();
}
}  // namespace

void CaptureStart(int64_t origin_ns) {
  CaptureStop();
  const char* name = std::getenv("M74CLCD_CAPTURE");
  if (name == nullptr || *name == '\0') return;
  size_t len = std::strlen(name);
  if (len + sizeof kRotatedSuffix > kPathCap) {
    std::snprintf(path, sizeof path, "%.64s...", name);
    Fail("cannot be opened", ENAMETOOLONG);
    return;
  }
  std::memcpy(path, name, len + 1);
  std::memcpy(rotated, name, len);
  std::memcpy(rotated + len, kRotatedSuffix, sizeof kRotatedSuffix);
  origin = origin_ns;
  max_bytes = MaxMb() * kMebibyte;
  head = tail = 0;
  dropping_reported = false;
  // The capture of the run before is what a technician came for after a
  // restart: it becomes FILE.1 rather than be overwritten.
  struct stat st;
  if (lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && rename(path, rotated) != 0) {
    Fail("cannot be renamed", errno);
    return;
  }
  Begin(0);
}

void CaptureReceived(const uint8_t* bytes, size_t n, int64_t now_ns) {
  Put(kCaptureReceived, bytes, n, now_ns);
}

void CaptureSent(uint8_t byte, int64_t now_ns) { Put(kCaptureSent, &byte, 1, now_ns); }

void CaptureStop() {
  if (fd < 0) return;
  for (int tries = 0; head < tail && tries < 8; ++tries)
    if (!Flush()) return;
  close(fd);
  fd = -1;
  head = tail = 0;
}
