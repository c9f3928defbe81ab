// The serial line on real pseudo-terminals: its settings, both directions, and
// how it lives through devices that are missing, vanish, stall or are taken.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/line.h"
#include "platform/posix/linux.h"
#include "platform/serial.h"
#include "platform/wait.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/stderr_capture.h"

namespace {
using testx::Pty;
using testx::StderrCapture;

// ---- the line settings, flag by flag -------------------------------------

termios Cooked() {
  // What a terminal typically has before the program opens it: canonical,
  // echoing, signals, CR/NL mapping, XON/XOFF, 9600 baud 7E2 with RTS/CTS.
  termios t = {};
  // Most of these flags have a row in the table of the first test. IMAXBEL and IUTF8 have none,
  // but the comparison with an all-zero start at the end of that test still notices them if they
  // survive.
  t.c_iflag = BRKINT | ICRNL | IXON | IXOFF | IXANY | IMAXBEL | INPCK | ISTRIP | PARMRK | IGNPAR |
              INLCR | IGNCR | IUTF8;
  t.c_oflag = OPOST | ONLCR | OCRNL;
  t.c_lflag = ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | ISIG | IEXTEN | NOFLSH | TOSTOP;
  t.c_cflag = CS7 | CSTOPB | PARODD | CRTSCTS | HUPCL | CMSPAR;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  // Both values are the opposite of what the line needs, so LineSettings() has to write them. With
  // VMIN 0 and VTIME 5 a read would give up after half a second with no byte.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 5;
  t.c_cc[VINTR] = 3;
  return t;
}

TEST(LineSettings, AreRawAt115200EvenParityWithoutFlowControl) {
  termios t = LineSettings(Cooked());
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B115200));
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
  EXPECT_EQ(t.c_cflag & CIBAUD, 0u) << "the input speed follows the output speed";
  struct Flag {
    const char* name;
    tcflag_t field, flag;
    bool set;
  };
  // Each row carries a copy of the flag word it belongs to, so one loop can check bits of c_cflag,
  // c_iflag, c_oflag and c_lflag alike.
  const Flag flags[] = {
      {"PARENB", t.c_cflag, PARENB, true},   {"PARODD", t.c_cflag, PARODD, false},
      {"CMSPAR", t.c_cflag, CMSPAR, false},  {"CSTOPB", t.c_cflag, CSTOPB, false},
      {"CRTSCTS", t.c_cflag, CRTSCTS, false}, {"CLOCAL", t.c_cflag, CLOCAL, true},
      {"CREAD", t.c_cflag, CREAD, true},     {"HUPCL", t.c_cflag, HUPCL, false},
      {"IXON", t.c_iflag, IXON, false},      {"IXOFF", t.c_iflag, IXOFF, false},
      {"IXANY", t.c_iflag, IXANY, false},    {"INPCK", t.c_iflag, INPCK, false},
      {"IGNPAR", t.c_iflag, IGNPAR, false},  {"PARMRK", t.c_iflag, PARMRK, false},
      {"ISTRIP", t.c_iflag, ISTRIP, false},  {"ICRNL", t.c_iflag, ICRNL, false},
      {"INLCR", t.c_iflag, INLCR, false},    {"IGNCR", t.c_iflag, IGNCR, false},
      {"BRKINT", t.c_iflag, BRKINT, false},  {"OPOST", t.c_oflag, OPOST, false},
      {"ONLCR", t.c_oflag, ONLCR, false},    {"ICANON", t.c_lflag, ICANON, false},
      {"ECHO", t.c_lflag, ECHO, false},      {"ISIG", t.c_lflag, ISIG, false},
      {"IEXTEN", t.c_lflag, IEXTEN, false},
  };
  for (const Flag& f : flags) EXPECT_EQ((f.field & f.flag) != 0, f.set) << f.name;
  // CSIZE is a field of two bits, not a flag: CS7 shares a bit with CS8 and would pass the nonzero
  // test of the loop, so the whole field is compared.
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 0);
  EXPECT_EQ(t.c_cc[VINTR], 3) << "what the line does not use is kept";
  // Built from any starting point, the result is the same line.
  termios again = LineSettings(LineSettings(termios{}));
  // The control characters are left out of this comparison because unused ones carry over from the
  // start: VINTR is 3 from Cooked() but 0 from an empty termios.
  EXPECT_EQ(again.c_cflag, t.c_cflag);
  EXPECT_EQ(again.c_iflag, t.c_iflag);
  EXPECT_EQ(again.c_lflag, t.c_lflag);
}

