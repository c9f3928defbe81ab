// The virtual terminal the display runs on (its standard input, the unit's
// TTYPath). While the display shows the picture the terminal is in graphics
// mode, so that nothing the kernel or a getty writes reaches the card, and
// its keyboard is off, so that no key echoes; both come back at every end:
// the display closing (Esc, SIGTERM), a crash signal, and kill -KILL through
// the unit's TTYReset.
//
// A switch to another terminal (chvt, a technician's way to a shell) is the
// display's to allow: the kernel asks with a signal, and between passes the
// display gives up the card and stops reading input, then lets the switch
// go on; coming back, it takes both again and shows the picture whole. The
// link and everything else run on meanwhile.
#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/kms/kms.h"

namespace {
constexpr int kReleaseSignal = SIGUSR1, kAcquireSignal = SIGUSR2;
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

int tty = -1;              // the terminal, while the display holds it
int saved_kd_mode = KD_TEXT;
int saved_kb_mode = K_UNICODE;
int wake[2] = {-1, -1};    // written by the switch signals, read by the wait
volatile sig_atomic_t release_asked, acquire_asked;
struct sigaction saved_crash[sizeof kCrashSignals / sizeof kCrashSignals[0]];

// Text mode and the keyboard as they were, and the kernel's own switching:
// only calls a signal handler may make.
void GiveBack() {
  if (tty < 0) return;
  vt_mode automatic = {};
  automatic.mode = VT_AUTO;
  ioctl(tty, VT_SETMODE, &automatic);
  ioctl(tty, KDSKBMODE, saved_kb_mode);
  ioctl(tty, KDSETMODE, saved_kd_mode);
}

void Wake() {
  const int saved = errno;
  const char c = 1;
  if (wake[1] >= 0 && write(wake[1], &c, 1) < 0) {
  }   // a full pipe is awake already
  errno = saved;
}

void OnSwitch(int sig) {
  if (sig == kReleaseSignal) release_asked = 1;
  if (sig == kAcquireSignal) acquire_asked = 1;
  Wake();
}

// The terminal given back, then the crash goes on as it would have.
void OnCrash(int sig) {
  GiveBack();
  signal(sig, SIG_DFL);
  raise(sig);
}

void Catch(int sig, void (*handler)(int), struct sigaction* saved) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, saved);
}

bool IsTerminal(int fd) {
  int kd = 0;
  return ioctl(fd, KDGETMODE, &kd) == 0;
}

void Drain() {
  char buf[16];
  while (wake[0] >= 0 && read(wake[0], buf, sizeof buf) > 0) {
  }
}
}  // namespace

void KmsConsoleOpen() {
  if (tty >= 0 || !IsTerminal(STDIN_FILENO)) return;   // not run on a terminal: nothing to hold
  tty = STDIN_FILENO;
  ioctl(tty, KDGETMODE, &saved_kd_mode);
  ioctl(tty, KDGKBMODE, &saved_kb_mode);
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) wake[0] = wake[1] = -1;
  Catch(kReleaseSignal, OnSwitch, nullptr);
  Catch(kAcquireSignal, OnSwitch, nullptr);
  for (size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i)
    Catch(kCrashSignals[i], OnCrash, &saved_crash[i]);
  ioctl(tty, KDSETMODE, KD_GRAPHICS);
  ioctl(tty, KDSKBMODE, K_OFF);
  vt_mode process = {};
  process.mode = VT_PROCESS;
  process.relsig = kReleaseSignal;
  process.acqsig = kAcquireSignal;
  ioctl(tty, VT_SETMODE, &process);
}

void KmsConsoleClose() {
  if (tty < 0) return;
  GiveBack();
  for (size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i)
    sigaction(kCrashSignals[i], &saved_crash[i], nullptr);
  for (int fd : wake)
    if (fd >= 0) close(fd);
  wake[0] = wake[1] = -1;
  tty = -1;
  release_asked = 0;
  acquire_asked = 0;
}

int KmsConsoleFd() { return wake[0]; }

bool KmsConsoleService() {
  if (tty < 0) return false;
  Drain();
  const bool any = release_asked || acquire_asked;
  if (release_asked) {
    release_asked = 0;
    KmsInputSuspend(true);
    KmsCardRelease();
    ioctl(tty, VT_RELDISP, 1);
  }
  if (acquire_asked) {
    acquire_asked = 0;
    ioctl(tty, VT_RELDISP, VT_ACKACQ);
    // The keys first: once the picture is back, a key pressed is read.
    KmsInputSuspend(false);
    KmsCardAcquire();
  }
  return any;
}
