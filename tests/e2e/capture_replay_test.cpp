// Recording the line and playing it back, with the real programs: the display
// records what the simulator plays to it, the capture replayed to a second
// display shows the same screens at the same moments, the render tool draws
// them from the capture, a capture cut off replays up to its cut, and a
// display killed leaves a capture that reads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/records.h"
#include "png/png.h"
#include "support/controller.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/screenshot.h"
#include "support/workdir.h"

namespace {
using Bytes = std::vector<uint8_t>;
const std::string kBin = M74_BINARY_DIR, kSrc = M74_SOURCE_DIR;
constexpr size_t kScreenshotBytes = 40790;

// The moments of the two screenshots after the display's window opens, in ms:
// the scenario below holds its first screen for 4 s from the simulator's
// start, then the second; both moments lie well inside a screen, even on a
// machine slow to open the window.
constexpr int kShotMs[2] = {1500, 5500};
const char* const kShotFile[2] = {"SCR_1A.BMP", "SCR_03.BMP"};
constexpr double kShotAt[2] = {1.2, 5.0};   // the same moments in capture time, near enough

class CaptureReplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { x_ = StartXvfb(); }
  static void TearDownTestSuite() { StopXvfb(x_); }
  void SetUp() override {
    if (x_.display.empty()) GTEST_SKIP() << "Xvfb is not installed";
    dir_ = TempDir("capture");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    Stop(display_, SIGKILL, 2000);
    Stop(sim_, SIGKILL, 2000);
    RemoveTree(dir_);
  }
  std::string X(const std::string& cmd) { return OnDisplay(x_, cmd, 10); }

  // Starts a display in `cwd` on `tty` with `env`; waits for its window.
  void StartDisplay(const std::string& cwd, const std::string& tty, std::vector<std::string> env) {
    env.push_back("DISPLAY=" + x_.display);
    env.push_back("M74CLCD_COM1=" + tty);
    display_ = Spawn({kBin + "/m74clcd"}, env, cwd, cwd + "/m74clcd.log");
    ASSERT_TRUE(WaitFor([&] { return !X("xdotool search --name ^m74clcd$").empty(); }, 20000))
        << ReadFile(cwd + "/m74clcd.log");
    X("xdotool windowfocus --sync " + X("xdotool search --name ^m74clcd$ | head -n 1"));
  }

  // F5 at each moment after `start`; the screenshots' pictures.
  std::vector<std::vector<uint32_t>> Shots(const std::string& cwd, long long start) {
    std::vector<std::vector<uint32_t>> shots;
    for (int i = 0; i < 2; ++i) {
      WaitFor([&] { return NowMs() - start >= kShotMs[i]; }, kShotMs[i] + 1000);
      std::string bmp = cwd + "/" + kShotFile[i];
      X("xdotool key F5");
      EXPECT_TRUE(WaitFor([&] { return ReadFile(bmp).size() == kScreenshotBytes; }, 5000)) << bmp;
      shots.push_back(ScreenshotPicture(bmp));
    }
    return shots;
  }

  int EndDisplay() {
    X("xdotool key Escape");
    return WaitExit(display_, 10000);
  }

  static Xvfb x_;
  std::string dir_;
  Child display_, sim_;
};
Xvfb CaptureReplay::x_;

