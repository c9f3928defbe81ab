// The four fonts against their metric inventory, and text drawing and
// measuring in the picture buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/fonts.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "support/picture.h"

namespace {

// ---- the inventory: width and height of every cell of every font ----

struct Size {
  // A default Size, 0 by 0 and not blank, stands for a code the font lacks. Since the builders
  // start from an Inventory of zeros, a code they never list is still checked, and must measure 0
  // by 0.
  int width = 0, height = 0;
  bool blank = false;   // advances, but has no pixels
};
using Inventory = std::array<Size, 256>;

// The row is the high half of the code minus 2 and the column its low half: 'W' is 0x57, so row 3,
// column 7, width 8.
constexpr int kSystemAscii[6][16] = {
    {7, 5, 6, 6, 6, 7, 7, 5, 6, 6, 8, 6, 5, 6, 5, 7}, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 5, 5, 6, 6, 6, 7},
    {8, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 7, 7}, {7, 7, 7, 7, 7, 7, 7, 8, 7, 7, 7, 6, 7, 6, 6, 7},
    {5, 7, 7, 7, 7, 7, 6, 7, 7, 7, 6, 7, 7, 8, 7, 7}, {7, 7, 6, 7, 6, 7, 7, 8, 7, 7, 7, 6, 5, 6, 7, 8},
};
constexpr int kSmallAscii[6][16] = {
    {6, 4, 6, 6, 6, 6, 6, 4, 6, 6, 6, 6, 4, 6, 4, 6}, {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 4, 4, 5, 6, 5, 6},
    {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 5, 6, 5, 5, 6},
    {4, 6, 6, 6, 6, 6, 5, 6, 6, 6, 5, 5, 6, 6, 6, 6}, {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 5, 4, 5, 5, 8},
};
// The 0 that opens the third row says that LARGE has no cell at 0x40, not that it has a glyph of
// width 0.
constexpr int kLargeAscii[6][16] = {
    {14, 10, 12, 12, 16, 16, 16, 10, 12, 12, 12, 12, 10, 12, 10, 14},
    {13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 10, 10, 12, 12, 12, 14},
    {0, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13},
    {13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 12, 14, 12, 12, 14},
    {10, 14, 14, 14, 14, 14, 12, 14, 14, 14, 12, 14, 14, 16, 14, 14},
    {14, 14, 12, 14, 12, 14, 14, 16, 14, 14, 14, 12, 10, 12, 14, 9},
};

// A run of codes that share one size; first and last both belong to it.
struct Cells {
  int first, last, width, height;
  bool blank = false;
};

// A later Put replaces the whole entry, its blank flag too, so the lists below may set a range
// first and then correct single codes in it.
void Put(Inventory& inv, const Cells& c) {
  for (int code = c.first; code <= c.last; ++code) inv[code] = {c.width, c.height, c.blank};
}
void PutAscii(Inventory& inv, const int (&widths)[6][16], int height) {
  // Only 0x20 is marked blank: the space advances by its width but must show no pixels.
  for (int code = 0x20; code <= 0x7F; ++code) {
    int w = widths[(code - 0x20) / 16][code % 16];
    // A width of 0 leaves the entry untouched. Storing it would give the missing code the font's
    // height, and the check of its cell would then expect 12 or 24 rows instead of 0.
    if (w != 0) inv[code] = {w, height, code == 0x20};
  }
}
void PutSpacers(Inventory& inv, int step, int height) {
  // Widths grow with the code and stop at 16, the widest a cell can be. With step 2, code 7 is 14
  // wide and codes 8 to 15 are all 16.
  for (int n = 1; n <= 15; ++n) inv[n] = {std::min(n * step, 16), height, true};
}
// Fills 0x80 to 0xA9 with one size, then empties the codes in `missing`. Call it before the
// single-cell lists, or it would overwrite their odd widths, such as 0x83 and 0x9F.
void PutCzech(Inventory& inv, int width, int height, std::vector<int> missing) {
  Put(inv, {0x80, 0xA9, width, height});
  for (int code : missing) inv[code] = {};
}

