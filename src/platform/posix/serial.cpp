// The controller's RS-232 line on a Linux serial device (a UART, a USB
// adapter, a pseudo-terminal). A device that is missing or fails is reported
// once, the line stays silent meanwhile, and the device is reopened about once
// a second; a replugged adapter comes back under its name.
#include "platform/serial.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "capture/capture.h"
#include "platform/console.h"
#include "platform/posix/line.h"
#include "platform/posix/linux.h"
#include "platform/tick.h"

namespace {
constexpr speed_t kSpeed = B115200;
// Input flags that would change, drop or add received bytes, or stop output.
constexpr tcflag_t kInputAltering = ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON | IXOFF | IXANY;
constexpr tcflag_t kLocalCooking = ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN;
constexpr int64_t kMs = 1000000;
constexpr int64_t kReopenNs = 1000 * kMs;
constexpr int64_t kDrainNs = 100 * kMs;    // at close, for bytes still in the transmitter
constexpr int kReadChunk = 256;
constexpr int kReadsPerService = 64;       // a device that never stops cannot hold the loop
constexpr size_t kPathCap = PATH_MAX;
// A character on the line: start bit, 8 data bits, parity, stop bit.
constexpr int64_t kCharNs = 11 * 1000 * kMs / 115200;
// What a USB adapter gathers before it hands over (its latency timer): a rest
// shorter than that comes in the next piece anyway, and is not waited for.
constexpr int64_t kPieceNs = kMs;
// The device numbers of pseudo-terminal slaves (Unix 98 ptys).
constexpr unsigned kPtySlaveMajor = 136, kPtySlaveMajors = 8;

struct PortDevice {
  const char* variable;
  const char* fallback;
};
constexpr PortDevice kPorts[] = {{"M74CLCD_COM1", "/dev/ttyS0"}, {"M74CLCD_COM2", "/dev/ttyS1"}};

enum class Failure : uint8_t { kNone, kMissing, kNotTerminal, kPermission, kBusy, kSettings,
                               kLost, kStalled, kOther };

struct FailureText {
  Failure failure;
  const char* text;   // nullptr: the system's text for the error
};
constexpr FailureText kFailureTexts[] = {
    {Failure::kMissing, "not found"},
    {Failure::kNotTerminal, "not a serial device"},
    {Failure::kPermission, "permission denied (the user must be in the group dialout)"},
    {Failure::kBusy, "in use by another program"},
    {Failure::kSettings, "does not take 115200 baud, 8 data bits, raw"},
    {Failure::kLost, "device lost"},
    {Failure::kStalled, "transmitter stalled"},
    {Failure::kOther, nullptr},
};

int fd = -1;
bool wanted;                 // opened by SerialOpen and not closed since
char path[kPathCap];
int64_t next_attempt = INT64_MAX;
Failure reported = Failure::kNone;   // the failure the operator was last told of
int reported_errno;
SerialHandler handler;
SerialBytesToGo bytes_to_go;
uint32_t opens;
bool pseudo_terminal;   // the open device is a pseudo-terminal's slave
int64_t quiet_until;   // 0, or: the rest of the frame under way cannot be here before then

Failure OpenFailure(int err) {
  switch (err) {
    case ENOENT: case ENODEV: case ENXIO: case ENOTDIR: return Failure::kMissing;
    case EACCES: case EPERM: case EROFS: return Failure::kPermission;
    case EBUSY: case EWOULDBLOCK: return Failure::kBusy;
    case ENOTTY: case EISDIR: case EINVAL: return Failure::kNotTerminal;
    default: return Failure::kOther;
  }
}

// One line per outage, and another only when the reason changes. A device
// that is gone after a loss is the expected course and not reported again.
void Report(Failure f, int err) {
  if (f == reported && (f != Failure::kOther || err == reported_errno)) return;
  if (f == Failure::kMissing && (reported == Failure::kLost || reported == Failure::kStalled))
    return;
  reported = f;
  reported_errno = err;
  const char* text = nullptr;
  for (const FailureText& t : kFailureTexts)
    if (t.failure == f) text = t.text;
  char line[kPathCap + 160];
  std::snprintf(line, sizeof line, "m74clcd: serial port %s: %s; trying again every second",
                path, text ? text : std::strerror(err));
  ConsoleErr(line);
}

void ReportBack() {
  if (reported == Failure::kNone) return;
  reported = Failure::kNone;
  char line[kPathCap + 64];
  std::snprintf(line, sizeof line, "m74clcd: serial port %s: open, the line is back", path);
  ConsoleErr(line);
}

// Closes the descriptor without waiting for the transmitter: a stalled or
// vanished device could otherwise hold the close for many seconds. A
// pseudo-terminal's close does not wait, and a flush there would cut the
// reports the other end has not read at whatever byte its buffer ends.
void Discard() {
  if (!pseudo_terminal) tcflush(fd, TCIOFLUSH);
  close(fd);
  fd = -1;
}

bool IsPseudoTerminal(int f) {
  struct stat st;
  return fstat(f, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= kPtySlaveMajor &&
         major(st.st_rdev) < kPtySlaveMajor + kPtySlaveMajors;
}

void Lose(Failure f, int err) {
  Discard();
  next_attempt = LinuxNow() + kReopenNs;
  Report(f, err);
}

void SetLowLatency(int f) {
  serial_struct ss;
  if (ioctl(f, TIOCGSERIAL, &ss) != 0) return;   // not a UART or USB adapter
  ss.flags |= ASYNC_LOW_LATENCY;
  ioctl(f, TIOCSSERIAL, &ss);
}

// Opens and sets up the device; the open descriptor, or -1 with the reason.
// A device the tty layer has not kept raw from an earlier open (a newly
// plugged adapter, a port's first open after boot) comes up cooked, echoing
// every byte the controller sends straight back to it. So nothing comes
// between the open and raw mode but the exclusive lock (which keeps the
// settings of another program's line untouched), and what came in or was
// echoed meanwhile is discarded before the first report.
int OpenDevice(Failure& failure, int& err) {
  // Not blocking for a carrier, never the program's controlling terminal.
  int f = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios current, got;
  auto fail = [&](Failure why, int e) {
    failure = why;
    err = e;
    if (f >= 0) close(f);
    return -1;
  };
  if (f < 0) return fail(OpenFailure(errno), errno);
  // Exclusive: the flock keeps out a second program even when it runs as
  // root, whom TIOCEXCL does not stop.
  if (flock(f, LOCK_EX | LOCK_NB) != 0) return fail(OpenFailure(errno), errno);
  if (tcgetattr(f, &current) != 0) return fail(Failure::kNotTerminal, errno);
  // Received bytes not yet taken in go first, before they can be echoed.
  tcflush(f, TCIFLUSH);
  termios wanted_settings = LineSettings(current);
  // The C library calls it EINVAL when a pseudo-terminal drops the parity
  // bits; what the device took is read back below.
  if (tcsetattr(f, TCSANOW, &wanted_settings) != 0 && errno != EINVAL)
    return fail(OpenFailure(errno), errno);
  // What came in while the line was cooked is dropped, and so are the echoes
  // the driver still holds (on a pseudo-terminal: those that have not reached
  // the other end's buffer yet). Bytes echoed onto the wire already are
  // beyond reach: the open keeps that moment as short as it can be.
  tcflush(f, TCIOFLUSH);
  ioctl(f, TIOCEXCL);
  if (tcgetattr(f, &got) != 0 || !LineSettingsTaken(got)) return fail(Failure::kSettings, 0);
  // The open raised DTR and RTS; the controller's line keeps them off.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(f, TIOCMBIC, &lines);
  SetLowLatency(f);
  return f;
}

void Attempt() {
  Failure failure = Failure::kNone;
  int err = 0;
  fd = OpenDevice(failure, err);
  if (fd >= 0) {
    ++opens;
    pseudo_terminal = IsPseudoTerminal(fd);
    next_attempt = INT64_MAX;
    ReportBack();
    return;
  }
  next_attempt = LinuxNow() + kReopenNs;
  Report(failure, err);
}

int64_t MsLeft(int64_t deadline) {
  int64_t left = deadline - LinuxNow();
  return left <= 0 ? 0 : (left + kMs - 1) / kMs;
}

void DrainBriefly() {
  int64_t deadline = LinuxNow() + kDrainNs;
  int queued = 0;
  while (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && LinuxNow() < deadline) {
    timespec pause = {0, 2 * kMs};
    nanosleep(&pause, nullptr);
  }
}
}  // namespace

termios LineSettings(const termios& current) {
  termios t = current;
  // Every input, output and local flag off: no translation, no echo, no
  // signals, no software flow control; parity errors are neither checked nor
  // marked (the frame checksum catches a bad byte), a break reads as 0.
  t.c_iflag = 0;
  t.c_oflag = 0;
  t.c_lflag = 0;
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARODD | CMSPAR | CRTSCTS | HUPCL |
                                      CBAUD | CBAUDEX | CIBAUD);
  t.c_cflag |= CS8 | PARENB | CREAD | CLOCAL;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, kSpeed);
  cfsetospeed(&t, kSpeed);
  return t;
}