TEST_F(CaptureReplay, AReplayedCaptureShowsTheLiveScreensAndTheRenderDrawsThem) {
  std::string scenario = dir_ + "/two-screens.m74";
  // Scenarios include by relative path: up from the test's folder to the root.
  std::string up;
  for (char c : dir_) up += c == '/' ? "../" : "";
  std::ofstream(scenario) << "include " << up << kSrc.substr(1) << "/scenarios/base.m74\n"
                          << "REZIM=26 PARAMETR=6 TLAC=0x11\nhold 4\n"
                          << "REZIM=3 PROGRAM=3 TYP_PGM=9 FV=1.500\nhold 60\n";
  std::string live = dir_ + "/live", again = dir_ + "/again", cap = dir_ + "/line.cap";
  ASSERT_EQ(mkdir(live.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(again.c_str(), 0700), 0);

  // The simulator plays to a display that records its line.
  std::string tty = dir_ + "/ttyLive";
  sim_ = Spawn({kBin + "/m74sim", "--pty", "--link", tty, scenario}, {}, dir_, dir_ + "/sim.log");
  ASSERT_TRUE(WaitFor([&] { return access(tty.c_str(), F_OK) == 0; }, 5000)) << ReadFile(dir_ + "/sim.log");
  StartDisplay(live, tty, {"M74CLCD_CAPTURE=" + cap});
  long long start = NowMs();   // the capture began a little before, as the window opened
  std::vector<std::vector<uint32_t>> live_shots = Shots(live, start);
  ASSERT_EQ(EndDisplay(), 0) << ReadFile(live + "/m74clcd.log");
  Stop(sim_, SIGTERM, 3000);
  EXPECT_EQ(ReadFile(live + "/m74clcd.log").find("m74clcd: "), std::string::npos) << "no capture trouble";
  ASSERT_EQ(live_shots[0].size(), 320u * 240);
  ASSERT_EQ(live_shots[1].size(), 320u * 240);
  ASSERT_NE(live_shots[0], live_shots[1]) << "two screens";

  // Replayed to a second display: the same screenshots at the same moments,
  // and the reports it sends beside the captured ones, all alike.
  std::string tty2 = dir_ + "/ttyAgain", out = dir_ + "/replay.log";
  sim_ = Spawn({kBin + "/m74sim", "--pty", "--link", tty2, "--replay", cap}, {}, dir_, out);
  ASSERT_TRUE(WaitFor([&] { return access(tty2.c_str(), F_OK) == 0; }, 5000)) << ReadFile(out);
  StartDisplay(again, tty2, {});
  start = NowMs();
  std::vector<std::vector<uint32_t>> replayed = Shots(again, start);
  EXPECT_EQ(WaitExit(sim_, 20000), 0) << ReadFile(out);
  EXPECT_EQ(EndDisplay(), 0);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(replayed[i] == live_shots[i]) << kShotFile[i];
  std::string log = ReadFile(out);
  EXPECT_NE(log.find("captured 0F 01 switch 0, keys none    replayed 0F 01 switch 0, keys none"),
            std::string::npos) << log;
  EXPECT_NE(log.find("captured 4C 01 key released F4"), std::string::npos) << log;
  EXPECT_NE(log.find(", 0 differ"), std::string::npos) << log;

  // The render tool draws each moment from the capture as the live display showed it.
  for (int i = 0; i < 2; ++i) {
    std::string png = dir_ + "/at" + std::to_string(i) + ".png";
    char at[32];
    std::snprintf(at, sizeof at, "%.3f", kShotAt[i]);
    ASSERT_EQ(std::system((kBin + "/m74render --picture -o " + png + " --capture " + cap + " --at " + at).c_str()), 0);
    EXPECT_EQ(ComparePng(png, 320, 240, live_shots[i].data()), "") << "at " << at;
  }
}

// --- a capture written by hand, after docs/capture-format.md

void Leb128(uint64_t v, Bytes* out) {
  do {
    uint8_t b = v & 0x7F;
    v >>= 7;
    out->push_back(static_cast<uint8_t>(b | (v ? 0x80 : 0)));
  } while (v);
}

void Record(char dir, uint64_t delta_us, const Bytes& data, Bytes* out) {
  out->push_back(static_cast<uint8_t>(dir));
  Leb128(delta_us, out);
  Leb128(data.size(), out);
  out->insert(out->end(), data.begin(), data.end());
}

// A status frame (type U) that selects the screen `mode`.
Bytes ModeFrame(uint8_t mode) {
  ResetRecords();
  DATA3.REZIM = mode;
  return StatusFrame();
}

TEST_F(CaptureReplay, ACaptureCutOffReplaysUpToItsCut) {
  Bytes first = ModeFrame(26), second = ModeFrame(3);
  Bytes file = {'M', '7', '4', 'C', 'A', 'P', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Record('S', 3000, {0x0F, 0x01}, &file);
  Record('R', 100000, first, &file);
  Record('R', 100000, first, &file);
  size_t whole = file.size();
  Record('R', 300000, second, &file);   // at 0.5 s; cut in its middle below
  std::string full = dir_ + "/full.cap", cut = dir_ + "/cut.cap";
  std::ofstream(full, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), whole + 60);

  auto render = [&](const std::string& capture, const char* at) {
    std::string png = dir_ + "/r.png";
    std::string cmd = kBin + "/m74render --picture -o " + png + " --capture " + capture + (at ? " --at " : "") +
                      (at ? at : "");
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return ReadFile(png);
  };
  std::string before_cut = render(full, "0.2"), after = render(full, nullptr);
  EXPECT_NE(before_cut, after);
  EXPECT_EQ(render(cut, nullptr), before_cut);
  EXPECT_EQ(render(cut, "100"), before_cut);

  // The simulator replays it to this test, which reports like a display.
  std::string tty = dir_ + "/ttyCut", out = dir_ + "/replay.log";
  sim_ = Spawn({kBin + "/m74sim", "--pty", "--link", tty, "--replay", cut, "--speed", "4"}, {}, dir_, out);
  int fd = -1;
  ASSERT_TRUE(WaitFor([&] { return (fd = open(tty.c_str(), O_RDWR | O_NOCTTY)) >= 0; }, 5000)) << ReadFile(out);
  termios tio;
  tcgetattr(fd, &tio);
  cfmakeraw(&tio);
  tcsetattr(fd, TCSANOW, &tio);
  const uint8_t report[] = {0x0F, 0x01};
  ASSERT_EQ(write(fd, report, sizeof report), 2);
  Bytes got;
  int status = -1;
  WaitFor([&] {
    Bytes more = testx::ReadFor(fd, 50);
    got.insert(got.end(), more.begin(), more.end());
    status = WaitExit(sim_, 0);
    return sim_.pid < 0;
  }, 15000);
  EXPECT_EQ(status, 0) << ReadFile(out);
  close(fd);
  Bytes expect = first;
  expect.insert(expect.end(), first.begin(), first.end());
  EXPECT_EQ(got, expect) << "both whole frames, nothing of the one cut off";
  std::string log = ReadFile(out);
  EXPECT_NE(log.find("replayed 3 records up to a last record cut off; reports: 1 captured, 1 replayed, 0 differ"),
            std::string::npos) << log;
}

TEST_F(CaptureReplay, ACaptureThatCannotBeWrittenIsToldOnceAndTheDisplayGoesOn) {
  testx::Pty line;
  ASSERT_TRUE(line.Open());
  std::string missing = dir_ + "/no/folder/line.cap";
  StartDisplay(dir_, line.slave(), {"M74CLCD_CAPTURE=" + missing});
  EXPECT_GE(line.Read(10, 10000).size(), 10u) << "the start-up reports";
  X("xdotool key Right");
  EXPECT_FALSE(line.Read(2, 10000).empty()) << "the switch report";
  EXPECT_EQ(EndDisplay(), 0);
  std::string log = ReadFile(dir_ + "/m74clcd.log");
  size_t lines = 0;
  for (size_t at = log.find("m74clcd: "); at != std::string::npos; at = log.find("m74clcd: ", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << log;
  EXPECT_NE(log.find(missing), std::string::npos) << log;
  EXPECT_NE(log.find("the display goes on without it"), std::string::npos) << log;
}
TEST_F(CaptureReplay, ADisplayKilledLeavesACaptureThatReads) {
  testx::Pty line;
  ASSERT_TRUE(line.Open());
  std::string cap = dir_ + "/line.cap";
  StartDisplay(dir_, line.slave(), {"M74CLCD_CAPTURE=" + cap});
  EXPECT_GE(line.Read(10, 10000).size(), 10u) << "the start-up reports";
  Bytes frame = ModeFrame(26);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(line.Write(frame));
    testx::ReadFor(line.master(), 100);
  }
  ASSERT_TRUE(WaitFor([&] { return ReadFile(cap).find(std::string(frame.begin(), frame.end())) != std::string::npos; },
                      10000)) << "what arrived is on disk before the end";
  kill(display_.pid, SIGKILL);
  WaitExit(display_, 5000);
  std::string png = dir_ + "/end.png";
  ASSERT_EQ(std::system((kBin + "/m74render --picture -o " + png + " --capture " + cap).c_str()), 0);
  std::string plain = dir_ + "/plain.png";
  ASSERT_EQ(std::system((kBin + "/m74render --picture -o " + plain).c_str()), 0);
  EXPECT_NE(ReadFile(png), ReadFile(plain)) << "the frames of the capture were drawn";
}
class CaptureTools : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Enter("capturecli"); }
  void TearDown() override { dir_.Leave(); }
  testx::WorkDir dir_;
};

