// The event loop: what arrived is delivered from ServiceInterrupts; the wait
// sleeps in poll() on the serial line, the X connection and a signal pipe
// until something is due.
#include "platform/wait.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "platform/posix/linux.h"

namespace {
constexpr int64_t kMs = 1000000;
// A driver with neither a connection nor input devices to sleep on: the
// window's events are looked at this often.
constexpr int kWindowPollMs = 10;
// The display's descriptors: the X connection or the card, its input devices.
constexpr int kMaxDisplayFds = 24;
constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t signalled;
bool window_closed;
int signal_pipe[2] = {-1, -1};
bool watching;

// What the last wait found ready, for the service that follows: only those
// are read. Without a wait before it (a report or a key still due) the
// service looks at everything.
struct Ready {
  bool known;
  bool signal, serial, window;
};
Ready ready;

void OnSignal(int) {
  int saved = errno;
  signalled = 1;
  if (signal_pipe[1] >= 0) {
    char c = 1;
    ssize_t ignored = write(signal_pipe[1], &c, 1);   // a full pipe is awake already
    (void)ignored;
  }
  errno = saved;
}

void DrainSignalPipe() {
  char buf[64];
  if (signal_pipe[0] >= 0)
    while (read(signal_pipe[0], buf, sizeof buf) > 0) {
    }
}

// Milliseconds from now until `when`, rounded up so that the wait never
// wakes before it.
int64_t MsUntil(int64_t when, int64_t now) {
  if (when <= now) return 0;
  return (when - now + kMs - 1) / kMs;
}

// How long the wait may sleep: until the next tick that is not quiet, reopen
// attempt, or the moment the rest of a frame under way can have come.
int Timeout(int64_t now) {
  int64_t ms = MsUntil(LinuxNextLoudTick(), now);
  for (int64_t when : {LinuxSerialNextAttempt(), LinuxSerialQuietUntil()})
    if (when != INT64_MAX && MsUntil(when, now) < ms) ms = MsUntil(when, now);
  if (LinuxDisplayNeedsPolling() && ms > kWindowPollMs)
    ms = kWindowPollMs;
  return static_cast<int>(ms);
}
}  // namespace

void LinuxWatchSignals() {
  if (watching) return;
  watching = true;
  if (pipe2(signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) signal_pipe[0] = signal_pipe[1] = -1;
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : kQuitSignals) sigaction(s, &sa, nullptr);
}

void LinuxRequestQuit() { window_closed = true; }

bool ServiceInterrupts() {
  LinuxWatchSignals();
  bool all = !ready.known;
  if (all || ready.signal) DrainSignalPipe();
  int64_t now = LinuxNow();
  bool ticks = LinuxServiceTicks(now);
  LinuxServiceSerial(now, all || ready.serial);
  bool window = LinuxServiceWindow(all || ready.window);
  ready = {};
  return ticks || window || QuitRequested();
}

// Returns when something is due or ready; the service then reads what the
// poll found ready, and nothing else.
void WaitForEvents() {
  LinuxWatchSignals();
  if (QuitRequested() || LinuxWindowEventsPending()) return;
  int timeout = Timeout(LinuxNow());
  if (timeout == 0) return;
  pollfd fds[2 + kMaxDisplayFds];
  int n = 0;
  fds[n++] = {signal_pipe[0], POLLIN, 0};
  int serial = LinuxSerialFd();
  if (serial >= 0) fds[n++] = {serial, POLLIN, 0};
  const int display = LinuxDisplayFds(fds + n, kMaxDisplayFds);
  n += display;
  int r = poll(fds, static_cast<nfds_t>(n), timeout);
  if (r < 0) return;   // a signal: the service looks at everything
  ready.known = true;   // a timeout: a tick is due, and nothing is ready
  for (int i = 0; i < n - display; ++i) {
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == signal_pipe[0]) ready.signal = true;
    if (fds[i].fd == serial) ready.serial = true;
  }
  if (LinuxDisplayWoken(fds + n - display, display)) ready.window = true;
}

void Delay(unsigned ms) {
  timespec left = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * kMs};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

bool QuitRequested() { return signalled != 0 || window_closed; }
