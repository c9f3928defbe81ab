// Replaying a capture of the line (docs/capture-format.md): what the display
// received goes out again with its original timing, and the reports the
// display sends now are printed beside those it sent then.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "capture/capture_format.h"
#include "m74sim/sim.h"

namespace {
constexpr int kQueueReports = 1024;
constexpr double kUnmatchedS = 1.0;   // a report with no partner for this long stands alone
constexpr double kStartWaitS = 5.0;   // a display already running may not report at once
constexpr double kTailS = 1.0;        // for the reports that follow the last bytes
constexpr double kLateS = 0.25;       // how late a report may come for the record before it
constexpr int kMaxPollMs = 50;
constexpr uint8_t kFullReport = 0x0F, kKeyDown = 0x6C, kKeyUp = 0x4C;
const char* const kKeyNames[4] = {"F1", "F4", "F3", "F2"};   // key numbers 0..3

struct Report {
  uint8_t b[2];
  double at;   // seconds of capture time
};

// Reports not yet printed beside their partner, oldest first.
struct Queue {
  Report r[kQueueReports];
  int head = 0, count = 0;
  void Push(const Report& x) {
    if (count == kQueueReports) return;   // a display far behind: its pairs are lost
    r[(head + count++) % kQueueReports] = x;
  }
  Report Pop() {
    Report x = r[head];
    head = (head + 1) % kQueueReports;
    --count;
    return x;
  }
};

// Two-byte reports out of a byte stream; bytes that start none are skipped.
struct Splitter {
  uint8_t first = 0;
  bool have = false;
  void Feed(const uint8_t* bytes, size_t n, double at, Queue* q) {
    for (size_t i = 0; i < n; ++i) {
      uint8_t b = bytes[i];
      if (!have) {
        have = b == kFullReport || b == kKeyDown || b == kKeyUp;
        first = b;
        continue;
      }
      have = false;
      q->Push({{first, b}, at});
    }
  }
};

void Describe(const Report* r, char* out, size_t cap) {
  if (!r) {
    std::snprintf(out, cap, "(none)");
  } else if (r->b[0] == kFullReport) {
    uint8_t b = r->b[1];
    std::snprintf(out, cap, "%02X %02X switch %d, keys%s%s%s%s%s", r->b[0], b, (b & 7) - 1, b & 0x80 ? " F1" : "",
                  b & 0x20 ? " F2" : "", b & 0x10 ? " F3" : "", b & 0x40 ? " F4" : "", b & 0xF0 ? "" : " none");
  } else {
    std::snprintf(out, cap, "%02X %02X key %s %s", r->b[0], r->b[1], r->b[0] == kKeyDown ? "pressed" : "released",
                  r->b[1] <= 3 ? kKeyNames[r->b[1]] : "unknown");
  }
}

struct Tally {
  long captured = 0, replayed = 0, differ = 0;
};

void Print(const Report* captured, const Report* replayed, bool quiet, Tally* t) {
  bool same = captured && replayed && std::memcmp(captured->b, replayed->b, 2) == 0;
  t->captured += captured != nullptr;
  t->replayed += replayed != nullptr;
  t->differ += !same;
  if (quiet) return;
  char a[64], b[64];
  Describe(captured, a, sizeof a);
  Describe(replayed, b, sizeof b);
  std::printf("m74sim: %9.3f s  captured %-28s replayed %-28s%s\n", (captured ? captured : replayed)->at, a, b,
              same ? "" : "  differs");
  std::fflush(stdout);
}

// Pairs what both queues hold; a report left alone longer than kUnmatchedS
// (or any, at the end) is printed by itself, but for one the display sent
// after the capture's last record (`last`): the capture cannot tell.
void Match(Queue* cap, Queue* live, double now, double last, bool end, bool quiet, Tally* t) {
  for (;;) {
    if (cap->count > 0 && live->count > 0) {
      Report c = cap->Pop(), l = live->Pop();
      Print(&c, &l, quiet, t);
    } else if (cap->count > 0 && (end || now - cap->r[cap->head].at > kUnmatchedS)) {
      Report c = cap->Pop();
      Print(&c, nullptr, quiet, t);
    } else if (live->count > 0 && (end || now - live->r[live->head].at > kUnmatchedS)) {
      Report l = live->Pop();
      if (l.at <= last) Print(nullptr, &l, quiet, t);
    } else {
      return;
    }
  }
}

double WallNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

void WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      pollfd o{fd, POLLOUT, 0};
      if (poll(&o, 1, kMaxPollMs) > 0) continue;
    }
    // A line that is gone, or a display that does not read: the rest of the
    // record is dropped (its receiver resynchronises on the next start byte).
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Reads what the display sent; false when the line is gone.
bool ReadLine(int fd, int wait_ms, double at, double last, Splitter* s, Queue* q, bool* any) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, wait_ms) <= 0) return true;
  if (!(p.revents & POLLIN)) return !(p.revents & (POLLHUP | POLLERR));
  uint8_t in[256];
  ssize_t n = read(fd, in, sizeof in);
  if (n > 0) {
    *any = true;
    if (at <= last) s->Feed(in, static_cast<size_t>(n), at, q);
  }
  return true;
}

