// The real program on a virtual X server: its window, how it ends (Esc and the
// termination signals, with the settings saved), a serial device that is not
// there, and the panel key F1 as the controller sees it.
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

class Program : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { x_ = StartXvfb(); }
  static void TearDownTestSuite() { StopXvfb(x_); }

  void SetUp() override {
    if (x_.display.empty()) GTEST_SKIP() << "Xvfb is not installed";
    dir_ = TempDir("program");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    Stop(program_, SIGKILL, 2000);
    RemoveTree(dir_);
  }

  std::string X(const std::string& cmd) { return OnDisplay(x_, cmd, 5); }

  // Starts the program in the test's folder on `device` and waits for its
  // window; the window's id.
  std::string Start(const std::string& device) {
    program_ = Spawn({kProgram}, {"DISPLAY=" + x_.display, "M74CLCD_COM1=" + device}, dir_, Log());
    std::string id;
    EXPECT_TRUE(WaitFor([&] { return !(id = X("xdotool search --onlyvisible --name ^m74clcd$")).empty(); }, 5000))
        << ReadFile(Log());
    id = id.substr(0, id.find('\n'));
    // Keys typed before the window has the focus would go nowhere.
    X("xdotool windowfocus --sync " + id);
    return id;
  }

  std::string Log() const { return dir_ + "/m74clcd.log"; }
  std::string Settings() const { return ReadFile(dir_ + "/M74CLCD.CFG"); }

  static Xvfb x_;
  std::string dir_;
  Child program_;
};
Xvfb Program::x_;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST_F(Program, RunsWithoutItsSerialDeviceAndEscEndsItWithTheSettingsSaved) {
  std::ofstream(dir_ + "/M74CLCD.CFG", std::ios::binary) << '\x02';
  std::string device = dir_ + "/ttyUSB-missing";
  Start(device);
  WaitFor([] { return false; }, 1200);   // a reopen attempt or two go by
  X("xdotool key Right");                 // the switch moves to 3 on a silent line
  X("xdotool key Escape");
  EXPECT_EQ(WaitExit(program_, 5000), 0) << ReadFile(Log());
  EXPECT_EQ(Settings(), "\x03");
  std::vector<std::string> lines = Lines(ReadFile(Log()));
  ASSERT_EQ(lines.size(), 1u) << ReadFile(Log());
  EXPECT_NE(lines[0].find(device), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("not found"), std::string::npos) << lines[0];
}

TEST_F(Program, TerminationSignalsEndItLikeEsc) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    unlink((dir_ + "/M74CLCD.CFG").c_str());
    testx::Pty line;
    ASSERT_TRUE(line.Open());
    Start(line.slave());
    EXPECT_FALSE(line.Read(2, 3000).empty()) << "the main loop runs";
    kill(program_.pid, sig);
    EXPECT_EQ(WaitExit(program_, 5000), 0) << ReadFile(Log());
    EXPECT_EQ(Settings(), std::string(1, '\0')) << "saved on the way out";
    Stop(program_, SIGKILL, 1000);
  }
}

TEST_F(Program, PanelKeyF1IsReportedPressedThenReleased) {
  testx::Pty line;
  ASSERT_TRUE(line.Open());
  Start(line.slave());
  // The start-up reports end with F4's release (0x4C 0x01).
  Bytes seen;
  auto done = [&] {
    for (size_t i = 0; i + 1 < seen.size(); i += 2)
      if (seen[i] == 0x4C && seen[i + 1] == 0x01) return true;
    return false;
  };
  for (long round = 0; round < 50 && !done(); ++round) {
    Bytes got = line.Read(1, 100);
    seen.insert(seen.end(), got.begin(), got.end());
  }
  ASSERT_TRUE(done()) << "no start-up reports";
  X("xdotool keydown F1");
  WaitFor([] { return false; }, 200);
  X("xdotool keyup F1");
  Bytes after = line.Read(8, 800);
  // A report cut in half by the first read goes in front of the rest.
  if (seen.size() % 2) after.insert(after.begin(), seen.back());
  // Full reports (0x0F and the status) come every 3 s whatever happens.
  Bytes keys;
  for (size_t i = 0; i + 1 < after.size(); i += 2)
    if (after[i] != 0x0F) keys.insert(keys.end(), {after[i], after[i + 1]});
  EXPECT_EQ(keys, (Bytes{0x6C, 0x00, 0x4C, 0x00}));
  X("xdotool key Escape");
  EXPECT_EQ(WaitExit(program_, 5000), 0) << ReadFile(Log());
  EXPECT_EQ(Settings(), std::string(1, '\0'));
}

// What a window manager sends when the operator closes the window.
constexpr char kCloseRequest[] = R"(
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                         ctypes.c_void_p]
x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("l", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
e = Event()
e.xclient.type = 33
e.xclient.window = int(sys.argv[1])
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, int(sys.argv[1]), 0, 0, ctypes.byref(e))
x.XFlush(d)
x.XCloseDisplay(d)
print("sent")
)";

TEST_F(Program, ClosingTheWindowEndsItLikeEsc) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
  std::string script = dir_ + "/close.py";
  std::ofstream(script) << kCloseRequest;
  testx::Pty line;
  ASSERT_TRUE(line.Open());
  std::string id = Start(line.slave());
  EXPECT_FALSE(line.Read(2, 3000).empty()) << "the main loop runs";
  EXPECT_EQ(X("/usr/bin/python3 " + script + " " + id), "sent");
  EXPECT_EQ(WaitExit(program_, 5000), 0) << ReadFile(Log());
  EXPECT_EQ(Settings(), std::string(1, '\0'));
}
// No X server at all: the program runs on, without a window, and a signal
// still ends it in order.
// Without a display, whether the driver is named or SDL would fall back to one
// that shows nothing, the program says so and runs on its line.
TEST(ProgramWithoutWindow, RunsOnTheLineAndEndsInOrder) {
  for (const char* driver : {"SDL_VIDEODRIVER=x11", "SDL_VIDEODRIVER="}) {
    SCOPED_TRACE(driver);
    std::string dir = TempDir("nowindow");
    ASSERT_FALSE(dir.empty());
    testx::Pty line;
    ASSERT_TRUE(line.Open());
    Child program = Spawn({kProgram},
                          {"DISPLAY=:7399", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=" + dir, driver,
                           "M74CLCD_COM1=" + line.slave()},
                          dir, dir + "/m74clcd.log");
    Bytes start = line.Read(10, 3000);
    ASSERT_GE(start.size(), 2u);
    EXPECT_EQ(start[0], 0x0F) << "the first full report";
    kill(program.pid, SIGTERM);
    EXPECT_EQ(WaitExit(program, 5000), 0);
    Stop(program, SIGKILL, 1000);
    std::string log = ReadFile(dir + "/m74clcd.log");
    std::vector<std::string> lines = Lines(log);
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_NE(lines[0].find("no window"), std::string::npos) << log;
    EXPECT_EQ(ReadFile(dir + "/M74CLCD.CFG"), std::string(1, '\0'));
    RemoveTree(dir);
  }
}
}  // namespace
