// The real program on a virtual X server, played as an operator plays it: the
// PC keys with Shift, Ctrl, Alt and Num Lock, which of them turn the switch,
// save a screenshot or end the program; the mouse on the drawn keys and the
// switch plate, at the window's own size and at twice it, as the controller
// sees it on the line and as the settings file keeps it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/pty.h"

namespace {
using Bytes = std::vector<uint8_t>;
const std::string kProgram = M74_BINARY_DIR "/m74clcd";
constexpr int kWaitMs = 15000;   // generous: the machine may be busy

class PanelInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { x_ = StartXvfb("1600x1200x24"); }
  static void TearDownTestSuite() { StopXvfb(x_); }

  void SetUp() override {
    if (x_.display.empty()) GTEST_SKIP() << "Xvfb is not installed";
    dir_ = TempDir("input");
    ASSERT_FALSE(dir_.empty());
    ASSERT_TRUE(line().Open());
  }
  void TearDown() override {
    Stop(program_, SIGKILL, 2000);
    RemoveTree(dir_);
  }

  std::string X(const std::string& cmd) { return OnDisplay(x_, cmd, 5); }

  // Starts the program with the switch at `position` and waits for its window
  // and its start-up reports (the last is F4's release, 0x4C 0x01). On a busy,
  // shared machine the X connection is now and then refused (the program then
  // runs without a window and says so), and a program left over elsewhere may
  // be opening the name of a pseudo-terminal that was once its own: the
  // program is started again then, on a new line.
  void Start(char position) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      Launch(position);
      if (!WaitForWindow()) continue;
      Bytes seen;
      for (int round = 0; round < 50 && !EndsStartUp(seen); ++round) {
        Bytes got = line().Read(1, 100);
        seen.insert(seen.end(), got.begin(), got.end());
      }
      odd_ = seen.size() % 2 != 0 ? seen.back() : -1;
      if (EndsStartUp(seen)) return;
      if (Log().find("in use by another program") == std::string::npos || line_no_ + 1 == kAttempts)
        break;
      ASSERT_TRUE(lines_[++line_no_].Open());   // the busy one stays open: a new name
    }
    FAIL() << "no window or no start-up reports; " << Log();
  }

  void Launch(char position) {
    Stop(program_, SIGKILL, 2000);
    std::ofstream(dir_ + "/M74CLCD.CFG", std::ios::binary) << position;
    unlink(LogFile().c_str());
    program_ = Spawn({kProgram},
                     {"DISPLAY=" + x_.display, "SDL_VIDEODRIVER=x11", "M74CLCD_COM1=" + line().slave()},
                     dir_, LogFile());
  }

  bool WaitForWindow() {
    id_.clear();
    WaitFor([&] {
      return !(id_ = X("xdotool search --name ^m74clcd$")).empty() ||
             Log().find("no window") != std::string::npos;
    }, kWaitMs);
    if (id_.empty()) return false;
    id_ = id_.substr(0, id_.find('\n'));
    X("xdotool windowfocus " + id_);
    return true;
  }

  static bool EndsStartUp(const Bytes& seen) {
    for (size_t i = 0; i + 1 < seen.size(); i += 2)
      if (seen[i] == 0x4C && seen[i + 1] == 0x01) return true;
    return false;
  }

  // The key reports since the start-up ones, up to `want` bytes of them; the
  // full reports that come every 3 s are left out.
  Bytes KeyReports(size_t want) {
    Bytes all, keys;
    if (odd_ >= 0) all.push_back(static_cast<uint8_t>(odd_));
    odd_ = -1;
    for (int round = 0; round < 40 && keys.size() < want; ++round) {
      Bytes got = line().Read(1, 100);
      all.insert(all.end(), got.begin(), got.end());
      keys.clear();
      for (size_t i = 0; i + 1 < all.size(); i += 2)
        if (all[i] != 0x0F) keys.insert(keys.end(), {all[i], all[i + 1]});
    }
    return keys;
  }

  // Makes the window 1400 x 1000: the screen at twice its size from (60, 20).
  void Double() {
    X("xdotool windowmove " + id_ + " 0 0 windowsize " + id_ + " 1400 1000");
    ASSERT_TRUE(WaitFor([&] {
      return X("xdotool getwindowgeometry " + id_).find("1400x1000") != std::string::npos;
    }, kWaitMs));
    scale_ = 2;
    left_ = 60;
    top_ = 20;
  }

  // The mouse to screen pixel (x, y) of the picture, then `what`.
  void Mouse(int x, int y, const std::string& what) {
    X("xdotool mousemove --window " + id_ + " " + std::to_string(left_ + scale_ * x) + " " +
      std::to_string(top_ + scale_ * y) + " " + what);
  }

  int Ended() { return WaitExit(program_, kWaitMs); }
  std::string Settings() const { return ReadFile(dir_ + "/M74CLCD.CFG"); }
  bool Screenshot() const { return access((dir_ + "/SCR_FF.BMP").c_str(), F_OK) == 0; }
  std::string Log() const { return ReadFile(LogFile()); }
  std::string LogFile() const { return dir_ + "/m74clcd.log"; }

  static Xvfb x_;
  std::string dir_, id_;
  static constexpr int kAttempts = 3;
  testx::Pty lines_[kAttempts];
  int line_no_ = 0;
  testx::Pty& line() { return lines_[line_no_]; }
  Child program_;
  int odd_ = -1;
  int scale_ = 1, left_ = 0, top_ = 0;
};
Xvfb PanelInput::x_;

