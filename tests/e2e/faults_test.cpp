// The real program under the faults of a shop floor: standard error a pipe
// nobody reads, the X server ending under it, the serial adapter unplugged and
// plugged in again, and kills at any moment. Every wait is bounded.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "core/records.h"
#include "support/controller.h"
#include "support/process.h"
#include "support/pty.h"

namespace {
using Bytes = std::vector<uint8_t>;
const std::string kProgram = M74_BINARY_DIR "/m74clcd";
constexpr int kExitWindowLost = 3;

// Under AddressSanitizer freed memory is held back from reuse, so the resident
// size grows with every allocation the window libraries make; there the leak
// checker at the program's end stands for the comparison. Under qemu-user
// (a cross-built suite) the emulator's own code cache grows it.
#if defined(__SANITIZE_ADDRESS__) || defined(M74_TESTS_EMULATED)
constexpr bool kResidentComparable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentComparable = false;
#else
constexpr bool kResidentComparable = true;
#endif
#else
constexpr bool kResidentComparable = true;
#endif

// A 2-byte report seen in what the controller's end read.
bool HasReport(const Bytes& got, uint8_t a, uint8_t b) {
  for (size_t i = 0; i + 1 < got.size(); i += 2)
    if (got[i] == a && got[i + 1] == b) return true;
  return false;
}

// Reads reports from `line` until `done` says so or `ms` pass.
template <typename F>
Bytes ReadUntil(testx::Pty& line, F done, int ms) {
  Bytes got;
  long long end = NowMs() + ms;
  while (!done(got) && NowMs() < end) {
    Bytes more = line.Read(1, 50);
    got.insert(got.end(), more.begin(), more.end());
  }
  return got;
}

int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Points `link` at the pseudo-terminal's slave in one step, as udev renames a
// replugged adapter's link; Unplug removes the link first, as udev does, so
// that nothing opens a terminal of another test under a number set free.
void PlugIn(const std::string& link, const testx::Pty& line) {
  std::string tmp = link + ".new";
  unlink(tmp.c_str());
  ASSERT_EQ(symlink(line.slave().c_str(), tmp.c_str()), 0);
  ASSERT_EQ(rename(tmp.c_str(), link.c_str()), 0);
}

void Unplug(const std::string& link, testx::Pty& line) {
  unlink(link.c_str());
  line.Close();
}

int OpenFds(pid_t pid) {
  int n = 0;
  if (DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

long ResidentPages(pid_t pid) {
  long size = 0, resident = -1;
  std::string statm = ReadFile("/proc/" + std::to_string(pid) + "/statm");
  std::sscanf(statm.c_str(), "%ld %ld", &size, &resident);
  return resident;
}

// The names in `dir` that begin with `prefix` and hold `part` after it.
int Count(const std::string& dir, const std::string& prefix, const std::string& part) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      n += name.rfind(prefix, 0) == 0 && name.find(part, prefix.size()) != std::string::npos;
    }
    closedir(d);
  }
  return n;
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDir("faults");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    Stop(program_, SIGKILL, 2000);
    StopXvfb(x_);
    RemoveTree(dir_);
  }

  void NeedX() {
    x_ = StartXvfb();
    if (x_.display.empty()) GTEST_SKIP() << "Xvfb is not installed";
  }
  std::string X(const std::string& cmd) { return OnDisplay(x_, cmd, 5); }

  // Starts the program on the X server with its line on `device` and waits for
  // its window, then gives it the keyboard.
  // `prefix`: a command that runs the program (prlimit ...); `env`: more
  // environment entries.
  void Start(const std::string& device, std::vector<std::string> prefix = {},
             const std::vector<std::string>& env = {}) {
    prefix.push_back(kProgram);
    std::vector<std::string> all = {"DISPLAY=" + x_.display, "M74CLCD_COM1=" + device};
    all.insert(all.end(), env.begin(), env.end());
    program_ = Spawn(prefix, all, dir_, Log());
    ASSERT_NO_FATAL_FAILURE(AwaitWindow());
  }

  void AwaitWindow() {
    std::string id;
    ASSERT_TRUE(WaitFor([&] { return !(id = X("xdotool search --name ^m74clcd$")).empty(); }, 20000))
        << ReadFile(Log()) << X("xwininfo -root -tree | grep -i m74; ps -o pid,stat,wchan:20,args -p " +
                                 std::to_string(program_.pid));
    X("xdotool windowfocus --sync " + id.substr(0, id.find('\n')));
  }

  std::string Log() const { return dir_ + "/m74clcd.log"; }

  // F1 pressed on the panel comes to the controller as its key report.
  bool AnswersF1(testx::Pty& line) {
    X("xdotool key F1");
    auto pressed = [](const Bytes& g) { return HasReport(g, 0x6C, 0x00); };
    return pressed(ReadUntil(line, pressed, 10000));
  }

  int Busy() const { return Occurrences(ReadFile(Log()), "in use by another program"); }

  // Plugs a new line in and reads the first two reports. On a shared machine
  // a program of another test that reopens a terminal number set free can
  // open the new terminal first (ours then finds it "in use"): such a line is
  // set aside, still open so that its number stays taken, and another made.
  void Replug(const std::string& link, std::unique_ptr<testx::Pty>& line, Bytes& got) {
    constexpr int kAttempts = 4;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      int busy = Busy();
      line = std::make_unique<testx::Pty>();
      ASSERT_TRUE(line->Open());
      PlugIn(link, *line);
      got = ReadUntil(*line, [](const Bytes& g) { return g.size() >= 4; }, 10000);
      ASSERT_GE(got.size(), 4u) << ReadFile(Log());
      bool expected = got[0] == 0x0F && got[2] == 0x6C;
      if (expected || !WaitFor([&] { return Busy() > busy; }, 2500)) return;
      unlink(link.c_str());
      strangers_.push_back(std::move(line));
    }
  }
  std::vector<std::unique_ptr<testx::Pty>> strangers_;
  std::string Settings() const { return ReadFile(dir_ + "/M74CLCD.CFG"); }

  Xvfb x_;
  std::string dir_;
  Child program_;
};

