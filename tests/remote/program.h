// The real program under a virtual X server on a pseudo-terminal, with its
// remote view on: the fixture of the remote view's tests, and raw RFB
// connections made by hand for the viewers no real client would be.
#pragma once
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <rfb/keysym.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/records.h"
#include "png/png.h"
#include "remote/viewer.h"
#include "support/broker.h"
#include "support/controller.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/screenshot.h"


namespace remote_test {
using Bytes = std::vector<uint8_t>;
using Picture = std::vector<uint32_t>;
const std::string kProgram = M74_BINARY_DIR "/m74clcd";
const char* const kPython = "/usr/bin/python3";   // Debian's, with PIL
constexpr int kW = 640, kH = 480;
constexpr int kPicX = 16, kPicY = 120, kPicW = 320, kPicH = 240;   // the picture on the screen
constexpr uint8_t kFullReport = 0x0F;
constexpr uint8_t kPlungeSetting = 26, kMenu = 10;

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A status frame as the controller sends it, selecting screen `mode`.
inline Bytes ModeFrame(uint8_t mode) {
  ResetRecords();
  DATA3.REZIM = mode;
  DATA3.PARAMETR = 1;
  return StatusFrame();
}

// Another picture file (a BMP, a JPEG) as an RGB PNG.
inline void ToPng(const std::string& from, const std::string& to) {
  std::string cmd = std::string(kPython) + " -c \"from PIL import Image; Image.open('" + from +
                    "').convert('RGB').save('" + to + "')\"";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

class RemoteView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { x_ = StartXvfb(); }
  static void TearDownTestSuite() { StopXvfb(x_); }

  void SetUp() override {
    if (x_.display.empty()) GTEST_SKIP() << "Xvfb is not installed";
    dir_ = TempDir("remote");
    ASSERT_FALSE(dir_.empty());
    ASSERT_TRUE(line_.Open());
    port_ = FreePort();
    ASSERT_NE(port_, 0);
  }
  void TearDown() override {
    Stop(program_, SIGKILL, 2000);
    RemoveTree(dir_);
  }

  std::string X(const std::string& cmd) { return OnDisplay(x_, cmd, 10); }
  std::string Log() const { return dir_ + "/m74clcd.log"; }
  std::string Listen() const { return "M74CLCD_VNC=127.0.0.1:" + std::to_string(port_); }

  // Starts the program with `env` and waits for its window; gives it the focus.
  void Start(const std::vector<std::string>& env) {
    std::vector<std::string> all = {"DISPLAY=" + x_.display, "M74CLCD_COM1=" + line_.slave()};
    all.insert(all.end(), env.begin(), env.end());
    program_ = Spawn({kProgram}, all, dir_, Log());
    ASSERT_TRUE(WaitFor([&] { return !(window_ = X("xdotool search --name ^m74clcd$")).empty(); }, 10000))
        << ReadFile(Log());
    window_ = window_.substr(0, window_.find('\n'));
    X("xdotool windowfocus --sync " + window_);
    Started();   // the loop runs: the server, when there is one, has started
  }

  // Every report so far, as byte pairs from the first.
  const Bytes& Reports(int ms) {
    Bytes got = testx::ReadFor(line_.master(), ms);
    reports_.insert(reports_.end(), got.begin(), got.end());
    return reports_;
  }
  // The pairs after the first `from` bytes that are not full reports.
  Bytes KeyReports(size_t from) {
    Bytes keys;
    for (size_t i = from; i + 1 < reports_.size(); i += 2)
      if (reports_[i] != kFullReport) keys.insert(keys.end(), {reports_[i], reports_[i + 1]});
    return keys;
  }
  // Waits until the program has sent its start-up reports (F4's release last).
  void Started() {
    auto done = [&] {
      for (size_t i = 0; i + 1 < reports_.size(); i += 2)
        if (reports_[i] == 0x4C && reports_[i + 1] == 0x01) return true;
      return false;
    };
    for (int round = 0; round < 100 && !done(); ++round) Reports(100);
    ASSERT_TRUE(done()) << "no start-up reports: " << ReadFile(Log());
  }

  // The controller selects screen `mode`; a few frames, so that it settles.
  void Show(uint8_t mode) {
    Bytes f = ModeFrame(mode);
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(line_.Write(f));
      Reports(100);
    }
  }