// When the display first reported in the capture (0: never), and the time of
// the last record. The replay starts when the display reports now, so both
// line up; reports after the last record have nothing to be set beside.
void Span(const char* path, int64_t* first_report_us, int64_t* last_us) {
  static CaptureReader r;
  static CaptureRecord rec;
  char why[64];
  *first_report_us = *last_us = 0;
  if (!CaptureOpen(&r, path, why, sizeof why)) return;
  while (CaptureNext(&r, &rec)) {
    if (rec.direction == kCaptureSent && *first_report_us == 0) *first_report_us = rec.us;
    *last_us = rec.us;
  }
  CaptureClose(&r);
}
// Until the display reports, nothing goes out; its first report is set
// beside the first one captured.
void WaitForDisplay(int fd, double first, double last, volatile sig_atomic_t* stop, Splitter* s, Queue* live,
                    bool* any) {
  double wait_end = WallNow() + kStartWaitS;
  while (!*stop && !*any && WallNow() < wait_end)
    if (!ReadLine(fd, kMaxPollMs, first, last, s, live, any)) return;
}

void Summary(const CaptureReader& r, const Tally& t) {
  std::printf("m74sim: replayed %ld records%s; reports: %ld captured, %ld replayed, %ld differ\n", r.records,
              r.damaged ? ", then damage" : r.cut ? " up to a last record cut off" : "", t.captured, t.replayed,
              t.differ);
  std::fflush(stdout);
}
}  // namespace

bool CheckCapture(const char* path, char* why, size_t cap) {
  static CaptureReader r;
  if (!CaptureOpen(&r, path, why, cap)) return false;
  CaptureClose(&r);
  return true;
}

int Replay(int fd, const char* path, double speed, bool quiet, volatile sig_atomic_t* stop) {
  static CaptureReader reader;
  static CaptureRecord rec;
  static Queue captured, live;
  Splitter from_capture, from_display;
  Tally tally;
  char why[512];
  int64_t first_us = 0, last_us = 0;
  Span(path, &first_us, &last_us);
  if (!CaptureOpen(&reader, path, why, sizeof why)) {
    std::fprintf(stderr, "m74sim: %s\n", why);
    return 1;
  }
  bool any = false;
  if (first_us > 0) WaitForDisplay(fd, first_us / 1e6, last_us / 1e6, stop, &from_display, &live, &any);
  const double t0 = WallNow();
  auto capture_time = [&] { return first_us / 1e6 + (WallNow() - t0) * speed; };
  bool more = CaptureNext(&reader, &rec);
  double tail_end = 0;
  while (!*stop) {
    double now = capture_time();
    for (; more && rec.us / 1e6 <= now; more = CaptureNext(&reader, &rec)) {
      if (rec.direction == kCaptureReceived) WriteAll(fd, rec.bytes, rec.n);
      else from_capture.Feed(rec.bytes, rec.n, rec.us / 1e6, &captured);
    }
    if (!more && tail_end == 0) tail_end = WallNow() + kTailS;
    if (!more && WallNow() >= tail_end) break;
    Match(&captured, &live, now, last_us / 1e6, false, quiet, &tally);
    double due_s = more ? (rec.us / 1e6 - now) / speed : tail_end - WallNow();
    int wait_ms = due_s <= 0 ? 0 : due_s * 1000 < kMaxPollMs ? static_cast<int>(due_s * 1000) + 1 : kMaxPollMs;
    if (!ReadLine(fd, wait_ms, now, last_us / 1e6 + kLateS, &from_display, &live, &any)) {
      std::fprintf(stderr, "m74sim: the line is gone\n");
      break;
    }
  }
  Match(&captured, &live, capture_time(), last_us / 1e6, true, quiet, &tally);
  Summary(reader, tally);
  CaptureClose(&reader);
  return tally.differ > 0 ? 3 : 0;
}
