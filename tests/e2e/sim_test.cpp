// The controller simulator as its users meet it: scenario files checked before
// anything is sent, frames on the line, panel reports decoded.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/pty.h"
#include "support/workdir.h"

namespace {
// Runs the simulator binary as a separate process and judges it by exit status, printed text and
// the bytes on its line. Most tests write a small scenario into the fixture's folder, run one
// command to its end and compare status and messages. The last test instead leaves the simulator
// running, plays the display on the linked pseudo-terminal, stops it, and only then takes apart
// the captured bytes and reads the printed reports.
const std::string kSim = M74_BINARY_DIR "/m74sim";

struct SimRun {
  int status;
  std::string out, err;
};

// Each test in a folder of its own, removed however the test ends.
class Simulator : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Enter("sim"); }
  // The simulator goes first, since a live one still writes its output into the folder that Leave
  // gives up. This also covers a test that an ASSERT ended early.
  void TearDown() override {
    Stop(sim_, SIGKILL, 2000);
    dir_.Leave();
  }

  // Goes through the shell for the redirections and returns only when the command has ended, so it
  // suits runs that stop by themselves. Arguments and paths are not quoted and must hold no
  // spaces. Each call overwrites the output of the one before; status -1 means no normal exit.
  SimRun RunSim(const std::string& args) {
    std::string out = Path("sim.out"), err = Path("sim.err");
    int st = std::system((kSim + " " + args + " >" + out + " 2>" + err).c_str());
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, ReadFile(out), ReadFile(err)};
  }

  std::string Write(const std::string& name, const std::string& text) {
    std::string path = Path(name);
    // The unnamed stream is closed at the end of this statement, so the text is in the file before
    // a simulator is started on it.
    std::ofstream(path) << text;
    return path;
  }

  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

  testx::WorkDir dir_;
  Child sim_;
};

TEST_F(Simulator, EveryShippedScenarioIsValid) {
  std::string dir = M74_SOURCE_DIR "/scenarios";
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  int checked = 0;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    // The length test keeps substr from starting before the name and also drops "." and ".."; the
    // shortest name taken has one character before ".m74".
    if (n.size() < 5 || n.substr(n.size() - 4) != ".m74") continue;
    SimRun r = RunSim("--check " + dir + "/" + n);
    EXPECT_EQ(r.status, 0) << n << ": " << r.err;
    ++checked;
  }
  closedir(d);
  // Without this, a folder with no scenarios would pass.
  EXPECT_GT(checked, 0);
}

TEST_F(Simulator, BadScenariosNameFileLineAndProblem) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"REZIM=3\nFOO=1\n", ":2: FOO: unknown member"},
      {"FV=8388.608\n", ":1: FV: out of range"},
      {"PROGRAM=256\n", ":1: PROGRAM: out of range 0..255"},
      {"X0=1.2345\n", ":1: X0: not a decimal with up to three decimals"},
      {"LCD1=\"seventeen chars!!\"\n", ":1: LCD1: text longer than 16 characters"},
      {"EEPROM[75]=1\n", ":1: EEPROM[75]: index out of range"},
      {"\n# comment\nhold\n", ":3: expected a time in seconds"},
      {"jump 3\n", ":1: unknown command"},
      {"move 2 LCD1=x\n", ":1: only numbers can move"},
      {"include missing.m74\n", "bad.m74:1: include "},
      {"REZIM=3\n\ninclude missing.m74\n", "bad.m74:3: include "},
  };
  for (const Case& c : cases) {
    std::string path = Write("bad.m74", c.text);
    // Started with --pty, not --check, to show that a normal start checks the file too.
    SimRun r = RunSim("--pty " + path);
    EXPECT_NE(r.status, 0) << c.text;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.text << " gave: " << r.err;
    EXPECT_EQ(r.out, "") << "nothing may start before the check: " << c.text;
  }
}