bool LineSettingsTaken(const termios& got) {
  return cfgetispeed(&got) == kSpeed && cfgetospeed(&got) == kSpeed &&
         (got.c_cflag & CSIZE) == CS8 && !(got.c_cflag & (CSTOPB | CRTSCTS)) &&
         (got.c_cflag & CREAD) && !(got.c_iflag & kInputAltering) && !(got.c_oflag & OPOST) &&
         !(got.c_lflag & kLocalCooking) && got.c_cc[VMIN] == 1 && got.c_cc[VTIME] == 0;
}

bool SerialOpen(int port) {
  SerialClose();
  if (port < 1 || port > 2) return false;
  const PortDevice& d = kPorts[port - 1];
  const char* name = std::getenv(d.variable);
  if (name == nullptr || *name == '\0') name = d.fallback;
  wanted = true;
  // The capture's time counts from the tick's start, so that a replay knows
  // where every tick fell.
  CaptureStart(LinuxNextTick() - kTickNs);
  if (std::strlen(name) >= kPathCap) {
    std::snprintf(path, sizeof path, "%.64s...", name);
    next_attempt = INT64_MAX;   // a name that long can never be opened
    Report(Failure::kOther, ENAMETOOLONG);
    return false;
  }
  std::memcpy(path, name, std::strlen(name) + 1);
  Attempt();
  return fd >= 0;
}

