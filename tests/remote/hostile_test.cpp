// The remote view against hostile peers, on the real program: a viewer
// half-way through a long message, one that asks and never reads (and falls
// behind), trickled handshakes, WebSocket upgrades, and no file descriptors
// left. Each time a
// healthy viewer (libvncclient) keeps its pictures and Esc or SIGTERM end the
// program with the settings saved.
#include <sys/resource.h>

#include <atomic>
#include <dirent.h>
#include <functional>
#include <thread>

#include "remote/program.h"

namespace remote_test {
namespace {
constexpr int kTrickleMs = 450;   // just under the library's own read timeout
constexpr int kEndWatchdogMs = 10000;

// A peer on a thread of its own until the test is done with it.
class Peer {
 public:
  explicit Peer(std::function<void(const std::atomic<bool>& stop)> body)
      : thread_([this, body] { body(stop_); }) {}
  ~Peer() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Sleeps in steps, so a peer stops promptly; false once told to stop.
bool Pause(const std::atomic<bool>& stop, int ms) {
  for (int t = 0; t < ms && !stop; t += 50) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return !stop;
}

// Announces a 1 MiB clipboard text and sends it one byte at a time; counts
// in `closed` when the server closes the connection.
void CutTextTrickler(int port, const std::atomic<bool>& stop, std::atomic<int>* closed = nullptr) {
  int s = Dial(port);
  if (s < 0 || !Handshake(s)) return (void)(s >= 0 && close(s));
  const uint8_t header[8] = {6, 0, 0, 0, 0x00, 0x10, 0x00, 0x00};
  send(s, header, sizeof header, MSG_NOSIGNAL);
  bool gone = false;
  for (int i = 0; i < 200 && !gone && Pause(stop, kTrickleMs); ++i)
    gone = Closed(s) || send(s, "x", 1, MSG_NOSIGNAL) != 1;
  if (gone && closed) ++*closed;
  close(s);
}

// Asks for whole pictures, never reads them, and comes again when dropped.
void NeverReads(int port, const std::atomic<bool>& stop) {
  for (int round = 0; round < 20 && !stop; ++round) {
    int s = StuckClient(port);
    while (s >= 0 && !Closed(s) && Pause(stop, 200)) {
    }
    if (s >= 0) close(s);
    Pause(stop, 200);
  }
}

// Trickles its version one byte at a time, and comes again when closed.
void HandshakeTrickler(int port, const std::atomic<bool>& stop, std::atomic<int>* closed) {
  const char version[] = "RFB 003.008\n";
  for (int round = 0; round < 20 && !stop; ++round) {
    int s = Dial(port);
    if (s < 0) {
      Pause(stop, 200);
      continue;
    }
    bool gone = false;
    for (int i = 0; i < 12 && !gone && Pause(stop, kTrickleMs); ++i)
      gone = Closed(s) || send(s, version + i, 1, MSG_NOSIGNAL) != 1;
    while (!gone && Pause(stop, 100)) gone = Closed(s);   // a last byte it cannot finish with
    if (gone && closed) ++*closed;
    close(s);
  }
}

class Hostile : public RemoteView {
 protected:
  // The healthy viewer follows screen after screen.
  void FollowsTheScreens(testx::Viewer& viewer) {
    for (uint8_t mode : {kPlungeSetting, kMenu, kPlungeSetting}) {
      Show(mode);
      EXPECT_TRUE(SeesTheWindow(viewer)) << "screen " << int(mode);
    }
  }
  // Esc or SIGTERM; the program ends before the watchdog with its settings.
  void EndsPromptly(bool by_signal) {
    if (by_signal)
      kill(program_.pid, SIGTERM);
    else
      X("xdotool key Escape");
    EXPECT_EQ(WaitExit(program_, kEndWatchdogMs), 0) << (by_signal ? "SIGTERM" : "Esc");
    EXPECT_EQ(ReadFile(dir_ + "/M74CLCD.CFG"), std::string(1, '\0')) << "saved on the way out";
  }
};

TEST_F(Hostile, NoPeerHoldsUpTheOthersOrTheEnd) {
  std::atomic<int> ignored{0};
  struct Case {
    const char* name;
    std::function<void(int, const std::atomic<bool>&)> peer;
    bool by_signal;
  };
  const Case cases[] = {
      {"a clipboard text trickled, then Esc",
       [](int port, const std::atomic<bool>& stop) { CutTextTrickler(port, stop); }, false},
      {"a clipboard text trickled, then SIGTERM",
       [](int port, const std::atomic<bool>& stop) { CutTextTrickler(port, stop); }, true},
      {"a viewer that never reads, then SIGTERM", NeverReads, true},
      {"a handshake trickled again and again, then Esc",
       [&](int port, const std::atomic<bool>& stop) { HandshakeTrickler(port, stop, &ignored); }, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    reports_.clear();
    unlink((dir_ + "/M74CLCD.CFG").c_str());
    Start({Listen()});
    testx::Viewer viewer;
    ASSERT_TRUE(viewer.Connect(port_));
    {
      int port = port_;
      Peer hostile([&k, port](const std::atomic<bool>& stop) { k.peer(port, stop); });
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));   // it is in, and at it
      FollowsTheScreens(viewer);
      EndsPromptly(k.by_signal);
    }
    EXPECT_EQ(ReadFile(Log()), "");
    port_ = FreePort();
  }
}

TEST_F(Hostile, TricklersAreClosedWithinTheirLimitsAndTwoInTheHandshakeHoldNoMore) {
  Start({Listen()});
  testx::Viewer viewer;
  ASSERT_TRUE(viewer.Connect(port_));
  std::atomic<int> closed{0};
  int port = port_;
  {
    Peer a([&](const std::atomic<bool>& stop) { HandshakeTrickler(port, stop, &closed); });
    Peer b([&](const std::atomic<bool>& stop) { HandshakeTrickler(port, stop, &closed); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // Two are in the handshake: a third is closed before it is told anything,
    // though a place is free.
    int third = Dial(port_);
    ASSERT_GE(third, 0);
    Bytes said;
    EXPECT_TRUE(ReadToEnd(third, 5000, &said));
    EXPECT_EQ(said, Bytes{});
    close(third);
    FollowsTheScreens(viewer);
    // Each trickles for longer than the handshake's 10 s: the server closes
    // both first. The bound is a watchdog's.
    EXPECT_TRUE(WaitFor([&] { return closed >= 2; }, 30000)) << closed << " closed";
  }
  {
    // A message trickled for longer than its 10 s is cut short too.
    closed = 0;
    Peer text([&](const std::atomic<bool>& stop) { CutTextTrickler(port, stop, &closed); });
    EXPECT_TRUE(WaitFor([&] { return closed >= 1; }, 30000));
    Show(kMenu);
    EXPECT_TRUE(SeesTheWindow(viewer)) << "the viewer is still served";
  }
  testx::Viewer late;
  EXPECT_TRUE(WaitFor([&] { return late.Connect(port_); }, 5000)) << "their places are free again";
  EndsPromptly(false);
}

TEST_F(Hostile, AViewerThatFallsBehindIsDroppedAndItsPlaceFreed) {
  Start({Listen()});
  testx::Viewer viewers[4];
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(viewers[i].Connect(port_)) << i;
  int stuck = StuckClient(port_);
  ASSERT_GE(stuck, 0) << "the fourth place";
  // Its pictures pile up past its buffer: it is dropped, and a place is free.
  EXPECT_TRUE(WaitFor([&] { return viewers[3].Connect(port_); }, 15000));
  EXPECT_TRUE(SeesTheWindow(viewers[3]));
  close(stuck);
  EndsPromptly(false);
}

TEST_F(Hostile, AWebSocketUpgradeIsRefusedBeforeAnyPicture) {
  Start({Listen()});
  const std::string upgrade =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Protocol: binary\r\nOrigin: http://pages.example\r\n\r\n";
  const std::string version = "RFB 003.008\n";
  for (bool after_the_version : {false, true}) {
    SCOPED_TRACE(after_the_version ? "sent after the server's version" : "sent at once");
    int s = Dial(port_);
    ASSERT_GE(s, 0);
    Bytes said;
    if (after_the_version) said = ReadExactly(s, version.size());
    send(s, upgrade.data(), upgrade.size(), MSG_NOSIGNAL);
    EXPECT_TRUE(ReadToEnd(s, 10000, &said)) << "closed";
    close(s);
    // The version at most (a reset may overtake it), no answer to the request.
    std::string text(said.begin(), said.end());
    EXPECT_EQ(version.substr(0, text.size()), text) << "the version alone";
  }
  testx::Viewer viewer;
  ASSERT_TRUE(viewer.Connect(port_));
  EXPECT_TRUE(SeesTheWindow(viewer));
  EndsPromptly(false);
}

// A strict reader of what the server sends after the handshake: every
// message must be a FramebufferUpdate of raw rectangles on the screen, each
// read to its last pixel. It reads until the server has been quiet for
// `quiet_ms`; false at the first byte that does not parse.
struct Updates {
  int with_pixels = 0;   // updates that carried at least one rectangle
  int empty = 0;         // updates of no rectangle
  long long pixels = 0;  // all their rectangles' pixels
};
bool ReadUpdates(int s, int quiet_ms, Updates* got, std::string* why) {
  for (;;) {
    pollfd p = {s, POLLIN, 0};
    if (poll(&p, 1, quiet_ms) <= 0) return true;
    Bytes head = ReadExactly(s, 4);
    if (head.size() != 4 || head[0] != 0) return *why = "not an update", false;
    int rects = head[2] << 8 | head[3];
    (rects > 0 ? got->with_pixels : got->empty) += 1;
    for (int i = 0; i < rects; ++i) {
      Bytes r = ReadExactly(s, 12);
      if (r.size() != 12) return *why = "a rectangle announced and not sent", false;
      int x = r[0] << 8 | r[1], y = r[2] << 8 | r[3], w = r[4] << 8 | r[5], h = r[6] << 8 | r[7];
      bool raw = r[8] == 0 && r[9] == 0 && r[10] == 0 && r[11] == 0;
      if (!raw || w == 0 || h == 0 || x + w > kW || y + h > kH)
        return *why = "a rectangle that is not raw pixels on the screen", false;
      if (ReadExactly(s, static_cast<size_t>(w) * h * 4).size() != static_cast<size_t>(w) * h * 4)
        return *why = "a rectangle's pixels cut short", false;
      got->pixels += static_cast<long long>(w) * h;
    }
  }
}

Bytes UpdateRequest(bool incremental, int x, int y, int w, int h) {
  return {3, static_cast<uint8_t>(incremental), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x),
          static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(y), static_cast<uint8_t>(w >> 8),
          static_cast<uint8_t>(w), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h)};
}

TEST_F(Hostile, RequestsOfAnySizeAreAnsweredWithUpdatesThatParseToTheirEnd) {
  Start({Listen()});
  Show(kPlungeSetting);
  // Each odd request, then one for the whole screen: what comes must parse,
  // message by message, to its end; the odd one gets its own update only
  // when some of the screen is in it, and no update is announced twice.
  struct Case {
    const char* name;
    Bytes request;
    int updates;          // with pixels, the whole screen's included
    long long pixels;
  };
  constexpr long long kWhole = kW * kH;
  const Case cases[] = {
      {"zero size", UpdateRequest(false, 10, 10, 0, 0), 1, kWhole},
      {"zero size, incremental", UpdateRequest(true, 10, 10, 0, 0), 1, kWhole},
      {"zero width", UpdateRequest(false, 10, 10, 0, 20), 1, kWhole},
      {"zero height", UpdateRequest(false, 10, 10, 20, 0), 1, kWhole},
      {"one past the right edge", UpdateRequest(false, kW, 0, 1, 1), 1, kWhole},
      {"one past the bottom", UpdateRequest(false, 0, kH, 1, 1), 1, kWhole},
      {"the largest place", UpdateRequest(false, 65535, 65535, 65535, 65535), 1, kWhole},
      {"65535 x 65535", UpdateRequest(false, 0, 0, 65535, 65535), 2, 2 * kWhole},
      {"65535 x 65535 from the last pixel", UpdateRequest(false, kW - 1, kH - 1, 65535, 65535), 2,
       kWhole + 1},
  };
  const uint8_t raw_only[8] = {2, 0, 0, 1, 0, 0, 0, 0};
  const Bytes whole = UpdateRequest(false, 0, 0, kW, kH);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    int s = Dial(port_);
    ASSERT_GE(s, 0);
    ASSERT_TRUE(Handshake(s));
    send(s, raw_only, sizeof raw_only, MSG_NOSIGNAL);
    send(s, k.request.data(), k.request.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));   // answered on its own, if at all
    send(s, whole.data(), whole.size(), MSG_NOSIGNAL);
    Updates got;
    std::string why;
    EXPECT_TRUE(ReadUpdates(s, 1000, &got, &why)) << why;
    EXPECT_EQ(got.with_pixels, k.updates);
    EXPECT_EQ(got.pixels, k.pixels);
    EXPECT_FALSE(Closed(s)) << "the viewer is kept";
    close(s);
  }
  testx::Viewer viewer;
  ASSERT_TRUE(viewer.Connect(port_));
  EXPECT_TRUE(SeesTheWindow(viewer));
  EndsPromptly(false);
}