// The messages name what the user can change: every command there is, and the
// including line of a file that is not there.
TEST_F(Simulator, MessagesNameEveryCommandAndTheIncludingLine) {
  SimRun r = RunSim("--check " + Write("bad.m74", "jump 3\n"));
  EXPECT_NE(r.err.find("(hold, move, silence, waitkey, include or NAME=VALUE)"), std::string::npos) << r.err;
  r = RunSim("--check " + Write("outer.m74", "REZIM=3\ninclude missing.m74\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("outer.m74:2: include " + Path("missing.m74") + ": cannot be read"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find(":0:"), std::string::npos) << r.err;
  r = RunSim("--check " + Path("none.m74"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("m74sim: " + Path("none.m74") + ": cannot be read"), std::string::npos) << r.err;
}

// A bad --speed is a bad command line: the usage, status 2, whatever the file.
TEST_F(Simulator, ABadSpeedPrintsTheUsage) {
  for (const char* speed : {"0", "-1", "x", "1001"}) {
    // The capture file is never created, so status 2 with the usage shows that the speed is judged
    // whether or not the file exists.
    SimRun r = RunSim("--replay " + Path("missing.cap") + " --speed " + speed);
    EXPECT_EQ(r.status, 2) << speed;
    EXPECT_NE(r.err.find("--speed takes more than 0 up to 1000"), std::string::npos) << speed << ": " << r.err;
    EXPECT_NE(r.err.find("usage: m74sim "), std::string::npos) << speed << ": " << r.err;
    EXPECT_EQ(r.out, "") << speed;
  }
}

TEST_F(Simulator, ADeviceThatCannotBeOpenedIsAClearError) {
  std::string ok = Write("ok.m74", "REZIM=0\n");
  SimRun r = RunSim("--device /nonexistent/ttyS9 " + ok);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("/nonexistent/ttyS9"), std::string::npos) << r.err;
  // /dev/null can be opened but is no terminal, which reaches a different error from the missing
  // path above.
  r = RunSim("--device /dev/null " + ok);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("not a serial line"), std::string::npos) << r.err;
}

// Runs the simulator on a pseudo-terminal and talks to it like the display.
TEST_F(Simulator, SendsGoodFramesOfEveryTypeAndDecodesReports) {
  std::string link = Path("tty"), out = Path("live.out");
  std::string sc = Write("live.m74", "REZIM=26 FV=45.000\nhold 60\n");
  sim_ = Spawn({kSim, "--pty", "--link", link, sc}, {}, "", out);
  int fd = -1;
  // The link appears some time after the start, so opening it is retried for up to 2 s.
  WaitFor([&] { return (fd = open(link.c_str(), O_RDWR | O_NOCTTY)) >= 0; }, 2000);
  ASSERT_GE(fd, 0);
  termios tio;
  tcgetattr(fd, &tio);
  // Raw mode keeps the terminal layer from echoing, translating or holding back binary bytes until
  // a newline.
  cfmakeraw(&tio);
  tcsetattr(fd, TCSANOW, &tio);
  const uint8_t reports[] = {0x0F, 0x83, 0x6C, 0x03, 0x4C, 0x03};
  ASSERT_EQ(write(fd, reports, sizeof reports), static_cast<ssize_t>(sizeof reports));

  std::vector<uint8_t> data = testx::ReadFor(fd, 1200);
  // SIGTERM lets the simulator end in order, which the link check at the end depends on.
  Stop(sim_, SIGTERM, 3000);
  close(fd);

  std::string types;
  size_t bad = 0;
  // A frame is 0xAA, type, length n, n data bytes and a checksum, 4 + n in all: a Y frame with n =
  // 8 takes 12 bytes. Where no whole frame starts, the scan moves on one byte to find the next.
  for (size_t i = 0; i + 3 < data.size();) {
    size_t n = data[i + 2];
    if (data[i] != 0xAA || i + 4 + n > data.size()) {
      ++bad, ++i;
      continue;
    }
    uint8_t sum = 0;
    // The checksum byte is part of the sum, so a good frame adds up to 0 modulo 256.
    for (size_t k = 0; k < 4 + n; ++k) sum = static_cast<uint8_t>(sum + data[i + k]);
    EXPECT_EQ(sum, 0);
    char type = static_cast<char>(data[i + 1]);
    types += type;
    size_t expect = type == 'U' || type == 'W' || type == 'X' ? 141 : type == 'V' ? 164 : type == 'Y' ? 8 : 0;
    EXPECT_EQ(n, expect) << type;
    if (type == 'U') {
      // The 3 skips the frame's header; the value is then byte 88 of the data, 26 as set in the
      // scenario.
      EXPECT_EQ(data[i + 3 + 52 + 36], 26);   // REZIM in the status record
    }
    i += 4 + n;
  }
  EXPECT_LE(bad, 3u);   // at most the tail of a frame cut off at the end
  EXPECT_GE(types.size(), 12u);   // about 20 frames a second; a loaded machine may lose a few
  EXPECT_LE(types.size(), 30u);
  for (char t : std::string("UVWXYZ")) EXPECT_NE(types.find(t), std::string::npos) << t;

  std::string printed = ReadFile(out);
  EXPECT_NE(printed.find("report: switch 2, keys F1"), std::string::npos) << printed;
  EXPECT_NE(printed.find("key pressed F2"), std::string::npos) << printed;
  EXPECT_NE(printed.find("key released F2"), std::string::npos) << printed;
  EXPECT_NE(access(link.c_str(), F_OK), 0) << "the link is removed at the end";
}
}  // namespace