// Esc at the end comes after every key before it: the loop takes them in order.
TEST_F(PanelInput, ModifiedArrowsAndF5DoNothingTheKeypadArrowsTurnWithoutNumLock) {
  Start('\x00');
  X("xdotool key ctrl+Right alt+Right");                  // 0: other keys
  X("xdotool key shift+Right");                           // 1: Shift keeps Right
  X("xdotool key KP_Right KP_Right");                     // 3: Num Lock off, the arrows
  X("xdotool key ctrl+Left alt+Left");                    // 3
  X("xdotool key KP_Left");                               // 2
  X("xdotool key Num_Lock KP_Left KP_Left KP_Left Num_Lock");   // 2: on, the digit 4
  X("xdotool key shift+F5 ctrl+F5 alt+F5");
  X("xdotool key Escape");
  EXPECT_EQ(Ended(), 0) << Log();
  EXPECT_EQ(Settings(), "\x02");
  EXPECT_FALSE(Screenshot()) << "Shift, Ctrl and Alt with F5 are other keys";
}

TEST_F(PanelInput, PlainF5SavesTheScreenshot) {
  Start('\x00');
  X("xdotool key F5 Escape");
  EXPECT_EQ(Ended(), 0) << Log();
  EXPECT_TRUE(Screenshot());
}

TEST_F(PanelInput, CtrlBracketAltBracketAndAltWithTheDigitsOf27EndItLikeEsc) {
  for (const char* keys : {"key ctrl+bracketleft", "key alt+bracketright",
                           "keydown alt key KP_Insert KP_Down KP_Home keyup alt"}) {
    SCOPED_TRACE(keys);
    Start('\x01');
    X(std::string("xdotool ") + keys);
    EXPECT_EQ(Ended(), 0) << Log();
    EXPECT_EQ(Settings(), "\x01") << "saved on the way out";
    Stop(program_, SIGKILL, 1000);
  }
}

TEST_F(PanelInput, ShiftedF1IsStillThePanelKey) {
  Start('\x00');
  X("xdotool keydown shift keydown F1");
  EXPECT_EQ(KeyReports(2), (Bytes{0x6C, 0x00}));
  X("xdotool keyup F1 keyup shift");
  EXPECT_EQ(KeyReports(2), (Bytes{0x4C, 0x00}));
  X("xdotool key Escape");
  EXPECT_EQ(Ended(), 0) << Log();
  EXPECT_FALSE(Screenshot());
}

// The mouse: F2 (the controller's key 3) pressed on the drawn key and lifted over the picture, then
// taps on the switch plate's halves; at the window's own size and at twice it.
TEST_F(PanelInput, TheMouseHoldsADrawnKeyAndTapsTurnTheSwitch) {
  for (bool doubled : {false, true}) {
    SCOPED_TRACE(doubled);
    scale_ = 1, left_ = 0, top_ = 0;
    Start('\x02');
    if (doubled) Double();
    Mouse(390, 210, "mousedown 1");
    EXPECT_EQ(KeyReports(2), (Bytes{0x6C, 0x03}));
    Mouse(100, 100, "mouseup 1");   // lifted outside the key
    EXPECT_EQ(KeyReports(2), (Bytes{0x4C, 0x03}));
    Mouse(580, 250, "click 1");
    Mouse(580, 250, "click 1");
    Mouse(580, 250, "click 1");     // at 4 already: stays
    Mouse(470, 250, "click 1");
    X("xdotool key Escape");
    EXPECT_EQ(Ended(), 0) << Log();
    EXPECT_EQ(Settings(), "\x03");
    Stop(program_, SIGKILL, 1000);
  }
}
}  // namespace