// Standard output and error a pipe whose reader has gone, as after
// `m74clcd 2>&1 | true`.
constexpr char kPrlimit[] = "/usr/bin/prlimit";

long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

Child SpawnIntoBrokenPipe(const std::vector<std::string>& env, const std::string& cwd) {
  int p[2];
  if (pipe(p) != 0) return {};
  close(p[0]);
  Child c;
  c.pid = fork();
  if (c.pid != 0) {
    close(p[1]);
    return c;
  }
  setpgid(0, 0);
  for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
  if (chdir(cwd.c_str()) != 0) _exit(126);
  int in = open("/dev/null", O_RDONLY);
  dup2(in, STDIN_FILENO);
  dup2(p[1], STDOUT_FILENO);
  dup2(p[1], STDERR_FILENO);
  execl(kProgram.c_str(), kProgram.c_str(), nullptr);
  _exit(127);
}

// The line is lost (a message that cannot be written) and comes back
// (another): the program goes on and reports to the controller.
TEST_F(Faults, AMessageIntoAClosedPipeDoesNotEndTheProgram) {
  std::string link = dir_ + "/ttyM74";
  auto line = std::make_unique<testx::Pty>();
  ASSERT_TRUE(line->Open());
  PlugIn(link, *line);
  program_ = SpawnIntoBrokenPipe({"M74CLCD_COM1=" + link, "SDL_VIDEODRIVER=dummy"}, dir_);
  ASSERT_GT(program_.pid, 0);
  auto full = [](const Bytes& g) { return HasReport(g, 0x0F, 0x01); };
  ASSERT_TRUE(full(ReadUntil(*line, full, 10000))) << "the program runs";
  Unplug(link, *line);
  line = std::make_unique<testx::Pty>();
  ASSERT_TRUE(line->Open());
  PlugIn(link, *line);
  EXPECT_TRUE(full(ReadUntil(*line, full, 10000))) << "the program ended";
  EXPECT_EQ(Stop(program_, SIGTERM, 5000), 0);
  EXPECT_EQ(Settings(), std::string(1, '\0'));
}

