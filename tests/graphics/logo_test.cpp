// The logo bitmap and its drawing into the picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "text_picture.h"

namespace {

// Twice the visible 320 pixels, so that Check also finds pixels drawn to the right of the picture.
constexpr int kBufferWidth = 640;
// Differs from the colours 9, 4 and 5 that the bitmaps draw with.
constexpr uint8_t kBackground = 14;

class LogoDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int a = 0; a < kPictureRows * kRowCells; ++a) VMEM[kPictureBase + a] = cmask[kBackground];
  }
  // The whole picture buffer against `expect(x, y)`; the first difference.
  template <typename Expect>
  static std::string Check(Expect expect) {
    // Returns an empty text when all pixels match; otherwise the failed comparison shows the
    // position, the colour found and the colour wanted.
    for (int y = 0; y < kPictureRows; ++y)
      for (int x = 0; x < kBufferWidth; ++x) {
        int want = expect(x, y), got = PicturePixel(x, y);
        if (got != want)
          return std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got) + " for " +
                 std::to_string(want);
      }
    return "";
  }
};

TEST_F(LogoDrawing, DrawsTheSetBitsOfTheLogoInRed) {
  // The header gives the width in bytes, the height in rows and the colour; the rows follow from
  // byte 3.
  ASSERT_EQ(LOGO[0], 20);
  ASSERT_EQ(LOGO[1], 160);
  ASSERT_EQ(LOGO[2], 9);
  // The leftmost pixel is the high bit: x 9 is bit 6 of the row's second byte.
  auto bit = [](int x, int y) { return LOGO[3 + y * 20 + x / 8] >> (7 - x % 8) & 1; };
  int set = 0;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 160; ++x) set += bit(x, y);
  EXPECT_GT(set, 160 * 160 / 5) << "hardly any logo";
  EXPECT_LT(set, 160 * 160 * 4 / 5) << "hardly any background";

  // x counts in steps of 8 pixels, y in rows: 7 puts the left edge at 56.
  Logo(7, 22, LOGO);
  EXPECT_EQ(Check([&](int x, int y) {
              bool inside = x >= 56 && x <= 215 && y >= 22 && y <= 181;
              return inside && bit(x - 56, y - 22) ? 9 : kBackground;
            }),
            "");
}

TEST_F(LogoDrawing, SmallBitmaps) {
  // At x 2, the outer bits of 0x81 land on pixels 16 and 23.
  const uint8_t one_byte[] = {1, 1, 4, 0x81};
  const uint8_t no_width[] = {0, 3, 4, 0xFF, 0xFF, 0xFF};
  const uint8_t no_height[] = {2, 0, 4, 0xFF, 0xFF};
  // Rows 250..255, then 0..3: picture rows wrap at 256.
  const uint8_t tall[] = {1, 10, 5, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
  const struct {
    const char* what;
    const uint8_t* bitmap;
    uint8_t x, y;
    std::vector<std::pair<int, int>> pixels;
    int color;
  } cases[] = {
      {"0x81 at x 2", one_byte, 2, 30, {{16, 30}, {23, 30}}, 4},
      {"w 0", no_width, 3, 30, {}, 4},
      {"h 0", no_height, 3, 30, {}, 4},
      {"rows past 255", tall, 5, 250, {{40, 250}, {40, 251}, {40, 252}, {40, 253}, {40, 254}, {40, 255},
                                       {40, 0}, {40, 1}, {40, 2}, {40, 3}}, 5},
  };
  for (const auto& c : cases) {
    // Repaints the background, so that pixels of the case before do not count as differences.
    SetUp();
    Logo(c.x, c.y, c.bitmap);
    EXPECT_EQ(Check([&](int x, int y) {
                for (const auto& p : c.pixels)
                  if (p.first == x && p.second == y) return c.color;
                // The cast makes both returns int; the lambda's return type could not be deduced
                // otherwise.
                return static_cast<int>(kBackground);
              }),
              "")
        << c.what;
  }
}

}  // namespace
