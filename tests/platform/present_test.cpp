// What reaches the window under a real X server (Xvfb): only the rectangles a
// present names, scaled by whole pixels; the whole window again after an
// exposure, a new size, new colours or blanking; and the fullscreen window.
// Without Xvfb these tests are skipped.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "graphics/band.h"
#include "platform/common/region.h"
#include "platform/common/vga.h"
#include "platform/display.h"
#include "platform/posix/linux.h"
#include "platform/sdl/present.h"
#include "platform/wait.h"
#include "png/png.h"
#include "support/picture.h"
#include "support/process.h"
#include "support/window_loop.h"

namespace {
constexpr int kPixels = kScreenWidth * kScreenHeight;

// Colour (x / 8 + y) % 16 in every cell: no two neighbouring cells alike.
std::vector<uint32_t> Diagonals() {
  std::vector<uint32_t> cells(kScreenCells);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int c = 0; c < 80; ++c) cells[y * 80 + c] = SolidCell((c + y) % 16);
  return cells;
}

// The 640 x 480 picture the cells show with the palette now.
std::vector<uint32_t> Expected(const std::vector<uint32_t>& cells) {
  uint8_t dac[256][3];
  for (int e = 0; e < 256; ++e) DisplayReadDac(static_cast<uint8_t>(e), dac[e]);
  std::vector<uint32_t> rgb(kPixels);
  VgaConvert(cells.data(), dac, false, nullptr, rgb.data());
  return rgb;
}

struct Shot {
  int w = 0, h = 0;
  std::vector<uint32_t> rgb;
  uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * w + x]; }
};

// The first window pixel that differs from `want` (the picture at placement
// p, black around it), or "" when none does.
std::string Differs(const Shot& s, const std::vector<uint32_t>& want, const Placement& p) {
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) {
      int sx, sy;
      uint32_t w = WindowToScreen(p, x, y, &sx, &sy) ? want[sy * kScreenWidth + sx] : 0;
      if (s.at(x, y) != w)
        return "window pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
               std::to_string(s.at(x, y)) + ", not " + std::to_string(w);
    }
  return "";
}

class Present : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { x_ = StartXvfb("1600x1200x24"); }
  static void TearDownTestSuite() { StopXvfb(x_); }

  void SetUp() override {
    if (x_.display.empty()) GTEST_SKIP() << "Xvfb is not installed";
    setenv("DISPLAY", x_.display.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    id_ = OpenWindowOn(x_);
    ASSERT_EQ(DisplayGetMode(), kMode640x480x16);
    ASSERT_FALSE(id_.empty());
  }
  void TearDown() override {
    DisplaySetMode(0x03);
    unsetenv("M74CLCD_FULLSCREEN");
    unsetenv("M74CLCD_RENDERER");
    unsetenv("M74CLCD_VIEW");
    unsetenv("M74CLCD_SCALE");
  }

  static std::string X(const std::string& cmd) { return OnDisplay(x_, cmd, 5); }

  Shot Shoot() {
    Pump(100);
    std::string file = ScratchDir() + "/present.png";
    Shot s;
    X("import -window " + id_ + " png:" + file);
    EXPECT_TRUE(ReadPng(file, &s.w, &s.h, &s.rgb));
    unlink(file.c_str());
    if (s.rgb.size() != static_cast<size_t>(s.w) * s.h) s = {};
    return s;
  }

  // Gives the window w x h pixels at the screen's corner; its picture then.
  Shot Resize(int w, int h) {
    X("xdotool windowmove " + id_ + " 0 0 windowsize " + id_ + " " + std::to_string(w) + " " +
      std::to_string(h));
    Shot s;
    for (long long deadline = NowMs() + 5000; NowMs() < deadline;) {
      s = Shoot();
      if (s.w == w && s.h == h) break;
    }
    return s;
  }

  struct Size {
    int w, h;
  };
  void OnlyTheRectanglesNamed(const ViewSetting& view, std::initializer_list<Size> sizes);
  // The window opened again with M74CLCD_VIEW and M74CLCD_SCALE (and the
  // renderer when asked).
  void Reopen(const char* view, const char* scale, bool renderer);

  static Xvfb x_;
  std::string id_;
};
Xvfb Present::x_;