TEST_F(Faults, ALostXServerSavesTheSettingsAndEndsWithItsOwnStatus) {
  NeedX();
  testx::Pty line;
  ASSERT_TRUE(line.Open());
  Start(line.slave());
  X("xdotool key Right key Right");
  Bytes got = ReadUntil(line, [](const Bytes& g) { return HasReport(g, 0x0F, 0x03); }, 10000);
  ASSERT_TRUE(HasReport(got, 0x0F, 0x03)) << "the switch reached position 2";
  StopXvfb(x_);
  EXPECT_EQ(WaitExit(program_, 10000), kExitWindowLost) << ReadFile(Log());
  EXPECT_EQ(Settings(), "\x02");
  std::string log = ReadFile(Log());
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("X server"), std::string::npos) << log;
}

// Unplugged with F1 held and plugged in again: the first reports on the line
// are the full report and F1's press; the program holds no more descriptors
// and memory after twenty replugs than after the first.
TEST_F(Faults, ReplugsBringTheLineBackWithTheKeysHeldMeanwhile) {
  NeedX();
  constexpr int kCycles = 20;
  std::string link = dir_ + "/ttyM74";
  auto line = std::make_unique<testx::Pty>();
  ASSERT_TRUE(line->Open());
  PlugIn(link, *line);
  Start(link);
  auto up = [](const Bytes& g) { return HasReport(g, 0x4C, 0x01); };   // the start-up reports' last
  ASSERT_TRUE(up(ReadUntil(*line, up, 10000)));
  std::mt19937 random(13);
  int fds = 0;
  long pages = 0;
  for (int cycle = 0; cycle <= kCycles; ++cycle) {
    SCOPED_TRACE(cycle);
    if (cycle == 1) {
      fds = OpenFds(program_.pid);
      pages = ResidentPages(program_.pid);
    }
    Unplug(link, *line);
    X("xdotool keydown F1");
    WaitFor([] { return false; }, static_cast<int>(random() % 400));
    Bytes got;
    ASSERT_NO_FATAL_FAILURE(Replug(link, line, got));
    std::string hex;
    for (uint8_t b : got) {
      hex += ' ';
      hex += std::to_string(b);   // not " " + ...: GCC 12 at -O3 warns falsely of it
    }
    SCOPED_TRACE("received:" + hex + "\n" + ReadFile(Log()));
    EXPECT_EQ(got[0], 0x0F) << "the full report first";
    EXPECT_EQ(got[2], 0x6C);
    EXPECT_EQ(got[3], 0x00) << "then F1's press";
    X("xdotool keyup F1");
    got = ReadUntil(*line, [](const Bytes& g) { return HasReport(g, 0x4C, 0x00); }, 10000);
    ASSERT_TRUE(HasReport(got, 0x4C, 0x00));
  }
  EXPECT_EQ(OpenFds(program_.pid), fds);
  if (kResidentComparable) {
    EXPECT_EQ(ResidentPages(program_.pid), pages);
  }
  X("xdotool key Escape");
  EXPECT_EQ(WaitExit(program_, 5000), 0) << ReadFile(Log());
}