TEST(LineSettings, ReadBackCheckIgnoresParityButNotSpeedOrRawMode) {
  termios wanted = LineSettings(Cooked());
  // The unspoiled settings must pass first; otherwise a refusal further down would not show that
  // the one changed setting caused it.
  EXPECT_TRUE(LineSettingsTaken(wanted));
  termios pty = wanted;   // a pseudo-terminal drops the parity flags
  pty.c_cflag &= ~static_cast<tcflag_t>(PARENB);
  EXPECT_TRUE(LineSettingsTaken(pty));
  struct Spoil {
    const char* what;
    void (*spoil)(termios&);
  } spoils[] = {
      {"speed", [](termios& t) { cfsetospeed(&t, B38400); }},
      {"input speed", [](termios& t) { cfsetispeed(&t, B9600); }},
      {"7 data bits", [](termios& t) { t.c_cflag = (t.c_cflag & ~CSIZE) | CS7; }},
      {"canonical", [](termios& t) { t.c_lflag |= ICANON; }},
      {"echo", [](termios& t) { t.c_lflag |= ECHO; }},
      {"output processing", [](termios& t) { t.c_oflag |= OPOST; }},
      {"CR to NL", [](termios& t) { t.c_iflag |= ICRNL; }},
      {"XON/XOFF", [](termios& t) { t.c_iflag |= IXON; }},
      {"RTS/CTS", [](termios& t) { t.c_cflag |= CRTSCTS; }},
      {"VMIN", [](termios& t) { t.c_cc[VMIN] = 0; }},
  };
  for (const Spoil& s : spoils) {
    // A fresh copy for each row keeps the changes from adding up. On a shared copy the wrong speed
    // of the first row would get every later row refused too.
    termios t = wanted;
    s.spoil(t);
    EXPECT_FALSE(LineSettingsTaken(t)) << s.what;
  }
}

// ---- the line on pseudo-terminals ------------------------------------------

std::vector<uint8_t> received;
// A plain function has no fixture to write to, so the bytes go to a vector that outlives each test
// and has to be cleared before it is counted on.
void Receive(uint8_t b) { received.push_back(b); }

// Runs the event loop until `done` or `ms` have passed.
template <typename Done>
bool RunUntil(Done done, int ms) {
  long long deadline = NowMs() + ms;
  // The condition is tested before the clock, so one that came true in the last pass still counts.
  // A condition that is always false turns the call into a timed wait with the loop running. The
  // deadline is looked at only between passes, so the call can overrun by one pass.
  while (!done()) {
    if (NowMs() >= deadline) return false;
    WaitForEvents();
    ServiceInterrupts();
  }
  return true;
}

bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// A test makes a Pty, names it with Use(), directly or through link_, and only then calls
// SerialOpen(). The variable Use() sets outlives the test, so every test sets it anew before it
// opens the line.
class SerialLine : public ::testing::Test {
 protected:
  void SetUp() override {
    received.clear();
    SerialSetHandler(Receive);
    dir_ = TempDir("_serial");
    // With an empty dir_ the link below would land in the root directory, as /ttyM74.
    ASSERT_FALSE(dir_.empty());
    link_ = dir_ + "/ttyM74";   // stands for a /dev/serial/by-id name
  }
  // The line is closed while its handler is still set. The link goes before the directory because
  // rmdir() removes only an empty one, so a test has to delete any other file it puts there.
  void TearDown() override {
    SerialClose();
    SerialSetHandler(nullptr);
    unlink(link_.c_str());
    rmdir(dir_.c_str());
  }
  // Points the link at the pty's slave, replacing whatever was there.
  void Link(const Pty& p) {
    // symlink() fails on a name that exists, so the link is made beside the old one and renamed
    // over it. A reopen attempt in between finds the old target or the new one, never half a
    // change.
    std::string tmp = link_ + ".new";
    unlink(tmp.c_str());
    ASSERT_EQ(symlink(p.slave().c_str(), tmp.c_str()), 0);
    ASSERT_EQ(rename(tmp.c_str(), link_.c_str()), 0);
  }
  void Use(const std::string& device) { setenv("M74CLCD_COM1", device.c_str(), 1); }

