// The remote view of the real program, under a virtual X server on a
// pseudo-terminal: what VNC clients (libvncclient, vncsnapshot) see against
// the window and the F5 screenshot, that nothing they send reaches the
// machine, the password, the client limit and a client that never reads.
#include "graphics/band.h"
#include "platform/common/region.h"
#include "remote/program.h"

namespace remote_test {
namespace {
TEST_F(RemoteView, AViewerSeesTheWindowTheScreenshotAndEachChange) {
  Start({Listen()});
  Show(kPlungeSetting);
  testx::Viewer viewer;
  ASSERT_TRUE(viewer.Connect(port_)) << ReadFile(Log());
  ASSERT_EQ(viewer.width(), kW);
  ASSERT_EQ(viewer.height(), kH);
  EXPECT_TRUE(SeesTheWindow(viewer)) << "the picture, the panel and all around them";
  Picture shot = Screenshot("SCR_1A.BMP");
  ASSERT_EQ(shot.size(), static_cast<size_t>(kPicW * kPicH));
  viewer.Update(1000);
  EXPECT_TRUE(Crop(viewer.Picture(), kW, kPicX, kPicY, kPicW, kPicH) == shot);

  // Another screen: the viewer's next pictures show it.
  Picture before = viewer.Picture();
  Show(kMenu);
  EXPECT_TRUE(SeesTheWindow(viewer));
  EXPECT_NE(viewer.Picture(), before);

  // vncsnapshot's picture is a JPEG: each pixel is compared by the colour it
  // is nearest to among the screen's colours.
  Picture exact = viewer.Picture();
  std::string jpg = dir_ + "/snap.jpg", png = dir_ + "/snap.png";
  Capture("vncsnapshot -quiet -nojpeg -quality 100 -encodings raw 127.0.0.1:" +
          std::to_string(port_ - 5900) + " " + jpg, 20);
  ToPng(jpg, png);
  int w = 0, h = 0;
  Picture snap;
  ASSERT_TRUE(ReadPng(png, &w, &h, &snap)) << "vncsnapshot took no picture";
  ASSERT_EQ(w, kW);
  ASSERT_EQ(h, kH);
  std::vector<uint32_t> colours;
  for (uint32_t c : exact)
    if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
  auto nearest = [&](uint32_t v) {
    uint32_t best = 0;
    long best_d = -1;
    for (uint32_t c : colours) {
      long d = 0;
      for (int s = 0; s < 24; s += 8) {
        long e = static_cast<long>(v >> s & 0xFF) - static_cast<long>(c >> s & 0xFF);
        d += e * e;
      }
      if (best_d < 0 || d < best_d) best = c, best_d = d;
    }
    return best;
  };
  size_t differ = 0;
  for (size_t i = 0; i < exact.size(); ++i) differ += nearest(snap[i]) != exact[i];
  EXPECT_EQ(differ, 0u) << "pixels of another colour in vncsnapshot's picture";
  EXPECT_EQ(End(), 0);
  EXPECT_EQ(ReadFile(Log()), "");
}

TEST_F(RemoteView, KeysPointerAndClipboardFromAViewerReachNothing) {
  Start({Listen()});
  size_t from = reports_.size();
  testx::Viewer viewer;
  ASSERT_TRUE(viewer.Connect(port_));
  ASSERT_TRUE(viewer.Update(5000));
  rfbClient* c = viewer.client();
  for (uint32_t key : {XK_F1, XK_F2, XK_F3, XK_F4, XK_Right, XK_Left, XK_F5, XK_Escape}) {
    SendKeyEvent(c, key, TRUE);
    SendKeyEvent(c, key, FALSE);
  }
  // Over the soft keys, the panel keys and the switch, pressed and let go.
  for (int y = 120; y < 360; y += 20)
    for (int x = 280; x < 620; x += 20) {
      SendPointerEvent(c, x, y, rfbButton1Mask);
      SendPointerEvent(c, x, y, 0);
    }
  char text[] = "F1";
  SendClientCutText(c, text, 2);
  viewer.Until([] { return false; }, 1500);
  Reports(500);
  EXPECT_EQ(KeyReports(from), Bytes{}) << "no key reported";
  for (size_t i = from; i + 1 < reports_.size(); i += 2)
    if (reports_[i] == kFullReport) {
      EXPECT_EQ(reports_[i + 1], 0x01) << "the switch stays at 0";
    }
  EXPECT_EQ(ReadFile(dir_ + "/SCR_00.BMP"), "") << "no screenshot";
  EXPECT_EQ(WaitExit(program_, 0), -1) << "Esc from a viewer does not end it";

  // The operator's own key still moves the switch.
  X("xdotool key Right");
  Reports(800);
  bool moved = false;
  for (size_t i = from; i + 1 < reports_.size(); i += 2)
    moved = moved || (reports_[i] == kFullReport && reports_[i + 1] == 0x02);
  EXPECT_TRUE(moved);
  EXPECT_EQ(End(), 0);
  EXPECT_EQ(ReadFile(dir_ + "/M74CLCD.CFG"), std::string(1, '\x01'));
}

TEST_F(RemoteView, ASignalEndsItInOrderWithViewersWatching) {
  Start({Listen()});
  testx::Viewer a, b;
  ASSERT_TRUE(a.Connect(port_));
  ASSERT_TRUE(b.Connect(port_));
  ASSERT_TRUE(a.Update(5000));
  kill(program_.pid, SIGTERM);
  EXPECT_EQ(WaitExit(program_, 5000), 0);
  EXPECT_EQ(ReadFile(Log()), "");
  EXPECT_EQ(ReadFile(dir_ + "/M74CLCD.CFG"), std::string(1, '\0')) << "saved on the way out";
  EXPECT_FALSE(b.Until([] { return false; }, 2000)) << "the connection is closed";
}

// A password file of `mode` holding `text`; its path.
std::string PasswordFile(const std::string& dir, const std::string& text, mode_t mode) {
  std::string path = dir + "/vnc-password";
  std::ofstream(path) << text;
  chmod(path.c_str(), mode);
  return path;
}

TEST_F(RemoteView, WithAPasswordFileTheRightPasswordIsAskedFor) {
  std::string file = PasswordFile(dir_, "grind-74\r\nsecond line\n", 0600);
  Start({Listen(), "M74CLCD_VNC_PASSWORD_FILE=" + file});
  testx::Viewer viewer;
  EXPECT_FALSE(viewer.Connect(port_, "")) << "none is refused";
  EXPECT_FALSE(viewer.Connect(port_, "wrong")) << "a wrong one too";
  // Right after a wrong password newcomers are turned away for a moment.
  ASSERT_TRUE(WaitFor([&] { return viewer.Connect(port_, "grind-74"); }, 5000));
  EXPECT_TRUE(viewer.Update(5000));
  testx::Viewer other;
  EXPECT_FALSE(other.Connect(port_, "second line"));
  EXPECT_EQ(End(), 0);
  EXPECT_EQ(ReadFile(Log()), "");
}

TEST_F(RemoteView, ASettingThatCannotBeUsedIsReportedAndTheDisplayRunsOn) {
  struct Case {
    const char* name;
    std::string listen, file;   // file: the password file's variable, or empty
    const char* says;
  };
  std::string port = std::to_string(port_);
  std::string open = PasswordFile(dir_, "grind-74\n", 0640);
  // A port someone else listens on.
  int taken = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&a), &n), 0);
  std::string busy = std::to_string(ntohs(a.sin_port));
  const Case cases[] = {
      {"any address without a password", "0.0.0.0:" + port, "", "needs a password"},
      {"a missing password file", "127.0.0.1:" + port, dir_ + "/missing", "cannot be opened"},
      {"a group-readable file", "127.0.0.1:" + port, open, "readable by group or others"},
      {"a folder as the file", "127.0.0.1:" + port, dir_, "not a regular file"},
      {"no port", "127.0.0.1:", "", "is not [ADDRESS:]PORT"},
      {"a name to look up", "example.org:" + port, "", "is not [ADDRESS:]PORT"},
      {"a port in use", busy, "", "cannot be listened on"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    reports_.clear();
    std::vector<std::string> env = {"M74CLCD_VNC=" + k.listen};
    if (!k.file.empty()) env.push_back("M74CLCD_VNC_PASSWORD_FILE=" + k.file);
    Start(env);
    size_t from = reports_.size();
    testx::Viewer viewer;
    EXPECT_FALSE(viewer.Connect(port_)) << "nothing listens";
    X("xdotool key Right");
    Reports(800);
    bool moved = false;
    for (size_t i = from; i + 1 < reports_.size(); i += 2)
      moved = moved || (reports_[i] == kFullReport && reports_[i + 1] == 0x02);
    EXPECT_TRUE(moved) << "the display runs on";
    EXPECT_EQ(End(), 0);
    std::vector<std::string> lines = Lines(ReadFile(Log()));
    ASSERT_EQ(lines.size(), 1u) << ReadFile(Log());
    EXPECT_NE(lines[0].find(k.says), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("grind-74"), std::string::npos) << "never the password";
    unlink((dir_ + "/M74CLCD.CFG").c_str());
  }
  close(taken);
}