// Started, the switch moved, ended and killed at a random moment of its save,
// or killed outright, again and again: the settings file is never torn and
// no more than one temporary file of each kind is left.
TEST_F(Faults, KillsAtAnyMomentLeaveAWholeSettingsFileAndOneTemporaryFile) {
  NeedX();
  constexpr int kRounds = 12;
  std::mt19937 random(74);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(Start(dir_ + "/ttyMissing"));
    X("xdotool key " + std::string(random() % 2 ? "Right" : "Left") + " key F5");
    if (random() % 3) kill(program_.pid, SIGTERM);   // the settings are being saved
    WaitFor([] { return false; }, static_cast<int>(random() % 60));
    Stop(program_, SIGKILL, 5000);
    std::string cfg = Settings();
    EXPECT_TRUE(cfg.empty() ? access((dir_ + "/M74CLCD.CFG").c_str(), F_OK) != 0
                            : cfg.size() == 1 && static_cast<unsigned char>(cfg[0]) <= 4)
        << "settings file of " << cfg.size() << " bytes";
    EXPECT_LE(Count(dir_, "M74CLCD.CFG", "."), 1) << "temporary settings files";
    EXPECT_LE(Count(dir_, "SCR", ".BMP."), 1) << "temporary screenshots";
  }
}
// A capture that reaches the file-size limit (prlimit --fsize) stops there
// with one line on standard error; the display goes on.
TEST_F(Faults, ACaptureAtTheFileSizeLimitStopsWithOneLineAndTheDisplayGoesOn) {
  NeedX();
  if (access(kPrlimit, X_OK) != 0) GTEST_SKIP() << "prlimit is not installed";
  constexpr long kLimit = 20000;
  const std::string capture = dir_ + "/line.cap";
  testx::Pty line;
  ASSERT_TRUE(line.Open());
  ASSERT_NO_FATAL_FAILURE(
      Start(line.slave(), {kPrlimit, "--fsize=" + std::to_string(kLimit)}, {"M74CLCD_CAPTURE=" + capture}));
  const Bytes noise(1024, 0x55);   // bytes that make no frame, each one captured
  EXPECT_TRUE(WaitFor([&] { return line.Write(noise), FileSize(capture) >= kLimit; }, 30000))
      << FileSize(capture) << " bytes captured";
  EXPECT_TRUE(AnswersF1(line)) << ReadFile(Log());
  EXPECT_EQ(FileSize(capture), kLimit);
  std::string log = ReadFile(Log());
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("capture " + capture + ": cannot be written: File too large"), std::string::npos) << log;
  EXPECT_EQ(Stop(program_, SIGTERM, 5000), 0);
  EXPECT_EQ(Settings(), std::string(1, '\0'));
}

// A screenshot larger than the file-size limit is skipped: no picture, no
// temporary file, and the display goes on.
TEST_F(Faults, AScreenshotPastTheFileSizeLimitIsSkippedWithoutATemporaryFile) {
  NeedX();
  if (access(kPrlimit, X_OK) != 0) GTEST_SKIP() << "prlimit is not installed";
  constexpr long kLimit = 30000;   // a screenshot is 40790 bytes
  testx::Pty line;
  ASSERT_TRUE(line.Open());
  ASSERT_NO_FATAL_FAILURE(Start(line.slave(), {kPrlimit, "--fsize=" + std::to_string(kLimit)}));
  auto up = [](const Bytes& g) { return HasReport(g, 0x4C, 0x01); };   // the start-up reports' last
  ASSERT_TRUE(up(ReadUntil(line, up, 10000)));
  X("xdotool key F5");
  EXPECT_TRUE(AnswersF1(line)) << ReadFile(Log());
  EXPECT_EQ(Count(dir_, "SCR", ""), 0) << "a screenshot or its temporary file";
  EXPECT_EQ(ReadFile(Log()), "");
  EXPECT_EQ(Stop(program_, SIGTERM, 5000), 0);
  EXPECT_EQ(Settings(), std::string(1, '\0'));
}

