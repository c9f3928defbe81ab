// The real program on a virtual X server, played as an operator plays it: the
// PC keys with Shift, Ctrl, Alt and Num Lock, which of them turn the switch,
// save a screenshot or end the program; the mouse on the drawn keys and the
// switch plate, at the window's own size, at twice it and with the panel view
// fitted to 1024 x 768 and 800 x 480, as the controller sees it on the line
// and as the settings file keeps it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/band.h"
#include "platform/common/region.h"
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
  void Start(char position, std::vector<std::string> env = {}) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      Launch(position, env);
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

  void Launch(char position, std::vector<std::string> env) {
    Stop(program_, SIGKILL, 2000);
    std::ofstream(dir_ + "/M74CLCD.CFG", std::ios::binary) << position;
    unlink(LogFile().c_str());
    env.insert(env.end(),
               {"DISPLAY=" + x_.display, "SDL_VIDEODRIVER=x11", "M74CLCD_COM1=" + line().slave()});
    program_ = Spawn({kProgram}, env, dir_, LogFile());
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

  // Makes the window w x h, showing what `view` shows.
  void Resize(int w, int h, const ViewSetting& view) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    X("xdotool windowmove " + id_ + " 0 0 windowsize " + id_ + " " + std::to_string(w) + " " +
      std::to_string(h));
    ASSERT_TRUE(WaitFor([&] {
      return X("xdotool getwindowgeometry " + id_).find(size) != std::string::npos;
    }, kWaitMs));
    placed_ = PlaceView(w, h, view);
  }

  // The mouse to the middle of the window pixels screen pixel (x, y) is drawn
  // on, then `what`.
  void Mouse(int x, int y, const std::string& what) {
    const ScreenRect b = ScreenToWindow(placed_, {x, y, 1, 1});
    X("xdotool mousemove --window " + id_ + " " + std::to_string(b.x + b.w / 2) + " " +
      std::to_string(b.y + b.h / 2) + " " + what);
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
  Placement placed_ = PlaceScreen(kScreenWidth, kScreenHeight);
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
// taps on the switch plate's halves; at the window's own size, at twice it, and
// the panel view fitted to 1024 x 768 (1.6 times) and 800 x 480 (1.25 times).
TEST_F(PanelInput, TheMouseHoldsADrawnKeyAndTapsTurnTheSwitch) {
  const struct {
    int w, h;   // 0: as it opens
    ViewSetting view;
    std::vector<std::string> env;
  } windows[] = {
      {0, 0, kDefaultView, {}},
      {1400, 1000, kDefaultView, {}},
      {1024, 768, {kDrawnBand, true}, {"M74CLCD_VIEW=panel", "M74CLCD_SCALE=fit"}},
      {800, 480, {kDrawnBand, true}, {"M74CLCD_VIEW=panel", "M74CLCD_SCALE=fit"}},
  };
  for (const auto& win : windows) {
    SCOPED_TRACE(std::to_string(win.w) + " x " + std::to_string(win.h));
    placed_ = PlaceScreen(kScreenWidth, kScreenHeight);
    Start('\x02', win.env);
    if (win.w > 0) Resize(win.w, win.h, win.view);
    Mouse(390, 210, "mousedown 1");
    EXPECT_EQ(KeyReports(2), (Bytes{0x6C, 0x03}));
    Mouse(100, 200, "mouseup 1");   // lifted outside the key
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