TEST_F(CaptureTools, RefuseWhatIsNoCaptureBeforeTheyStart) {
  const std::string& dir = dir_.path();
  std::string foreign = dir + "/foreign.cap", missing = dir + "/missing.cap", err = dir + "/err";
  std::ofstream(foreign) << "REZIM=3\nhold 1\n";
  struct Case {
    std::string args;
    int status;
    const char* message;
  } cases[] = {
      {"m74sim --pty --replay " + foreign, 1, "not a capture of the line"},
      {"m74sim --pty --replay " + missing, 1, "No such file"},
      {"m74sim --pty --replay " + foreign + " " + foreign, 2, "usage"},
      {"m74render -o " + dir + "/x.png --capture " + foreign, 1, "not a capture of the line"},
      {"m74render -o " + dir + "/x.png --capture " + foreign + " --at -1", 2, "--at takes seconds"},
      {"m74render -o " + dir + "/x.png --at 3", 2, "usage"},
  };
  for (const Case& c : cases) {
    int st = std::system((kBin + "/" + c.args + " >/dev/null 2>" + err).c_str());
    EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, c.status) << c.args;
    EXPECT_NE(ReadFile(err).find(c.message), std::string::npos) << c.args << ": " << ReadFile(err);
  }
  EXPECT_NE(access((dir + "/x.png").c_str(), F_OK), 0) << "nothing drawn";
}
}  // namespace