// CPU seconds (user and system, all threads) the process has used.
double CpuSeconds(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  size_t at = stat.rfind(')');
  if (at == std::string::npos) return -1;
  std::vector<std::string> fields;
  for (size_t i = at + 2; i < stat.size();) {
    size_t end = stat.find(' ', i);
    if (end == std::string::npos) end = stat.size();
    fields.push_back(stat.substr(i, end - i));
    i = end + 1;
  }
  // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
  if (fields.size() < 13) return -1;
  return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The lowest descriptor number the process has free.
int LowestFree(pid_t pid) {
  std::vector<bool> used(4096);
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      int n = std::atoi(e->d_name);
      if (e->d_name[0] >= '0' && e->d_name[0] <= '9' && n < 4096) used[static_cast<size_t>(n)] = true;
    }
    closedir(d);
  }
  int n = 0;
  while (n < 4096 && used[static_cast<size_t>(n)]) ++n;
  return n;
}

TEST_F(Hostile, OutOfDescriptorsItSaysSoOnceAndDoesNotSpin) {
  Start({Listen()});
  rlimit before;
  ASSERT_EQ(prlimit(program_.pid, RLIMIT_NOFILE, nullptr, &before), 0);
  // Every descriptor below the limit in use: the next accept fails.
  rlimit low = {static_cast<rlim_t>(LowestFree(program_.pid)), before.rlim_max};
  ASSERT_EQ(prlimit(program_.pid, RLIMIT_NOFILE, &low, nullptr), 0);
  int waiting[3];
  for (int& s : waiting) {
    s = Dial(port_);   // the kernel takes it into the queue; the program cannot
    ASSERT_GE(s, 0);
  }
  double cpu0 = CpuSeconds(program_.pid);
  long long t0 = NowMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  double cpu = CpuSeconds(program_.pid) - cpu0;
  double wall = static_cast<double>(NowMs() - t0) / 1000;
  // A spinning thread would take a whole core; the bound leaves room for a
  // loaded machine.
  EXPECT_LT(cpu, wall / 4) << cpu << " s of CPU in " << wall << " s";
  std::vector<std::string> lines = Lines(ReadFile(Log()));
  ASSERT_EQ(lines.size(), 1u) << ReadFile(Log());
  EXPECT_NE(lines[0].find("out of file descriptors"), std::string::npos) << lines[0];
  for (int s : waiting) close(s);

  // Descriptors again: viewers are taken as before, and nothing more is said.
  ASSERT_EQ(prlimit(program_.pid, RLIMIT_NOFILE, &before, nullptr), 0);
  testx::Viewer viewer;
  EXPECT_TRUE(WaitFor([&] { return viewer.Connect(port_); }, 10000));
  EXPECT_TRUE(SeesTheWindow(viewer));
  EndsPromptly(false);
  EXPECT_EQ(Lines(ReadFile(Log())).size(), 1u) << ReadFile(Log());
}

}  // namespace
}  // namespace remote_test
