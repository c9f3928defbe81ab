// The real display under a virtual X server, on a pseudo-terminal: against a
// controller played by the test itself, against the simulator, and the demo.
#include <gtest/gtest.h>

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/records.h"
#include "png/png.h"
#include "support/controller.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/screenshot.h"

namespace {
using testx::ReadFor;
using Bytes = std::vector<uint8_t>;
const std::string kBin = M74_BINARY_DIR, kSrc = M74_SOURCE_DIR;

class Display : public ::testing::Test {
 protected:
  void SetUp() override {
    x_ = StartXvfb();
    if (x_.display.empty()) GTEST_SKIP() << "Xvfb is not installed";
    dir_ = TempDir("display");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    Stop(display_, SIGKILL, 2000);
    Stop(sim_, SIGKILL, 2000);
    StopXvfb(x_);
    RemoveTree(dir_);
  }
  std::string X(const std::string& cmd) { return OnDisplay(x_, cmd, 10); }
  // Starts the display on `device` and waits for its window; gives it the focus.
  // On a busy machine the X connection is now and then refused: the display
  // then says it has no window, and it is started again.
  void StartDisplay(const std::string& device) {
    std::string log = dir_ + "/m74clcd.log", wid;
    for (int attempt = 0; attempt < 3 && wid.empty(); ++attempt) {
      Stop(display_, SIGKILL, 2000);
      display_ = Spawn({kBin + "/m74clcd"}, {"DISPLAY=" + x_.display, "M74CLCD_COM1=" + device}, dir_, log);
      // Keys typed before the window is visible and has the focus go nowhere.
      WaitFor([&] {
        wid = X("xdotool search --onlyvisible --name ^m74clcd$ | head -n 1");
        return !wid.empty() || ReadFile(log).find("no window") != std::string::npos;
      }, 10000);
    }
    ASSERT_FALSE(wid.empty()) << ReadFile(log);
    X("xdotool windowfocus --sync " + wid);
  }
  void Key(const std::string& keys) { X("xdotool key " + keys); }
  // Presses F5 and waits for the screenshot file; false when it does not come.
  bool TryScreenshot(const std::string& path, int ms = 5000) {
    unlink(path.c_str());
    Key("F5");
    return WaitFor([&] { return ReadFile(path).size() == 40790; }, ms);
  }
  std::string Screenshot(const std::string& name) {
    std::string path = dir_ + "/" + name;
    EXPECT_TRUE(TryScreenshot(path)) << name;
    return path;
  }
  // Ends the display with Esc; its exit status.
  int EndDisplay() {
    Key("Escape");
    return WaitExit(display_, 5000);
  }
  Xvfb x_;
  std::string dir_;
  Child display_, sim_;
};

bool Contains(const Bytes& hay, const Bytes& needle) {
  for (size_t i = 0; i + needle.size() <= hay.size(); i += 2)   // reports are byte pairs
    if (std::equal(needle.begin(), needle.end(), hay.begin() + static_cast<long>(i))) return true;
  return false;
}

TEST_F(Display, TalksToAController) {
  testx::Pty line;
  ASSERT_TRUE(line.Open());
  const int master = line.master();
  StartDisplay(line.slave());

  // After start: a full report (switch 0, no key), then each key released.
  Bytes start = ReadFor(master, 800);
  ASSERT_GE(start.size(), 10u);
  EXPECT_EQ(Bytes(start.begin(), start.begin() + 10),
            (Bytes{0x0F, 0x01, 0x4C, 0x00, 0x4C, 0x03, 0x4C, 0x02, 0x4C, 0x01}));

  // The program holds the line raw at 115200 baud (only root may look at an
  // exclusive terminal; a pseudo-terminal keeps no parity setting to show).
  if (geteuid() == 0) {
    std::string stty = Capture("stty -a -F " + line.slave(), 5);
    for (const char* flag : {"speed 115200", "-icanon", "-echo", "-isig", "-opost", "-ixon", "-crtscts"})
      EXPECT_NE(stty.find(flag), std::string::npos) << flag << " in " << stty;
  }

  // The switch moves: a full report at once.
  Key("Right");
  EXPECT_TRUE(Contains(ReadFor(master, 500), {0x0F, 0x02}));
  // F1 down, then up.
  X("xdotool keydown F1");
  Bytes down = ReadFor(master, 400);
  X("xdotool keyup F1");
  Bytes up = ReadFor(master, 400);
  EXPECT_TRUE(Contains(down, {0x6C, 0x00}));
  EXPECT_TRUE(Contains(up, {0x4C, 0x00}));

  // A status record selects the plunge setting screen.
  ResetRecords();
  DATA3.REZIM = 26;
  DATA3.PARAMETR = 1;
  uint8_t u[141];
  std::memcpy(u, &DATA1, 52);
  std::memcpy(u + 52, &DATA3, 89);
  Bytes f = ControllerFrame('U', u, sizeof u);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(write(master, f.data(), f.size()), static_cast<ssize_t>(f.size()));
    ReadFor(master, 100);
  }
  std::vector<uint32_t> live = ScreenshotPicture(Screenshot("SCR_1A.BMP"));
  ASSERT_EQ(live.size(), 320u * 240);
  // The message strip (picture row 215) stands on the light grey background.
  EXPECT_EQ(live[215 * 320 + 200], 0xC3C3C3u);