Inventory SystemInventory() {
  Inventory inv{};
  PutSpacers(inv, 1, 12);
  PutAscii(inv, kSystemAscii, 12);
  for (const Cells& c : {Cells{0xA5, 0xA5, 7, 7}, Cells{0xAD, 0xAD, 7, 7}, Cells{0xB0, 0xB9, 7, 7},
                         Cells{0xAE, 0xAE, 5, 7}, Cells{0xA6, 0xA6, 8, 9}})
    Put(inv, c);
  return inv;
}

Inventory SmallInventory() {
  Inventory inv{};
  PutSpacers(inv, 1, 12);
  PutAscii(inv, kSmallAscii, 12);
  PutCzech(inv, 6, 12, {0x8A, 0x8C, 0x8D, 0x93, 0x99, 0x9C, 0xA7});
  for (const Cells& c :
       {Cells{0x83, 0x83, 8, 12}, Cells{0x9F, 0x9F, 7, 12}, Cells{0xAD, 0xAD, 6, 7},
        Cells{0xB0, 0xB9, 6, 7}, Cells{0xC1, 0xDA, 6, 7}, Cells{0xAE, 0xAE, 5, 7},
        Cells{0xBD, 0xBD, 8, 7}, Cells{0xE1, 0xE1, 6, 12}, Cells{0xF0, 0xF1, 12, 12},
        Cells{0xDE, 0xDE, 5, 7, true}, Cells{0xDF, 0xDF, 6, 7, true},
        Cells{0xFE, 0xFE, 4, 7, true}, Cells{0xFF, 0xFF, 6, 7, true}})
    Put(inv, c);
  return inv;
}

Inventory LargeInventory() {
  Inventory inv{};
  PutSpacers(inv, 2, 24);
  PutAscii(inv, kLargeAscii, 24);
  PutCzech(inv, 14, 24, {0x84, 0x8A, 0x8C, 0x8D, 0x8E, 0x93, 0x94, 0x99, 0x9A, 0x9C, 0xA7});
  // These entries must follow PutCzech, because 0x81, 0x83, 0x9F and 0xA9 lie in its range. The
  // last two, 0xAC and 0xAF, have a height but no width: they add nothing to a text's width, yet
  // still count for its height.
  for (const Cells& c :
       {Cells{0x81, 0x81, 15, 24}, Cells{0x83, 0x83, 16, 24}, Cells{0x9F, 0x9F, 16, 24},
        Cells{0xA9, 0xA9, 12, 24}, Cells{0xAD, 0xAD, 11, 14}, Cells{0xCD, 0xCD, 11, 14},
        Cells{0xB0, 0xB9, 11, 14}, Cells{0xC1, 0xC1, 11, 14}, Cells{0xD6, 0xD6, 11, 14},
        Cells{0xD8, 0xD8, 11, 14}, Cells{0xDA, 0xDA, 11, 14}, Cells{0xAE, 0xAE, 9, 14},
        Cells{0xAA, 0xAA, 14, 14}, Cells{0xBC, 0xBE, 14, 14}, Cells{0xDF, 0xDF, 13, 14, true},
        Cells{0xAC, 0xAC, 0, 14}, Cells{0xAF, 0xAF, 0, 14}})
    Put(inv, c);
  return inv;
}

Inventory SymbolInventory() {
  Inventory inv{};
  // Order matters here: 0x20 to 0x25 are first set 16 wide, then 0x22 alone is narrowed to 12.
  for (const Cells& c :
       {Cells{0x10, 0x11, 15, 15}, Cells{0x12, 0x14, 15, 6}, Cells{0x15, 0x15, 5, 1, true},
        Cells{0x20, 0x25, 16, 24}, Cells{0x22, 0x22, 12, 24}, Cells{0x30, 0x38, 16, 24},
        Cells{0xA0, 0xA0, 6, 7, true}, Cells{0xA1, 0xFF, 6, 7}})
    Put(inv, c);
  // Widths alternate by parity: 0x16 is 14 wide, 0x17 is 11, and so on up to 0x1D.
  for (int code = 0x16; code <= 0x1D; ++code) inv[code] = {code % 2 == 0 ? 14 : 11, 20};
  return inv;
}