// Started with standard input, output and error closed, by the test's own
// exec: the X connection must not become descriptor 2 and take the messages
// (the line missing at first, then back), or the window would freeze.
TEST_F(Faults, StartedWithTheStandardDescriptorsClosedTheDisplayRunsAndEnds) {
  NeedX();
  std::string link = dir_ + "/ttyM74";
  std::string display = "DISPLAY=" + x_.display, device = "M74CLCD_COM1=" + link;
  program_.pid = fork();
  if (program_.pid == 0) {
    setpgid(0, 0);
    putenv(display.data());
    putenv(device.data());
    if (chdir(dir_.c_str()) != 0) _exit(126);
    for (int fd = 0; fd <= 2; ++fd) close(fd);
    execl(kProgram.c_str(), kProgram.c_str(), nullptr);
    _exit(127);
  }
  ASSERT_GT(program_.pid, 0);
  ASSERT_NO_FATAL_FAILURE(AwaitWindow());
  testx::Pty line;
  ASSERT_TRUE(line.Open());
  PlugIn(link, line);
  auto full = [](const Bytes& g) { return HasReport(g, 0x0F, 0x01); };
  ASSERT_TRUE(full(ReadUntil(line, full, 10000))) << "the line came back";
  // Each screen drawn goes to the X server; then the switch is turned.
  const uint8_t kModes[] = {26, 3};
  for (uint8_t report = 0x01; uint8_t mode : kModes) {
    DATA3.REZIM = mode;
    ASSERT_TRUE(line.Write(StatusFrame()));
    X("xdotool key Right");
    ++report;   // the switch position plus one
    auto turned = [&](const Bytes& g) { return HasReport(g, 0x0F, report); };
    ASSERT_TRUE(turned(ReadUntil(line, turned, 10000))) << "the switch turned to " << report - 1;
  }
  EXPECT_EQ(Stop(program_, SIGTERM, 5000), 0);
  EXPECT_EQ(Settings(), "\x02");
}

// ---- an echoing line and a controller that never stops -------------------

// What a terminal has before anyone opened it: canonical, echoing control
// characters as ^X, signals, CR/NL mapping, XON/XOFF.
termios NeverOpened(termios t) {
  t.c_iflag |= ICRNL | IXON | IMAXBEL;
  t.c_oflag |= OPOST | ONLCR;
  t.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | ISIG | IEXTEN;
  return t;
}

// The controller sending 50 frames a second, before the display has the line
// and all the while; the frames hold the bytes a cooked terminal acts on.
class Sender {
 public:
  Sender() : thread_([this] { Run(); }) {}
  ~Sender() {
    stop_ = true;
    thread_.join();
  }
  void Use(testx::Pty* line) {
    std::lock_guard<std::mutex> hold(mutex_);
    line_ = line;
  }