TEST_F(RemoteView, FourViewersAreServedAFifthIsRefused) {
  Start({Listen()});
  std::unique_ptr<testx::Viewer> viewers[5];
  for (int i = 0; i < 4; ++i) {
    viewers[i] = std::make_unique<testx::Viewer>();
    ASSERT_TRUE(viewers[i]->Connect(port_)) << i;
  }
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(SeesTheWindow(*viewers[i])) << i;
  viewers[4] = std::make_unique<testx::Viewer>();
  EXPECT_FALSE(viewers[4]->Connect(port_)) << "the fifth";
  // One leaves: a place is free again.
  viewers[0]->Close();
  EXPECT_TRUE(WaitFor([&] { return viewers[4]->Connect(port_); }, 5000));
  EXPECT_TRUE(SeesTheWindow(*viewers[4]));
  EXPECT_EQ(End(), 0);
}

TEST_F(RemoteView, AViewerThatNeverReadsHoldsNeitherTheDisplayNorTheOthers) {
  Start({Listen()});
  testx::Viewer viewer;
  ASSERT_TRUE(viewer.Connect(port_));
  // F1 pressed on the window, the time until its report comes off the line
  // (only shown: a loaded machine decides the figure, not the display).
  auto key_to_report = [&](const char* label) {
    size_t from = reports_.size();
    X("xdotool keydown F1");
    long long pressed = NowMs();
    bool seen = false;
    for (int round = 0; round < 100 && !seen; ++round) {
      Reports(20);
      for (size_t i = from - from % 2; i + 1 < reports_.size(); i += 2)
        seen = seen || (reports_[i] == 0x6C && reports_[i + 1] == 0x00);
    }
    long long ms = NowMs() - pressed;
    X("xdotool keyup F1");
    Reports(200);
    EXPECT_TRUE(seen) << "F1 reported " << label;
    std::printf("key to report %s: %lld ms\n", label, ms);
    RecordProperty(std::string("key_to_report_ms_") + label, static_cast<int>(ms));
  };
  Show(kMenu);
  key_to_report("without_a_stuck_viewer");

  int stuck = StuckClient(port_);
  ASSERT_GE(stuck, 0);
  // Screens change while the stuck client's socket is full; the operator's
  // key is reported each time and the other viewer keeps up.
  const uint8_t screens[] = {kPlungeSetting, kMenu, kPlungeSetting};
  for (uint8_t mode : screens) {
    Show(mode);
    key_to_report("with_a_stuck_viewer");
    EXPECT_TRUE(SeesTheWindow(viewer));
  }
  int unread = 0;
  ioctl(stuck, FIONREAD, &unread);
  EXPECT_GT(unread, 0) << "the stuck viewer was sent pictures it never read";
  close(stuck);
  EXPECT_EQ(End(), 0);
  EXPECT_EQ(ReadFile(Log()), "");
}