// After a present that names a few cells only those change in the window, and
// rightly, at each of the window sizes.
void Present::OnlyTheRectanglesNamed(const ViewSetting& view, std::initializer_list<Size> sizes) {
  for (Size size : sizes) {
    SCOPED_TRACE("window " + std::to_string(size.w) + " x " + std::to_string(size.h));
    std::vector<uint32_t> cells = Diagonals();
    DisplayPresent(cells.data());
    Shot before = Resize(size.w, size.h);
    ASSERT_EQ(before.w, size.w);
    const Placement p = PlaceView(before.w, before.h, view);
    ASSERT_EQ(Differs(before, Expected(cells), p), "");

    // A value's digits change (cells 30..32 of rows 200..215), and so does a
    // cell far away that this present does not name.
    std::vector<uint32_t> shown = cells;
    for (int y = 200; y < 216; ++y)
      for (int c = 30; c < 33; ++c) cells[y * 80 + c] = shown[y * 80 + c] = 0x55AA33CCu + y;
    cells[470 * 80 + 70] = SolidCell(15);
    const ScreenRect digits = {240, 200, 24, 16};
    DisplayPresent(cells.data(), &digits, 1);
    EXPECT_EQ(Differs(Shoot(), Expected(shown), p), "");
  }
}

void Present::Reopen(const char* view, const char* scale, bool renderer) {
  DisplaySetMode(0x03);
  setenv("M74CLCD_VIEW", view, 1);
  setenv("M74CLCD_SCALE", scale, 1);
  if (renderer) setenv("M74CLCD_RENDERER", "1", 1);
  id_ = OpenWindowOn(x_);
  unsetenv("M74CLCD_VIEW");
  unsetenv("M74CLCD_SCALE");
  unsetenv("M74CLCD_RENDERER");
  ASSERT_EQ(DisplayGetMode(), kMode640x480x16);
  ASSERT_EQ(PresentOnSurface(), !renderer);
  ASSERT_FALSE(id_.empty());
}

constexpr ViewSetting kPanelFit = {kDrawnBand, true};

TEST_F(Present, OnlyTheRectanglesNamedReachTheWindowAtScalesOneAndTwo) {
  ASSERT_TRUE(PresentOnSurface()) << "X11 has a window surface";
  OnlyTheRectanglesNamed(kDefaultView, {{640, 480}, {1280, 960}});
}

// The path of Wayland and KMS/DRM, taken on X11 when asked.
TEST_F(Present, TheRendererToo) {
  ASSERT_NO_FATAL_FAILURE(Reopen("screen", "integer", true));
  OnlyTheRectanglesNamed(kDefaultView, {{640, 480}, {1280, 960}});
}

// The band alone, scaled to fit by 1.25, 1.6 and 2.1 and a bit, on both paths.
TEST_F(Present, ThePanelFittedAtFractionalScalesOnBothPaths) {
  for (bool renderer : {false, true}) {
    SCOPED_TRACE(renderer ? "renderer" : "window surface");
    ASSERT_NO_FATAL_FAILURE(Reopen("panel", "fit", renderer));
    OnlyTheRectanglesNamed(kPanelFit, {{800, 480}, {1024, 768}, {1366, 768}});
  }
}

// A value that is no choice is taken as the default; the other setting stands.
TEST_F(Present, AValueThatIsNoChoiceIsTakenAsTheDefault) {
  ASSERT_NO_FATAL_FAILURE(Reopen("wide", "fit", false));
  EXPECT_EQ(PresentView().source.h, kScreenHeight);
  EXPECT_TRUE(PresentView().fit);
  ASSERT_NO_FATAL_FAILURE(Reopen("panel", "1.5", false));
  EXPECT_EQ(PresentView().source.h, kDrawnBand.h);
  EXPECT_FALSE(PresentView().fit);
}

// The whole screen fitted: 1.6 times.
TEST_F(Present, TheScreenFittedAtAFractionalScale) {
  ASSERT_NO_FATAL_FAILURE(Reopen("screen", "fit", false));
  OnlyTheRectanglesNamed({kWholeScreen, true}, {{1024, 768}});
}

TEST_F(Present, ANewSizeAndAnExposureRepaintTheWholeWindow) {
  std::vector<uint32_t> cells = Diagonals();
  DisplayPresent(cells.data());
  const ScreenRect cell = {8, 8, 8, 1};
  cells[8 * 80 + 1] = SolidCell(15);
  DisplayPresent(cells.data(), &cell, 1);
  std::vector<uint32_t> want = Expected(cells);

  Shot s = Resize(1500, 1100);   // scale 2 from (110, 70), black around
  ASSERT_EQ(s.w, 1500);
  EXPECT_EQ(Differs(s, want, PlaceScreen(1500, 1100)), "");

  // Another window over this one, then gone: what it covered is drawn again.
  Child logo = Spawn({"/usr/bin/xlogo", "-geometry", "1500x1100+0+0", "-bg", "white", "-fg", "red"},
                     {"DISPLAY=" + x_.display});
  ASSERT_TRUE(WaitFor([&] { return !X("xdotool search --name ^xlogo$").empty(); }, 5000));
  Pump(200);
  Stop(logo, SIGTERM, 2000);
  EXPECT_EQ(Differs(Shoot(), want, PlaceScreen(1500, 1100)), "");
}

