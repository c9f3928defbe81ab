// Screenshots: F5 writes the presented picture with its margin as a 16-colour
// BMP that an ordinary image decoder reads; a folder that cannot be written
// leaves nothing behind and the loop goes on.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/fileio.h"
#include "core/records.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "link/com.h"
#include "platform/headless/headless.h"
#include "png/png.h"
#include "support/process.h"
#include "support/workdir.h"

namespace {
constexpr uint8_t kF5 = 0x3F, kEsc = 0x01;
constexpr long kBmpBytes = 40790;
constexpr int kW = 328, kH = 248;   // screen x 12..339, y 116..363
const char* const kArgv[] = {"m74clcd"};

// What the decoder saw: its own description and the pixels as 0xRRGGBB.
struct Decoded {
  std::string info;   // "BMP 328 248 P P;4": format, size, mode, raw layout
  std::vector<uint32_t> rgb;
  int w = 0, h = 0;
};

// Debian's Python with PIL reads the file and writes it out as RGB PNG.
Decoded Decode(const std::string& bmp) {
  Decoded d;
  const std::string png = bmp + ".png", info = bmp + ".txt";
  const std::string cmd =
      "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
      "raw = im.tile[0][3][0] if im.tile and isinstance(im.tile[0][3], tuple) else im.tile[0][3]\n"
      "print(im.format, im.size[0], im.size[1], im.mode, raw, end='')\n"
      "im.convert('RGB').save(sys.argv[2])\" " +
      bmp + " " + png + " > " + info;
  if (std::system(cmd.c_str()) != 0) return d;
  d.info = ReadFile(info);
  ReadPng(png, &d.w, &d.h, &d.rgb);
  std::remove(png.c_str());
  std::remove(info.c_str());
  return d;
}

uint32_t BmpRgb(int colour) {
  const uint8_t* p = PALETTE[colour & 15];
  return static_cast<uint32_t>(p[0] * 4) << 16 | static_cast<uint32_t>(p[1] * 4) << 8 | p[2] * 4u;
}

long FileSize(const char* name) {
  struct stat st;
  return stat(name, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::set<std::string> DirEntries() {
  std::set<std::string> names;
  if (DIR* d = opendir(".")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// Each test in a fresh temporary working directory.
class Screenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    ResetRecords();
    ResetCom();
    dir_.Enter("shot");
  }
  void TearDown() override { dir_.Leave(); }

  // F5, then the passes that take it in: the file is written within a few.
  static void PressF5() {
    HeadlessPress(kF5);
    HeadlessRelease(kF5);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(AppPass());
  }

  // The file shows the presented screen around the picture, pixel for pixel.
  static void ExpectShowsPresentedScreen(const char* name) {
    ASSERT_EQ(FileSize(name), kBmpBytes) << name;
    Decoded d = Decode(name);
    ASSERT_EQ(d.info, "BMP 328 248 P P;4") << name;
    ASSERT_EQ(d.w, kW);
    ASSERT_EQ(d.h, kH);
    const uint8_t* frame = HeadlessFrameIndex();
    for (int j = 0; j < kH; ++j)
      for (int i = 0; i < kW; ++i)
        ASSERT_EQ(d.rgb[j * kW + i], BmpRgb(frame[(116 + j) * 640 + 12 + i])) << i << "," << j;
  }

  testx::WorkDir dir_;
};

// Drawn by the test itself: the picture with its black margin, rows top down
// as a viewer shows them, in the colours of the program's palette.
TEST_F(Screenshot, HoldsThePictureWithItsMargin) {
  ASSERT_EQ(InitGraph(), 0);
  auto colour = [](int x, int y) { return (x / 3 + y / 5 * 7) % 16; };
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      Pixel(static_cast<uint16_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(colour(x, y)));
  Pixel(0, 0, 15);
  Pixel(319, 239, 9);
  Refresh();
  PresentScreen();
  DATA3.REZIM = 0x1A;
  SaveBMP();
  CloseGraph();
  ASSERT_EQ(FileSize("SCR_1A.BMP"), kBmpBytes);
  Decoded d = Decode("SCR_1A.BMP");
  ASSERT_EQ(d.info, "BMP 328 248 P P;4");
  ASSERT_EQ(d.w, kW);
  ASSERT_EQ(d.h, kH);
  for (int j = 0; j < kH; ++j)
    for (int i = 0; i < kW; ++i) {
      int x = i - 4, y = j - 4;   // picture coordinates
      int expect = x < 0 || x >= 320 || y < 0 || y >= 240 ? 0 : colour(x, y);
      if (x == 0 && y == 0) expect = 15;
      if (x == 319 && y == 239) expect = 9;
      ASSERT_EQ(d.rgb[j * kW + i], BmpRgb(expect)) << i << "," << j;
    }
  EXPECT_EQ(d.rgb[4 * kW + 4], 0xFCFCFCu) << "white is level 63 times 4";
}

TEST_F(Screenshot, F5SavesTheScreenNamedByTheMode) {
  ASSERT_EQ(AppStart(1, kArgv), -1);
  PressF5();
  ExpectShowsPresentedScreen("SCR_FF.BMP");

  DATA3.REZIM = 0x05;
  {
    std::ofstream old("SCR_05.BMP", std::ios::binary);
    old << "an older file";
  }
  PressF5();
  ExpectShowsPresentedScreen("SCR_05.BMP");
  EXPECT_EQ(DirEntries(), (std::set<std::string>{"SCR_05.BMP", "SCR_FF.BMP"}));
  HeadlessPress(kEsc);
  while (AppPass()) {
  }
  AppStop();
}

// The folder is gone: no file, no message, and the loop runs on until Esc.
TEST_F(Screenshot, FolderThatCannotBeWrittenIsPassedOver) {
  ASSERT_EQ(AppStart(1, kArgv), -1);
  ASSERT_EQ(rmdir(dir_.path().c_str()), 0);
  std::string out = ScratchDir() + "/stdout";
  int fd = open(out.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  PressF5();
  fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(fd);
  EXPECT_EQ(FileSize(out.c_str()), 0) << "nothing is printed";
  unlink(out.c_str());
  HeadlessPress(kEsc);
  int passes = 0;
  while (AppPass()) ++passes;
  EXPECT_LT(passes, 10);
  AppStop();
}

// A write that fails half way leaves the earlier screenshot whole and no
// partial file beside it.
TEST_F(Screenshot, FailedWriteLeavesNoTornFile) {
  ASSERT_EQ(AppStart(1, kArgv), -1);
  PressF5();
  const std::string before = ReadFile("SCR_FF.BMP");
  ASSERT_EQ(static_cast<long>(before.size()), kBmpBytes);

  signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  small.rlim_cur = 1000;   // the header and colour table fit, the rows do not
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  PressF5();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
  signal(SIGXFSZ, SIG_DFL);

  EXPECT_TRUE(ReadFile("SCR_FF.BMP") == before);
  EXPECT_EQ(DirEntries(), std::set<std::string>{"SCR_FF.BMP"});
  HeadlessPress(kEsc);
  while (AppPass()) {
  }
  AppStop();
}

}  // namespace
