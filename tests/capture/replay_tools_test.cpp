// The capture tools on small captures written here: a file begun by rotation
// days into a run draws and replays at once, periodic reports at another
// speed are counted, and damage is told where it begins.
// This program's tests run under a short timeout: a tool that works through
// the time stamps rather than the records would not end within it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "capture/small_capture.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/workdir.h"

namespace {
using testx::Bytes;
using testx::File;
using testx::Frame;
using testx::BlinkingFrame;
using testx::kMs;
const std::string kBin = M74_BINARY_DIR;
constexpr uint64_t kRotatedBase = uint64_t{1} << 40;   // a display up 12.7 days

struct ToolRun {
  int status;
  std::string err;
};

class SmallCaptures : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Enter("capturetools"); }
  void TearDown() override {
    Stop(sim_, SIGKILL, 2000);
    dir_.Leave();
  }
  std::string Path(const std::string& name) { return dir_.path() + "/" + name; }

  ToolRun Tool(const std::string& args) {
    std::string err = Path("tool.err");
    int st = std::system((kBin + "/" + args + " >/dev/null 2>" + err).c_str());
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, ReadFile(err)};
  }
  // The whole screen drawn from `capture` at `at` seconds (empty: its end).
  std::string Render(const std::string& capture, const std::string& at = "", int status = 0) {
    std::string png = Path("drawn.png");
    unlink(png.c_str());
    ToolRun r = Tool("m74render -o " + png + " --capture " + capture + (at.empty() ? "" : " --at " + at));
    EXPECT_EQ(r.status, status) << capture << " at " << at << ": " << r.err;
    return ReadFile(png);
  }

  // Replays `capture` to this test, which stands for the display and sends
  // `reports` when the line opens; what arrived, the exit status and the output.
  Bytes Replay(const std::string& capture, const std::vector<std::string>& options, const Bytes& reports,
               int* status, std::string* out) {
    std::string tty = Path("tty"), log = Path("replay.log");
    std::vector<std::string> argv = {kBin + "/m74sim", "--pty", "--link", tty, "--replay", capture};
    argv.insert(argv.end(), options.begin(), options.end());
    sim_ = Spawn(argv, {}, dir_.path(), log);
    int fd = -1;
    EXPECT_TRUE(WaitFor([&] { return (fd = open(tty.c_str(), O_RDWR | O_NOCTTY)) >= 0; }, 5000)) << ReadFile(log);
    Bytes got;
    if (fd < 0) return got;
    termios tio;
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    if (!reports.empty()) {
      EXPECT_EQ(write(fd, reports.data(), reports.size()), static_cast<ssize_t>(reports.size()));
    }
    WaitFor([&] {
      Bytes more = testx::ReadFor(fd, 50);
      got.insert(got.end(), more.begin(), more.end());
      *status = WaitExit(sim_, 0);
      return sim_.pid < 0;
    }, 20000);
    close(fd);
    *out = ReadFile(log);
    return got;
  }

  testx::WorkDir dir_;
  Child sim_;
};

TEST_F(SmallCaptures, AFileBegunByRotationDaysIntoARunDrawsAndReplays) {
  const Bytes first = Frame({{"REZIM", "26"}}), second = BlinkingFrame("5.000");
  const int64_t base = static_cast<int64_t>(kRotatedBase);
  File f(kRotatedBase);
  f.Add('R', base + 1 * kMs, first).Add('S', base + 3 * kMs, {0x0F}).Add('S', base + 3 * kMs, {0x01});
  f.Add('R', base + 200 * kMs, second);
  f.Save(Path("line.cap"));

  std::string end = Render(Path("line.cap"));
  std::string early = Render(Path("line.cap"), "1099511.700");
  EXPECT_NE(end, early) << "each frame drawn at its moment";

  // The display now starts as a display does: a full report and the four keys.
  const Bytes start_up = {0x0F, 0x01, 0x4C, 0x00, 0x4C, 0x03, 0x4C, 0x02, 0x4C, 0x01};
  int status = -1;
  std::string out;
  Bytes got = Replay(Path("line.cap"), {}, start_up, &status, &out);
  Bytes expect = first;
  expect.insert(expect.end(), second.begin(), second.end());
  EXPECT_EQ(got, expect);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("replayed 4 records; reports: 0 captured, 0 replayed, 0 differ; the capture begins "
                     "1099511.628 s into the display's run: compared from its first report on, the display's "
                     "5 start-up reports left out; periodic full reports left out"),
            std::string::npos) << out;
  EXPECT_NE(out.find(": 1 captured, 0 replayed"), std::string::npos) << out;
}

