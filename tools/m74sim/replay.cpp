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
constexpr double kStartQuietS = 0.3;  // the display's start-up reports are over after this much silence
constexpr int kMaxPollMs = 50;
constexpr int kDamaged = 4, kDiffer = 3;   // exit statuses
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

// The reports of one side (the capture, or the display now) not yet printed.
// A full report that repeats the side's last one is the display's periodic
// report; its moment comes from the display's own clock, so where the clocks
// cannot line up (a replay at another speed, a capture begun while the
// display was running) such reports are counted rather than compared.
struct Side {
  Queue queue;
  int last_full = -1;        // the status byte of the side's last full report
  bool skip_periodic = false;
  long periodic = 0;         // periodic reports left out
};

// Two-byte reports out of a byte stream; bytes that start none are skipped.
struct Splitter {
  uint8_t first = 0;
  bool have = false;
  void Feed(const uint8_t* bytes, size_t n, double at, Side* side) {
    for (size_t i = 0; i < n; ++i) {
      uint8_t b = bytes[i];
      if (!have) {
        have = b == kFullReport || b == kKeyDown || b == kKeyUp;
        first = b;
        continue;
      }
      have = false;
      if (first == kFullReport) {
        bool repeat = b == side->last_full;
        side->last_full = b;
        if (repeat && side->skip_periodic) {
          ++side->periodic;
          continue;
        }
      }
      side->queue.Push({{first, b}, at});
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
bool ReadLine(int fd, int wait_ms, double at, double last, Splitter* s, Side* side, bool* any) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, wait_ms) <= 0) return true;
  if (!(p.revents & POLLIN)) return !(p.revents & (POLLHUP | POLLERR));
  uint8_t in[256];
  ssize_t n = read(fd, in, sizeof in);
  if (n > 0) {
    *any = true;
    if (at <= last) s->Feed(in, static_cast<size_t>(n), at, side);
  }
  return true;
}

// What a first pass over the capture tells: when the display first reported
// in it (-1: never), when its first and last records fell.
struct Span {
  int64_t first_report_us = -1, first_us = 0, last_us = 0;
};

Span SpanOf(const char* path) {
  static CaptureReader r;
  static CaptureRecord rec;
  char why[64];
  Span span;
  if (!CaptureOpen(&r, path, why, sizeof why)) return span;
  span.first_us = span.last_us = r.base_us;
  for (bool first = true; CaptureNext(&r, &rec); first = false) {
    if (rec.direction == kCaptureSent && span.first_report_us < 0) span.first_report_us = rec.us;
    if (first) span.first_us = rec.us;
    span.last_us = rec.us;
  }
  CaptureClose(&r);
  return span;
}

// Until the display reports, nothing goes out; its first report is set
// beside the first one captured.
void WaitForDisplay(int fd, double first, double last, volatile sig_atomic_t* stop, Splitter* s, Side* live,
                    bool* any) {
  double wait_end = WallNow() + kStartWaitS;
  while (!*stop && !*any && WallNow() < wait_end)
    if (!ReadLine(fd, kMaxPollMs, first, last, s, live, any)) return;
}

// A capture begun while the display was running holds none of the reports a
// display sends as it starts: those of the display now are read until it is
// quiet and left out; its panel then stands for the captured one.
long SkipStartUp(int fd, double start, volatile sig_atomic_t* stop, Splitter* s, Side* live, Side* captured) {
  bool any = false;
  WaitForDisplay(fd, start, start, stop, s, live, &any);
  const double give_up = WallNow() + kStartWaitS;
  for (double quiet_end = WallNow() + kStartQuietS; any && !*stop && WallNow() < quiet_end && WallNow() < give_up;) {
    bool more = false;
    if (!ReadLine(fd, kMaxPollMs, start, start, s, live, &more)) break;
    if (more) quiet_end = WallNow() + kStartQuietS;
  }
  long n = live->queue.count;
  live->queue.head = live->queue.count = 0;
  captured->last_full = live->last_full;
  return n;
}

void Summary(const CaptureReader& r, const Tally& t, const Side& captured, const Side& live, long start_up,
             double speed) {
  std::printf("m74sim: replayed %ld records%s; reports: %ld captured, %ld replayed, %ld differ", r.records,
              r.damaged ? ", then damage" : r.cut ? " up to a last record cut off" : "", t.captured, t.replayed,
              t.differ);
  if (r.base_us > 0)
    std::printf("; the capture begins %.3f s into the display's run: compared from its first report on, "
                "the display's %ld start-up reports left out", r.base_us / 1e6, start_up);
  if (captured.skip_periodic) {
    char why[64] = " (the display's clock ran on before the capture)";
    if (speed != 1) std::snprintf(why, sizeof why, " at speed %g", speed);
    std::printf("; periodic full reports left out%s: %ld captured, %ld replayed", why, captured.periodic,
                live.periodic);
  }
  std::printf("\n");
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
  static Side captured, live;
  Splitter from_capture, from_display;
  Tally tally;
  char why[512];
  const Span span = SpanOf(path);
  if (!CaptureOpen(&reader, path, why, sizeof why)) {
    std::fprintf(stderr, "m74sim: %s\n", why);
    return 1;
  }
  const bool rotated = reader.base_us > 0;
  captured.skip_periodic = live.skip_periodic = rotated || speed != 1;
  const double last_s = span.last_us / 1e6;
  // Playing starts at the first record; a capture of the display's start
  // starts where the display first reported, as the display now reports.
  double start_s = span.first_us / 1e6;
  long start_up = 0;
  if (rotated) {
    start_up = SkipStartUp(fd, start_s, stop, &from_display, &live, &captured);
  } else if (span.first_report_us >= 0) {
    bool any = false;
    start_s = span.first_report_us / 1e6;
    WaitForDisplay(fd, start_s, last_s, stop, &from_display, &live, &any);
  }
  const double t0 = WallNow();
  auto capture_time = [&] { return start_s + (WallNow() - t0) * speed; };
  bool more = CaptureNext(&reader, &rec);
  double tail_end = 0;
  bool any = false;
  while (!*stop) {
    double now = capture_time();
    for (; more && rec.us / 1e6 <= now; more = CaptureNext(&reader, &rec)) {
      if (rec.direction == kCaptureReceived) WriteAll(fd, rec.bytes, rec.n);
      else from_capture.Feed(rec.bytes, rec.n, rec.us / 1e6, &captured);
    }
    if (!more && tail_end == 0) tail_end = WallNow() + kTailS;
    if (!more && WallNow() >= tail_end) break;
    Match(&captured.queue, &live.queue, now, last_s, false, quiet, &tally);
    double due_s = more ? (rec.us / 1e6 - now) / speed : tail_end - WallNow();
    int wait_ms = due_s <= 0 ? 0 : due_s * 1000 < kMaxPollMs ? static_cast<int>(due_s * 1000) + 1 : kMaxPollMs;
    if (!ReadLine(fd, wait_ms, now, last_s + kLateS, &from_display, &live, &any)) {
      std::fprintf(stderr, "m74sim: the line is gone\n");
      break;
    }
  }
  Match(&captured.queue, &live.queue, capture_time(), last_s, true, quiet, &tally);
  Summary(reader, tally, captured, live, start_up, speed);
  CaptureClose(&reader);
  if (reader.damaged) {
    CaptureDescribeDamage(reader, why, sizeof why);
    std::fprintf(stderr, "m74sim: %s is damaged %s; replayed up to there\n", path, why);
    return kDamaged;
  }
  return tally.differ > 0 ? kDiffer : 0;
}
