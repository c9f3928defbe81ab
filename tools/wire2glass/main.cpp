// Wire to glass: plays the controller on a pseudo-terminal to the display
// (started here), sends status frames 20 times a second whose Z position moves
// by one micrometre each, and times from writing the last byte of a frame to
// the window showing the new digits (read back from the X server). Prints the
// median, the 99th percentile and the longest over the frames.
//
//   m74wire2glass M74CLCD [FRAMES]       (on the X server of $DISPLAY)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/records.h"

namespace {
constexpr int kWarmUp = 80;         // frames before timing: the start screen is over
constexpr long kGiveUpNs = 200'000'000;
constexpr int kPollPauseUs = 100;
constexpr int kPicX = 16, kPicY = 120, kPicW = 320, kPicH = 240;   // the picture in the window

long long Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

std::vector<uint8_t> StatusFrame(long z_um) {
  DATA3.REZIM = 0;
  for (uint8_t* z : {DATA3.ZOSX, DATA3.ZOSA}) {
    z[0] = static_cast<uint8_t>(z_um >> 16);
    z[1] = static_cast<uint8_t>(z_um >> 8);
    z[2] = static_cast<uint8_t>(z_um);
  }
  // Sized once and filled in place: GCC 12 at -O3 warns falsely of inserts
  // after the three-byte head.
  constexpr size_t kData = sizeof DATA1 + sizeof DATA3;
  std::vector<uint8_t> f(3 + kData + 1);
  f[0] = 0xAA;
  f[1] = 'U';
  f[2] = static_cast<uint8_t>(kData);
  std::memcpy(&f[3], &DATA1, sizeof DATA1);
  std::memcpy(&f[3 + sizeof DATA1], &DATA3, sizeof DATA3);
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < f.size(); ++i) sum = static_cast<uint8_t>(sum + f[i]);
  f.back() = static_cast<uint8_t>(-sum);
  return f;
}

Window Find(Display* x, Window w, const char* name) {
  char* title = nullptr;
  if (XFetchName(x, w, &title) && title) {
    bool hit = std::strcmp(title, name) == 0;
    XFree(title);
    if (hit) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(x, w, &root, &parent, &kids, &n))
    for (unsigned i = 0; i < n && !found; ++i) found = Find(x, kids[i], name);
  if (kids) XFree(kids);
  return found;
}

// The pixels of a window area, as read back from the server.
std::vector<unsigned long> Grab(Display* x, Window w, int ax, int ay, int aw, int ah) {
  std::vector<unsigned long> px;
  XImage* img = XGetImage(x, w, ax, ay, static_cast<unsigned>(aw), static_cast<unsigned>(ah), AllPlanes, ZPixmap);
  if (img == nullptr) return px;
  px.reserve(static_cast<size_t>(aw) * ah);
  for (int y = 0; y < ah; ++y)
    for (int xx = 0; xx < aw; ++xx) px.push_back(XGetPixel(img, xx, y));
  XDestroyImage(img);
  return px;
}

void WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t k = write(fd, p, n);
    if (k <= 0) return;
    p += k;
    n -= static_cast<size_t>(k);
  }
}

void Drain(int fd) {
  uint8_t junk[256];
  while (read(fd, junk, sizeof junk) > 0) {
  }
}

double Ms(long long ns) { return static_cast<double>(ns) / 1e6; }
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "usage: m74wire2glass M74CLCD [FRAMES]   (on the X server of $DISPLAY)\n");
    return 1;
  }
  int frames = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  char slave[128];
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, slave, sizeof slave) != 0)
    return 1;
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) return 1;
  pid_t child = fork();
  if (child == 0) {
    setenv("M74CLCD_COM1", slave, 1);
    execl(argv[1], argv[1], static_cast<char*>(nullptr));
    _exit(127);
  }
  Window w = 0;
  for (int i = 0; i < 100 && !w; ++i, usleep(100'000)) w = Find(x, DefaultRootWindow(x), "m74clcd");
  if (!w) {
    std::fprintf(stderr, "m74wire2glass: no window\n");
    kill(child, SIGTERM);
    return 1;
  }
  ResetRecords();
  long z = 100'000;
  // Where the digits change: the picture's pixels before and after one frame.
  std::vector<unsigned long> before, after;
  for (int i = 0; i < kWarmUp; ++i, usleep(50'000)) {
    std::vector<uint8_t> f = StatusFrame(++z);
    WriteAll(master, f.data(), f.size());
    Drain(master);
  }
  usleep(100'000);
  before = Grab(x, w, kPicX, kPicY, kPicW, kPicH);
  std::vector<uint8_t> f = StatusFrame(++z);
  WriteAll(master, f.data(), f.size());
  usleep(200'000);
  after = Grab(x, w, kPicX, kPicY, kPicW, kPicH);
  int x0 = kPicW, y0 = kPicH, x1 = -1, y1 = -1;
  for (int i = 0; i < static_cast<int>(std::min(before.size(), after.size())); ++i)
    if (before[i] != after[i]) {
      x0 = std::min(x0, i % kPicW), x1 = std::max(x1, i % kPicW);
      y0 = std::min(y0, i / kPicW), y1 = std::max(y1, i / kPicW);
    }
  if (x1 < 0) {
    std::fprintf(stderr, "m74wire2glass: the picture does not change with the Z position\n");
    kill(child, SIGTERM);
    return 1;
  }
  int ax = kPicX + x0, ay = kPicY + y0, aw = x1 - x0 + 1, ah = y1 - y0 + 1;
  std::vector<long long> took;
  int missed = 0;
  for (int i = 0; i < frames; ++i) {
    Drain(master);
    std::vector<unsigned long> shown = Grab(x, w, ax, ay, aw, ah);
    f = StatusFrame(++z);
    WriteAll(master, f.data(), f.size() - 1);
    usleep(2'000);   // the frame's body is in; its last byte completes it
    WriteAll(master, &f.back(), 1);
    long long start = Now(), end = 0;
    // A short pause between reads, or the X server, busy with this client
    // alone, would keep the display's drawing waiting for its turn.
    for (; Now() - start < kGiveUpNs; usleep(kPollPauseUs))
      if (Grab(x, w, ax, ay, aw, ah) != shown) {
        end = Now();
        break;
      }
    if (end) {
      took.push_back(end - start);
    } else {
      ++missed;
    }
    usleep(45'000);
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  if (took.empty()) return 1;
  std::sort(took.begin(), took.end());
  auto at = [&](double q) { return took[std::min(took.size() - 1, static_cast<size_t>(q * took.size()))]; };
  long over = std::count_if(took.begin(), took.end(), [](long long t) { return t > 3'000'000; });
  std::printf("wire to glass over %zu frames (%d not shown in 200 ms): median %.2f ms, 90th percentile %.2f ms, "
              "99th percentile %.2f ms, longest %.2f ms; %ld over 3 ms\n",
              took.size(), missed, Ms(at(0.5)), Ms(at(0.9)), Ms(at(0.99)), Ms(took.back()), over);
  return 0;
}