// Ties a font's id to its raw table, so the tests can compare what the accessors return for the id
// with the bytes themselves.
struct FontCase {
  const char* name;
  uint8_t id;
  const uint8_t* data;
  Inventory (*inventory)();
};
const FontCase kFonts[] = {
    {"SYSTEM", SYSTEM, FontSYSTEM, SystemInventory},
    {"SMALL", SMALL, FontSMALL, SmallInventory},
    {"LARGE", LARGE, FontLARGE, LargeInventory},
    {"SYMBOL", SYMBOL, FontSYMBOL, SymbolInventory},
};

// Cell numbers are stored low byte first: the bytes 0x34, 0x12 read as 0x1234.
int Word(const uint8_t* at) { return at[0] | at[1] << 8; }
const uint8_t* CellOf(const uint8_t* font, int code) { return font + code * kFontCellBytes; }
// A cell holds the width word, the height word and 12 reserved bytes; from byte 16 on come 24 rows
// of one word each. Bit 15 of a row is its leftmost pixel.
int RowBits(const uint8_t* font, int code, int r) { return Word(CellOf(font, code) + 16 + 2 * r); }

TEST(Fonts, EveryCellHasItsWidthAndHeight) {
  for (const FontCase& f : kFonts) {
    Inventory inv = f.inventory();
    for (int code = 0; code < 256; ++code) {
      SCOPED_TRACE(std::string(f.name) + " code " + std::to_string(code));
      const uint8_t* cell = CellOf(f.data, code);
      // The raw table and the accessors are checked separately, so a failure shows whether the
      // font data or the lookup by id is wrong.
      EXPECT_EQ(Word(cell), inv[code].width);
      EXPECT_EQ(Word(cell + 2), inv[code].height);
      EXPECT_EQ(GetCharWidth(static_cast<uint8_t>(code), f.id), inv[code].width);
      EXPECT_EQ(GetCharHeight(static_cast<uint8_t>(code), f.id), inv[code].height);
    }
  }
}

// Spacers and empty cells have no pixels, every glyph has some, and nothing
// lies right of the width, below the height or in the reserved bytes.
TEST(Fonts, PixelsStayInsideTheirCell) {
  for (const FontCase& f : kFonts) {
    Inventory inv = f.inventory();
    for (int code = 0; code < 256; ++code) {
      SCOPED_TRACE(std::string(f.name) + " code " + std::to_string(code));
      const uint8_t* cell = CellOf(f.data, code);
      for (int b = 4; b < 16; ++b) EXPECT_EQ(cell[b], 0) << "reserved byte " << b;
      int inside = 0;
      // All 24 rows are read, whatever the height, so that stray bits under a short glyph are
      // found.
      for (int r = 0; r < 24; ++r) {
        int bits = RowBits(f.data, code, r);
        // Keeps the top `width` bits of the row. For width 6 the shift gives 0x03FFFC00 and the
        // low half is 0xFC00; width 0 gives 0 and width 16 gives 0xFFFF. The constant is unsigned,
        // so no sign bits are shifted in.
        int allowed = r < inv[code].height ? (0xFFFF0000 >> inv[code].width) & 0xFFFF : 0;
        EXPECT_EQ(bits & ~allowed, 0) << "row " << r;
        inside |= bits & allowed;
      }
      // A cell with a height but no width, such as 0xAC in LARGE, is no glyph either and must have
      // no pixels.
      bool glyph = inv[code].width != 0 && inv[code].height != 0 && !inv[code].blank;
      EXPECT_EQ(inside != 0, glyph);
    }
  }
}

TEST(Fonts, AnyOtherIdMeansSystem) {
  for (uint8_t id : {4, 7, 0x80, 0xFF}) EXPECT_EQ(FontData(id), FontSYSTEM);
  EXPECT_EQ(FontData(SMALL), FontSMALL);
  EXPECT_EQ(FontData(LARGE), FontLARGE);
  EXPECT_EQ(FontData(SYMBOL), FontSYMBOL);
}

