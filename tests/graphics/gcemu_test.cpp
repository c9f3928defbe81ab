// The graphics-controller emulation: packed and planar values, the four write
// modes, the banks, and the rectangle operations on the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "text_picture.h"
#include "graphics/gcemu.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "platform/headless/headless.h"

namespace {

// Clears whole rows of the buffer, including the cells right of the visible 320 pixels.
// PictureBuffer copies the same range, so comparing two copies also finds changes there.
void ClearPictureBuffer() {
  std::fill(VMEM + kPictureBase, VMEM + kPictureBase + kPictureRows * kRowCells, 0u);
}

std::vector<uint32_t> PictureBuffer() {
  return {VMEM + kPictureBase, VMEM + kPictureBase + kPictureRows * kRowCells};
}

// The registers are globals that keep their values between calls, so a test must set the ones it
// depends on before a Write.
void SetRegisters(uint8_t mode, uint8_t colour, uint8_t bkgr, uint8_t mask) {
  ModeReg = mode;
  ColorReg = colour;
  BkgrReg = bkgr;
  MaskReg = mask;
}

// Every pixel of the picture in a colour of its own position.
void PaintPattern(int salt) {
  // Neighbours differ by 5 across and by 3 down, modulo 16, so a rectangle put back one pixel off
  // does not match. Another salt shifts the colours and gives a picture that can be told apart.
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      Pixel(static_cast<uint16_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>((x * 5 + y * 3 + salt) % 16));
}

class Emulation : public ::testing::Test {
 protected:
  void SetUp() override {
    // Order matters: the platform is reset before InitGC, and the buffer and registers are cleared
    // only once InitGC has succeeded. TearDown closes what was opened here.
    HeadlessReset();
    ASSERT_EQ(InitGC(), 0);
    ClearPictureBuffer();
    PxReg = 0;
    DPTR = DPTR1 = 0;
    SetRegisters(0, 0, 0, 0);
  }
  void TearDown() override { CloseGC(); }
};

TEST_F(Emulation, PackedAndPlanarValues) {
  // X1 goes from planar to packed. The top byte holds bit 3 of each pixel and the lowest byte bit
  // 0, so pixels set in the upper three bytes become 14.
  EXPECT_EQ(X1(0xF0F0F00Fu), 0xEEEE1111u);   // 4 pixels of 14, then 4 of 1
  EXPECT_EQ(X1(0x0000FF00u), 0x22222222u);
  // X2 goes the other way: of the colours 0 to 6 and 15 only the last has bit 3, hence the top
  // byte 0x01.
  EXPECT_EQ(X2(0x0123456Fu), 0x010F3355u);   // colours 0..6 and 15
  for (uint32_t v : {0u, 0xFFFFFFFFu, 0x12345678u, 0x80000001u, 0xDEADBEEFu}) {
    EXPECT_EQ(X2(X1(v)), v);
    EXPECT_EQ(X1(X2(v)), v);
  }
}

// Row 0, x 0..15, starts as the colours 0 to 15; one Write at DPTR.
TEST_F(Emulation, WriteModes) {
  struct Case {
    const char* name;
    uint8_t mode, colour, bkgr, mask;
    uint32_t px;
    uint16_t dptr;
    uint8_t d;
    const char* expect;
  };
  // The high half of the mode picks the operation and the mask enables pixels, bit 7 being the
  // leftmost. Mode 0x22 turns 0x80 right by 2 into 0x20, so pixel 2 takes the colour. Background
  // 0x80 leaves the other pixels alone, while 0x03 paints them. Inverting 2 with colour 15 gives
  // d.
  const Case cases[] = {
      {"single pixel, transparent background", 0x30, 5, 0x80, 0xFF, 0, 0, 2, "\n.153456789abcdef\n"},
      {"single pixel on background 3", 0x30, 5, 0x03, 0xFF, 0, 0, 2, "\n33533333" "89abcdef\n"},
      {"single pixel takes d mod 8", 0x30, 5, 0x80, 0xFF, 0, 0, 10, "\n.153456789abcdef\n"},
      {"single pixel in the second address", 0x30, 0, 0x80, 0xFF, 0, 1, 7, "\n.123456789abcde.\n"},
      {"expand rotated by 2", 0x22, 9, 0x80, 0xFF, 0, 0, 0x80, "\n.193456789abcdef\n"},
      {"expand unrotated", 0x20, 9, 0x80, 0xFF, 0, 0, 0xC3, "\n9923459989abcdef\n"},
      {"expand rotation wraps around", 0x21, 9, 0x80, 0xFF, 0, 0, 0x01, "\n9123456789abcdef\n"},
      {"mask protects pixels 0..3", 0x30, 12, 0x01, 0x0F, 0, 0, 5, "\n.1231c1189abcdef\n"},
      {"copy the enabled pixels", 0x00, 0, 0, 0xF0, 0xFEDCBA98, 0, 0, "\nfedc456789abcdef\n"},
      {"invert the enabled pixels", 0x10, 0x1F, 0, 0x3C, 0, 0, 0, "\n.1dcba6789abcdef\n"},
  };
  for (const Case& c : cases) {
    // Each case changes the row, so it is painted afresh before the registers are set.
    for (int x = 0; x < 16; ++x) Pixel(static_cast<uint16_t>(x), 0, static_cast<uint8_t>(x));
    SetRegisters(c.mode, c.colour, c.bkgr, c.mask);
    PxReg = c.px;
    DPTR = c.dptr;
    DPTR1 = 1234;
    Write(c.d);
    EXPECT_EQ(textpic::PictureRegion(0, 0, 16, 1), c.expect) << c.name;
    EXPECT_EQ(textpic::PictureRegion(0, 1, 16, 1), "\n................\n") << c.name;
    EXPECT_EQ(DPTR, c.dptr) << "Write leaves the pointers";
    EXPECT_EQ(DPTR1, 1234);
  }
}

TEST_F(Emulation, ReadsAndWritesPictureAndBanks) {
  Pixel(8 * 5 + 3, 7, 9);
  // The controller counts 40 addresses to a row. Pixel 43 is the fourth in address 5 of its row,
  // hence the fourth hex digit from the left in the packed value.
  DPTR1 = 7 * 40 + 5;
  Read();
  EXPECT_EQ(PxReg, 0x00090000u);
  EXPECT_EQ(DPTR1, 7 * 40 + 5);
  Pixel(319, 239, 4);
  DPTR1 = 9599;
  Read();
  EXPECT_EQ(PxReg, 0x00000004u);

  std::vector<uint32_t> picture = PictureBuffer();
  // Addresses from 9600 on, past the 240 * 40 of the picture, go to the banks of 16384 values:
  // 49151 is bank 2, value 16383, and 49152 opens bank 3.
  const struct {
    uint16_t address;
    int bank, cell;
  } cells[] = {{9600, 0, 9600}, {16383, 0, 16383}, {16384, 1, 0}, {32768, 2, 0}, {49151, 2, 16383},
               {49152, 3, 0},   {65535, 3, 16383}};
  SetRegisters(0x00, 0, 0, 0xFF);
  for (const auto& c : cells) {
    PxReg = 0xC0FFEE00u + c.address;
    DPTR = c.address;
    Write(0);
    EXPECT_EQ(VRAM[c.bank][c.cell], 0xC0FFEE00u + c.address) << c.address;
    // PxReg is cleared so that the value can only come back through Read.
    PxReg = 0;
    DPTR1 = c.address;
    Read();
    EXPECT_EQ(PxReg, 0xC0FFEE00u + c.address) << c.address;
  }
  EXPECT_TRUE(picture == PictureBuffer()) << "bank cycles leave the picture";
}

TEST_F(Emulation, XorWinInvertsItsRectangleOnly) {
  FillWin(0, 0, 23, 15, 6);
  // The corners may come in either order. 6 inverted with 15 gives 9, in x 3 to 5 and y 10 to 12.
  XorWin(5, 12, 3, 10, 15);
  EXPECT_EQ(textpic::PictureRegion(0, 9, 10, 5), R"(
6666666666
6669996666
6669996666
6669996666
6666666666
)");
  XorWin(3, 10, 5, 12, 15);
  EXPECT_EQ(textpic::PictureRegion(0, 9, 10, 5), R"(
6666666666
6666666666
6666666666
6666666666
6666666666
)");
  // Three byte columns: partial, whole, partial; the mask counts by its low 4 bits.
  XorWin(5, 0, 20, 1, 0xF3);
  // 0xF3 counts as 3, and 6 XOR 3 is 5, in x 5 to 20.
  EXPECT_EQ(textpic::PictureRegion(0, 0, 24, 3), R"(
666665555555555555555666
666665555555555555555666
666666666666666666666666
)");
}

TEST_F(Emulation, XorWinTwiceRestoresThePicture) {
  PaintPattern(0);
  std::vector<uint32_t> before = PictureBuffer();
  XorWin(7, 3, 301, 233, 0x5A);
  EXPECT_FALSE(before == PictureBuffer());
  XorWin(301, 233, 7, 3, 0x5A);
  EXPECT_TRUE(before == PictureBuffer());
}

TEST_F(Emulation, RestoreWinPutsBackOnlyTheSavedRectangle) {
  PaintPattern(0);
  std::vector<uint32_t> original = PictureBuffer();
  SaveWin(20, 9, 2, 0, 0);
  FillWin(0, 0, 31, 10, 4);
  RestoreWin(0);
  for (int y = 0; y <= 10; ++y)
    for (int x = 0; x < 32; ++x) {
      int orig = CellColour(original[y * kRowCells + x / 8], x % 8);
      // Saving takes whole cells, x 0 to 23 here, but restoring must trim to the rectangle: x 0, 1
      // and 21 to 23 stay at colour 4.
      int expect = x >= 2 && x <= 20 && y <= 9 ? orig : 4;
      ASSERT_EQ(PicturePixel(x, y), expect) << x << "," << y;
    }
  // The save area: whole 8-pixel values, column after column, top to bottom.
  EXPECT_EQ(VRAM[0][10240], X1(original[0]));
  // Ten rows were saved, so the next value is row 1 of the same column, and the second column
  // starts 10 values on.
  EXPECT_EQ(VRAM[0][10240 + 1], X1(original[kRowCells]));
  EXPECT_EQ(VRAM[0][10240 + 10], X1(original[1]));
}

TEST_F(Emulation, FiveSlotsKeepTheirRectangles) {
  std::vector<uint32_t> saved[5];
  for (uint8_t b = 0; b < 5; ++b) {
    PaintPattern(b * 3 + 1);
    saved[b] = PictureBuffer();
    SaveWin(0, 0, 319, 239, b);
  }
  // All five slots are filled before the first is restored, and in mixed order, so slots that
  // overlapped would show up as a damaged picture.
  for (uint8_t b : {3, 0, 4, 1, 2}) {
    ClrScr(0);
    RestoreWin(b);
    EXPECT_TRUE(saved[b] == PictureBuffer()) << "slot " << int(b);
  }
}

TEST_F(Emulation, SlotsOutsideZeroToFourAreIgnored) {
  PaintPattern(0);
  SaveWin(0, 0, 15, 15, 1);
  std::vector<uint32_t> picture = PictureBuffer();
  // Values unlike those SetUp leaves, so that a call that resets or reuses the registers is
  // noticed.
  SetRegisters(0x35, 7, 0x82, 0x3C);
  DPTR = 111;
  DPTR1 = 222;
  for (uint8_t b : {5, 6, 255}) {
    SaveWin(0, 0, 319, 239, b);
    RestoreWin(b);
  }
  EXPECT_EQ(ModeReg, 0x35);
  EXPECT_EQ(MaskReg, 0x3C);
  EXPECT_EQ(DPTR, 111);
  EXPECT_EQ(DPTR1, 222);
  EXPECT_TRUE(picture == PictureBuffer());
}

// Rectangles far off the picture wrap within the display memory's 65536
// addresses: they reach the picture and the banks and nothing else.
TEST_F(Emulation, FarOffRectanglesStayInsideTheirMemory) {
  // The multiplier is odd, so no two cells hold the same value and a value copied to the wrong
  // cell cannot pass for the old one.
  for (uint32_t a = 0; a < kVideoCells; ++a) VMEM[a] = a * 2654435761u;
  std::vector<uint32_t> guard(VMEM, VMEM + kVideoCells);
  XorWin(0, 0, 65535, 255, 15);
  SaveWin(0, 0, 65535, 255, 4);
  RestoreWin(4);
  XorWin(65535, 255, 60000, 0, 1);
  SaveWin(65535, 255, 65535, 255, 0);
  RestoreWin(0);
  for (uint32_t a = 0; a < kVideoCells; ++a) {
    // Only the first 40 cells of each of the 240 rows may change, and the scratch cell; the rest
    // of each buffer row must survive.
    bool picture = a >= kPictureBase && a < kPictureBase + 240u * kRowCells && (a - kPictureBase) % kRowCells < 40;
    if (picture || a == kScratchCell) continue;
    ASSERT_EQ(VMEM[a], guard[a]) << "cell " << a;
  }
}

TEST(EmulationClosed, BankCyclesWithoutBanksDoNothing) {
  HeadlessReset();
  ASSERT_EQ(InitGC(), 0);
  CloseGC();
  ModeReg = 0;
  MaskReg = 0xFF;
  PxReg = 0x12345678;
  // 20000 lies past the picture, so both cycles address a bank. PxReg starts nonzero to show that
  // Read, with no bank there, delivers 0.
  DPTR = DPTR1 = 20000;
  Write(0);
  Read();
  EXPECT_EQ(PxReg, 0u);
}

}  // namespace