  // The window as X shows it: 640 x 480 pixels, or w x h (empty on failure).
  Picture Window(int want_w = kW, int want_h = kH) {
    std::string png = dir_ + "/window.png";
    unlink(png.c_str());
    X("import -window " + window_ + " " + png);
    int w = 0, h = 0;
    Picture rgb;
    if (!ReadPng(png, &w, &h, &rgb) || w != want_w || h != want_h) rgb.clear();
    return rgb;
  }

  // Whether the viewer's picture comes to equal the window's (the screen may
  // blink in between: the window is looked at again on each round).
  bool SeesTheWindow(testx::Viewer& v) {
    for (int round = 0; round < 20; ++round) {
      Picture w = Window();
      if (!w.empty() && v.Until([&] { return v.Picture() == w; }, 500)) return true;
    }
    return false;
  }

  // F5: the screenshot's picture.
  Picture Screenshot(const std::string& name) {
    std::string bmp = dir_ + "/" + name;
    unlink(bmp.c_str());
    X("xdotool key F5");
    EXPECT_TRUE(WaitFor([&] { return ReadFile(bmp).size() == 40790; }, 5000))
        << name << " among " << Capture("ls " + dir_);
    return ScreenshotPicture(bmp);
  }

  // Esc ends the program; its exit status.
  int End() {
    X("xdotool key Escape");
    return WaitExit(program_, 5000);
  }

  static inline Xvfb x_;
  std::string dir_, window_;
  testx::Pty line_;
  int port_ = 0;
  Child program_;
  Bytes reports_;
};

// --- raw RFB connections, by hand

// A TCP connection to the loopback port (-1 when refused); its reads wait at
// most `wait_s`.
inline int Dial(int port, int wait_s = 5, int rcvbuf = 0) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (rcvbuf > 0) setsockopt(s, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return close(s), -1;
  timeval limit = {wait_s, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return s;
}

// Exactly n bytes (empty when the connection ends or the wait runs out first).
inline Bytes ReadExactly(int s, size_t n) {
  Bytes b(n);
  size_t got = 0;
  while (got < n) {
    ssize_t r = recv(s, b.data() + got, n - got, 0);
    if (r <= 0) return {};
    got += static_cast<size_t>(r);
  }
  return b;
}

// Everything until the server closes the connection, for up to `ms`; whether
// it closed.
inline bool ReadToEnd(int s, int ms, Bytes* got) {
  long long end = NowMs() + ms;
  uint8_t b[4096];
  while (NowMs() < end) {
    pollfd p = {s, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t r = recv(s, b, sizeof b, MSG_DONTWAIT);
    if (r == 0) return true;
    if (r < 0) return errno == ECONNRESET;
    got->insert(got->end(), b, b + r);
  }
  return false;
}

// Whether the server has closed the connection (without waiting, and without
// reading what it sent before).
inline bool Closed(int s) {
  pollfd p = {s, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// The client half of an RFB 3.8 handshake without security; whether it passed.
inline bool Handshake(int s) {
  const uint8_t none = 1, shared = 1;
  bool ok = ReadExactly(s, 12).size() == 12 && send(s, "RFB 003.008\n", 12, MSG_NOSIGNAL) == 12;
  Bytes count = ok ? ReadExactly(s, 1) : Bytes{};
  ok = !count.empty() && count[0] > 0 && ReadExactly(s, count[0]).size() == count[0] &&
       send(s, &none, 1, MSG_NOSIGNAL) == 1 && ReadExactly(s, 4) == Bytes{0, 0, 0, 0} &&
       send(s, &shared, 1, MSG_NOSIGNAL) == 1;
  Bytes init = ok ? ReadExactly(s, 24) : Bytes{};
  if (init.size() != 24) return false;
  uint32_t name = static_cast<uint32_t>(init[20]) << 24 | init[21] << 16 | init[22] << 8 | init[23];
  return ReadExactly(s, name).size() == name;
}

// A client that asks for pictures and then never reads them (-1 when it
// cannot pass the handshake).
inline int StuckClient(int port) {
  int s = Dial(port, 5, 4096);
  if (s < 0 || !Handshake(s)) return s >= 0 ? close(s), -1 : -1;
  // Whole-screen requests, far more than it will ever take in.
  const uint8_t request[10] = {3, 0, 0, 0, 0, 0, kW >> 8, kW & 0xFF, kH >> 8, kH & 0xFF};
  for (int i = 0; i < 200; ++i) send(s, request, sizeof request, MSG_DONTWAIT | MSG_NOSIGNAL);
  return s;
}

}  // namespace remote_test