// MASK1..3 [(w - 1) * 8 + s]: the glyph columns in the first, second and third cell.
TEST(Fonts, RowMasks) {
  struct Case {
    int width, start, m1, m2, m3;
  };
  // A glyph 6 wide that starts at column 4 covers four columns of the first cell, 0x0F, and two of
  // the second, 0xC0. Width 16 from column 7 splits into 1, 8 and 7 columns, which is why a third
  // mask is needed.
  const Case cases[] = {{1, 0, 0x80, 0, 0},       {1, 7, 0x01, 0, 0},       {6, 4, 0x0F, 0xC0, 0},
                        {8, 0, 0xFF, 0, 0},       {8, 1, 0x7F, 0x80, 0},    {16, 0, 0xFF, 0xFF, 0},
                        {16, 7, 0x01, 0xFF, 0xFE}, {11, 6, 0x03, 0xFF, 0x80}};
  for (const Case& c : cases) {
    // The tables begin at width 1, with eight start columns for each width: width 6, start 4 is
    // entry 44. Width 0 has no entry.
    int i = (c.width - 1) * 8 + c.start;
    EXPECT_EQ(MASK1[i], c.m1) << c.width << "/" << c.start;
    EXPECT_EQ(MASK2[i], c.m2) << c.width << "/" << c.start;
    EXPECT_EQ(MASK3[i], c.m3) << c.width << "/" << c.start;
  }
}

// ---- drawing ----

class Drawing : public ::testing::Test {
 protected:
  // Every cell a colour that no text here uses.
  void SetUp() override { Fill(9); }
  // Fills the whole of video memory, not just the picture, so that a test can also notice writes
  // outside the visible area.
  static void Fill(int color) {
    for (uint32_t& v : VMEM) v = SolidCell(color);
  }
};

// A glyph drawn at every alignment: the set bits of the cell take the colour,
// everything else, between the strokes and around the glyph, keeps its colour.
TEST_F(Drawing, GlyphPaintsExactlyItsSetBits) {
  struct Case {
    uint8_t font;
    uint8_t code;
  };
  // The cells range from 6 to 16 pixels wide and from 7 to 24 high. Together with x from 40 to 47,
  // which gives each start column 0 to 7, they cover glyphs that fit in one cell and glyphs that
  // spread over two or three.
  const Case cases[] = {{SMALL, 'A'}, {SYSTEM, 'W'}, {LARGE, 0x83}, {LARGE, '%'},
                        {SYMBOL, 0x10}, {SMALL, 0xF1}, {LARGE, 0xB8}, {SYMBOL, 0xFE}};
  for (const Case& c : cases)
    for (int x = 40; x < 48; ++x) {
      SCOPED_TRACE("font " + std::to_string(c.font) + " code " + std::to_string(c.code) +
                   " x " + std::to_string(x));
      Fill(5);
      const int y = 30, w = GetCharWidth(c.code, c.font), h = GetCharHeight(c.code, c.font);
      EXPECT_EQ(Char(static_cast<uint16_t>(x), y, c.code, c.font, 0), x + w);
      const uint8_t* font = FontData(c.font);
      // The margins take in two rows above the glyph and the rest of the cells it touches on both
      // sides, where a wrong mask would leave traces.
      for (int py = y - 2; py < y + 26; ++py)
        for (int px = x - 9; px < x + 25; ++px) {
          int k = px - x, r = py - y;
          // The range tests come first because a shift by 15 - k is only defined for k from 0 to
          // 15, and because rows from h on are not part of the glyph.
          bool set = k >= 0 && k < 16 && r >= 0 && r < h &&
                     (RowBits(font, c.code, r) >> (15 - k) & 1);
          ASSERT_EQ(PicturePixel(px, py), set ? 0 : 5) << px << "," << py;
        }
    }
}