  // A byte each way between the master and the handler.
  void ExpectTalking(Pty& p, uint8_t in, uint8_t out) {
    // Bytes left from an earlier exchange would end the wait at once and spoil the comparison. The
    // incoming byte needs the event loop to run; the outgoing one is read from the master straight
    // after SerialSend().
    received.clear();
    ASSERT_TRUE(p.Write({in}));
    EXPECT_TRUE(RunUntil([] { return !received.empty(); }, 2000));
    EXPECT_EQ(received, std::vector<uint8_t>{in});
    EXPECT_TRUE(SerialSend(out));
    EXPECT_EQ(p.Read(1, 1000), std::vector<uint8_t>{out});
  }

  std::string dir_, link_;
};

TEST_F(SerialLine, OpensTheDeviceRawAt115200AsSttyShows) {
  Pty p;
  ASSERT_TRUE(p.Open());
  Use(p.slave());
  ASSERT_TRUE(SerialOpen(1));
  // Not being root, stty could not open the exclusive device.
  if (geteuid() != 0) ioctl(LinuxSerialFd(), TIOCNXCL);
  std::string out = Capture("stty -a -F " + p.slave(), 5);
  std::istringstream words(out);
  std::vector<std::string> tokens;
  // Whole words are compared because a search in the text would be fooled: "-echo" is also found
  // inside "-echoe", even with echo on. The semicolon stty puts after some values is cut off
  // first.
  for (std::string w; words >> w;)
    tokens.push_back(w.back() == ';' ? w.substr(0, w.size() - 1) : w);
  auto has = [&](const std::string& w) {
    for (const std::string& t : tokens)
      if (t == w) return true;
    return false;
  };
  EXPECT_TRUE(Contains(out, "speed 115200 baud")) << out;
  EXPECT_TRUE(Contains(out, "min = 1; time = 0")) << out;
  // Parity is not in this list, since a pseudo-terminal drops it; the LineSettings tests cover it.
  for (const char* flag : {"cs8", "-cstopb", "cread", "clocal", "-crtscts", "-hupcl", "-ignpar",
                           "-parmrk", "-inpck", "-istrip", "-inlcr", "-igncr", "-icrnl", "-ixon",
                           "-ixoff", "-opost", "-isig", "-icanon", "-iexten", "-echo"})
    EXPECT_TRUE(has(flag)) << flag << " in\n" << out;
}

TEST_F(SerialLine, PortTwoOpensItsOwnDevice) {
  Pty p;
  ASSERT_TRUE(p.Open());
  // Port one is pointed at a name that does not exist, so opening port two can succeed only
  // through its own variable.
  Use(dir_ + "/not-this-one");
  setenv("M74CLCD_COM2", p.slave().c_str(), 1);
  ASSERT_TRUE(SerialOpen(2));
  unsetenv("M74CLCD_COM2");
  ExpectTalking(p, 0xAA, 0x0F);
}

TEST_F(SerialLine, PassesEveryByteUnchangedBothWays) {
  Pty p;
  ASSERT_TRUE(p.Open());
  Use(p.slave());
  ASSERT_TRUE(SerialOpen(1));
  std::vector<uint8_t> all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<uint8_t>(b));   // CR, XOFF, ^C, 0xFF ...
  ASSERT_TRUE(p.Write(all));
  // The wait ends at 256 bytes or more, and the comparison then fails on a surplus as well as on a
  // change; with PARMRK set, for instance, 0xFF would arrive doubled.
  EXPECT_TRUE(RunUntil([] { return received.size() >= 256; }, 3000));
  EXPECT_EQ(received, all);
  for (uint8_t b : all) ASSERT_TRUE(SerialSend(b));
  EXPECT_EQ(p.Read(256, 2000), all);
}