void SerialClose() {
  if (fd >= 0) {
    DrainBriefly();
    Discard();
  }
  wanted = false;
  next_attempt = INT64_MAX;
  reported = Failure::kNone;
  CaptureStop();
}

SerialHandler SerialSetHandler(SerialHandler h) {
  SerialHandler old = handler;
  handler = h;
  return old;
}

namespace {
// Waits until the device takes bytes again; false, with the line given up,
// when it does not before the deadline or fails.
bool WaitWritable(int64_t deadline) {
  int64_t left = MsLeft(deadline);
  if (left == 0) {
    Lose(Failure::kStalled, 0);
    return false;
  }
  pollfd p = {fd, POLLOUT, 0};
  if (poll(&p, 1, static_cast<int>(left)) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
    Lose(Failure::kLost, 0);
    return false;
  }
  return true;
}
}  // namespace

// One write() a report. A driver takes a write this short whole whenever it
// has the room, so a part is left over only on a nearly full device, and that
// part is written before anything else. A line given up in between flushes
// what the driver still holds of the report (Discard); only bytes already on
// the wire of a stalled device can have reached the controller.
bool SerialSend(const uint8_t* bytes, int n) {
  if (fd < 0 || n <= 0 || n > kSerialReportMax) return false;
  int64_t deadline = LinuxNow() + kSerialSendTimeoutMs * kMs;
  int done = 0;
  while (done < n) {
    ssize_t w = write(fd, bytes + done, static_cast<size_t>(n - done));
    if (w > 0) {
      done += static_cast<int>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) {
      Lose(Failure::kLost, errno);
      return false;
    }
    if (!WaitWritable(deadline)) return false;
  }
  int64_t now = LinuxNow();
  for (int i = 0; i < n; ++i) CaptureSent(bytes[i], now);
  return true;
}

uint32_t SerialOpens() { return opens; }

namespace {
// Reads what the device holds and delivers it; false when the line was lost
// or closed meanwhile. A short read took all there was: the next bytes wake
// the wait. Only a full buffer is read on at once.
bool ReadAll(int64_t now) {
  uint8_t buf[kReadChunk];
  for (int reads = 0; reads < kReadsPerService; ++reads) {
    int f = fd;
    ssize_t n = read(f, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) {   // 0 bytes, EIO, ENXIO, ENODEV: the device is gone
      Lose(Failure::kLost, n < 0 ? errno : 0);
      return false;
    }
    CaptureReceived(buf, static_cast<size_t>(n), now);
    for (ssize_t i = 0; i < n; ++i)
      if (handler) handler(buf[i]);
    if (fd != f) return false;   // the handler closed the line
    if (n < static_cast<ssize_t>(sizeof buf)) return true;
  }
  return true;
}

// With a frame under way the line stays unread until its rest can have come.
// Once that time is over the rest is read piece by piece as it comes.
void Settle(int64_t now, bool spell_over) {
  int64_t rest = (bytes_to_go ? bytes_to_go() : 0) * kCharNs;
  quiet_until = !spell_over && rest > kPieceNs ? now + rest : 0;
}
}  // namespace

SerialBytesToGo SerialSetBytesToGo(SerialBytesToGo b) {
  SerialBytesToGo old = bytes_to_go;
  bytes_to_go = b;
  return old;
}

// During a quiet spell every service reads: a tick or an event may come first.
void LinuxServiceSerial(int64_t now, bool readable) {
  if (fd < 0) {
    quiet_until = 0;
    if (!wanted || now < next_attempt) return;
    Attempt();
    if (fd < 0) return;
    readable = true;   // bytes may wait from before the open
  }
  bool quiet = quiet_until != 0;
  if (!readable && !quiet) return;
  bool spell_over = quiet && now >= quiet_until;
  if (!ReadAll(now)) {
    quiet_until = 0;
    return;
  }
  Settle(now, spell_over);
}

bool SerialUp() { return fd >= 0; }

int LinuxSerialFd() { return quiet_until != 0 ? -1 : fd; }
int64_t LinuxSerialQuietUntil() { return quiet_until != 0 ? quiet_until : INT64_MAX; }
int64_t LinuxSerialNextAttempt() { return fd < 0 && wanted ? next_attempt : INT64_MAX; }