TEST_F(Drawing, LetterAInSmallStaysInItsBox) {
  EXPECT_EQ(Char(100, 50, 0x41, SMALL, 0), 106);
  int painted = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      if (PicturePixel(x, y) != 9) {
        ++painted;
        EXPECT_TRUE(x >= 100 && x <= 105 && y >= 50 && y <= 61) << x << "," << y;
      }
  EXPECT_GT(painted, 0);
}

// The low layer with a background colour (0 is one) paints the whole cell.
TEST_F(Drawing, BackgroundColourFillsTheCell) {
  // Char_ takes the font table itself and a background colour, where Char takes an id. 'M' is 8
  // wide and 12 high in SYSTEM, so it fills x 21 to 28 and y 7 to 18.
  EXPECT_EQ(Char_(21, 7, 'M', FontSYSTEM, 4, 0), 29);
  for (int y = 7; y < 19; ++y)
    for (int x = 21; x < 29; ++x) {
      bool set = RowBits(FontSYSTEM, 'M', y - 7) >> (15 - (x - 21)) & 1;
      EXPECT_EQ(PicturePixel(x, y), set ? 4 : 0) << x << "," << y;
    }
  // The pixels just left, right and below must keep the fill colour: the background may not spread
  // to the rest of the cells it shares.
  EXPECT_EQ(PicturePixel(20, 7), 9);
  EXPECT_EQ(PicturePixel(29, 7), 9);
  EXPECT_EQ(PicturePixel(21, 19), 9);
}

TEST_F(Drawing, FontIdSevenDrawsWithSystem) {
  const char* text = "Abc 123";
  uint16_t end = Text(10, 10, text, 7, 0);
  // The copy has to be taken before Fill wipes the picture for the second drawing.
  std::vector<uint32_t> seven(VMEM, VMEM + kVideoCells);
  Fill(9);
  EXPECT_EQ(Text(10, 10, text, SYSTEM, 0), end);
  EXPECT_TRUE(std::equal(seven.begin(), seven.end(), VMEM));
  EXPECT_EQ(GetTextWidth(text, 7), GetTextWidth(text, SYSTEM));
}

TEST_F(Drawing, TextAdvancesByEachWidth) {
  EXPECT_EQ(Text(3, 3, "", LARGE, 0), 3);
  // An empty text must leave all of video memory alone, not only the spot where it would start.
  EXPECT_TRUE(std::all_of(VMEM, VMEM + kVideoCells, [](uint32_t v) { return v == SolidCell(9); }));
  // SMALL: 'A' 6 + 'i' 6 + '.' 4; SYMBOL has no 'A': it draws nothing and stays.
  EXPECT_EQ(Text(10, 10, "Ai.", SMALL, 0), 26);
  EXPECT_EQ(Text(10, 40, "A", SYMBOL, 0), 10);
  EXPECT_EQ(Char(10, 40, 'A', SYMBOL, 0), 10);
  for (int x = 0; x < 40; ++x)
    for (int y = 40; y < 64; ++y) ASSERT_EQ(PicturePixel(x, y), 9);
  // Codes are unsigned: 0xB1 is the medium 1 of LARGE.
  EXPECT_EQ(Text(0, 100, "\xB1\xAE", LARGE, 0), 11 + 9);
}

TEST(Measure, WidthAndHeight) {
  struct Case {
    const char* text;
    uint8_t font;
    int width, height;
  };
  // The expected width is the sum of the advances less 1, for the gap after the last glyph, but
  // never below 0; the height is that of the tallest cell. 0xB1 and '1' in LARGE give 11 + 13 - 1
  // = 23 and 24. That literal is in two parts because the escape \xB1 would otherwise take the
  // digit 1 as well.
  const Case cases[] = {
      {"AB", SMALL, 11, 12},      {"", SYSTEM, 0, 0},        {"", LARGE, 0, 0},
      {"", SYMBOL, 0, 0},         {"\x01", SYSTEM, 0, 12},   {"\x02", SYSTEM, 1, 12},
      {"1", LARGE, 12, 24},       {"\xB1", LARGE, 10, 14},   {"\xB1" "1", LARGE, 23, 24},
      {"\xAC", LARGE, 0, 14},     {"\xAF" "\xAE", LARGE, 8, 14}, {"\r", SMALL, 12, 12},
      {"\r", LARGE, 15, 24},      {"\x30\x15\x22\x23", SYMBOL, 16 + 5 + 12 + 16 - 1, 24},
      {"\x41", SYMBOL, 0, 0},     {"\xA6", SYSTEM, 7, 9},    {"Abc", 7, 20, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("font ") + std::to_string(c.font) + " text of " +
                 std::to_string(std::strlen(c.text)));
    EXPECT_EQ(GetTextWidth(c.text, c.font), c.width);
    EXPECT_EQ(GetTextHeight(c.text, c.font), c.height);
  }
}