TEST_F(SerialLine, UnusableDeviceIsReportedOnceAndComesBackWhenItAppears) {
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
    const char* reason;
  } cases[] = {
      {"missing", [](const std::string&) {}, "not found"},
      {"plain file", [](const std::string& path) { std::ofstream(path) << "x"; },
       "not a serial device"},
      {"directory", [](const std::string& path) { mkdir(path.c_str(), 0700); },
       "not a serial device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make(link_);
    Use(link_);
    // The capture starts before the open so that it holds the first report, and each case gets its
    // own, so the counts of 1 and 2 start from nothing.
    StderrCapture err;
    EXPECT_FALSE(SerialOpen(1));
    EXPECT_FALSE(SerialSend(0x0F)) << "a closed line drops the byte";
    // A few reopen attempts go by without a word.
    RunUntil([] { return false; }, 1300);
    std::vector<std::string> lines = err.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(Contains(lines[0], link_)) << lines[0];
    EXPECT_TRUE(Contains(lines[0], c.reason)) << lines[0];
    // The rename in Link() replaces a plain file but not a directory, so that one is removed here.
    // In the other two cases rmdir() fails and changes nothing.
    rmdir(link_.c_str());
    Pty p;
    ASSERT_TRUE(p.Open());
    Link(p);
    EXPECT_TRUE(RunUntil([&] { return err.Lines().size() == 2; }, 3000));
    lines = err.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(Contains(lines[1], link_) && Contains(lines[1], "back")) << lines[1];
    ExpectTalking(p, 0xAA, 0x6C);
    SerialClose();
    // The next case needs a free name: mkdir() would fail on the old link, and a file written
    // through it would go to the terminal instead.
    unlink(link_.c_str());
  }
}

TEST_F(SerialLine, LostDeviceIsClosedAtOnceAndTheReplugComesBack) {
  Pty first;
  ASSERT_TRUE(first.Open());
  // The line is opened through the link, not the slave's own path, so that a second terminal can
  // later take over the same name.
  Link(first);
  Use(link_);
  StderrCapture err;
  ASSERT_TRUE(SerialOpen(1));
  ExpectTalking(first, 0x55, 0x0F);
  first.Close();   // the adapter is pulled: its device and its by-id name go
  unlink(link_.c_str());
  EXPECT_TRUE(RunUntil([] { return LinuxSerialFd() < 0; }, 500)) << "closed at once";
  EXPECT_FALSE(SerialSend(0x4C));
  ASSERT_EQ(err.Lines().size(), 1u);
  EXPECT_TRUE(Contains(err.Lines()[0], "device lost")) << err.Lines()[0];
  RunUntil([] { return false; }, 1200);   // gone for a while: no more lines
  // Neither the byte dropped above nor the failed reopen attempts may add a line to the one that
  // reported the loss.
  EXPECT_EQ(err.Lines().size(), 1u);
  Pty second;   // plugged in again, under the same name
  ASSERT_TRUE(second.Open());
  Link(second);
  EXPECT_TRUE(RunUntil([&] { return err.Lines().size() == 2; }, 3000));
  ASSERT_EQ(err.Lines().size(), 2u);
  EXPECT_TRUE(Contains(err.Lines()[1], "back")) << err.Lines()[1];
  ExpectTalking(second, 0x5A, 0x4C);
}

