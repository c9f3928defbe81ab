// m74sim: a stand-in for the M74 controller. It plays scenario files to the
// display over a serial device or a pseudo-terminal, at a steady frame rate,
// and prints every panel report it receives.
//
//   m74sim [--device PATH | --pty [--link PATH]] [--rate N] [--loop | --exit]
//          [--quiet] [--check] SCENARIO...
//   m74sim [--device PATH | --pty [--link PATH]] [--quiet] --replay FILE [--speed N]
//
// --replay plays what the display received in a capture of the line.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "m74sim/sim.h"

namespace {
constexpr int kMaxScenarios = 64;
constexpr double kDefaultRate = 20;
// 11 bits a byte (start, 8 data, parity, stop) at 115200 baud; the longest
// frame is a V frame of 168 bytes.
constexpr double kMaxRate = 115200.0 / 11 / 168;
constexpr double kMaxSpeed = 1000;

Scenario scenarios[kMaxScenarios];
volatile sig_atomic_t stop;

void OnSignal(int) { stop = 1; }

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// The controller's line: 115200 baud, 8 data bits, even parity, 1 stop bit, raw.
bool LineSettings(int fd) {
  termios tio;
  if (tcgetattr(fd, &tio) != 0) return false;
  cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | PARENB | CLOCAL | CREAD;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, B115200);
  cfsetospeed(&tio, B115200);
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Asked for (--help): on standard output with status 0; else a mistake.
int Usage(std::FILE* to = stderr) {
  std::fprintf(to,
               "usage: m74sim [--device PATH | --pty [--link PATH]] [--rate N] [--loop | --exit]\n"
               "              [--quiet] [--check] SCENARIO...\n"
               "       m74sim [--device PATH | --pty [--link PATH]] [--quiet] --replay FILE [--speed N]\n");
  return to == stdout ? 0 : 2;
}

struct Options {
  const char* device = nullptr;
  const char* link = nullptr;
  const char* replay = nullptr;
  double rate = kDefaultRate, speed = 1;
  bool loop = false, exit_at_end = false, quiet = false, check = false;
  int count = 0;
};

// Opens the line; `keep` receives the pty's other end, held open so that the
// line stays up while the display reopens it.
int OpenLine(const Options& o, int* keep) {
  if (o.device) {
    int fd = open(o.device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "m74sim: %s: %s\n", o.device, std::strerror(errno));
      return -1;
    }
    if (!isatty(fd) || !LineSettings(fd)) {
      std::fprintf(stderr, "m74sim: %s: not a serial line\n", o.device);
      close(fd);
      return -1;
    }
    return fd;
  }
  int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
    std::fprintf(stderr, "m74sim: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
    return -1;
  }
  const char* slave = ptsname(fd);
  *keep = slave ? open(slave, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (*keep < 0 || !LineSettings(*keep)) {
    std::fprintf(stderr, "m74sim: cannot set up the pseudo-terminal\n");
    return -1;
  }
  if (o.link) {
    struct stat st;
    if (lstat(o.link, &st) == 0 && !S_ISLNK(st.st_mode)) {
      std::fprintf(stderr, "m74sim: %s exists and is not a symbolic link\n", o.link);
      return -1;
    }
    unlink(o.link);
    if (symlink(slave, o.link) != 0) {
      std::fprintf(stderr, "m74sim: %s: %s\n", o.link, std::strerror(errno));
      return -1;
    }
  }
  std::printf("m74sim: line %s\n", o.link ? o.link : slave);
  std::fflush(stdout);
  return fd;
}

// Writes a whole frame; a line that cannot take it now drops the rest (the
// display's receiver resynchronises on the next start byte).
void SendFrame(int fd, const uint8_t* f, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, f, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    f += w;
    n -= static_cast<size_t>(w);
  }
}
}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!std::strcmp(a, "--help")) return Usage(stdout);
    else if (!std::strcmp(a, "--device") && i + 1 < argc) o.device = argv[++i];
    else if (!std::strcmp(a, "--pty")) o.device = nullptr;
    else if (!std::strcmp(a, "--link") && i + 1 < argc) o.link = argv[++i];
    else if (!std::strcmp(a, "--rate") && i + 1 < argc) o.rate = std::atof(argv[++i]);
    else if (!std::strcmp(a, "--replay") && i + 1 < argc) o.replay = argv[++i];
    else if (!std::strcmp(a, "--speed") && i + 1 < argc) o.speed = std::atof(argv[++i]);
    else if (!std::strcmp(a, "--loop")) o.loop = true;
    else if (!std::strcmp(a, "--exit")) o.exit_at_end = true;
    else if (!std::strcmp(a, "--quiet")) o.quiet = true;
    else if (!std::strcmp(a, "--check")) o.check = true;
    else if (a[0] == '-') return Usage();
    else if (o.count == kMaxScenarios) return Usage();
    else {
      char err[512];
      if (!LoadScenario(a, &scenarios[o.count], err, sizeof err)) {
        std::fprintf(stderr, "m74sim: %s\n", err);
        return 1;
      }
      ++o.count;
    }
  }
  if ((o.count == 0) == (o.replay == nullptr)) return Usage();
  if (o.replay) {
    // A bad speed is a bad command line: told before the file is looked at.
    if (!(o.speed > 0 && o.speed <= kMaxSpeed)) {
      std::fprintf(stderr, "m74sim: --speed takes more than 0 up to %g\n", kMaxSpeed);
      return Usage();
    }
    char err[512];
    if (!CheckCapture(o.replay, err, sizeof err)) {
      std::fprintf(stderr, "m74sim: %s\n", err);
      return 1;
    }
  }
  if (o.check) return 0;
  if (!(o.rate > 0)) o.rate = kDefaultRate;
  if (o.rate > kMaxRate) o.rate = kMaxRate;

  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  signal(SIGHUP, OnSignal);
  signal(SIGPIPE, SIG_IGN);
  ResetRecords();
  int keep = -1;
  int fd = OpenLine(o, &keep);
  if (fd < 0) return 2;
  if (o.replay) {
    int status = Replay(fd, o.replay, o.speed, o.quiet, &stop);
    if (o.link) unlink(o.link);
    if (keep >= 0) close(keep);
    close(fd);
    return status;
  }

  static Player player;
  player.scenarios = scenarios;
  player.count = o.count;
  PanelState panel;
  const double period = 1.0 / o.rate;
  double next = Now();
  int cycle = 0;
  uint8_t frame[kMaxFrameBytes + 1];
  while (!stop) {
    double now = Now();
    if (now >= next) {
      bool held = panel.keys[0] || panel.keys[1] || panel.keys[2] || panel.keys[3];
      bool talk = Advance(&player, now, held, o.loop);
      if (player.finished && o.exit_at_end) break;
      if (!scenarios[player.scenario].sets_lcd) ShowPanelOnLcd(panel);
      if (talk) SendFrame(fd, frame, BuildFrame(kFrameCycle[cycle++ % 10], frame));
      next += period;
      if (next < now) next = now + period;   // after a stall, no burst of frames
    }
    pollfd p{fd, POLLIN, 0};
    int wait_ms = static_cast<int>((next - Now()) * 1000) + 1;
    if (poll(&p, 1, wait_ms < 0 ? 0 : wait_ms) <= 0) continue;
    if (p.revents & POLLIN) {
      uint8_t in[256];
      ssize_t n = read(fd, in, sizeof in);
      if (n > 0) DecodeReports(in, static_cast<size_t>(n), &panel, o.quiet ? nullptr : stdout);
    } else if (p.revents & (POLLHUP | POLLERR)) {
      std::fprintf(stderr, "m74sim: the line is gone\n");
      break;
    }
  }
  if (o.link) unlink(o.link);
  if (keep >= 0) close(keep);
  close(fd);
  return 0;
}