TEST_F(Present, NewColoursAndBlankingRepaintTheWholeScreen) {
  std::vector<uint32_t> cells = Diagonals();
  DisplayPresent(cells.data());
  const Placement p = PlaceScreen(kScreenWidth, kScreenHeight);
  // New colours, then a present that names one cell only.
  for (int k = 0; k < 16; ++k) {
    uint8_t rgb[3] = {static_cast<uint8_t>(63 - 4 * k), static_cast<uint8_t>(4 * k), 33};
    DisplayWriteDac(kAttributeEntry[k], rgb);
  }
  const ScreenRect cell = {0, 0, 8, 1};
  DisplayPresent(cells.data(), &cell, 1);
  EXPECT_EQ(Differs(Shoot(), Expected(cells), p), "");

  DisplayBlank(true);
  cells[479 * 80 + 79] = SolidCell(3);
  const ScreenRect last = {632, 479, 8, 1};
  DisplayPresent(cells.data(), &last, 1);
  EXPECT_EQ(Differs(Shoot(), std::vector<uint32_t>(kPixels, 0), p), "") << "blanked: black";
  DisplayBlank(false);
  EXPECT_EQ(Differs(Shoot(), Expected(cells), p), "") << "unblanked: everything back";
}

TEST_F(Present, FullscreenCoversTheScreenWithThePictureCentredAtAWholeScale) {
  DisplaySetMode(0x03);
  setenv("M74CLCD_FULLSCREEN", "1", 1);
  DisplaySetMode(kMode640x480x16);
  ASSERT_TRUE(WaitFor([&] { return !(id_ = X("xdotool search --name ^m74clcd$")).empty(); }, 5000));
  std::vector<uint32_t> cells = Diagonals();
  DisplayPresent(cells.data());
  Shot s;
  for (long long deadline = NowMs() + 5000; NowMs() < deadline && s.w != 1600;) s = Shoot();
  ASSERT_EQ(s.w, 1600);
  ASSERT_EQ(s.h, 1200);
  std::string geometry = X("xwininfo -id " + id_);
  EXPECT_NE(geometry.find("upper-left X:  0"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("upper-left Y:  0"), std::string::npos) << geometry;
  // Twice the size from (160, 120).
  const Placement p = PlaceScreen(1600, 1200);
  ASSERT_EQ(p.w, 2 * kScreenWidth);
  ASSERT_EQ(p.x, 160);
  ASSERT_EQ(p.y, 120);
  EXPECT_EQ(Differs(s, Expected(cells), p), "");
}
// Fullscreen with the panel fitted: 2.5 times, the band 1600 x 680 from (0, 260).
TEST_F(Present, FullscreenWithThePanelFittedFillsTheWidth) {
  setenv("M74CLCD_FULLSCREEN", "1", 1);
  ASSERT_NO_FATAL_FAILURE(Reopen("panel", "fit", false));
  std::vector<uint32_t> cells = Diagonals();
  DisplayPresent(cells.data());
  Shot s;
  for (long long deadline = NowMs() + 5000; NowMs() < deadline && s.w != 1600;) s = Shoot();
  ASSERT_EQ(s.w, 1600);
  ASSERT_EQ(s.h, 1200);
  const Placement p = PlaceView(1600, 1200, kPanelFit);
  ASSERT_EQ(p.w, 1600);
  ASSERT_EQ(p.h, 680);
  ASSERT_EQ(p.y, 260);
  EXPECT_EQ(Differs(s, Expected(cells), p), "");
}
}  // namespace

// The window surface is drawn from the colour indices alone; an observer that
// comes later still receives the whole picture in colours, right.
namespace {
std::vector<uint32_t> observed;
void Observe(const uint32_t* rgb, const ScreenRect*, int) { observed.assign(rgb, rgb + kPixels); }
}  // namespace

TEST_F(Present, AnObserverThatComesLaterSeesTheWholePictureInColours) {
  ASSERT_TRUE(PresentOnSurface());
  std::vector<uint32_t> cells = Diagonals();
  DisplayPresent(cells.data());
  cells[100 * 80 + 10] = SolidCell(15);
  const ScreenRect cell = {80, 100, 8, 1};
  DisplayPresent(cells.data(), &cell, 1);
  DisplayObserver old = DisplaySetObserver(Observe);
  cells[200 * 80 + 20] = SolidCell(9);
  const ScreenRect other = {160, 200, 8, 1};
  DisplayPresent(cells.data(), &other, 1);
  DisplaySetObserver(old);
  EXPECT_TRUE(observed == Expected(cells));
}
