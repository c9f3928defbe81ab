// A paced line: two pseudo-terminals, the controller's side and the display's,
// and between them the controller's bytes at the pace of a 115200-baud line
// with 8 data bits, even parity and one stop bit (11 bits a character), handed
// over every millisecond as a USB adapter with its 1 ms latency timer hands
// over what came meanwhile. The display's bytes go back at once. Runs until
// SIGTERM or SIGINT.
//
//   m74pace CONTROLLER_LINK DISPLAY_LINK [BAUD]
//
// Each link is made a symbolic link to its pseudo-terminal (as m74sim --link
// does): the simulator opens the first with --device, the display the second.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
constexpr long kPieceNs = 1'000'000;   // the adapter's latency timer
constexpr int kBitsPerChar = 11;       // start, 8 data, parity, stop
constexpr long kDefaultBaud = 115200;
constexpr size_t kQueueBytes = 1 << 16;
constexpr size_t kChunk = 4096;

volatile sig_atomic_t stop;
void OnSignal(int) { stop = 1; }

struct End {
  int master = -1;
  int slave = -1;   // held open: the other program's close never hangs the line up
};

bool Open(const char* link, End* e) {
  e->master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (e->master < 0 || grantpt(e->master) != 0 || unlockpt(e->master) != 0) return false;
  const char* name = ptsname(e->master);
  if (name == nullptr) return false;
  e->slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios t;
  if (e->slave < 0 || tcgetattr(e->slave, &t) != 0) return false;
  cfmakeraw(&t);
  tcsetattr(e->slave, TCSANOW, &t);
  unlink(link);
  return symlink(name, link) == 0;
}

// The controller's bytes not yet handed over, in order.
uint8_t queue[kQueueBytes];
size_t head, count;

void Take(int fd) {
  uint8_t buf[kChunk];
  for (;;) {
    size_t room = kQueueBytes - count;
    if (room == 0) return;   // a full line holds the rest in the pseudo-terminal
    ssize_t n = read(fd, buf, room < sizeof buf ? room : sizeof buf);
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) queue[(head + count + static_cast<size_t>(i)) % kQueueBytes] = buf[i];
    count += static_cast<size_t>(n);
  }
}

void Give(int fd, size_t n) {
  uint8_t piece[kChunk];
  if (n > count) n = count;
  if (n > sizeof piece) n = sizeof piece;
  for (size_t i = 0; i < n; ++i) piece[i] = queue[(head + i) % kQueueBytes];
  ssize_t w = write(fd, piece, n);
  if (w <= 0) return;
  head = (head + static_cast<size_t>(w)) % kQueueBytes;
  count -= static_cast<size_t>(w);
}

// The display's bytes go back unpaced.
void PassBack(int from, int to) {
  uint8_t buf[kChunk];
  ssize_t n;
  while ((n = read(from, buf, sizeof buf)) > 0) {
    ssize_t w = write(to, buf, static_cast<size_t>(n));
    (void)w;
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: m74pace CONTROLLER_LINK DISPLAY_LINK [BAUD]\n");
    return 2;
  }
  long baud = argc == 4 ? std::strtol(argv[3], nullptr, 10) : kDefaultBaud;
  if (baud <= 0) baud = kDefaultBaud;
  End controller, display;
  if (!Open(argv[1], &controller) || !Open(argv[2], &display)) {
    std::fprintf(stderr, "m74pace: %s\n", std::strerror(errno));
    return 1;
  }
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // Characters a millisecond, in millionths, so that the pace keeps no error.
  const long long per_piece = baud * 1'000'000LL / kBitsPerChar / 1000;
  long long credit = 0;
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  while (!stop) {
    next.tv_nsec += kPieceNs;
    if (next.tv_nsec >= 1'000'000'000) {
      next.tv_nsec -= 1'000'000'000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    Take(controller.master);
    // An idle line banks no time: a character takes its 11 bits however long
    // the line was quiet before.
    credit = count == 0 ? 0 : credit + per_piece;
    size_t n = static_cast<size_t>(credit / 1'000'000);
    if (n > 0) {
      Give(display.master, n);
      credit -= static_cast<long long>(n) * 1'000'000;
    }
    PassBack(display.master, controller.master);
  }
  unlink(argv[1]);
  unlink(argv[2]);
  return 0;
}