// The panel view fitted to a larger window changes the window alone: the
// viewer and the screenshot still get the whole 640 x 480 screen at 1:1, and
// the window shows the band of that same picture in blocks of whole pixels.
TEST_F(RemoteView, TheScaledPanelViewLeavesTheViewerAndTheScreenshotAsTheyWere) {
  constexpr int kWindowW = 1024, kWindowH = 768;
  Start({Listen(), "M74CLCD_VIEW=panel", "M74CLCD_SCALE=fit"});
  X("xdotool windowmove " + window_ + " 0 0 windowsize " + window_ + " " +
    std::to_string(kWindowW) + " " + std::to_string(kWindowH));
  Show(kPlungeSetting);
  testx::Viewer viewer;
  ASSERT_TRUE(viewer.Connect(port_)) << ReadFile(Log());
  ASSERT_EQ(viewer.width(), kW);
  ASSERT_EQ(viewer.height(), kH);
  const Placement p = PlaceView(kWindowW, kWindowH, {kDrawnBand, true});
  auto scaled = [&](const Picture& screen) {
    Picture out(static_cast<size_t>(kWindowW) * kWindowH, 0);
    for (int y = 0; y < kWindowH; ++y)
      for (int x = 0; x < kWindowW; ++x) {
        int sx = 0, sy = 0;
        if (WindowToScreen(p, x, y, &sx, &sy)) out[static_cast<size_t>(y) * kWindowW + x] = screen[sy * kW + sx];
      }
    return out;
  };
  bool same = false;
  for (int round = 0; round < 20 && !same; ++round) {
    viewer.Update(500);
    Picture w = Window(kWindowW, kWindowH);
    same = !w.empty() && scaled(viewer.Picture()) == w;
  }
  EXPECT_TRUE(same) << "the window is the viewer's picture in blocks";
  Picture shot = Screenshot("SCR_1A.BMP");
  ASSERT_EQ(shot.size(), static_cast<size_t>(kPicW * kPicH));
  EXPECT_TRUE(Crop(viewer.Picture(), kW, kPicX, kPicY, kPicW, kPicH) == shot);
  EXPECT_EQ(End(), 0);
}
}  // namespace
}  // namespace remote_test