  // The line goes silent: after 90 ticks (about 5 s) the strip says so, on cyan.
  ReadFor(master, 5500);
  std::vector<uint32_t> lost = ScreenshotPicture(Screenshot("SCR_1A.BMP"));
  ASSERT_EQ(lost.size(), 320u * 240);
  EXPECT_EQ(lost[207 * 320 + 20], 0x00FFFFu);
  EXPECT_EQ(EndDisplay(), 0);
}

TEST_F(Display, ScreenshotsMatchTheHeadlessRender) {
  for (const char* name : {"plunge-setting", "menu", "long-cycle"}) {
    std::string scenario = kSrc + "/scenarios/" + name + ".m74", tty = dir_ + "/ttyM74";
    sim_ = Spawn({kBin + "/m74sim", "--pty", "--link", tty, scenario}, {}, dir_, dir_ + "/m74sim.log");
    ASSERT_TRUE(WaitFor([&] { return access(tty.c_str(), F_OK) == 0; }, 5000));
    StartDisplay(tty);

    {
      std::string png = dir_ + "/" + name + ".png";
      ASSERT_EQ(std::system((kBin + "/m74render --picture -o " + png + " --scenario " + scenario).c_str()), 0);
      int w = 0, h = 0;
      std::vector<uint32_t> expect;
      ASSERT_TRUE(ReadPng(png, &w, &h, &expect));
      // The mode byte names the file; every scenario here sets one.
      std::string modes = Capture("grep -o 'REZIM=[0-9]*' " + scenario + " | tail -n 1 | cut -d= -f2");
      char file[16];
      std::snprintf(file, sizeof file, "SCR_%02X.BMP", std::atoi(modes.c_str()));
      // Frames arrive and the screen settles: screenshots until one matches
      // (one taken before the first frame is named by mode 0).
      std::string diff = "no screenshot", path = dir_ + "/" + file;
      std::vector<uint32_t> got;
      WaitFor([&] {
        if (!TryScreenshot(path, 1000)) return false;
        got = ScreenshotPicture(path);
        diff = got.size() == expect.size() ? ComparePng(png, w, h, got.data()) : "no picture";
        return diff.empty();
      }, 15000);
      EXPECT_EQ(diff, "") << name;
      ASSERT_EQ(got.size(), 320u * 240) << name;
      // The window shows the same picture at screen x 16, y 120.
      std::string shot = dir_ + "/window.png";
      X("import -window " + X("xdotool search --name ^m74clcd$ | head -n 1") + " png:" + shot);
      std::vector<uint32_t> window;
      ASSERT_TRUE(ReadPng(shot, &w, &h, &window)) << name;
      ASSERT_EQ(w, 640);
      for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
          ASSERT_EQ(window[(y + 120) * 640 + x + 16], got[y * 320 + x]) << name << " " << x << "," << y;
    }
    EXPECT_EQ(EndDisplay(), 0) << name;
    Stop(sim_, SIGTERM, 3000);
    std::string log = ReadFile(dir_ + "/m74sim.log");
    EXPECT_NE(log.find("report: switch 0, keys none"), std::string::npos) << log;
    EXPECT_NE(log.find("key released F4"), std::string::npos) << log;
  }
}

TEST_F(Display, TheDemoShowsTheTour) {
  // The display's member, so that its whole group (the script, the simulator,
  // the display) is ended however the test ends.
  Child& demo = display_;
  demo = Spawn({kSrc + "/run-demo"}, {"DISPLAY=" + x_.display}, kSrc, dir_ + "/demo.log");
  ASSERT_TRUE(WaitFor([&] { return !X("xdotool search --name ^m74clcd$").empty(); }, 120000))
      << ReadFile(dir_ + "/demo.log");
  std::vector<std::string> shots;
  for (int i = 0; i < 4; ++i) {
    WaitFor([] { return false; }, 1500);
    std::string shot = dir_ + "/shot" + std::to_string(i) + ".png";
    X("import -window root " + shot);
    shots.push_back(ReadFile(shot));
  }
  int changes = 0;
  for (size_t i = 1; i < shots.size(); ++i) changes += shots[i] != shots[i - 1];
  EXPECT_GE(changes, 2) << "the picture should change from screen to screen";
  std::string wid = X("xdotool search --name ^m74clcd$ | head -n 1");
  X("xdotool windowfocus --sync " + wid + " key Escape");
  EXPECT_EQ(WaitExit(demo, 10000), 0) << ReadFile(dir_ + "/demo.log");
}
}  // namespace