TEST_F(SerialLine, StalledTransmitterDropsTheByteWithinTheTimeoutAndReopens) {
  Pty p;
  ASSERT_TRUE(p.Open());
  Use(p.slave());
  StderrCapture err;
  ASSERT_TRUE(SerialOpen(1));
  // Nobody reads the master: the line fills up and the transmitter stalls.
  long long took = 0;
  // The count only bounds the test should no send ever fail. The clock is read anew for each byte,
  // so the time kept is that of the failing send alone, not of filling the line.
  for (int i = 0; i < (1 << 20); ++i) {
    long long start = NowMs();
    if (!SerialSend(0x0F)) {
      took = NowMs() - start;
      break;
    }
  }
  EXPECT_GE(took, kSerialSendTimeoutMs - 5);
  EXPECT_LT(took, 1000);
  // The line is closed: a second byte is dropped at once, with no second wait.
  EXPECT_EQ(LinuxSerialFd(), -1);
  EXPECT_FALSE(SerialSend(0x0F));
  ASSERT_EQ(err.Lines().size(), 1u);
  EXPECT_TRUE(Contains(err.Lines()[0], "stalled")) << err.Lines()[0];
  // Reading also clears out the old 0x0F bytes, which ExpectTalking() would otherwise read in
  // place of its own.
  p.Read(1 << 20, 100);   // the controller reads again
  EXPECT_TRUE(RunUntil([&] { return err.Lines().size() == 2; }, 3000));
  ExpectTalking(p, 0xAA, 0x0F);
}

// Reports into a line nobody reads, until it is given up: what the
// controller finds when it reads again is whole reports, in order, and no
// part of the one that could not go out.
TEST_F(SerialLine, AReportThatCannotGoOutLeavesNoPartOfItOnTheLine) {
  Pty p;
  ASSERT_TRUE(p.Open());
  Use(p.slave());
  StderrCapture err;
  ASSERT_TRUE(SerialOpen(1));
  uint8_t report[] = {0x6C, 0x00};
  int sent = 0;
  for (; sent < (1 << 20); ++sent) {
    report[1] = static_cast<uint8_t>(sent % 4);
    if (!SerialSend(report, 2)) break;
  }
  ASSERT_EQ(LinuxSerialFd(), -1) << "given up";
  std::vector<uint8_t> got = p.Read(static_cast<size_t>(sent) * 2, 1000);
  ASSERT_EQ(got.size() % 2, 0u) << got.size() << " bytes of " << sent << " reports";
  for (size_t i = 0; i < got.size(); i += 2) {
    ASSERT_EQ(got[i], 0x6C) << "byte " << i;
    ASSERT_EQ(got[i + 1], (i / 2) % 4) << "byte " << i + 1;
  }
  EXPECT_TRUE(RunUntil([&] { return err.Lines().size() == 2; }, 3000)) << "and the line is back";
}

TEST_F(SerialLine, SecondProgramCannotOpenTheSameDevice) {
  Pty p;
  ASSERT_TRUE(p.Open());
  Use(p.slave());
  ASSERT_TRUE(SerialOpen(1));
  // Another process opens the same device: refused, with its reason.
  auto other = [&] {
    std::string errs = dir_ + "/child.err";
    Child child{fork()};
    if (child.pid == 0) {
      setpgid(0, 0);
      int f = open(errs.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
      // The child's report goes to a file because its memory is its own; the parent reads the file
      // after Stop() and deletes it, so that TearDown() can remove the directory.
      dup2(f, STDERR_FILENO);
      // Leaving by _exit() keeps the copy of the test program from running on into the remaining
      // tests. The exit code carries the result: 0 when the device opened, 1 when it was refused.
      _exit(SerialOpen(1) ? 0 : 1);
    }
    int status = Stop(child, 0, 3000);
    std::string text = ReadFile(errs);
    unlink(errs.c_str());
    return std::make_pair(status, text);
  };
  auto [refused, why] = other();
  EXPECT_EQ(refused, 1);
  EXPECT_TRUE(Contains(why, p.slave()) && Contains(why, "in use")) << why;
  ExpectTalking(p, 0x55, 0x0F);   // the first keeps its line
  SerialClose();
  // The same attempt now succeeds, which shows that the open line caused the refusal and not the
  // device or the way the child opens it.
  auto [opened, text] = other();
  EXPECT_EQ(opened, 0) << "free again once closed: " << text;
}
}  // namespace