// A text counts up to 256 bytes, however long it goes on.
TEST_F(Drawing, OnlyTheFirst256BytesCount) {
  char text[301];
  std::memset(text, '\x01', 300);   // SYSTEM spacer, 1 pixel each
  text[255] = '\x02';
  text[256] = 'W';                   // beyond the limit: neither drawn nor measured
  text[300] = 0;
  // 255 spacers of 1 pixel and one of 2 make 257, less the last pixel: 256. Text returns the full
  // advance, 257, so the two results differ by 1.
  EXPECT_EQ(GetTextWidth(text, SYSTEM), 255 + 2 - 1);
  EXPECT_EQ(GetTextHeight(text, SYSTEM), 12);
  EXPECT_EQ(Text(0, 0, text, SYSTEM, 0), 257);
  EXPECT_TRUE(std::all_of(VMEM, VMEM + kVideoCells, [](uint32_t v) { return v == SolidCell(9); }));
  // The same with glyphs: 300 'I' in SMALL draw as the first 256 do.
  std::memset(text, 'I', 300);
  EXPECT_EQ(GetTextWidth(text, SMALL), 256 * 6 - 1);
  EXPECT_EQ(Text(0, 0, text, SMALL, 0), 256 * 6);
  std::vector<uint32_t> all(VMEM, VMEM + kVideoCells);
  Fill(9);
  // Ends the text exactly at the limit; drawing it must give the same memory as the long one.
  text[256] = 0;
  EXPECT_EQ(Text(0, 0, text, SMALL, 0), 256 * 6);
  EXPECT_TRUE(std::equal(all.begin(), all.end(), VMEM));
}

// Addresses are 16-bit: a glyph far off the picture lands somewhere in the
// 65536 cells, in the cells its rows address, and nowhere else.
TEST_F(Drawing, GlyphFarOffWrapsInsideVideoMemory) {
  struct Case {
    uint16_t x;
    uint16_t y;
  };
  // The x values cover start columns 2, 4, 7 and 0. The rows begin inside the picture, near row
  // 255 and at the top of the 16-bit range.
  const Case cases[] = {{65530, 10}, {100, 250}, {65535, 255}, {639, 255}, {65528, 65535}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    Fill(9);
    // 0x83 in LARGE is 16 wide and 24 rows high: the widest, tallest glyph.
    EXPECT_EQ(Char_(c.x, c.y, 0x83, FontLARGE, 0, 3), static_cast<uint16_t>(c.x + 16));
    // Marks three cells for each row, the most a glyph 16 wide can touch. The cast to 16 bits
    // applies the same wrap to the address that the drawing is expected to use.
    std::vector<bool> hit(kVideoCells);
    for (int r = 0; r < 24; ++r)
      for (int k = 0; k < 3; ++k)
        hit[static_cast<uint16_t>(kPictureBase + (c.y + r) * kRowCells + c.x / 8 + k)] = true;
    int changed = 0;
    for (uint32_t a = 0; a < kVideoCells; ++a)
      if (VMEM[a] != SolidCell(9)) {
        ++changed;
        EXPECT_TRUE(hit[a]) << "cell " << a;
      }
    // With background 3 the whole glyph box is painted, so each row changes at least two cells,
    // and three unless x is a multiple of 8. Without this bound a drawing that did nothing would
    // pass.
    EXPECT_GE(changed, 24 * 2);
  }
}

}  // namespace