TEST_F(SmallCaptures, AtAnotherSpeedThePeriodicReportsAreCountedNotCompared) {
  // The display's first report, then a frame and its periodic report every 3 s.
  const Bytes frame = Frame({{"REZIM", "26"}});
  File f;
  f.Add('S', 3 * kMs, {0x0F, 0x01});
  for (int64_t s = 0; s < 3; ++s) f.Add('R', (s * 3000 + 100) * kMs, frame).Add('S', (s + 1) * 3000 * kMs, {0x0F, 0x01});
  f.Save(Path("line.cap"));
  int status = -1;
  std::string out;
  Bytes got = Replay(Path("line.cap"), {"--speed", "8"}, {0x0F, 0x01}, &status, &out);
  EXPECT_EQ(got.size(), 3 * frame.size());
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("reports: 1 captured, 1 replayed, 0 differ; periodic full reports left out at speed 8: "
                     "3 captured, 0 replayed"),
            std::string::npos) << out;
}

TEST_F(SmallCaptures, DamageIsToldWhereItBeginsAndWhatCameBeforeIsDrawn) {
  File good;
  good.Add('S', 3 * kMs, {0x0F, 0x01}).Add('R', 100 * kMs, Frame({{"REZIM", "26"}}));
  good.Save(Path("good.cap"));
  const std::string good_picture = Render(Path("good.cap"));
  const std::string at = "from record 3 (byte " + std::to_string(good.bytes.size()) + ") on: ";
  Bytes past_2_53;
  testx::Leb128(uint64_t{1} << 53, &past_2_53);
  struct Case {
    Bytes damage;
    const char* what;
  } cases[] = {
      {{'R', 0x01, 0x00}, "a count of 0"},
      {{'R', 0x01, 0x88, 0x27, 0x00}, "a count above 4096"},   // 5000
      {{'R', 0x01, 0x81, 0x80, 0x00, 0x00}, "a count of more than 2 bytes"},
      {{'R', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x01, 0x00}, "a delta of more than 10"},
      {{'X', 0x01, 0x01, 0x00}, "a direction other than R or S"},
      {{'g', 'a', 'r', 'b', 'a', 'g', 'e'}, "a direction other than R or S"},
      {{}, "a time beyond 2^53"},
  };
  cases[6].damage = {'R'};
  cases[6].damage.insert(cases[6].damage.end(), past_2_53.begin(), past_2_53.end());
  cases[6].damage.insert(cases[6].damage.end(), {0x01, 0x00});
  for (const Case& c : cases) {
    File f = good;
    f.bytes.insert(f.bytes.end(), c.damage.begin(), c.damage.end());
    f.Save(Path("damaged.cap"));
    EXPECT_TRUE(Render(Path("damaged.cap"), "", 4) == good_picture) << c.what;
    ToolRun r = Tool("m74render -o " + Path("x.png") + " --capture " + Path("damaged.cap"));
    EXPECT_NE(r.err.find("damaged.cap is damaged " + at + c.what), std::string::npos) << r.err;
  }

  // The simulator plays what came before, then says the same.
  int status = -1;
  std::string out;
  Bytes got = Replay(Path("damaged.cap"), {"--quiet"}, {0x0F, 0x01}, &status, &out);
  EXPECT_EQ(status, 4) << out;
  EXPECT_EQ(got, Frame({{"REZIM", "26"}}));
  EXPECT_NE(out.find("replayed 2 records, then damage; reports: 1 captured, 1 replayed, 0 differ"), std::string::npos) << out;
  EXPECT_NE(out.find("damaged.cap is damaged " + at + "a time beyond 2^53"), std::string::npos) << out;
}
}  // namespace