 private:
  void Run() {
    const uint8_t cooking[] = {0x03, 0x04, 0x0A, 0x0D, 0x11, 0x13,
                               0x15, 0x17, 0x1A, 0x1C, 0x7F, 0x00};
    const Bytes frame = ControllerFrame('Z', cooking, sizeof cooking);
    while (!stop_) {
      {
        std::lock_guard<std::mutex> hold(mutex_);
        // A full line takes what it can: the receiver finds the next frame.
        ssize_t n = line_ ? write(line_->master(), frame.data(), frame.size()) : 0;
        (void)n;
      }
      timespec pause = {0, 20 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  std::mutex mutex_;
  testx::Pty* line_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A pseudo-terminal's slave echoes from the moment it is made, long before
// the display opens it; a port that was never opened receives nothing. What
// the controller's end holds already is made known bytes: a marker sent on
// the slave fills the master's input, so that every echo waits behind it in
// the terminal's buffers, where the display's open must discard it.
constexpr uint8_t kMarker = 'M';
constexpr size_t kMarkerBytes = 16384;

void FillWithMarker(int probe) {
  const Bytes marker(kMarkerBytes, kMarker);
  ssize_t n = write(probe, marker.data(), marker.size());
  (void)n;
}

Bytes AfterMarker(const Bytes& got) {
  auto first = std::find_if(got.begin(), got.end(), [](uint8_t b) { return b != kMarker; });
  return Bytes(first, got.end());
}

// Whether `got` is whole panel reports and nothing else: the full report with
// a switch position 1..5, a key pressed or released with a key number 0..3.
std::string NotReports(const Bytes& got) {
  for (size_t i = 0; i < got.size(); i += 2) {
    uint8_t a = got[i], b = i + 1 < got.size() ? got[i + 1] : 0xFF;
    bool full = a == 0x0F && (b & 0x08) == 0 && (b & 7) >= 1 && (b & 7) <= 5;
    bool key = (a == 0x6C || a == 0x4C) && b <= 3;
    if (!full && !key) {
      char at[64];
      std::snprintf(at, sizeof at, "byte %zu of %zu: %02x %02x", i, got.size(), a, b);
      return at;
    }
  }
  return "";
}

// True once the display holds the slave: it makes the line exclusive last,
// after raw mode and the flush.
bool Held(int probe) {
  int exclusive = 0;
  return ioctl(probe, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

// A line never opened before, cooked and echoing, with frames arriving from
// before the display opens it: from the open on, the controller reads whole
// reports only (behind the marker); the first one is the full report and
// the keys follow in order; a replugged line starts over the same way. Then
// F1 and the switch.
TEST_F(Faults, AnEchoingLineNeverSendsTheControllerAnythingButWholeReports) {
  NeedX();
  constexpr int kReplugs = 4;
  constexpr int kFramesBeforeOpenMs = 300;
  std::string link = dir_ + "/ttyM74";
  Sender sender;
  std::unique_ptr<testx::Pty> line;
  int probe = -1;
  auto plug = [&] {
    line = std::make_unique<testx::Pty>();
    ASSERT_TRUE(line->Open());
    termios t;
    ASSERT_TRUE(line->GetSlave(t));
    ASSERT_TRUE(line->SetSlave(NeverOpened(t)));
    probe = open(line->slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    FillWithMarker(probe);
    sender.Use(line.get());
    WaitFor([] { return false; }, kFramesBeforeOpenMs);
    PlugIn(link, *line);
  };
  auto unplug = [&] {
    sender.Use(nullptr);
    close(probe);
    Unplug(link, *line);
  };
  const Bytes start = {0x0F, 0x01, 0x4C, 0x00, 0x4C, 0x03, 0x4C, 0x02, 0x4C, 0x01};
  for (int cycle = 0; cycle <= kReplugs; ++cycle) {
    SCOPED_TRACE(cycle);
    ASSERT_NO_FATAL_FAILURE(plug());
    if (cycle == 0) {
      ASSERT_NO_FATAL_FAILURE(Start(link));
    }
    ASSERT_TRUE(WaitFor([&] { return Held(probe); }, 10000)) << ReadFile(Log());
    Bytes got = AfterMarker(ReadUntil(
        *line, [&](const Bytes& g) { return AfterMarker(g).size() >= start.size(); }, 10000));
    EXPECT_EQ(NotReports(got), "");
    ASSERT_GE(got.size(), start.size());
    EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<long>(start.size())), start)
        << "the full report first, then every key in order";
    if (cycle < kReplugs) unplug();
  }
  X("xdotool key F1 key Right");
  Bytes got = ReadUntil(*line, [](const Bytes& g) { return HasReport(g, 0x0F, 0x02); }, 10000);
  EXPECT_EQ(NotReports(got), "");
  EXPECT_TRUE(HasReport(got, 0x6C, 0x00) && HasReport(got, 0x4C, 0x00));
  EXPECT_TRUE(HasReport(got, 0x0F, 0x02));
  X("xdotool key Escape");
  EXPECT_EQ(WaitExit(program_, 5000), 0) << ReadFile(Log());
  unplug();
}
}  // namespace
