// A pseudo-terminal standing for the controller's end of the serial line: the
// program opens the slave by its name, the test holds the master.
//
// A port nobody has open receives nothing, but the slave's line discipline
// runs while the master is open: a cooked slave echoes what the controller
// sends before the program opens it. So the slave starts raw, as a port the
// program opened before leaves it; SetSlave gives it the settings of a line
// that was never opened (tests of the program's own open).
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace testx {

class Pty {
 public:
  bool Open() {
    Close();
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128];
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
      Close();
      return false;
    }
    slave_ = name;
    termios raw;
    if (!GetSlave(raw)) return false;
    cfmakeraw(&raw);
    return SetSlave(raw);
  }

  // The slave's settings, through a descriptor of the test's own.
  bool GetSlave(termios& t) const { return OnSlave([&](int f) { return tcgetattr(f, &t) == 0; }); }
  bool SetSlave(const termios& t) const {
    return OnSlave([&](int f) { return tcsetattr(f, TCSANOW, &t) == 0; });
  }

  void Close() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  ~Pty() { Close(); }
  int master() const { return master_; }
  const std::string& slave() const { return slave_; }

  bool Write(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // What the other end sent, waiting up to `ms` for at least `want` bytes.
  std::vector<uint8_t> Read(size_t want, int ms) {
    std::vector<uint8_t> got;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
      uint8_t buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) {
        got.insert(got.end(), buf, buf + n);
        continue;
      }
      if (got.size() >= want) break;
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
      if (elapsed >= ms) break;
      // EIO while no one holds the slave open: wait and look again.
      pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, 10) > 0 && (p.revents & POLLHUP)) {
        timespec pause = {0, 10000000};
        nanosleep(&pause, nullptr);
      }
    }
    return got;
  }

 private:
  template <typename F>
  bool OnSlave(F use) const {
    int f = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (f < 0) return false;
    bool ok = use(f);
    close(f);
    return ok;
  }

  int master_ = -1;
  std::string slave_;
};

// Everything that arrives on `fd` (either end of a line) in the next `ms`
// milliseconds, for a test that watches what a program sends for a while.
inline std::vector<uint8_t> ReadFor(int fd, int ms) {
  std::vector<uint8_t> got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
      uint8_t buf[4096];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) got.insert(got.end(), buf, buf + n);
    }
  }
  return got;
}

}  // namespace testx
